/*
 * Feeds small hand-written diff texts to UnifiedDiffParser::parse and compares the whole result.
 * One table covers how many files a text yields, which path each gets and what kind of change it
 * is. The separate tests go down to hunks: start numbers, line numbers on both sides, and which
 * input lines count as content. Results are indexed after the list size is asserted, so a wrong
 * count ends the test before an out-of-range read.
 */
#include "models/UnifiedDiff.h"

#include <gtest/gtest.h>

#include "GitPrinters.h"
#include "support/QtPrinters.h"

using namespace orv;

namespace {

using Kind = DiffFile::Change::Kind;
using LK = DiffLine::Kind;

// paths and changes run in parallel: the same index in both describes one file. Both empty means
// the text must yield no file at all.
struct MultiDiffCase {
    std::string_view name;
    QString text;
    QStringList paths;
    QList<Kind> changes;
};

class MultiFileDiff : public ::testing::TestWithParam<MultiDiffCase> {};

} // namespace

// Splits the parsed files into two lists, so a missing, extra or reordered file fails in both
// comparisons, while a wrong kind fails in the second alone.
TEST_P(MultiFileDiff, NamesFilesAndTheirChanges)
{
    const QList<DiffFile> files = UnifiedDiffParser::parse(GetParam().text);
    QStringList paths;
    QList<Kind> changes;
    for (const DiffFile &file : files) {
        paths << file.path;
        changes << file.change.kind;
    }
    EXPECT_EQ(paths, GetParam().paths);
    EXPECT_EQ(changes, GetParam().changes);
}

// The case name becomes the suffix of the test name, so it must be unique and hold only letters,
// digits and underscores. The rename case has no hunk and no plus line: its path "n" and its kind
// must come from the header lines alone, and the next "diff --git" line must start a new file.
INSTANTIATE_TEST_SUITE_P(
    Files, MultiFileDiff,
    ::testing::Values(
        MultiDiffCase{"empty_text", QStringLiteral(" \n"), {}, {}},
        MultiDiffCase{"hunks_without_any_path", QStringLiteral("@@ -1 +1 @@\n-a\n+b\n"), {}, {}},
        MultiDiffCase{"plus_line_names_a_file_without_diff_git", QStringLiteral("--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n"),
                      {"x"}, {Kind::modified}},
        MultiDiffCase{"deleted_file_keeps_its_diff_git_path",
                      QStringLiteral("diff --git a/d b/d\ndeleted file mode 100644\n--- a/d\n+++ /dev/null\n@@ -1 +0,0 @@\n-x\n"),
                      {"d"}, {Kind::removed}},
        MultiDiffCase{"pure_rename_and_binary",
                      QStringLiteral("diff --git a/o b/n\nsimilarity index 100%\nrename from o\nrename to n\n"
                                     "diff --git a/img b/img\nBinary files a/img and b/img differ\n"),
                      {"n", "img"}, {Kind::renamed, Kind::binary}}),
    [](const auto &info) { return std::string(info.param.name); });

// The counts in the hunk header decide what is content. With "-5,3 +7,3" the old side takes keep,
// the removed line and keep2, and the new side takes keep, the added line and keep2. The backslash
// line belongs to neither side, so it yields no line and moves no number.
TEST(MultiFileDiffLines, NumbersEachSideAndTakesOnlyCountedLines)
{
    const QList<DiffFile> files = UnifiedDiffParser::parse(QStringLiteral(
        "diff --git a/n b/n\nnew file mode 100644\n--- /dev/null\n+++ b/n\n@@ -0,0 +1,2 @@\n+one\n+two\n"
        "diff --git a/m b/m\n--- a/m\n+++ b/m\n@@ -5,3 +7,3 @@ fn -2 heading\n keep\n--- sql comment\n++++ b/evil\n"
        "\\ No newline at end of file\n keep2\n"));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].change.kind, Kind::added);
    ASSERT_EQ(files[0].hunks.size(), 1);
    EXPECT_EQ(files[0].hunks[0].newStart, 1);
    EXPECT_EQ(files[0].hunks[0].lines,
              (QList<DiffLine>{{LK::added, "one", std::nullopt, 1}, {LK::added, "two", std::nullopt, 2}}));
    // A removed "-- sql comment" and an added "+++ b/evil" are content of the counted
    // hunk, not headers; the final line feed adds no line.
    const DiffHunk &hunk = files[1].hunks[0];
    EXPECT_EQ(files[1].path, QStringLiteral("m"));
    EXPECT_EQ(hunk.oldStart, 2) << "a later word of the heading overrides the start";
    EXPECT_EQ(hunk.newStart, 7);
    EXPECT_EQ(hunk.lines, (QList<DiffLine>{{LK::context, "keep", 2, 7},
                                            {LK::removed, "-- sql comment", 3, std::nullopt},
                                            {LK::added, "+++ b/evil", std::nullopt, 8},
                                            {LK::context, "keep2", 4, 9}}));
    EXPECT_EQ(files[1].addedCount(), 1);
    EXPECT_EQ(files[1].removedCount(), 1);
}

// Only the line feed ends a line. The header still parses with a carriage return behind its second
// "@@", and each content line keeps its own, so "-a\r\n" gives the text "a\r".
TEST(MultiFileDiffLines, CarriageReturnsStayInTheText)
{
    const QList<DiffFile> files =
        UnifiedDiffParser::parse(QStringLiteral("--- a/w\n+++ b/w\n@@ -1 +1 @@\r\n-a\r\n+b\r\n"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].hunks[0].lines,
              (QList<DiffLine>{{LK::removed, "a\r", 1, std::nullopt}, {LK::added, "b\r", std::nullopt, 1}}));
}
