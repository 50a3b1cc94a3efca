// The disk views offscreen: what the treemap, the sunburst, the children table, the
// largest extensions and files and the volume card show of a small scan tree, and what
// their pointer handling does.
#include "DiskTestTrees.h"

#include "config/DiskInsightStore.h"
#include "config/StoreWriter.h"
#include "disk/DiskHotspotService.h"
#include "support/QtPrinters.h"
#include "ui/disk/DiskReclaimView.h"
#include "ui/disk/DiskSunburstView.h"
#include "ui/disk/DiskTableView.h"
#include "ui/disk/DiskTopExtensionsView.h"
#include "ui/disk/DiskTopFilesView.h"
#include "ui/disk/DiskTreemapView.h"
#include "ui/disk/DiskViewSupport.h"
#include "ui/disk/TreemapColorMapper.h"
#include "ui/disk/VolumeSummaryView.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

using test::fileNode;
using test::folderNode;
using test::rootNode;

// Sends the event straight to the widget without moving the system pointer. sendEvent returns
// after the widget has handled it, so a test can read the hover state on the next line.
void moveTo(QWidget *widget, QPointF point)
{
    QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// Presses and releases at the point rounded to whole pixels, so the target should not be thinner
// than a pixel.
void clickAt(QWidget *widget, QPointF point)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, point.toPoint());
}

// A folder of two equal files, a bigger folder and an empty one.
struct Tree {
    // The sizes add up to 600 bytes: src has 400 (66.7 %), each of the two json files 100 (16.7 %)
    // and the empty folder 0. The texts and angles expected further down follow from these shares.
    DiskNodePtr root = rootNode(QStringLiteral("/data/scan"),
                                {fileNode(QStringLiteral("a.json"), 100), fileNode(QStringLiteral("b.json"), 100),
                                 folderNode(QStringLiteral("src"), {fileNode(QStringLiteral("main.cpp"), 300),
                                                                    fileNode(QStringLiteral("x.py"), 100)}),
                                 folderNode(QStringLiteral("empty"), {})});
    // Counts in the listing order above, not by size: 0 a.json, 1 b.json, 2 src, 3 empty. The
    // views put src first, so a view's index and this one differ.
    DiskNodePtr child(int i) const { return root->children()[size_t(i)]; }
};

TEST(DiskTreemapViewTest, LaysOutLargestFirstAndKeepsTheLayoutForTheSameWholeSize)
{
    Tree tree;
    DiskTreemapView view({}, {});
    // The size has to be set before the rectangles are asked for, since it is part of both the
    // layout and its key.
    view.resize(400, 300);
    view.setNode(tree.root, 0);
    const auto rects = view.cachedRects();
    // src, then the two equal files in listing order; the empty folder gets no area.
    ASSERT_EQ(rects.size(), 4);
    EXPECT_EQ(rects[0].node, tree.child(2));
    EXPECT_EQ(rects[1].node, tree.child(0));
    EXPECT_EQ(rects[2].node, tree.child(1));
    // The empty folder still has an entry in the list, with a rectangle of no area. That is why
    // four entries are expected.
    EXPECT_EQ(rects[3].rect.width() * rects[3].rect.height(), 0.0);
    const QString key = view.layoutKey();
    // The key starts with the node's id in capitals without braces, then 0, then the whole size of
    // the view. Only this beginning is compared.
    EXPECT_TRUE(key.startsWith(tree.root->id().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("|0|400x300")));

    // The same node and size with another tick must give another key. The layout is asked for
    // again before the key is read.
    view.setRefreshTick(1);
    view.cachedRects();
    EXPECT_NE(view.layoutKey(), key);
    // Eight characters are the limit. A ninth cuts the name to its first eight and adds three
    // dots, so the result may be longer than the name was.
    EXPECT_EQ(DiskTreemapView::shortLabel(QStringLiteral("12345678")), u"12345678");
    EXPECT_EQ(DiskTreemapView::shortLabel(QStringLiteral("123456789")), u"12345678...");
}

