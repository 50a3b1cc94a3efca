// The pure geometry of the disk views: the squarified treemap, the colour of a node and
// the argument list of a desktop entry's Exec line.
#include "ui/disk/DesktopEntryExec.h"
#include "ui/disk/TreemapColorMapper.h"
#include "ui/disk/TreemapLayout.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

// One row of the layout table. The parent's size is given apart from the children because they may
// add up to less than it, and the name labels failures.
struct SquarifyCase {
    const char *name;
    QList<qint64> sizes;
    qint64 parentSize;
    QRectF bounds;
    qsizetype expectedRects;
};

// Allows for rounding: an edge may stick out by a millionth of a unit.
bool inside(const QRectF &inner, const QRectF &outer)
{
    constexpr double e = 1e-6;
    return inner.left() >= outer.left() - e && inner.top() >= outer.top() - e
        && inner.right() <= outer.right() + e && inner.bottom() <= outer.bottom() + e;
}

// Neighbours that share an edge do not count as overlapping. With a right edge at 100 and a left
// edge at 100, the test 100 < 100 - e is false.
bool overlap(const QRectF &a, const QRectF &b)
{
    constexpr double e = 1e-6;
    return a.left() < b.right() - e && b.left() < a.right() - e && a.top() < b.bottom() - e
        && b.top() < a.bottom() - e;
}

