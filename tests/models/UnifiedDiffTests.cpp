#include "models/UnifiedDiff.h"

#include <gtest/gtest.h>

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