TEST(DiskTreemapViewTest, HoverShowsTheTooltipAndAClickEntersAFolder)
{
    Tree tree;
    QList<DiskNodePtr> entered;
    DiskViewCallbacks callbacks;
    // Records the folders the view asks to enter. The view itself stays on the same node, so the
    // rectangles read later are still those of the root.
    callbacks.onNavigate = [&](const DiskNodePtr &node) { entered << node; };
    DiskTreemapView view({}, callbacks);
    view.resize(400, 300);
    view.setNode(tree.root, 0);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QStringList revealed;
    // Drops every handler already connected to the signal, so a click on a file reaches only the
    // recorder connected next.
    QObject::disconnect(&view, &DiskTreemapView::revealRequested, nullptr, nullptr);
    QObject::connect(&view, &DiskTreemapView::revealRequested, [&](const QString &path) { revealed << path; });

    const QRectF src = view.cachedRects()[0].rect;
    moveTo(&view, src.center());
    ASSERT_TRUE(view.isTooltipShown());
    EXPECT_EQ(view.hoveredId(), tree.child(2)->id());
    // 400 of 600 bytes is 66.7 %, written with a decimal comma. The hint about clicking is for a
    // folder that can be entered; the file below has none.
    EXPECT_EQ(view.tooltipText(), u"src\nPasta — 400 bytes (66,7%)  •  clique para entrar");
    // Anchored at the middle of the rectangle's width, 4 points above its top edge.
    EXPECT_EQ(view.tooltipPosition(), QPointF(src.center().x(), src.top() - 4));

    clickAt(&view, src.center());
    ASSERT_EQ(entered.size(), 1);
    EXPECT_EQ(entered.first(), tree.child(2));

    // Index 1 is a.json, the first of the two equal files: 100 of 600 bytes, or 16.7 %.
    const QRectF file = view.cachedRects()[1].rect;
    moveTo(&view, file.center());
    EXPECT_EQ(view.tooltipText(), u"a.json\nArquivo — 100 bytes (16,7%)");
    clickAt(&view, file.center());
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/data/scan/a.json")});
    // Still the one entry from src: a click on a file asks to reveal its path and does not
    // navigate.
    EXPECT_EQ(entered.size(), 1);

    // Sent by hand, like the moves, so the result does not depend on where the real pointer is.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.isTooltipShown());
    EXPECT_FALSE(view.hoveredId());
}

// A node's colour at `alpha` over the background, as the frame should show it.
QColor over(const QColor &color, double alpha, const QColor &background)
{
    // Mixes one channel. With alpha 0.7, a colour value of 200 over a background of 100 gives 140
    // + 30 = 170.
    const auto mix = [&](int c, int b) { return int(std::lround(c * alpha + b * (1 - alpha))); };
    return QColor(mix(color.red(), background.red()), mix(color.green(), background.green()),
                  mix(color.blue(), background.blue()));
}

::testing::AssertionResult near(const QColor &actual, const QColor &expected)
{
    // Up to 3 steps of difference per channel pass, which leaves room for rounding in the blended,
    // premultiplied frame. For an expected 100, 103 passes and 104 fails. The gaps between the
    // alphas under test have to stay larger than this.
    if (std::abs(actual.red() - expected.red()) <= 3 && std::abs(actual.green() - expected.green()) <= 3
        && std::abs(actual.blue() - expected.blue()) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " instead of " << expected.name().toStdString();
}

// Hover changes repaint only what they touch, over a picture made once: a highlight
// must move with the pointer and leave nothing behind.
TEST(DiskTreemapViewTest, HoverRepaintsMoveTheHighlightAndLeaveNothingBehind)
{
    Tree tree;
    DiskTreemapView view({}, {});
    view.resize(400, 300);
    view.setNode(tree.root, 0);
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    // The picture may not be ready for the first render. The test waits for it and renders again,
    // so that the frame it goes on with was drawn with the picture in place.
    view.render(&frame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isPictureReady(); }, 5000));
    view.render(&frame);
    // Relies on the corner pixel not being covered by any rectangle. Every expected colour below
    // is mixed with this one.
    const QColor background = frame.pixelColor(0, 0);
    const auto rects = view.cachedRects();
    // Inside each rectangle, clear of its label, its chevron and the tooltip above it.
    const auto sample = [&](int i) {
        const QRectF r = rects[i].rect;
        return frame.pixelColor(QPointF(r.left() + 6, r.bottom() - 6).toPoint());
    };
    const auto colour = [&](int i) { return TreemapColorMapper::color(*rects[i].node); };
    // A rectangle at rest is drawn at 0.7, the hovered one at 0.95.
    EXPECT_TRUE(near(sample(0), over(colour(0), 0.7, background)));

    // Repaints only the area reported before the move joined with the one after it, into the same
    // frame. Everything outside keeps its old pixels, so if the view reported too small an area,
    // the old highlight would stay and the samples would show it. Rendering at the area's own top
    // left puts the pixels back where they belong.
    const auto hover = [&](int i) {
        const QRect before = view.hoverArea();
        moveTo(&view, rects[i].rect.center());
        const QRect area = before | view.hoverArea();
        view.render(&frame, area.topLeft(), QRegion(area));
    };
    hover(0);
    EXPECT_TRUE(near(sample(0), over(colour(0), 0.95, background)));
    EXPECT_TRUE(near(sample(1), over(colour(1), 0.7, background)));
    // Now both rectangles matter: 0 has to fall back to 0.7 and 1 has to rise to 0.95 in one
    // repaint.
    hover(1);
    EXPECT_TRUE(near(sample(0), over(colour(0), 0.7, background)));
    EXPECT_TRUE(near(sample(1), over(colour(1), 0.95, background)));
}

