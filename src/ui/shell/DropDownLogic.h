#pragma once
// The drop-down terminal's rules, without a window: where the panel slides from and to,
// how the splitter's drag moves the share of the tab content and the heights of the
// two panes (when the results pane shows is the root view's rule). Screen coordinates grow downwards.
#include <QRectF>

namespace orv::DropDownLogic {

constexpr double kWidthShare = 0.85;
constexpr double kHeightShare = 0.45;
constexpr double kInitialRatio = 0.55;
constexpr double kMinRatio = 0.2;
constexpr double kMaxRatio = 0.85;
constexpr double kSplitterHeight = 4;
constexpr double kMinResultsHeight = 80;
constexpr int kAnimationMs = 250;

struct ShowFrames {
    QRectF start; // just above the top edge of the visible area, centred
    QRectF end;   // its top edge on the visible area's top edge
};
// 85% x 45% of the screen's available area, computed anew at every show.
ShowFrames showFrames(const QRectF &available);
// Keeps size and horizontal place; slides up until the bottom edge meets the top of
// the available area.
QRectF hiddenFrame(const QRectF &current, const QRectF &available);

// The share of the tab content during a drag: the share when the drag began moved by
// the whole drag so far (`translation`, downwards positive) over an area `height`
// high, so the divider stays under the pointer; within 0.2 ... 0.85.
double draggedRatio(double startRatio, double translation, double height);

struct Heights {
    double content = 0;
    double results = 0; // 0 while the results pane is hidden
};
Heights heights(double areaHeight, double ratio, bool resultsShown);

} // namespace orv::DropDownLogic
