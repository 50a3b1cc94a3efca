#pragma once
// What the mouse wheel does in a terminal view: it scrolls the history; a
// program that tracks the mouse gets wheel events instead (Shift still scrolls
// the history); a full-screen program that does not (less, man) gets arrow keys.
// Fine-grained wheels and touchpads are accumulated until a whole line is due.
// Plain logic, no widget.
#include <QtGlobal>

namespace orv {

struct WheelAction {
    enum class Kind { None, ScrollHistory, MouseWheel, ArrowKeys };
    Kind kind = Kind::None;
    int lines = 0; // positive: up (back in history, wheel up, arrow up)
};

class TerminalWheelRules {
public:
    static constexpr int kLinesPerNotch = 3;

    // angleDelta is in eighths of a degree (120 per notch); pixelDelta, when the
    // device gives one, is used with the cell height instead.
    WheelAction map(int angleDelta, int pixelDelta, int cellHeight, bool mouseTracking, bool alternateScreen,
                    bool shift);

private:
    double m_pending = 0;
};

} // namespace orv