TEST(DiskSunburstViewTest, HoverRepaintsMoveTheHighlightAndLeaveNothingBehind)
{
    Tree tree;
    DiskSunburstView view({}, {}, 4);
    view.resize(400, 400);
    view.setNode(tree.root, 0);
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&frame);
    const QColor background = frame.pixelColor(0, 0);
    const auto arcs = view.cachedArcs();
    // The samples use the first two segments, so both must exist before they are indexed.
    ASSERT_GE(arcs.size(), 2);
    // At mid-ring, near one end of each segment: clear of both tooltips (and their shadows).
    const auto inside = [&](int i) {
        const ArcItem &arc = arcs[i];
        const double r = (arc.innerRadius + arc.outerRadius) / 2;
        // The first segment is src with 240° of the circle, so 0.9 along it is 216°. The second is
        // sampled a tenth of the way along its own span.
        const double along = i == 0 ? 0.9 : 0.1;
        // Segment angles start straight up and run clockwise, while cos and sin start at the
        // right. Taking off 90 joins the two: angle 0 becomes -90°, where the sine is -1, and y
        // grows downwards, so the point lies above the centre.
        const double theta = (arc.startDegrees + (arc.endDegrees - arc.startDegrees) * along - 90) * M_PI / 180;
        return view.center() + QPointF(r * std::cos(theta), r * std::sin(theta));
    };
    const auto sample = [&](int i) { return frame.pixelColor(inside(i).toPoint()); };
    const auto colour = [&](int i) { return TreemapColorMapper::color(*arcs[i].node); };
    // Segments at rest are drawn at 0.75, a little stronger than the treemap's rectangles; hovered
    // ones use the same 0.95.
    EXPECT_TRUE(near(sample(0), over(colour(0), 0.75, background)));

    // Works like the treemap's `hover`: the old and new areas joined are all that is drawn again.
    // The pointer goes to the very point that `sample` reads.
    const auto hover = [&](int i) {
        const QRect before = view.hoverArea();
        moveTo(&view, inside(i));
        const QRect area = before | view.hoverArea();
        view.render(&frame, area.topLeft(), QRegion(area));
    };
    hover(0);
    EXPECT_TRUE(near(sample(0), over(colour(0), 0.95, background)));
    EXPECT_TRUE(near(sample(1), over(colour(1), 0.75, background)));
    hover(1);
    EXPECT_TRUE(near(sample(0), over(colour(0), 0.75, background)));
    EXPECT_TRUE(near(sample(1), over(colour(1), 0.95, background)));
}

TEST(DiskTreemapViewTest, EmptyFolderShowsNothingAndAnOrphanSharesAHundred)
{
    const DiskNodePtr empty = rootNode(QStringLiteral("/e"), {});
    DiskTreemapView view({}, {});
    view.resize(300, 200);
    view.setNode(empty, 0);
    // With nothing to share out the list is empty. This differs from an empty folder among others,
    // which keeps an entry without area.
    EXPECT_TRUE(view.cachedRects().isEmpty());
    // -1 stands for no rectangle under the point.
    EXPECT_EQ(view.rectIndexAt(QPointF(10, 10)), -1);
    // A node without a parent has no whole to be a part of, so it counts as all of it.
    EXPECT_EQ(DiskViewSupport::hoverText(*fileNode(QStringLiteral("lone"), 5)), u"lone\nArquivo — 5 bytes (100,0%)");
}

