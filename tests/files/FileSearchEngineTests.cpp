// The in-folder search over a real tree: ranking, hidden entries, the result cap, and
// the engine's publishing (a late walk never replaces a newer query).
#include "files/FileSearchEngine.h"

#include "FilesTestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace orv;

class FileSearchTest : public test::TempTree {};

TEST_F(FileSearchTest, ResultsRankExactNamesFirstThenPrefixThenContainsThenPath)
{
    put(QStringLiteral("root/report"));
    put(QStringLiteral("root/Report.pdf"));
    put(QStringLiteral("root/old-report.txt"));
    put(QStringLiteral("root/report-dir/inner.txt"));
    put(QStringLiteral("root/zzz/unrelated.md"));
    const auto results = FileSearchEngine::search(QStringLiteral("report"), path(QStringLiteral("root")), false);
    QStringList names;
    for (const auto &r : results)
        names << r.name;
    // "report" exact; "report-dir" and "Report.pdf" start with it (by name, case ignored);
    // "old-report.txt" holds it; "inner.txt" only through its folder's path.
    EXPECT_EQ(names, QStringList({"report", "report-dir", "Report.pdf", "old-report.txt", "inner.txt"}));
}

TEST_F(FileSearchTest, HiddenEntriesCountOnlyWhenAskedAndTheListStopsAtTwoHundred)
{
    put(QStringLiteral("root/.secret-note"));
    put(QStringLiteral("root/.hidden/note-inside"));
    for (int i = 0; i < 230; ++i)
        put(QStringLiteral("root/many/note-%1").arg(i, 3, 10, QLatin1Char('0')));
    const auto visible = FileSearchEngine::search(QStringLiteral("note"), path(QStringLiteral("root")), false);
    EXPECT_EQ(visible.size(), FileSearchEngine::kMaxResults);
    for (const auto &r : visible)
        EXPECT_FALSE(r.path.contains(QStringLiteral("/."))) << r.path.toStdString();
    const auto all = FileSearchEngine::search(QStringLiteral("secret"), path(QStringLiteral("root")), true);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().name, QStringLiteral(".secret-note"));
}

TEST_F(FileSearchTest, ABlankQueryEmptiesAtOnceAndANewerQueryWins)
{
    put(QStringLiteral("root/alpha.txt"));
    put(QStringLiteral("root/beta.txt"));
    FileSearchEngine engine;
    QSignalSpy results(&engine, &FileSearchEngine::resultsChanged);
    engine.searchLocal(QStringLiteral("alpha"), path(QStringLiteral("root")), false);
    engine.searchLocal(QStringLiteral("beta"), path(QStringLiteral("root")), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.results().isEmpty() && !engine.isSearching(); }, 5000));
    ASSERT_EQ(engine.results().size(), 1);
    EXPECT_EQ(engine.results().first().name, QStringLiteral("beta.txt"));
    EXPECT_EQ(results.count(), 1) << "the replaced query never published";

    engine.searchLocal(QStringLiteral("   "), path(QStringLiteral("root")), false);
    EXPECT_TRUE(engine.results().isEmpty());
    EXPECT_FALSE(engine.isSearching());
}
