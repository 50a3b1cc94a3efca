/*
 * Checks UnifiedSearch against lists built in memory for local items and terminal blocks, and
 * against real files in a temporary folder for the file search. Skills, snippets, workspaces and
 * shelf items go through one call, while blocks and files each have their own. All of them return
 * the same result type, so one helper can list the titles for any of them. The tests look at which
 * items match once case and accents are folded, in what order they come, how excerpts are cut and
 * what action a result carries.
 */
#include "models/ShelfItem.h"
#include "models/Skill.h"
#include "models/Snippet.h"
#include "platform/AtomicFile.h"
#include "terminal/TerminalBlock.h"
#include "tools/UnifiedSearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Keeps the order and any repeats, so a single comparison with a list checks titles, count and
// ranking together.
QStringList titlesOf(const QList<UnifiedSearchResult> &results)
{
    QStringList titles;
    for (const UnifiedSearchResult &r : results)
        titles << r.title;
    return titles;
}

TEST(UnifiedSearchTest, LocalSourcesInOrderFoldedAndCut)
{
    // The description has 218 characters, 18 of words and 200 of padding, so it must be cut to
    // give the 160 expected below.
    Skill skill = Skill::create(u"revisar"_s, u"Revisão do código "_s + QString(200, u'x'), u"sparkle"_s);
    // The title doesn't contain the query, only the body does. Its 134 characters would fit in the
    // 160 of the skill, yet an ellipsis is expected, so snippets are cut shorter.
    Snippet snippet{QUuid::createUuid(), u"Deploy"_s, u"rever a linha\n"_s + QString(120, u'y'), {}, {}, {}, {}};
    OrvWorkspace workspace;
    workspace.id = QUuid::createUuid();
    workspace.name = u"Cliente"_s;
    workspace.continuity.objective = u"objetivo"_s;
    // Neither the name nor the objective contains "rev", so the match must come from this field,
    // and the excerpt must show it instead of the objective.
    workspace.continuity.nextStep = u"REVISAR contrato"_s;
    const auto results = UnifiedSearch::searchLocal(u"REV"_s, 15, {skill}, {snippet}, {workspace}, {});
    ASSERT_EQ(titlesOf(results), (QStringList{u"/revisar"_s, u"Deploy"_s, u"Cliente"_s}));
    EXPECT_EQ(results.at(0).excerpt.size(), 160);
    EXPECT_EQ(results.at(0).action.text, u"/revisar"_s);
    EXPECT_FALSE(results.at(1).excerpt.contains(u'\n'));
    EXPECT_TRUE(results.at(1).excerpt.endsWith(u"\u2026"_s));
    // The excerpt is flattened and shortened for display, but the action carries the whole body,
    // line break included.
    EXPECT_EQ(results.at(1).action.text, snippet.body);
    EXPECT_EQ(results.at(2).excerpt, u"REVISAR contrato"_s);
    EXPECT_EQ(results.at(2).action.workspaceId, workspace.id);
    // The limit counts over all sources together: three items match and two come back.
    EXPECT_EQ(UnifiedSearch::searchLocal(u"REV"_s, 2, {skill}, {snippet}, {workspace}, {}).size(), 2);
    // All three items contain an "r", so the empty result comes from the query being a single
    // letter.
    EXPECT_TRUE(UnifiedSearch::searchLocal(u"r"_s, 15, {skill}, {snippet}, {workspace}, {}).isEmpty());
}

// A shelf item matches by file name or note; a missing file says so instead of its folder.
TEST(UnifiedSearchTest, ShelfItemsByNameOrNote)
{
    QTemporaryDir dir;
    const QString present = dir.filePath(u"Relatório.pdf"_s);
    ASSERT_TRUE(writeFileAtomically(present, "x").has_value());
    const ShelfItem kept{QUuid::createUuid(), present, QDateTime::currentDateTimeUtc(), {}, {}, false};
    // This file is never created, and its name doesn't match: the hit rests on the note alone.
    const ShelfItem gone{QUuid::createUuid(), dir.filePath(u"a.txt"_s), {}, u"relatorio antigo"_s, {}, false};
    const ShelfItem other{QUuid::createUuid(), dir.filePath(u"b.txt"_s), {}, u"nada"_s, {}, false};
    const auto results = UnifiedSearch::searchLocal(u"RELATORIO"_s, 15, {}, {}, {}, {kept, gone, other});
    ASSERT_EQ(titlesOf(results), (QStringList{u"Relatório.pdf"_s, u"a.txt"_s}));
    EXPECT_EQ(results.at(0).excerpt, QDir(dir.path()).absolutePath());
    EXPECT_EQ(results.at(0).source, u"Prateleira"_s);
    EXPECT_EQ(results.at(0).id, u"shelf:"_s + kept.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(results.at(0).action.text, present);
    EXPECT_EQ(results.at(1).excerpt, u"referência quebrada"_s);
    // The item was given a default QDateTime, which is invalid and must surface as no date at all.
    EXPECT_FALSE(results.at(1).date.has_value());
}

TEST(UnifiedSearchTest, BlocksNewestFirstWithVerdict)
{
    TerminalBlock ok;
    ok.id = QUuid::createUuid();
    ok.command = u"make build"_s;
    ok.exitCode = 0;
    TerminalBlock failed = ok;
    failed.id = QUuid::createUuid();
    failed.command = u"make test"_s;
    failed.exitCode = -2;
    failed.workingDirectory = u"/src"_s;
    // The expected order is the reverse of this list, which runs from oldest to newest.
    const auto results = UnifiedSearch::searchBlocks(u"make"_s, {ok, failed}, 10);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(0).title, u"make test"_s);
    EXPECT_EQ(results.at(0).source, u"/src \u00B7 saiu com -2"_s);
    // This block was given no working directory, so a fixed word stands in its place.
    EXPECT_EQ(results.at(1).source, u"terminal \u00B7 funcionou"_s);
    EXPECT_EQ(results.at(0).action.kind, UnifiedSearchResult::ActionKind::insertCommand);
}