TEST(TreemapSquarify, AreasAreSharesOfTheParentInsideTheBoundsWithoutOverlap)
{
    // The sizes in each row never increase, and zeros come last.
    const QList<SquarifyCase> cases{
        {"one child fills a square", {100}, 100, QRectF(0, 0, 200, 200), 1},
        {"sorted mix", {600, 300, 60, 30, 6, 3, 1}, 1000, QRectF(0, 0, 400, 300), 7},
        {"tall bounds", {50, 30, 20}, 100, QRectF(10, 20, 60, 500), 3},
        {"equal sizes", {25, 25, 25, 25}, 100, QRectF(0, 0, 300, 100), 4},
        {"children under the parent's size", {40, 10}, 100, QRectF(0, 0, 100, 100), 2},
        {"zero-size children at the end", {70, 30, 0, 0}, 100, QRectF(0, 0, 100, 50), 4},
        {"many small children", QList<qint64>(500, 2), 1000, QRectF(0, 0, 800, 600), 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QRectF> rects = TreemapLayout::squarifySizes(c.sizes, c.parentSize, c.bounds);
        // The loop below uses one index for both rectangles and sizes, so the counts must agree
        // first. A mismatch ends the whole test, later rows included.
        ASSERT_EQ(rects.size(), c.expectedRects);
        // Area per unit of size. For the sorted mix that is 400 × 300 / 1000 = 120, so the child
        // of size 600 should cover 72,000 of the 120,000.
        const double scale = c.bounds.width() * c.bounds.height() / double(c.parentSize);
        double covered = 0;
        for (qsizetype i = 0; i < rects.size(); ++i) {
            // The tolerance comes to a thousandth of one size unit's area, 0.12 in the sorted mix,
            // so it grows with the scale.
            EXPECT_NEAR(rects[i].width() * rects[i].height(), scale * double(c.sizes[i]), 1e-6 * scale * 1000)
                << "child " << i;
            EXPECT_TRUE(inside(rects[i], c.bounds)) << "child " << i;
            covered += rects[i].width() * rects[i].height();
            // Comparing with earlier rectangles only checks each pair once; the 500 small children
            // still make 124,750 pairs.
            for (qsizetype j = 0; j < i; ++j)
                EXPECT_FALSE(overlap(rects[i], rects[j])) << i << " overlaps " << j;
        }
        qint64 sum = 0;
        for (qint64 s : c.sizes)
            sum += s;
        // Measured against the children's sum, not the parent's size: sizes 40 and 10 under a
        // parent of 100 cover 5,000 of 10,000.
        EXPECT_NEAR(covered, scale * double(sum), 1e-6 * scale * 1000);
        // Placement starts at the top-left corner.
        EXPECT_NEAR(rects.first().left(), c.bounds.left(), 1e-9);
        EXPECT_NEAR(rects.first().top(), c.bounds.top(), 1e-9);
    }
}

TEST(TreemapSquarify, RowsFollowTheShorterSideAndKeepTheOrder)
{
    // Wide bounds: the first row is a column on the left; equal sizes stay in order
    // from top to bottom, then left to right.
    const QList<QRectF> wide = TreemapLayout::squarifySizes({50, 50}, 100, QRectF(0, 0, 200, 100));
    ASSERT_EQ(wide.size(), 2);
    // Each child is due half of 20,000. Spread along the shorter side, 100 high, that makes a
    // column 100 wide.
    EXPECT_EQ(wide[0], QRectF(0, 0, 100, 100));
    EXPECT_EQ(wide[1], QRectF(100, 0, 100, 100));
    // Tall bounds: strips along the top.
    const QList<QRectF> tall = TreemapLayout::squarifySizes({50, 50}, 100, QRectF(0, 0, 100, 200));
    ASSERT_EQ(tall.size(), 2);
    EXPECT_EQ(tall[0], QRectF(0, 0, 100, 100));
    EXPECT_EQ(tall[1], QRectF(0, 100, 100, 100));
    // The children's sum under the parent's size leaves the far end empty.
    const QList<QRectF> part = TreemapLayout::squarifySizes({50}, 100, QRectF(0, 0, 100, 100));
    ASSERT_EQ(part.size(), 1);
    // Square bounds are treated like wide ones: the area of 5,000 takes the full height of 100, so
    // the width is 50 and the right half stays free.
    EXPECT_EQ(part[0], QRectF(0, 0, 50, 100));
}

TEST(TreemapSquarify, NothingToLayOut)
{
    EXPECT_TRUE(TreemapLayout::squarifySizes({}, 100, QRectF(0, 0, 10, 10)).isEmpty());
    // The parent's size is what shares are divided by, so zero gives an empty result, as do bounds
    // without a positive width and height.
    EXPECT_TRUE(TreemapLayout::squarifySizes({10}, 0, QRectF(0, 0, 10, 10)).isEmpty());
    EXPECT_TRUE(TreemapLayout::squarifySizes({10}, 10, QRectF(0, 0, 0, 10)).isEmpty());
    EXPECT_TRUE(TreemapLayout::squarifySizes({10}, 10, QRectF(0, 0, 10, -1)).isEmpty());
    // Once the remaining rectangle has no positive side, later children get nothing.
    const QList<QRectF> full = TreemapLayout::squarifySizes({100, 5, 5}, 100, QRectF(0, 0, 100, 100));
    // The result can be shorter than the input, here one rectangle for three sizes, so a caller
    // must not index it by the number of children.
    EXPECT_EQ(full.size(), 1);
}

TEST(TreemapColors, FoldersTableAndHashedHues)
{
    // For a folder the key is ignored, even one that has an entry in the table.
    EXPECT_EQ(TreemapColorMapper::color(true, QStringLiteral("json")), TreemapColorMapper::directoryColor());
    EXPECT_EQ(TreemapColorMapper::color(false, QStringLiteral("json")), TreemapColorMapper::tableColor(QStringLiteral("json")));
    EXPECT_NE(TreemapColorMapper::color(false, QStringLiteral("json")), TreemapColorMapper::color(false, QStringLiteral("py")));
    // Keys outside the table: the same colour each time, saturation 0.5 and value 0.7.
    for (const QString &key : {QStringLiteral("rs"), QStringLiteral(""), QStringLiteral("ÿÿÿÿ"), QString(300, u'z')}) {
        // The keys include an empty one, one outside ASCII and one of 300 characters. The hue must
        // stay in the half-open range from 0 to 1 for all of them.
        const double hue = TreemapColorMapper::hueForKey(key);
        EXPECT_GE(hue, 0.0);
        EXPECT_LT(hue, 1.0);
        const QColor c = TreemapColorMapper::color(false, key);
        EXPECT_EQ(c, TreemapColorMapper::color(false, key));
        // QColor stores its components as integers, so the values read back are only close to
        // those set.
        EXPECT_NEAR(c.hsvSaturationF(), 0.5, 0.01);
        EXPECT_NEAR(c.valueF(), 0.7, 0.01);
    }
}

TEST(DesktopEntryExecLine, FieldCodesAndQuotingBecomeArguments)
{
    DesktopEntryExec::Entry entry{.exec = {}, .name = QStringLiteral("Viewer"), .icon = QStringLiteral("viewer"),
                                  .location = QStringLiteral("/usr/share/applications/viewer.desktop")};
    // The first name holds spaces and a semicolon and must still arrive as a single argument,
    // because the line is split into arguments before the names go in.
    const QStringList files{QStringLiteral("/tmp/a b;rm -rf ~.txt"), QStringLiteral("/tmp/c.png")};
    struct Case {
        const char *exec;
        QStringList expected;
    };
    // %f takes the first file and %F each of them, while %u gives a percent-encoded file URL. A
    // line without a file code gets the files at the end. %i grows into two arguments, %d vanishes
    // and %% is a plain percent sign. Only double quotes group words; single quotes are kept as
    // text. Runs of blanks and tabs separate arguments.
    const QList<Case> cases{
        {"viewer %f", {"viewer", files[0]}},
        {"viewer %F", {"viewer", files[0], files[1]}},
        {"viewer --url %u", {"viewer", "--url", "file:///tmp/a%20b;rm%20-rf%20~.txt"}},
        {"viewer", {"viewer", files[0], files[1]}},
        {"viewer %i --title=%c %k %f", {"viewer", "--icon", "viewer", "--title=Viewer", entry.location, files[0]}},
        {"\"/opt/My App/run\" \"--x=\\\"q\\\"\" %f", {"/opt/My App/run", "--x=\"q\"", files[0]}},
        {"sh -c 'echo' %f", {"sh", "-c", "'echo'", files[0]}},
        {"viewer 100%% %d %f", {"viewer", "100%", files[0]}},
        {"env A=1  viewer\t--file=%f", {"env", "A=1", "viewer", "--file=" + files[0]}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exec);
        entry.exec = QString::fromUtf8(c.exec);
        const auto argv = DesktopEntryExec::arguments(entry, files);
        ASSERT_TRUE(argv.has_value()) << argv.error().toStdString();
        EXPECT_EQ(*argv, c.expected);
    }
    // An empty line, a blank one and an unclosed quote are errors, not empty argument lists.
    for (const char *bad : {"", "   ", "\"viewer %f"}) {
        entry.exec = QString::fromUtf8(bad);
        EXPECT_FALSE(DesktopEntryExec::arguments(entry, files).has_value()) << bad;
    }
}

TEST(DesktopEntryExecLine, ReadsTheEntryGroupAndUndoesStringEscapes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.desktop"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Escapes are undone twice. The eight backslashes in this literal are four in the file, two
    // after the string escapes and one after the quoting rules. The \t in the file becomes a real
    // tab, which then separates --a from b. The Exec of the second group must not replace the
    // first.
    file.write("[Desktop Entry]\nName=Editor X\nIcon=ex\nExec=\"/opt/ed\\\\\\\\x/ed\" --a\\tb %U\n"
               "[Desktop Action new]\nExec=ignored\n");
    // Closing writes out the buffered text, which read() needs as it opens the file by its path.
    file.close();
    const auto entry = DesktopEntryExec::read(path);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, u"Editor X");
    const auto argv = DesktopEntryExec::arguments(*entry, {QStringLiteral("/f")});
    ASSERT_TRUE(argv.has_value());
    EXPECT_EQ(*argv, (QStringList{QStringLiteral("/opt/ed\\x/ed"), QStringLiteral("--a"), QStringLiteral("b"), QStringLiteral("file:///f")}));
    EXPECT_FALSE(DesktopEntryExec::read(dir.filePath(QStringLiteral("missing.desktop"))).has_value());
}

} // namespace
} // namespace orv
