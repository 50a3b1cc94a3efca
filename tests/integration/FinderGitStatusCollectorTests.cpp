/*
 * Checks the collector in two layers. The first works on text alone: a pair of status letters
 * becomes a state, and a NUL-separated listing becomes a branch with a map from absolute path to
 * state, where folders take the worst state found below them. The second runs the collector on
 * real repositories made for the test, including sub-folders, plain folders, a repository that
 * tries to run programs, and a name that is not UTF-8.
 */
#include "integration/FinderGitStatusCollector.h"

#include "git/GitTestRepo.h"
#include "support/HostileGitRepo.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace orv {
namespace {

using S = FinderFileState;
using States = QHash<QString, FinderFileState>;

// Builds text in the form of "git status -z": each piece, the last one included, is closed by a
// NUL. The explicit QChar(0) is needed because a NUL inside a C string literal would end the piece
// early.
QString z(std::initializer_list<const char *> pieces)
{
    QString out;
    for (const char *piece : pieces)
        out += QString::fromUtf8(piece) + QChar(0);
    return out;
}

// The first letter is the index and the second the working tree. Conflict pairs are matched before
// the single letters, so "AU" is a conflict although A alone means staged. A staged letter hides a
// later edit: "MM" is staged, and only a blank first column lets " M" show as modified. Two blanks
// give no state.
TEST(FinderGitStatusCollector, LetterPairsGiveTheirStates)
{
    struct Case { const char *pair; std::optional<S> expected; };
    const Case cases[] = {{"??", S::untracked}, {"!!", S::ignored},  {"UU", S::conflicted}, {"AU", S::conflicted},
                          {"DU", S::conflicted}, {"AA", S::conflicted}, {"DD", S::conflicted}, {"M ", S::staged},
                          {"MM", S::staged},     {"AM", S::staged},     {"R ", S::staged},     {" M", S::modified},
                          {" D", S::modified},   {"  ", std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pair);
        EXPECT_EQ(FinderGitStatusCollector::state(QChar::fromLatin1(c.pair[0]), QChar::fromLatin1(c.pair[1])),
                  c.expected);
    }
}

// Each case compares the complete map, so an extra folder fails as well as a missing one. The
// conflict appears once before and once after the modified file, to show that a folder's state
// does not depend on the order of the lines.
TEST(FinderGitStatusCollector, ParsesBranchesAndMarksFoldersWithTheWorstStateBelow)
{
    // root is the watched folder and defaults to the top of the repository; the last case narrows
    // it to /r/sub.
    struct Case { const char *name; QString output; QString branch; States states; QString root = QStringLiteral("/r"); };
    const QString r = QStringLiteral("/r");
    const Case cases[] = {
        {"untracked folder loses its slash", z({"## main...origin/main [ahead 2]", "?? build/"}),
         QStringLiteral("main"), {{QStringLiteral("/r/build"), S::untracked}, {r, S::untracked}}},
        {"conflict first", z({"## feature/login", "UU src/b.c", " M src/a.c"}), QStringLiteral("feature/login"),
         {{QStringLiteral("/r/src/a.c"), S::modified}, {QStringLiteral("/r/src/b.c"), S::conflicted},
          {QStringLiteral("/r/src"), S::conflicted}, {r, S::conflicted}}},
        {"conflict last", z({" M src/a.c", "UU src/b.c"}), QString(),
         {{QStringLiteral("/r/src/a.c"), S::modified}, {QStringLiteral("/r/src/b.c"), S::conflicted},
          {QStringLiteral("/r/src"), S::conflicted}, {r, S::conflicted}}},
        {"rename source is consumed", z({"## HEAD (no branch)", "R  new.txt", "old.txt"}), QStringLiteral("HEAD"),
         {{QStringLiteral("/r/new.txt"), S::staged}, {QStringLiteral("/r/old.txt"), S::staged}, {r, S::staged}}},
        {"three characters are no line", z({"M ", " M"}), QString(), {}},
        {"paths outside a sub-folder root are left out", z({" M other/x", " M sub/y"}), QString(),
         {{QStringLiteral("/r/sub/y"), S::modified}, {QStringLiteral("/r/sub"), S::modified}}, QStringLiteral("/r/sub")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Listed paths are relative to the repository's top, the third argument, and are joined
        // there before being compared with the root. With root /r/sub, "other/x" becomes
        // /r/other/x and falls away, while "sub/y" stays. For a rename the old name follows as a
        // piece of its own without letters; it has to be consumed with its pair, or "old.txt"
        // would be read as a status line.
        const auto parsed = FinderGitStatusCollector::parse(c.output, c.root, r);
        EXPECT_EQ(parsed.branch, c.branch);
        EXPECT_EQ(parsed.states, c.states);
    }
}

// The limit bounds the number of files kept, not the marking of folders. A conflict that comes
// after the limit must still show on its parents, or a large repository would hide its worst
// state.
TEST(FinderGitStatusCollector, StopsTakingFilesAtTheLimitButStillMarksTheirFolders)
{
    QString output;
    // 4100 untracked files at the top go past the limit before the conflict is reached. The map
    // then holds the root, kMaxEntries - 1 files and the late folder, which makes kMaxEntries + 1.
    for (int i = 0; i < 4100; ++i)
        output += QStringLiteral("?? f%1").arg(i) + QChar(0);
    output += QStringLiteral("UU late/conflict.c") + QChar(0);
    test::LogCapture log;
    const auto parsed = FinderGitStatusCollector::parse(output, QStringLiteral("/r"));
    EXPECT_EQ(parsed.states.size(), FinderGitStatusCollector::kMaxEntries + 1); // the late folder joins
    EXPECT_FALSE(parsed.states.contains(QStringLiteral("/r/late/conflict.c")));
    EXPECT_EQ(parsed.states.value(QStringLiteral("/r/late")), S::conflicted);
    EXPECT_EQ(parsed.states.value(QStringLiteral("/r")), S::conflicted);
    EXPECT_TRUE(parsed.truncated);
}

// Runs git on a repository, on a folder inside it, on a plain folder and on one that does not
// exist. The last two must drop out without spoiling the others, so four requests give two
// results.
TEST(FinderGitStatusCollector, CollectsRealRepositoriesAndLeavesOtherFoldersOut)
{
    test::Repo repo;
    repo.commitFile(QStringLiteral("docs/guide.md"), "a\n", QStringLiteral("docs"));
    // Rewriting the committed guide makes it modified, while the two other files were never added
    // and are untracked.
    test::writeFile(repo.file(QStringLiteral("docs/guide.md")), "b\n");
    test::writeFile(repo.file(QStringLiteral("docs/new.txt")), "n\n");
    test::writeFile(repo.file(QStringLiteral("top.txt")), "t\n");
    QTemporaryDir plain;

    const FinderGitStatusCollector collector;
    const QList<FinderRepoStatus> repos = collector.collectAll(
        {repo.path(), repo.path() + QStringLiteral("/docs"), plain.path(), plain.path() + QStringLiteral("/gone")}, 0);
    ASSERT_EQ(repos.size(), 2);
    // The two results are told apart by their root, so the test does not rely on the order in
    // which they come back.
    const auto whole = std::find_if(repos.begin(), repos.end(), [&](const auto &r) { return r.root == repo.path(); });
    const auto docs = std::find_if(repos.begin(), repos.end(), [&](const auto &r) { return r.root != repo.path(); });
    ASSERT_NE(whole, repos.end());
    EXPECT_EQ(whole->branch, QStringLiteral("main"));
    EXPECT_EQ(whole->states.value(repo.file(QStringLiteral("top.txt"))), S::untracked);
    // The top holds both modified and untracked files; modified ranks higher and wins.
    EXPECT_EQ(whole->states.value(repo.path()), S::modified);
    // A watched sub-folder gets the repository's paths joined at its top, and only its own.
    EXPECT_EQ(docs->root, repo.path() + QStringLiteral("/docs"));
    // Compares the whole map: top.txt and the repository's own top lie outside the watched folder
    // and must not appear.
    EXPECT_EQ(docs->states,
              (States{{repo.file(QStringLiteral("docs/guide.md")), S::modified},
                      {repo.file(QStringLiteral("docs/new.txt")), S::untracked},
                      {repo.file(QStringLiteral("docs")), S::modified}}));
}

// The file manager asks for any folder it shows; a repository there runs nothing of its
// own (its clean and process filters used to run on every status).
TEST(FinderGitStatusCollector, AHostileRepositoryIsReadWithoutRunningItsPrograms)
{
    const test::HostileGitRepo repo;
    ASSERT_TRUE(repo.isValid()) << repo.error().toStdString();
    const std::optional<FinderRepoStatus> status = FinderGitStatusCollector().collect(repo.path());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->branch, QStringLiteral("main"));
    // The states are checked as well as the markers. An empty marker list would prove little if
    // git had failed to read the repository at all.
    EXPECT_EQ(status->states.value(repo.file(test::HostileGitRepo::modifiedFile())), S::modified);
    EXPECT_EQ(status->states.value(repo.file(test::HostileGitRepo::stagedFile())), S::staged);
    EXPECT_TRUE(repo.markers().isEmpty()) << repo.markers().join(QStringLiteral(", ")).toStdString();
}

// A clean repository is still a result: the optional has a value with a branch and an empty map,
// unlike a folder without a repository. The slash at the end of the request must not survive in
// the root, or later lookups by path would miss.
TEST(FinderGitStatusCollector, CleanRepositoryHasItsBranchAndNoStates)
{
    test::Repo repo;
    const std::optional<FinderRepoStatus> status = FinderGitStatusCollector().collect(repo.path() + QStringLiteral("/"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->root, repo.path());
    EXPECT_EQ(status->branch, QStringLiteral("main"));
    EXPECT_TRUE(status->states.isEmpty());
}

TEST(FinderGitStatusCollector, FileNamesThatAreNotUtf8GiveNoStatus)
{
    test::Repo repo;
    // A name the file system takes as bytes; git prints it raw (core.quotePath=false).
    const QByteArray name = QFile::encodeName(repo.path()) + "/caf\xe9.txt";
    // The byte E9 opens a multi-byte sequence in UTF-8, but a full stop follows it, so the name
    // cannot be decoded. The plain system call passes the bytes through without Qt encoding them
    // again.
    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0)
        GTEST_SKIP() << "the file system refuses a Latin-1 name";
    ::close(fd);
    // The whole status is refused, not just the one file: a replaced character would give a path
    // that does not exist.
    EXPECT_FALSE(FinderGitStatusCollector().collect(repo.path()));
}

} // namespace
} // namespace orv