TEST(DiskSunburstLogicTest, SegmentsFollowSharesDropThinOnesAndStopAtTheRingLimit)
{
    // 1 byte of 1201 is under 0.3°: it and its subtree are dropped and leave a gap.
    const DiskNodePtr deep = folderNode(
        QStringLiteral("d1"),
        {folderNode(QStringLiteral("d2"),
                    {folderNode(QStringLiteral("d3"), {folderNode(QStringLiteral("d4"), {fileNode(QStringLiteral("f5"), 600)})})})});
    // The thin file is listed first, but the segments are laid out by size, so its gap falls at
    // the end of the circle and not at angle 0.
    const DiskNodePtr root = rootNode(QStringLiteral("/s"), {fileNode(QStringLiteral("thin"), 1), deep,
                                                            fileNode(QStringLiteral("half"), 600)});
    const DiskSunburstLogic::Rings rings = DiskSunburstLogic::rings(QSizeF(220, 220), 4);
    // Ring n, counted from 0, runs from 12 + n × 20 to 12 + (n + 1) × 20. The fourth ends at 92,
    // inside the 110 points from the centre to the edge.
    EXPECT_DOUBLE_EQ(rings.ringWidth, 20);
    EXPECT_DOUBLE_EQ(rings.innerBase, 12);
    // The whole circle from 0 to 360, starting at depth 0 with at most four rings. Each folder's
    // subtree comes right after it, so the list runs d1 to d4 before "half".
    const QList<ArcItem> arcs = DiskSunburstLogic::flattenArcs(root, 0, 360, 0, 4, rings);
    QStringList names;
    for (const ArcItem &arc : arcs)
        names << arc.node->name();
    // Equal sizes keep listing order; d4 sits in the fourth ring, f5 below it is not drawn.
    EXPECT_EQ(names, (QStringList{"d1", "d2", "d3", "d4", "half"}));
    EXPECT_DOUBLE_EQ(arcs[0].startDegrees, 0);
    // About 179.85°. The share is taken from all 1201 bytes, so the dropped file's part is not
    // spread over the others.
    EXPECT_NEAR(arcs[0].endDegrees, 360.0 * 600 / 1201, 1e-9);
    EXPECT_NEAR(arcs[4].endDegrees, 360.0 * 1200 / 1201, 1e-9); // the thin one's gap at the end
    // d4 has depth 3, so its ring runs from 72 to 92.
    EXPECT_DOUBLE_EQ(arcs[3].innerRadius, 12 + 3 * 20);
    EXPECT_DOUBLE_EQ(arcs[3].outerRadius, 12 + 4 * 20);

    // The middle of the 220 × 220 area the rings were made for.
    const QPointF c(110, 110);
    // Straight up is angle 0: the first segment; the boundary belongs to the one placed first.
    EXPECT_DOUBLE_EQ(DiskSunburstLogic::angleAt(QPointF(110, 90), c), 0);
    // 20 points above the centre, which is inside the first ring (12 to 32), so the hit is d1 and
    // not one of the folders further out.
    EXPECT_EQ(DiskSunburstLogic::hitTest(arcs, QPointF(110, 90), c), 0);
    // Both segments contain exactly 90°, so the order of the list decides. The nodes can be null
    // because only radii and angles are used here.
    const QList<ArcItem> siblings{{nullptr, 10, 30, 0, 90}, {nullptr, 10, 30, 90, 180}};
    EXPECT_EQ(DiskSunburstLogic::hitTest(siblings, QPointF(130, 110), c), 0); // exactly 90°
    // 20 points to the left of the centre is 270°. "half" covers about 179.85° to 359.70° and is
    // the fifth entry, index 4.
    EXPECT_EQ(DiskSunburstLogic::hitTest(arcs, QPointF(90, 110), c), 4);  // 270°: half
    // A distance of 5 is below the inner radius of 12; the next point, at 100, is beyond the
    // outermost edge of 92.
    EXPECT_EQ(DiskSunburstLogic::hitTest(arcs, QPointF(110, 105), c), -1); // inside the centre
    EXPECT_EQ(DiskSunburstLogic::hitTest(arcs, QPointF(110, 10), c), -1);  // beyond the rings

    // Too small for a ring: nothing at all.
    EXPECT_FALSE(DiskSunburstLogic::rings(QSizeF(20, 400), 4).drawable());
    // Rings that can't be drawn give an empty list, so a caller may pass them on without checking
    // first. In the line above the shorter side of 20 decides, however long the other is.
    EXPECT_TRUE(DiskSunburstLogic::flattenArcs(root, 0, 360, 0, 4, DiskSunburstLogic::rings(QSizeF(20, 20), 4)).isEmpty());
}

TEST(DiskSunburstViewTest, CentreButtonTooltipAndTooSmallView)
{
    Tree tree;
    int ups = 0;
    DiskViewCallbacks callbacks;
    // Counts the requests to go up; the view does not change its node by itself.
    callbacks.onNavigateUp = [&] { ++ups; };
    DiskSunburstView view({}, callbacks, 4);
    view.resize(120, 300);
    view.setNode(tree.root, 0);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // At the scan root the centre is disabled and names the folder's path.
    EXPECT_FALSE(view.centerButton()->isEnabled());
    EXPECT_FALSE(view.centerButton()->showsUpArrow());
    EXPECT_EQ(view.centerButton()->toolTip(), u"/data/scan");

    // Every tooltip of a 120-point view is centred at x = 40 when painted; the anchor is
    // 18 points above the segment's middle.
    const auto &arcs = view.cachedArcs();
    ASSERT_FALSE(arcs.isEmpty());
    // A copy, so the values stay as they are when the view lays out its segments again.
    const ArcItem first = arcs.first();
    const double mid = (first.innerRadius + first.outerRadius) / 2;
    // The middle of the segment's span, turned by 90° because segment angles start at the top.
    // Together with the middle radius this gives the point the tooltip is anchored to.
    const double theta = ((first.startDegrees + first.endDegrees) / 2 - 90) * M_PI / 180;
    const QPointF onArc(view.center().x() + mid * std::cos(theta), view.center().y() + mid * std::sin(theta));
    moveTo(&view, onArc);
    ASSERT_TRUE(view.isTooltipShown());
    EXPECT_EQ(view.hoveredId(), first.node->id());
    // Only the height is compared, since the horizontal place is settled when the tooltip is
    // painted.
    EXPECT_NEAR(view.tooltipPosition().y(), onArc.y() - 18, 1e-6);
    // The corner lies outside every ring, so the hover has to end.
    moveTo(&view, QPointF(2, 2));
    EXPECT_FALSE(view.isTooltipShown());

    // A folder below the root: the centre goes up.
    view.setNode(tree.child(2), 0);
    EXPECT_TRUE(view.centerButton()->isEnabled());
    EXPECT_EQ(view.centerButton()->toolTip(), u"Voltar para a pasta acima");
    view.centerButton()->click();
    EXPECT_EQ(ups, 1);

    // The view is on screen, so the events caused by the new size are processed before the result
    // is read. At 20 × 20 no ring fits, and the centre button has to go as well.
    view.resize(20, 20);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.cachedArcs().isEmpty());
    EXPECT_FALSE(view.centerButton()->isVisible());
    view.repaint(); // draws nothing, and does not fail
}

