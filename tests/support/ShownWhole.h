#pragma once
// Whether every pixel of a widget shows inside an ancestor: no parent on the way cuts it
// off (a button below a scrolled area's edge, or past a window's). Header-only.
#include <QWidget>

namespace orv::test {

inline bool shownWhole(const QWidget *widget, const QWidget *top)
{
    if (!widget->isVisible())
        return false;
    QRect rect = widget->rect();
    for (const QWidget *w = widget; w != top; w = w->parentWidget()) {
        if (!w->parentWidget())
            return false;
        rect.translate(w->pos());
        if (!w->parentWidget()->rect().contains(rect))
            return false;
    }
    return true;
}

} // namespace orv::test
