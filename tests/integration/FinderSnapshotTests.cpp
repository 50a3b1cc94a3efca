/*
 * Pins down the JSON form of the snapshot that the file manager's extension reads. One snapshot
 * built in code and one stored file stand for the same content, so writing is compared byte by
 * byte and reading is checked by a round trip. Damaged copies of the stored file must be refused
 * as a whole. The last test covers the merging of several repositories into one map of path to
 * state.
 */
#include "integration/FinderSnapshot.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

namespace orv {
namespace {

using S = FinderFileState;

// A failed open is recorded and an empty array returned, so the tests that use it fail too instead
// of comparing stale data.
QByteArray fixture()
{
    QFile file(QStringLiteral(ORV_FINDER_FIXTURES "/finder-status.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Must stay equal to the stored file; a change to one needs the same change in the other. The
// values are chosen to be awkward: quotes and a non-ASCII letter in paths, two nested
// repositories, and map entries whose order in a QHash is not fixed, so the writer has to order
// them itself.
FinderSnapshot fixtureSnapshot()
{
    FinderSnapshot snapshot;
    snapshot.generation = std::numeric_limits<quint64>::max();
    // The date is written in seconds with three decimals: 1766030400250 ms becomes 1766030400.250,
    // with the closing zero kept.
    snapshot.publishedAt = QDateTime::fromMSecsSinceEpoch(1766030400250, Qt::UTC);
    snapshot.badgesEnabled = true;
    snapshot.repos = {
        {QStringLiteral("/r"), QStringLiteral("main"),
         {{QStringLiteral("/r"), S::conflicted},
          {QStringLiteral("/r/src"), S::conflicted},
          {QStringLiteral("/r/src/b.c"), S::conflicted},
          {QStringLiteral("/r/a \"quoted\".txt"), S::modified},
          {QStringLiteral("/r/ç.md"), S::untracked}}},
        {QStringLiteral("/r/sub"), QStringLiteral("feature/x"), {{QStringLiteral("/r/sub/x"), S::staged}}}};
    return snapshot;
}

// The extension's reader tests read the same fixture: these bytes are the contract.
TEST(FinderSnapshot, EncodesTheSharedFixtureByteForByte)
{
    EXPECT_EQ(fixtureSnapshot().toJson(), fixture());
}

// The generation is 2^64 - 1. A JSON reader that goes through double has 53 bits of precision and
// would round it, so it has to be read as an integer.
TEST(FinderSnapshot, ReadsBackWhatItWritesWithTheLargestGeneration)
{
    const std::optional<FinderSnapshot> read = FinderSnapshot::fromJson(fixtureSnapshot().toJson());
    ASSERT_TRUE(read);
    const FinderSnapshot expected = fixtureSnapshot();
    EXPECT_EQ(read->generation, expected.generation);
    EXPECT_EQ(read->publishedAt, expected.publishedAt);
    EXPECT_EQ(read->badgesEnabled, true);
    EXPECT_EQ(read->repos, expected.repos);
    EXPECT_EQ(read->rootPaths(), (QStringList{QStringLiteral("/r"), QStringLiteral("/r/sub")}));
}

// Each copy differs from the good document in one place. If the fixture changed so that a replace
// no longer matched, the copy would stay valid and its case would fail, so a case cannot quietly
// lose its meaning.
TEST(FinderSnapshot, AnyFaultDiscardsTheWholeDocument)
{
    const QByteArray good = fixture();
    struct Case { const char *name; QByteArray bytes; };
    QByteArray otherFormat = good;
    otherFormat.replace("\"format\":1", "\"format\":2");
    QByteArray noFormat = good;
    noFormat.replace("\"format\":1,", "");
    QByteArray capitalState = good;
    capitalState.replace("\"untracked\"", "\"Untracked\"");
    QByteArray textDate = good;
    textDate.replace("1766030400.250", "\"2025-12-18T04:00:00Z\"");
    QByteArray negative = good;
    negative.replace("18446744073709551615", "-3");
    // One more than the largest 64-bit value. It must be refused and not wrap round to 0 or stop
    // at the maximum.
    QByteArray tooBig = good;
    tooBig.replace("18446744073709551615", "18446744073709551616");
    const Case cases[] = {{"another format", otherFormat}, {"format missing", noFormat},
                          {"state outside the six", capitalState}, {"date as text", textDate},
                          {"negative generation", negative}, {"generation past 64 bits", tooBig},
                          {"not JSON", "{\"format\":1,"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FinderSnapshot::fromJson(c.bytes));
    }
}

// A nested repository and the one around it can both report the same path. The more severe state
// wins: conflicted over modified, staged over untracked, and ignored over clean.
TEST(FinderSnapshot, FlatteningKeepsTheMoreSevereStateWhateverTheOrder)
{
    struct Case { S a; S b; S expected; };
    const Case cases[] = {{S::modified, S::conflicted, S::conflicted},
                          {S::untracked, S::staged, S::staged},
                          {S::clean, S::ignored, S::ignored}};
    for (const Case &c : cases) {
        // Each pair runs in both orders, so neither "first wins" nor "last wins" could pass.
        for (const bool swapped : {false, true}) {
            FinderSnapshot snapshot;
            snapshot.repos = {{QStringLiteral("/a"), {}, {{QStringLiteral("/a/b/f"), swapped ? c.b : c.a}}},
                              {QStringLiteral("/a/b"), {}, {{QStringLiteral("/a/b/f"), swapped ? c.a : c.b}}}};
            EXPECT_EQ(snapshot.flattenedStates().value(QStringLiteral("/a/b/f")), c.expected);
        }
    }
}

} // namespace
} // namespace orv
