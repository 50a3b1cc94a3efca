// The disk views over large trees: the squarified layout of 100,000 children (< 20 ms),
// the sunburst's segments of a 1,000,000-node tree (< 30 ms), sorting 100,000 table
// rows (< 50 ms) and the repaint one hover change causes in the treemap and the sunburst
// (< 8 ms). A full frame of each is measured beside it.
#include "disk/DiskNode.h"
#include "ui/disk/DiskSunburstLogic.h"
#include "ui/disk/DiskSunburstView.h"
#include "ui/disk/DiskTableLogic.h"
#include "ui/disk/DiskTreemapView.h"
#include "ui/disk/TreemapLayout.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <random>

using namespace orv;

namespace {

// A folder of `count` files with skewed sizes (a few large, many small).
DiskNodePtr wideFolder(int count)
{
    // The fixed seed makes the same folder each time. That matters because the benchmark library
    // may enter a benchmark function several times while it settles on an iteration count.
    std::mt19937_64 random(7);
    std::vector<DiskNodePtr> children;
    children.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // The shift is even over 0 to 19, so sizes run from 4096 bytes to 4096 << 19, which is 2
        // GiB. The value has to be 64-bit before the shift, since the top step no longer fits a
        // signed 32-bit int.
        const qint64 size = qint64(4096) << (random() % 20);
        children.push_back(DiskNode::makeChild(QStringLiteral("file-%1.bin").arg(i), {.isDirectory = false, .size = size}));
    }
    DiskNodePtr root = DiskNode::make(QStringLiteral("/bench/wide"), {.isDirectory = true}, std::move(children));
    // The root is made without a size of its own. BM_Squarify passes folder->size as the total to
    // lay out, so the sums must be in place before the folder is handed out.
    root->propagateSizes();
    root->propagateCounts();
    return root;
}

// About `total` nodes: folders of 10 to 40 entries, up to 12 deep, sizes skewed.
DiskNodePtr homeLikeTree(int total)
{
    std::mt19937_64 random(11);
    DiskNodePtr root = DiskNode::make(QStringLiteral("/bench/home"), {.isDirectory = true});
    // Folders still to be filled, each with its depth. The pointers are raw, so every folder has
    // to hang in the tree before it is listed here.
    std::vector<std::pair<DiskNode *, int>> open{{root.get(), 0}};
    // The root is the first node, so counting starts at 1. Growth ends at `total` or when no open
    // folder is left, whichever comes first.
    int made = 1;
    while (made < total && !open.empty()) {
        const size_t pick = size_t(random() % open.size());
        // A copy, not a reference: the emplace_back below can reallocate `open` while folder and
        // depth are still in use.
        auto [folder, depth] = open[pick];
        const int entries = 10 + int(random() % 31);
        for (int i = 0; i < entries && made < total; ++i, ++made) {
            // About one entry in five becomes a folder until depth 12. A folder at that depth gets
            // files alone, which bounds the nesting.
            const bool isFolder = depth < 12 && random() % 5 == 0;
            auto child = DiskNode::makeChild(QStringLiteral("n%1").arg(made),
                                             {.isDirectory = isFolder, .size = isFolder ? 0 : qint64(512) << (random() % 22)});
            folder->appendChild(child);
            if (isFolder)
                open.emplace_back(child.get(), depth + 1);
        }
        // New folders went in at the end, so `pick` still points at the folder just filled.
        // Removing it means no folder is filled twice.
        open.erase(open.begin() + qsizetype(pick));
    }
    root->propagateSizes();
    root->propagateCounts();
    return root;
}

} // namespace

