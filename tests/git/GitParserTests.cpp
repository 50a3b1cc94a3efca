/*
 * Feeds hand-written Git output to the parsers and checks the resulting values, without running
 * Git. The inputs imitate machine-readable formats, with unit separators between fields or NUL
 * bytes between entries, so that names may hold spaces, line breaks and tabs. Damaged or short
 * records are mixed with good ones to show which are dropped and which are kept with a default.
 * Several cases tell an absent value from an empty one.
 */
#include "git/GitParsers.h"

#include <gtest/gtest.h>

#include "GitPrinters.h"
#include "support/QtPrinters.h"

using namespace orv;

namespace {

// Fields are joined by the unit separator and closed by the record separator; the newline after it
// must not leak into the next record's hash.
QString logRecord(const QStringList &fields)
{
    return fields.join(QChar(0x1f)) + QChar(0x1e) + u'\n';
}

} // namespace

TEST(GitLogParsing, ReadsFieldsDecorationsAndDates)
{
    // Four records give three commits: the third lacks the decoration field and is still accepted,
    // while the one with two fields is dropped.
    const QString text =
        logRecord({"aaaaaaaaaa", "bbbb cccc", "Ana", "ana@x", "2024-05-01T10:00:00+02:00", "merge a|b",
                   "HEAD -> main, origin/main, origin/HEAD, tag: 1.2"}) +
        logRecord({"bbbb", "", "Bia", "bia@x", "2024-05-01T10:00:00.250Z", "root", "HEAD, tag: beta"}) +
        logRecord({"abc", "", "C", "c@x", "yesterday", "six fields"}) + logRecord({"too", "few"});
    const QList<GitCommit> commits = GitLogParser::parse(text);
    ASSERT_EQ(commits.size(), 3);
    // A subject holding "|" stays whole: fields are split by the unit separator.
    EXPECT_EQ(commits[0].subject, QStringLiteral("merge a|b"));
    EXPECT_EQ(commits[0].shortHash, QStringLiteral("aaaaaaa"));
    EXPECT_EQ(commits[0].parentHashes, (QStringList{"bbbb", "cccc"}));
    // "HEAD -> main" counts as the branch main and also marks the commit as head; "tag: 1.2" goes
    // to the tags instead.
    EXPECT_EQ(commits[0].branches, (QStringList{"main", "origin/main", "origin/HEAD"}));
    EXPECT_EQ(commits[0].tags, QStringList{"1.2"});
    EXPECT_TRUE(commits[0].isHead);
    EXPECT_EQ(commits[0].date.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
    EXPECT_TRUE(commits[1].parentHashes.isEmpty());
    // A bare HEAD is a detached one: the commit is head but gains no branch.
    EXPECT_TRUE(commits[1].isHead);
    EXPECT_TRUE(commits[1].branches.isEmpty());
    EXPECT_EQ(commits[1].date.toUTC().time().msec(), 250);
    EXPECT_EQ(commits[2].shortHash, QStringLiteral("abc"));
    EXPECT_FALSE(commits[2].isHead);
    EXPECT_LE(qAbs(commits[2].date.secsTo(QDateTime::currentDateTime())), 5) << "an unreadable date is now";
}

TEST(GitDiffParsing, HunksTakeExactlyTheirCountedLines)
{
    // The counts 3 and 3 decide where the hunk ends: x, -y and ---z use up the old side, x, +++w
    // and +v the new side. Judged by prefix alone, ---z and +++w would look like file headers. In
    // "-9 +9" the omitted counts mean one line each.
    const QString patch = QStringLiteral("diff --git a/f b/f\nindex 1..2 100644\n--- a/f\n+++ b/f\n"
                                         "@@ -1,3 +1,3 @@\n x\n-y\n---z\n+++w\n+v\n"
                                         "\\ No newline at end of file\n@@ -9 +9 @@\n-a\n+b");
    const GitFileDiff diff = GitDiffParser::parse(patch, QStringLiteral("f"));
    EXPECT_EQ(diff.filePath, QStringLiteral("f"));
    ASSERT_EQ(diff.hunks.size(), 2);
    QStringList contents;
    QList<GitDiffLine::LineType> types;
    for (const GitDiffLine &line : diff.hunks[0].lines) {
        contents << line.content;
        types << line.type;
    }
    // "---z" and "+++w" are a removed and an added line inside the counted hunk.
    EXPECT_EQ(contents, (QStringList{"@@ -1,3 +1,3 @@", " x", "-y", "---z", "+++w", "+v",
                                     "\\ No newline at end of file"}));
    using T = GitDiffLine::LineType;
    // The hunk's own header line is kept as its first entry, and the missing-newline note is typed
    // as context.
    EXPECT_EQ(types, (QList<T>{T::header, T::context, T::deletion, T::deletion, T::addition, T::addition, T::context}));
    EXPECT_EQ(diff.hunks[1].lines.size(), 3);
    // Neither an empty patch nor one with file headers alone produces a hunk.
    EXPECT_TRUE(GitDiffParser::parse(QString(), QStringLiteral("f")).hunks.isEmpty());
    EXPECT_TRUE(GitDiffParser::parse(QStringLiteral("diff --git a/f b/f\nindex 1..2\n--- a/f\n+++ b/f"), QStringLiteral("f"))
                    .hunks.isEmpty());
}

TEST(GitDiffParsing, CommitHeaderBeforeThePatchIsAHunkWithoutHeader)
{
    // Text before the first @@ is collected in a hunk with an empty header, so the commit message
    // is not lost and the real hunk comes second.
    const GitFileDiff diff = GitDiffParser::parse(
        QStringLiteral("commit abc\nAuthor: A\n\n    msg\n\ndiff --git a/f b/f\nnew file mode 100644\n--- /dev/null\n"
                       "+++ b/f\n@@ -0,0 +1 @@\n+x"),
        QStringLiteral("f"));
    ASSERT_EQ(diff.hunks.size(), 2);
    EXPECT_TRUE(diff.hunks[0].header.isEmpty());
    EXPECT_EQ(diff.hunks[0].lines.first().content, QStringLiteral("commit abc"));
    EXPECT_EQ(diff.hunks[1].lines.last().content, QStringLiteral("+x"));
}

TEST(GitStatusParsing, PorcelainZKeepsHostileNamesAndRenames)
{
    QByteArray z;
    // Ends each entry with the NUL byte that separates them. A rename takes two entries, the new
    // name first and the old one after it.
    const auto entry = [&z](const QByteArray &text) { z += text + '\0'; };
    entry(" M dir/with space.txt");
    entry("?? -starts-with-dash");
    entry("A  line\nbreak.txt");
    entry("AM both.txt");
    entry("R  new name.txt");
    entry("old name.txt");
    entry("T  typechange");
    entry("UU conflict.txt");
    entry("!! ignored");
    // The first status letter fills staged and the second unstaged, so "AM" appears in both, as
    // added and as modified. A conflict is listed on both sides, untracked files only as unstaged,
    // and ignored ones nowhere.
    const auto [staged, unstaged] = GitStatusParser::parse(z);
    using K = GitFileStatusKind;
    EXPECT_EQ(staged, (QList<GitFileStatus>{{"line\nbreak.txt", K::added, {}},
                                            {"both.txt", K::added, {}},
                                            {"new name.txt", K::renamed, QStringLiteral("old name.txt")},
                                            {"typechange", K::modified, {}},
                                            {"conflict.txt", K::unmerged, {}}}));
    EXPECT_EQ(unstaged, (QList<GitFileStatus>{{"dir/with space.txt", K::modified, {}},
                                              {"-starts-with-dash", K::untracked, {}},
                                              {"both.txt", K::modified, {}},
                                              {"conflict.txt", K::unmerged, {}}}));
}

TEST(GitOutputParsing, RefsStashesAndCounts)
{
    const QChar u(0x1f);
    // Fields are full reference, short name, hash and upstream. The short names alone would not
    // tell a remote branch from a local one called origin/main. The line with one field is
    // dropped, and an empty upstream becomes no value.
    const auto branches = GitOutputParsers::branches(
        QStringList{QStringList{"refs/heads/main", "main", "abc", "origin/main"}.join(u),
                    QStringList{"refs/remotes/origin/main", "origin/main", "abc", ""}.join(u),
                    QStringLiteral("short")}
            .join(u'\n'),
        QStringLiteral("main"));
    ASSERT_EQ(branches.size(), 2);
    EXPECT_TRUE(branches[0].isCurrent);
    EXPECT_EQ(branches[0].trackingBranch, QStringLiteral("origin/main"));
    EXPECT_TRUE(branches[1].isRemote);
    EXPECT_FALSE(branches[1].isCurrent);
    EXPECT_FALSE(branches[1].trackingBranch);

    const auto stashes = GitOutputParsers::stashes(QStringList{QStringList{"stash@{0}", "WIP on main: x", "h0"}.join(u),
                                                               QStringLiteral("no separator"),
                                                               QStringList{"stash@{2}", "On feat: y", "h2"}.join(u)}
                                                       .join(u'\n'));
    ASSERT_EQ(stashes.size(), 2);
    EXPECT_EQ(stashes[0].branchName, QStringLiteral("main"));
    EXPECT_EQ(stashes[1].id, 2) << "a skipped line keeps its number";
    EXPECT_FALSE(stashes[1].branchName) << "the search is case-sensitive";
    EXPECT_EQ(stashes[1].commitHash, QStringLiteral("h2"));

    const auto tags = GitOutputParsers::tags(QStringList{QStringList{"v1", "abc"}.join(u),
                                                         QStringList{"v2", "def", ""}.join(u)}
                                                 .join(u'\n'));
    // Two fields mean there is no message at all; an empty third field is a message that happens
    // to be empty.
    EXPECT_FALSE(tags[0].message);
    EXPECT_EQ(tags[1].message, QString());

    // The array keeps its embedded NULs, and subtracting 1 removes just the terminator the
    // language adds. Building from the pointer alone would stop after "M". When adding names, note
    // that a digit from 0 to 7 right after \0 would be read as part of the octal escape.
    const char raw[] = "M\0a.txt\0R100\0old\0new\0A\0tab\there\0";
    const QByteArray names(raw, sizeof raw - 1);
    // The rename status is followed by old and then new, the reverse of the status format above;
    // the 100 after R does not affect the kind.
    EXPECT_EQ(GitOutputParsers::nameStatus(names),
              (QList<GitFileStatus>{{"a.txt", GitFileStatusKind::modified, {}},
                                    {"new", GitFileStatusKind::renamed, QStringLiteral("old")},
                                    {"tab\there", GitFileStatusKind::added, {}}}));

    EXPECT_EQ(GitOutputParsers::shortStat(QStringLiteral(" 1 file changed, 3 insertions(+)")), (std::pair<qint64, qint64>{3, 0}));
    EXPECT_EQ(GitOutputParsers::aheadBehind(QStringLiteral("2\t5")), (std::pair<qint64, qint64>{2, 5}));
    EXPECT_FALSE(GitOutputParsers::aheadBehind(QStringLiteral("2")));
    // Units are converted and summed: 12 KiB is 12/1024 = 0.01171875 MB, 1.5 GiB is 1536 MB, and
    // the garbage adds 0.
    EXPECT_DOUBLE_EQ(GitOutputParsers::countObjectsSizeMB(
                         QStringLiteral("size: 12.00 KiB\nsize-pack: 1.50 GiB\nsize-garbage: 0 bytes")),
                     1536.01171875);
    EXPECT_EQ(GitOutputParsers::countObjectsField(QStringLiteral("count"), QStringLiteral("count: 12\nsize: 48")), 12);
    // The first line with the key decides: its unreadable value gives 0, and the later 5 is not
    // used.
    EXPECT_EQ(GitOutputParsers::countObjectsField(QStringLiteral("count"), QStringLiteral("count: x\ncount: 5")), 0);
}