class UnifiedFiles : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString path(const QString &relative) const { return tmp.filePath(relative); }
    void put(const QString &relative, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        // A failed assertion here returns from put() only; the calling test carries on.
        ASSERT_TRUE(writeFileAtomically(path(relative), bytes).has_value());
    }
};

TEST_F(UnifiedFiles, NamesAndContentOverAHostileTree)
{
    put(u"root/Relatório.md"_s, "nada\n");
    put(u"root/notes.txt"_s, "\n  primeira linha\n   a relatorio segue\t\n");
    // The query comes after 614,400 bytes and the file is not among the expected titles: content
    // this far into so large a file gives no hit.
    put(u"root/big.txt"_s, QByteArray(600 * 1024, 'a') + "relatorio");
    put(u"root/node_modules/relatorio.js"_s);
    put(u"root/.hidden/relatorio.txt"_s);
    // A leading dash, a pipe and a line break are legal in a file name and must come back
    // unchanged in the title.
    put(u"root/-relatorio|x\nz"_s);
    // Holds the query next to bytes that are not valid UTF-8, and must not count as a content hit.
    put(u"root/bad.txt"_s, "relatorio \xff\xfe");
    ASSERT_TRUE(QFile::link(path(u"root"_s), path(u"root/loop"_s)));
    // Opening a FIFO for reading normally blocks until a writer appears, so a search that tried to
    // read one would hang. This one still matches by name; the next has no matching name and must
    // be left out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"root/relatorio-fifo.txt"_s)).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"root/fifo.txt"_s)).constData(), 0600), 0);

    // Both roots lead to the same folder, the second through the link, yet each hit must appear
    // once.
    const auto results = UnifiedSearch::searchFiles(u"RELATORIO"_s, {path(u"root"_s), path(u"root/loop"_s)}, 20, {});
    QStringList titles = titlesOf(results);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{u"-relatorio|x\nz"_s, u"Relatório.md"_s, u"notes.txt"_s, u"relatorio-fifo.txt"_s}));
    for (const auto &r : results) {
        if (r.title == u"notes.txt") {
            EXPECT_EQ(r.excerpt, u"a relatorio segue"_s);
        }
    }

    bool cancelled = true;
    EXPECT_TRUE(UnifiedSearch::searchFiles(u"relatorio"_s, {path(u"root"_s)}, 20, [&] { return cancelled; }).isEmpty());
    EXPECT_EQ(UnifiedSearch::searchFiles(u"relatorio"_s, {path(u"root"_s)}, 1, {}).size(), 1);
}

// Contents are read beside the walk, folder by folder: whatever the limit, the rows must
// be the first ones of the same walk, and a hit deep in a longer file still found.
TEST_F(UnifiedFiles, ContentHitsKeepTheWalkOrderUnderAnyLimit)
{
    // 15 bytes repeated 5,000 times put the hit 75,000 bytes into the file.
    const QByteArray filler = QByteArray("linha sem nada\n").repeated(5000);
    for (int f = 0; f < 12; ++f) {
        const QString folder = u"root/p%1/"_s.arg(f);
        put(folder + u"longo.txt"_s, filler + "o Relatório final\n");
        put(folder + u"outro.md"_s, "nada aqui\n");
        put(folder + u"vazio.txt"_s, "");
        put(folder + u"relatorio-%1.bin"_s.arg(f), "x");
    }
    const auto all = UnifiedSearch::searchFiles(u"relatorio"_s, {path(u"root"_s)}, 1000, {});
    // Each of the 12 folders gives two hits, longo.txt by content and the .bin by name.
    ASSERT_EQ(all.size(), 24);
    for (const auto &r : all) {
        if (r.title == u"longo.txt") {
            EXPECT_EQ(r.excerpt, u"o Relatório final"_s);
        }
    }
    // Compares whole results, so a name hit further along the walk may not take the place of an
    // earlier content hit that is slower to find.
    for (qsizetype limit = 1; limit <= all.size(); ++limit)
        EXPECT_EQ(UnifiedSearch::searchFiles(u"relatorio"_s, {path(u"root"_s)}, limit, {}), all.mid(0, limit))
            << "limit " << limit;
}

TEST_F(UnifiedFiles, UniqueRoots)
{
    put(u"a/b/file"_s);
    const QStringList roots = UnifiedSearch::uniqueRoots(
        {path(u"a/b"_s), path(u"a"_s), path(u"a/b/../b"_s), path(u"a/b/file"_s), path(u"gone"_s), path(u"a"_s)});
    // The file, the missing path and the repeats are dropped, "a/b/../b" being a repeat of "a/b"
    // once cleaned. A folder inside another root stays, and so does the input order.
    EXPECT_EQ(roots, (QStringList{path(u"a/b"_s), path(u"a"_s)}));
    EXPECT_EQ(UnifiedSearch::uniqueRoots({u"~"_s}), QStringList{QDir::homePath()});
}

} // namespace