TEST(DiskTableLogicTest, SortsByEachFieldAndReversesExactly)
{
    DiskNodePtr d32 = folderNode(QStringLiteral("Dir"), {});
    d32->fileCount = 3;
    d32->folderCount = 2;
    const DiskNodePtr root = rootNode(QStringLiteral("/t"), {fileNode(QStringLiteral("beta"), 50), fileNode(QStringLiteral("Alpha"), 50),
                                                            d32, fileNode(QStringLiteral("zed"), 10)});
    // rootNode works the counts out from the tree, where this folder has no children. They are set
    // again afterwards so that it has 3 + 2 = 5 items.
    d32->fileCount = 3;
    d32->folderCount = 2;
    const auto names = [](const std::vector<DiskNodePtr> &rows) {
        QStringList out;
        for (const auto &r : rows)
            out << r->name();
        return out;
    };
    // `clicks` are header clicks made in order on a new table. `chevronOn` is the title of the one
    // header that should show `chevron`.
    struct Case {
        QList<DiskTableSortField> clicks;
        QStringList expected;
        QString chevronOn;
        QString chevron;
    };
    // A new table sorts by size, largest first. A click on another header sorts by that field in
    // descending order, and a click on the current one turns the order round. One click on size
    // therefore already gives ascending order, while percentage needs two. Alpha and beta are
    // equal in size: they come as Alpha, beta going down and as beta, Alpha going up, so the
    // reversal includes ties.
    const QList<Case> cases{
        {{}, {"Alpha", "beta", "zed", "Dir"}, "Tamanho", "chevron.down"},
        {{DiskTableSortField::size}, {"Dir", "zed", "beta", "Alpha"}, "Tamanho", "chevron.up"},
        {{DiskTableSortField::percentage, DiskTableSortField::percentage}, {"Dir", "zed", "beta", "Alpha"}, "%", "chevron.up"},
        {{DiskTableSortField::name}, {"zed", "Dir", "beta", "Alpha"}, "Nome", "chevron.down"},
        {{DiskTableSortField::name, DiskTableSortField::name}, {"Alpha", "beta", "Dir", "zed"}, "Nome", "chevron.up"},
        {{DiskTableSortField::size, DiskTableSortField::items}, {"Dir", "zed", "Alpha", "beta"}, "Itens", "chevron.down"},
    };
    for (const Case &c : cases) {
        // New for each case, because the sort field and direction stay from click to click.
        DiskTableLogic logic;
        for (DiskTableSortField f : c.clicks)
            logic.headerClicked(f);
        SCOPED_TRACE(c.expected.join(u',').toStdString());
        EXPECT_EQ(names(logic.sortedRows(root, 0)), c.expected);
        // Goes through all headers, so a chevron left on the previous field would fail too.
        for (DiskTableSortField f : DiskTableSortFields::all())
            EXPECT_EQ(logic.headerChevron(f), DiskTableSortFields::title(f) == c.chevronOn ? c.chevron : QString());
    }
    // Folders show files plus folders, 3 + 2; files show a dash.
    EXPECT_EQ(DiskTableLogic::itemsText(*d32), u"5");
    EXPECT_EQ(DiskTableLogic::itemsText(*root->children()[0]), u"-");

    // The rows are kept object for object until the key changes.
    DiskTableLogic logic;
    const auto *first = &logic.sortedRows(root, 0);
    // sortedRows returns a reference that a later call may refill, so the first result is copied
    // for the comparison. Comparing the vectors compares the node pointers, not the names.
    const auto copy = *first;
    EXPECT_EQ(logic.sortedRows(root, 0), copy);
    const QString key = logic.cacheKey();
    // Same folder and same sort order; only the tick is different.
    logic.sortedRows(root, 1);
    EXPECT_NE(logic.cacheKey(), key);
}

