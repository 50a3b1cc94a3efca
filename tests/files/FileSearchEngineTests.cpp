// The in-folder search over a real tree: ranking, hidden entries, the result cap, and
// the engine's publishing (a late walk never replaces a newer query).
#include "files/FileSearchEngine.h"

#include "FilesTestSupport.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace orv;

class FileSearchTest : public test::TempTree {};

TEST_F(FileSearchTest, ResultsRankExactNamesFirstThenPrefixThenContainsThenPath)
{
    // The folders that put() makes on the way are entries too, which is why report-dir is expected
    // among the results although no line creates it by itself. The folder zzz and its file hold
    // the text nowhere and must be missing.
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
    // The 230 matching files outnumber the cap, so the exact size checked below comes from the cap
    // and not from running out of hits. Names are padded to three digits, note-000 to note-229.
    for (int i = 0; i < 230; ++i)
        put(QStringLiteral("root/many/note-%1").arg(i, 3, 10, QLatin1Char('0')));
    const auto visible = FileSearchEngine::search(QStringLiteral("note"), path(QStringLiteral("root")), false);
    EXPECT_EQ(visible.size(), FileSearchEngine::kMaxResults);
    // The path is checked, not just the name: note-inside has no leading dot itself and has to be
    // left out because of the folder .hidden.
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
    // No event loop runs between the two calls, so the first query is replaced before a result of
    // it could be delivered to this thread.
    engine.searchLocal(QStringLiteral("alpha"), path(QStringLiteral("root")), false);
    engine.searchLocal(QStringLiteral("beta"), path(QStringLiteral("root")), false);
    // The results must be non-empty as well, since an engine that has found nothing yet also has
    // an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.results().isEmpty() && !engine.isSearching(); }, 5000));
    ASSERT_EQ(engine.results().size(), 1);
    EXPECT_EQ(engine.results().first().name, QStringLiteral("beta.txt"));
    EXPECT_EQ(results.count(), 1) << "the replaced query never published";

    // There is no wait after this call: a query of spaces has to clear the results and end the
    // search before it returns.
    engine.searchLocal(QStringLiteral("   "), path(QStringLiteral("root")), false);
    EXPECT_TRUE(engine.results().isEmpty());
    EXPECT_FALSE(engine.isSearching());
}

// The global search over plocate with a private index of a hostile tree: names with
// "|", a leading "-" and a line feed, a symlink loop and a FIFO.
TEST_F(FileSearchTest, GlobalSearchReadsAPrivateLocateIndex)
{
    if (QStandardPaths::findExecutable(QStringLiteral("updatedb")).isEmpty())
        GTEST_SKIP() << "plocate is not installed";
    put(QStringLiteral("tree/Plan|A.txt"));
    put(QStringLiteral("tree/-plan.md"));
    put(QStringLiteral("tree/line\nplan"));
    put(QStringLiteral("tree/deep/plan"));
    put(QStringLiteral("tree/other.txt"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("tree")), path(QStringLiteral("tree/loop"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("tree/plan-fifo"))).constData(), 0600), 0);
    // The index is written beside the indexed tree, not inside it, so building it adds no entry to
    // what is searched.
    const QString db = path(QStringLiteral("index.db"));
    // "-U" limits the index to this tree and "-l 0" turns off the visibility requirement, so an
    // ordinary user can build and read a private index.
    run(tmp.path(), QStringLiteral("updatedb"),
        {QStringLiteral("-l"), QStringLiteral("0"), QStringLiteral("-o"), db, QStringLiteral("-U"), path(QStringLiteral("tree"))});

    FileSearchEngine engine;
    engine.setLocateIndex(db);
    engine.setSearchText(QStringLiteral("PLAN"));
    engine.searchGlobal(QStringLiteral("PLAN"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine.results().isEmpty() && !engine.isSearching(); }, 5000));
    QStringList names;
    for (const auto &r : engine.results())
        names << r.name;
    // The query is in capitals and the name is not, so case is ignored for the exact rank too.
    EXPECT_EQ(names.first(), QStringLiteral("plan")); // the exact name first
    for (const QString &name : {QStringLiteral("Plan|A.txt"), QStringLiteral("-plan.md"), QStringLiteral("line\nplan"),
                                QStringLiteral("plan-fifo")})
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("other.txt")));

    // An entry gone since the index was built is left out.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("tree/-plan.md"))));
    // Paths are separated by a zero byte, and the last one needs none after it. A line feed could
    // not separate them, because a file name may contain one, as "line\nplan" does.
    const auto parsed = FileSearchEngine::parseLocateOutput(
        QFile::encodeName(path(QStringLiteral("tree/-plan.md"))) + '\0' + QFile::encodeName(path(QStringLiteral("tree/deep/plan"))),
        QStringLiteral("plan"));
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(parsed.first().name, QStringLiteral("plan"));
}

TEST_F(FileSearchTest, GlobalSearchWithoutIndexWalksHomeAndStopsEndSearching)
{
    put(QStringLiteral("home/notes/target-file"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("home")), path(QStringLiteral("home/loop"))));
    // The fixture restores XDG_DATA_HOME but not HOME, so this test saves and restores it itself.
    // The checks in between are EXPECT, not ASSERT: a failed one does not return early and leave
    // HOME pointing into a deleted tree.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", path(QStringLiteral("home")).toUtf8());
    FileSearchEngine engine;
    // With no index and a program name that cannot be found, the search has to fall back to
    // walking HOME.
    engine.setLocateIndex({}, QStringLiteral("no-such-locate-program"));
    engine.searchGlobal(QStringLiteral("target"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine.results().isEmpty() && !engine.isSearching(); }, 5000));
    EXPECT_EQ(engine.results().size(), 1); // the loop is not followed
    engine.searchGlobal(QStringLiteral("target"));
    // Cancelling straight after the start must end the searching state at once, without a turn of
    // the event loop.
    engine.cancel();
    EXPECT_FALSE(engine.isSearching());
    qputenv("HOME", savedHome);
}

TEST_F(FileSearchTest, GlobalSearchWalksHomeWhenTheIndexCannotBeRead)
{
    // This case needs the search program itself, not updatedb: the program has to be found and
    // then fail on an index that does not exist. The test above covers the program that is not
    // found.
    if (QStandardPaths::findExecutable(QStringLiteral("plocate")).isEmpty())
        GTEST_SKIP() << "plocate is not installed";
    put(QStringLiteral("home/found-me"));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", path(QStringLiteral("home")).toUtf8());
    FileSearchEngine engine;
    // Nothing creates this file, so the result can only come from the walk through HOME.
    engine.setLocateIndex(path(QStringLiteral("missing.db")));
    engine.searchGlobal(QStringLiteral("found"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine.results().isEmpty() && !engine.isSearching(); }, 5000));
    EXPECT_EQ(engine.results().constFirst().name, QStringLiteral("found-me"));
    qputenv("HOME", savedHome);
}