static void BM_Squarify(benchmark::State &state)
{
    const DiskNodePtr folder = wideFolder(int(state.range(0)));
    // Sorting happens ahead of the timed loop, so the figure covers the layout alone.
    const auto sorted = folder->sortedChildren();
    for (auto _ : state)
        benchmark::DoNotOptimize(TreemapLayout::squarify(sorted, folder->size, QRectF(0, 0, 1200, 800)));
}
BENCHMARK(BM_Squarify)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_SunburstSegments(benchmark::State &state)
{
    const DiskNodePtr tree = homeLikeTree(int(state.range(0)));
    const auto rings = DiskSunburstLogic::rings(QSizeF(800, 800), 4);
    qsizetype arcs = 0;
    // Keeping the size uses the result of each round, and the last one is reported as a counter,
    // which shows how many segments the time was spent on.
    for (auto _ : state)
        arcs = DiskSunburstLogic::flattenArcs(tree, 0, 360, 0, 4, rings).size();
    state.counters["segments"] = double(arcs);
}
BENCHMARK(BM_SunburstSegments)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_TableSort(benchmark::State &state)
{
    const DiskNodePtr folder = wideFolder(100000);
    // The benchmark argument carries the enum value as an integer, and it is cast back here.
    const auto field = DiskTableSortField(state.range(0));
    for (auto _ : state) {
        // Each round needs a fresh copy because the sort works in place; otherwise every round
        // after the first would get rows already in order. The copy is part of the measured time.
        std::vector<DiskNodePtr> rows = folder->children();
        DiskTableLogic::sort(rows, field, false);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_TableSort)
    ->Arg(int(DiskTableSortField::size))
    ->Arg(int(DiskTableSortField::name))
    ->Arg(int(DiskTableSortField::items))
    ->Unit(benchmark::kMillisecond);

// The treemap's unhovered picture is drawn on a pool thread after its first frame.
static void waitForPicture(DiskTreemapView &view, QImage &frame)
{
    // This render is what gets the picture started. The loop then has to run events, not just
    // poll, as it sleeps until one arrives. What the frame holds on return was painted before the
    // picture was ready.
    view.render(&frame);
    while (!view.isPictureReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// One frame after the pointer moved onto another rectangle (the layout is cached).
static void BM_TreemapHoverPaint(benchmark::State &state)
{
    const DiskNodePtr folder = wideFolder(int(state.range(0)));
    DiskTreemapView view({}, {});
    view.resize(1200, 800);
    view.setNode(folder, 0);
    // Read after resize and setNode, because the rectangles depend on both the size and the node.
    const auto rects = view.cachedRects();
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    waitForPicture(view, frame);
    int i = 0;
    for (auto _ : state) {
        // Cycles through the first 20 rectangles, or fewer if there are not that many: i = 19
        // takes the last of them and i = 20 starts again at 0, so successive moves land on
        // different ones.
        const QPointF at = rects[i++ % std::min<qsizetype>(rects.size(), 20)].rect.center();
        // Must be read before the move is sent, which replaces it. The union with the new area
        // covers both the highlight to erase and the one to draw.
        const QRect before = view.hoverArea();
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once, so the hover has already changed when the next line asks for
        // it.
        QCoreApplication::sendEvent(&view, &move);
        const QRect area = before | view.hoverArea();
        // The offset equals the region's top left corner, so the pixels land where they belong in
        // the frame and the rest of it stays as it was.
        view.render(&frame, area.topLeft(), QRegion(area));
    }
}
BENCHMARK(BM_TreemapHoverPaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_SunburstHoverPaint(benchmark::State &state)
{
    const DiskNodePtr tree = homeLikeTree(int(state.range(0)));
    DiskSunburstView view({}, {}, 4);
    view.resize(800, 800);
    view.setNode(tree, 0);
    const auto arcs = view.cachedArcs();
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        const ArcItem &arc = arcs[i++ % std::min<qsizetype>(arcs.size(), 20)];
        // The pointer position is derived from the arc's tooltip anchor, 18 points further down,
        // as y grows downwards.
        const QPointF at = DiskSunburstLogic::tooltipAnchor(arc, view.center()) + QPointF(0, 18);
        const QRect before = view.hoverArea();
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        const QRect area = before | view.hoverArea();
        view.render(&frame, area.topLeft(), QRegion(area));
    }
    state.counters["segments"] = double(arcs.size());
}
BENCHMARK(BM_SunburstHoverPaint)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A whole frame once the picture is there, and the picture itself: drawn on a pool thread
// after each new layout (the size changes by one point every round).
static void BM_TreemapFullFrame(benchmark::State &state)
{
    const DiskNodePtr folder = wideFolder(int(state.range(0)));
    DiskTreemapView view({}, {});
    view.resize(1200, 800);
    view.setNode(folder, 0);
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    // With the picture finished beforehand, the loop times frames that can use it.
    waitForPicture(view, frame);
    for (auto _ : state)
        view.render(&frame);
}
BENCHMARK(BM_TreemapFullFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_TreemapPicture(benchmark::State &state)
{
    const DiskNodePtr folder = wideFolder(int(state.range(0)));
    DiskTreemapView view({}, {});
    view.setNode(folder, 0);
    // Wide enough for the larger of the two widths used below.
    QImage frame(1201, 800, QImage::Format_ARGB32_Premultiplied);
    int round = 0;
    for (auto _ : state) {
        // The width alternates between 1200 and 1201. Setting an unchanged size would cause no new
        // layout and so no new picture.
        view.resize(1200 + (round++ & 1), 800);
        // Waiting brings the pool thread's drawing into the wall time. The library's CPU column
        // counts the main thread by default, so wall time is the figure to read.
        waitForPicture(view, frame);
    }
}
BENCHMARK(BM_TreemapPicture)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which picks the platform plugin then. The
    // widgets in turn need the application to exist before any benchmark runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