TEST(DiskTableLogicTest, RowSymbols)
{
    struct Case {
        DiskNodePtr node;
        const char *symbol;
    };
    // The order of the checks matters: a link keeps the link symbol whatever its extension, and a
    // folder named x.png stays a folder even when it could not be read. For files the last
    // extension counts, in any case: gz for archive.tar.gz, cpp for main.CPP. A name without one
    // gets the plain document.
    const QList<Case> cases{
        {fileNode(QStringLiteral("photo.png"), 1, true), "arrow.up.forward.square"},
        {fileNode(QStringLiteral("photo.png"), 1), "photo.fill"},
        {fileNode(QStringLiteral("archive.tar.gz"), 1), "doc.zipper"},
        {fileNode(QStringLiteral("Makefile"), 1), "doc.fill"},
        {fileNode(QStringLiteral("main.CPP"), 1), "chevron.left.forwardslash.chevron.right"},
        {folderNode(QStringLiteral("x.png"), {}, DiskSkipReason::unreadable), "folder.fill"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DiskTableLogic::iconFor(*c.node), QString::fromUtf8(c.symbol)) << c.node->name().toStdString();
}

TEST(DiskTableViewTest, HeadersSortAndDoubleClickEntersOnlyFoldersWithChildren)
{
    Tree tree;
    QList<DiskNodePtr> entered;
    DiskViewCallbacks callbacks;
    callbacks.onNavigate = [&](const DiskNodePtr &node) { entered << node; };
    DiskTableView view({}, callbacks);
    view.resize(700, 400);
    view.setNode(tree.root, 0);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // All four children have a row, the empty folder included.
    ASSERT_EQ(view.rowCount(), 4);
    EXPECT_EQ(view.rowNode(0)->name(), u"src");
    EXPECT_EQ(view.headerTitle(DiskTableSortField::percentage), u"%");
    EXPECT_EQ(view.headerSymbol(DiskTableSortField::size), u"chevron.down");
    EXPECT_EQ(view.headerSymbol(DiskTableSortField::name), QString());
    // Column 2 is the share: 400 of 600 bytes.
    EXPECT_EQ(view.table()->model()->index(0, 2).data().toString(), u"66,7%");

    const QHeaderView *header = view.table()->horizontalHeader();
    // Clicks 20 points into section 1, the size column. Size is already the sort field, so the
    // click turns the order round and the empty folder comes first.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(1) + 20, header->height() / 2));
    EXPECT_EQ(view.rowNode(0)->name(), u"empty");
    EXPECT_EQ(view.headerSymbol(DiskTableSortField::size), u"chevron.up");

    // Hovering does not sort again.
    const DiskNodePtr before = view.rowNode(0);
    // Mouse events of a table go to its viewport, and visualRect uses the viewport's coordinates.
    // In ascending order row 3 is src.
    moveTo(view.table()->viewport(), view.table()->visualRect(view.table()->model()->index(3, 0)).center());
    EXPECT_EQ(view.hoveredId(), view.rowNode(3)->id());
    EXPECT_EQ(view.rowNode(0), before);

    view.activateRow(0); // the empty folder: nothing
    EXPECT_TRUE(entered.isEmpty());
    // src now sits in the last row because of the click on the header.
    view.activateRow(3); // src
    ASSERT_EQ(entered.size(), 1);
    EXPECT_EQ(entered.first()->name(), u"src");
}

// The later names of a file with several count 0; the row says under which name its
// bytes count, and a long path keeps both ends.
TEST(DiskTableViewTest, AHardLinkRowSaysWhereItsBytesCount)
{
    // 6 + 120 characters; with "/lib.so" the path has 133, far more than the 40 allowed below.
    const QString longFolder = QStringLiteral("/data/") + QString(120, u'p');
    DiskNodePtr copy = fileNode(QStringLiteral("iris_dri.so"), 0);
    copy->setHardLinkOf(QStringLiteral("/data/scan/dri/crocus_dri.so"));
    DiskNodePtr far = fileNode(QStringLiteral("far.so"), 0);
    far->setHardLinkOf(longFolder + QStringLiteral("/lib.so"));
    const DiskNodePtr root =
        rootNode(QStringLiteral("/data/scan"), {fileNode(QStringLiteral("crocus_dri.so"), 4096), copy, far});
    DiskTableView view({}, {});
    view.resize(700, 300);
    view.setNode(root, 0);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.rowCount(), 3);
    // Looks the row up by name, because two of the files have size 0 and their places depend on
    // how ties are sorted.
    const auto row = [&](const QString &name) {
        for (int i = 0; i < view.rowCount(); ++i) {
            if (view.rowNode(i)->name() == name)
                return i;
        }
        return -1;
    };
    const auto cell = [&](const QString &name, int column, int role) {
        return view.table()->model()->index(row(name), column).data(role).toString();
    };
    EXPECT_EQ(view.rowNode(0)->name(), u"crocus_dri.so");
    EXPECT_EQ(cell(QStringLiteral("crocus_dri.so"), 0, Qt::ToolTipRole), QString());
    EXPECT_EQ(cell(QStringLiteral("iris_dri.so"), 0, Qt::ToolTipRole),
              u"Link físico de /data/scan/dri/crocus_dri.so — o espaço é contado lá");
    // The size column shows 0 for the later name. Compared with the formatter's own result, so the
    // wording of zero is not fixed here.
    EXPECT_EQ(cell(QStringLiteral("iris_dri.so"), 1, Qt::DisplayRole), DiskViewSupport::bytes(0));

    const QString shortened = DiskViewSupport::hardLinkText(*far, 40);
    // The limit of 40 applies to the path alone, with the ellipsis counted in; the words before it
    // come on top.
    EXPECT_EQ(shortened.size(), QStringLiteral("Link físico de ").size() + 40);
    EXPECT_TRUE(shortened.startsWith(u"Link físico de /data/p"));
    EXPECT_TRUE(shortened.endsWith(u"pp/lib.so"));
    EXPECT_TRUE(shortened.contains(u'…'));
    // The file that carries the bytes is not a later name, so there is no text.
    EXPECT_EQ(DiskViewSupport::hardLinkText(*root->children()[0]), QString());
}

