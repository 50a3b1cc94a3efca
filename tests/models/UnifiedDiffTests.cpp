#include "models/UnifiedDiff.h"

#include <gtest/gtest.h>

#include <array>

#include "support/QtPrinters.h"

using namespace orv;

TEST(UnifiedDiff, OutputBecomesHunksWithCounts)
{
    // A removed SQL comment starts with "--" and an empty context line has lost its blank;
    // neither is taken for something else.
    const QString output = QStringLiteral("--- a\n+++ b\n@@ -1,3 +1,3 @@\n keep\n-old\n+new\n+more\n\\ No newline at end of file\n"
                                          "@@ -9,2 +9,1 @@\n--- note\n\n");
    const QList<DiffHunk> hunks = UnifiedDiff::parseHunks(output);
    ASSERT_EQ(hunks.size(), 2);
    EXPECT_EQ(hunks[0].header, QStringLiteral("@@ -1,3 +1,3 @@"));
    ASSERT_EQ(hunks[0].lines.size(), 4);
    EXPECT_EQ(hunks[0].lines[1], (DiffLine{DiffLine::Kind::removed, "old", std::nullopt, std::nullopt}));
    EXPECT_EQ(hunks[1].lines, (QList<DiffLine>{{DiffLine::Kind::removed, "-- note", std::nullopt, std::nullopt}, {DiffLine::Kind::context, "", std::nullopt, std::nullopt}}));
    DiffFile file{QStringLiteral("b"), hunks, {}};
    EXPECT_EQ(file.addedCount(), 2);
    EXPECT_EQ(file.removedCount(), 2);
}

// The hunk head both diff readers take their counts from, written by hand where a
// pattern was: the same forms pass and fail.
TEST(UnifiedDiff, HunkHeadNumbers)
{
    struct Case {
        const char *line;
        std::optional<std::array<qint64, 4>> numbers; // old start, old count, new start, new count
    };
    using N = std::array<qint64, 4>;
    const Case cases[] = {
        {"@@ -1,2 +3,4 @@", N{1, 2, 3, 4}},
        {"@@ -1 +1 @@ int main()", N{1, 1, 1, 1}},
        {"@@ -0,0 +1,5 @@", N{0, 0, 1, 5}},
        {"@@ -7,0 +8 @@", N{7, 0, 8, 1}},
        {"@@ -99999999999999999999,2 +1 @@", N{0, 2, 1, 1}},
        {"@@ -1, +1 @@", std::nullopt},
        {"@@ -1,2 +3,4@@", std::nullopt},
        {"@@-1 +1 @@", std::nullopt},
        {"@@ -a +1 @@", std::nullopt},
        {"@@@ -1 -1 +1 @@@", std::nullopt},
        {"@@ -\u0661 +1 @@", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto got = UnifiedDiff::hunkNumbers(QString::fromUtf8(c.line));
        ASSERT_EQ(got.has_value(), c.numbers.has_value()) << c.line;
        if (got) {
            EXPECT_EQ((N{got->oldStart, got->oldCount, got->newStart, got->newCount}), *c.numbers) << c.line;
        }
    }
}
