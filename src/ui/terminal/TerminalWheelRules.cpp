/*
 * Adds up wheel movement in lines, hands out whole steps and keeps the remainder for the next
 * event.
 */
#include "ui/terminal/TerminalWheelRules.h"

#include <cmath>

namespace orv {

WheelAction TerminalWheelRules::map(int angleDelta, int pixelDelta, int cellHeight, bool mouseTracking,
                                    bool alternateScreen, bool shift)
{
    WheelAction::Kind kind = WheelAction::Kind::ScrollHistory;
    if (mouseTracking && !shift)
        kind = WheelAction::Kind::MouseWheel;
    else if (alternateScreen)
        kind = WheelAction::Kind::ArrowKeys;

    if (pixelDelta != 0 && cellHeight > 0)
        m_pending += double(pixelDelta) / cellHeight;
    else
        m_pending += double(angleDelta) / 120.0 * kLinesPerNotch;

    // A program counts wheel events, one per notch, not lines.
    const int unit = kind == WheelAction::Kind::MouseWheel ? kLinesPerNotch : 1;
    // Truncation works alike in both directions. With cells 20 high, 50 pixels make 2.5 lines: two
    // steps go out and 0.5 waits, while a mouse-tracking program gets nothing until 3 lines are
    // pending.
    const int steps = int(std::trunc(m_pending / unit));
    if (steps == 0)
        return {WheelAction::Kind::None, 0};
    m_pending -= steps * unit;
    return {kind, steps};
}

} // namespace orv