TEST(DiskTopExtensionsViewTest, LargestExtensionsOfTheSubtree)
{
    // Covers extensions that differ in case, a file in a subfolder, a large file without an
    // extension, a skipped folder and a file of size 0. The view below shows two extensions at
    // most.
    const DiskNodePtr root = rootNode(
        QStringLiteral("/x"), {fileNode(QStringLiteral("a.PNG"), 30), fileNode(QStringLiteral("b.png"), 10),
                               folderNode(QStringLiteral("deep"), {fileNode(QStringLiteral("c.pdf"), 100),
                                                                   fileNode(QStringLiteral("README"), 999)}),
                               folderNode(QStringLiteral("skipped"), {}, DiskSkipReason::skipList),
                               fileNode(QStringLiteral("z.zip"), 0)});
    DiskTopExtensionsView view(2);
    view.setNode(root, 0);
    const auto list = view.aggregates();
    ASSERT_EQ(list.size(), 2u);
    // pdf leads with 100 bytes although it lies in a subfolder. README has 999 bytes but no
    // extension, so it is left out of the ranking.
    EXPECT_EQ(list[0], (ExtensionAggregate{QStringLiteral("pdf"), 100, 1}));
    // a.PNG and b.png count as one extension: 30 + 10 bytes in 2 files.
    EXPECT_EQ(list[1], (ExtensionAggregate{QStringLiteral("png"), 40, 2}));
    EXPECT_DOUBLE_EQ(DiskTopExtensionsView::fraction(40, 100), 0.4);
    // A largest value of 0 gives an empty bar instead of a division by zero.
    EXPECT_DOUBLE_EQ(DiskTopExtensionsView::fraction(0, 0), 0.0);
    EXPECT_EQ(DiskTopExtensionsView::countText(1), u"1 arquivo");
    EXPECT_EQ(DiskTopExtensionsView::countText(0), u"0 arquivos");
    EXPECT_EQ(view.findChildren<QWidget *>(QStringLiteral("extensionRow")).size(), 2);
    // The colour depends on the extension alone, so it is the same on each call.
    EXPECT_EQ(DiskTopExtensionsView::barColor(QStringLiteral("rs")), DiskTopExtensionsView::barColor(QStringLiteral("rs")));
}

TEST(DiskTopFilesViewTest, RanksFilesOfTheSubtreeUpToTheLimit)
{
    Tree tree;
    DiskTopFilesView view({}, {}, 3);
    view.setNode(tree.root, 0);
    QStringList names;
    for (const auto &f : view.largestFiles())
        names << f->name();
    // a.json, b.json and x.py all have 100 bytes. The limit of 3 cuts within that tie, and x.py is
    // the one left out.
    EXPECT_EQ(names, (QStringList{"main.cpp", "a.json", "b.json"}));
    EXPECT_EQ(view.rows().size(), 3);
    // The limit is not part of the key: the list stays until the tick changes.
    view.setLimit(1);
    // Setting the tick it already has does not rebuild the list, so the three files stay although
    // the limit is now 1.
    view.setRefreshTick(0);
    EXPECT_EQ(view.largestFiles().size(), 3u);
    view.setRefreshTick(1);
    EXPECT_EQ(view.largestFiles().size(), 1u);
    // Only the name of the folder directly above the file, not its path.
    EXPECT_EQ(DiskTopFilesView::folderName(QStringLiteral("/data/scan/src/main.cpp")), u"src");
    EXPECT_EQ(DiskTopFilesView::iconFor(QStringLiteral("gz")), u"doc.zipper");
    EXPECT_EQ(DiskTopFilesView::iconFor(QString()), u"doc.fill");
    EXPECT_EQ(DiskTopFilesView::iconFor(QStringLiteral("iso")), u"opticaldisc.fill");
}

TEST(VolumeSummaryViewTest, BlocksFollowTheirValues)
{
    // One file and one folder, the counts that the texts below show.
    const DiskNodePtr root = rootNode(QStringLiteral("/v"), {fileNode(QStringLiteral("f"), 2000),
                                                            folderNode(QStringLiteral("d"), {})});
    struct Case {
        const char *name;
        std::optional<VolumeInfo> volume;
        DiskNodePtr node;
        qint64 reclaimable;
        bool folderBlock;
        bool reclaimBlock;
        double fraction; // -1: no bar
    };
    // The bar shows the used part: 1000 with 100 free gives 0.9, and with 99 free 0.901. These two
    // lie on either side of the critical limit tested at the end.
    const VolumeInfo ninety{QStringLiteral("Disco"), 1000, 100, QStringLiteral("/")};
    const VolumeInfo full{QStringLiteral("Disco"), 1000, 99, QStringLiteral("/")};
    const VolumeInfo zero{QStringLiteral("Vazio"), 0, 0, QStringLiteral("/")};
    // 52'428'800 is 50 × 1024 × 1024. Exactly that much does not bring up the block about
    // cleaning; one byte more does. A volume without capacity still has a bar, at 0, while no
    // volume means no bar at all.
    const QList<Case> cases{
        {"nothing", std::nullopt, nullptr, 0, false, false, -1},
        {"folder only", std::nullopt, root, 52'428'800, true, false, -1},
        {"just above 50 MiB", ninety, root, 52'428'801, true, true, 0.9},
        {"no capacity", zero, nullptr, 0, false, false, 0},
        {"above 90 %", full, nullptr, 0, false, false, 0.901},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, so no block can be left over from the one before.
        VolumeSummaryView view;
        view.set(c.volume, c.node, c.reclaimable);
        const QStringList texts = view.visibleTexts();
        EXPECT_EQ(texts.contains(QStringLiteral("Pasta analisada")), c.folderBlock);
        EXPECT_EQ(texts.contains(QStringLiteral("Dá para limpar")), c.reclaimBlock);
        EXPECT_NEAR(view.barFraction(), c.fraction, 1e-9);
        if (c.folderBlock) {
            // This card uses the plural for a count of 1 too, unlike the extension list's
            // countText.
            EXPECT_TRUE(texts.contains(QStringLiteral("1 arquivos")));
            EXPECT_TRUE(texts.contains(QStringLiteral("1 pastas")));
        }
        // The free space is shown when the capacity is known; the two possible texts belong to the
        // two volumes above.
        if (c.volume && c.volume->totalCapacity > 0) {
            EXPECT_TRUE(texts.contains(QStringLiteral("100 bytes livre")) || texts.contains(QStringLiteral("99 bytes livre")));
        }
    }
    // The limit itself is not critical yet; the used part has to be above 90 %.
    EXPECT_FALSE(VolumeSummaryView::isCritical(0.9));
    EXPECT_TRUE(VolumeSummaryView::isCritical(0.901));
}

} // namespace
} // namespace orv

namespace orv {
namespace {

TEST(DiskReclaimViewTest, SubtitleButtonsAndEmptyState)
{
    struct Case {
        bool probing;
        int probed;
        qint64 total;
        qint64 safe;
        double rate;
        const char *expected;
    };
    // While probing, only the number of paths is shown and the sizes are ignored. Afterwards the
    // line has the total, the safe part and the cache rate. The rate is cut off, not rounded:
    // 0.999 gives 99 % and 0.4567 gives 45 %. A megabyte is 1,000,000 bytes here.
    const QList<Case> cases{
        {true, 1, 0, 0, 0, "Medindo vilões conhecidos… 1 caminhos"},
        {false, 9, 3'000'000, 1'500'000, 0.999, "3,0 MB recuperáveis · 1,5 MB seguros · cache 99%"},
        {false, 0, 0, 0, 0.4567, "0 bytes recuperáveis · 0 bytes seguros · cache 45%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DiskReclaimView::subtitle(c.probing, c.probed, c.total, c.safe, c.rate), QString::fromUtf8(c.expected));

    DiskReclaimFinding finding;
    // For an ordinary finding the safety level picks the button's words.
    finding.safety = DiskReclaimSafety::safe;
    EXPECT_EQ(DiskReclaimView::moveButtonTitle(finding), u"Limpar");
    finding.safety = DiskReclaimSafety::review;
    EXPECT_EQ(DiskReclaimView::moveButtonTitle(finding), u"Mover para Lixeira");
    // The safety is still `review` from above, so this shows that emptying the Trash takes
    // precedence over it.
    finding.action = DiskReclaimAction::emptyTrash;
    EXPECT_EQ(DiskReclaimView::moveButtonTitle(finding), u"Esvaziar a lixeira");

    // Each object is used by those declared after it: the writer by the store, the store by the
    // service, the service by the view. Locals are destroyed in reverse order, so this order keeps
    // every one alive as long as it is needed.
    QTemporaryDir dir;
    StoreWriter writer;
    DiskInsightStore store(dir.filePath(QStringLiteral("insights.json")), 50, writer);
    DiskHotspotService service(store, nullptr);
    DiskReclaimView view(service, {}, {});
    EXPECT_TRUE(view.showsEmptyState());
    // Asks isHidden and not isVisible, because the view is never shown and isVisible would be
    // false for any of its children.
    EXPECT_TRUE(view.trashSafeButton()->isHidden());
    EXPECT_TRUE(view.rows().isEmpty());
    // Nothing has been probed, so the view builds the same line as `subtitle` does from zeros.
    EXPECT_EQ(view.subtitleText(), u"0 bytes recuperáveis · 0 bytes seguros · cache 0%");
}

} // namespace
} // namespace orv
