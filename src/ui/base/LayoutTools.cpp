/*
 * Empties layouts that are to be filled again and keeps popups within view; the two functions are
 * independent and hold no state.
 */
#include "ui/base/LayoutTools.h"

#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace orv {

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        // takeAt hands over ownership of the item. A nested layout is its own item, so it is
        // emptied above before it is deleted here.
        delete item;
    }
}

void placePopup(QWidget *popup, const QPoint &wanted, const QWidget *anchor)
{
    // The lower bound wins, so a popup larger than the range keeps its left or top edge in view.
    // For 0 to 99, a size of 30 wanted at 90 lands at 70.
    const auto fit = [](int at, int size, int low, int high) { return std::max(std::min(at, high + 1 - size), low); };
    constexpr int kInset = 8;
    int x = wanted.x();
    int y = wanted.y();
    const QRect window = anchor->window()->frameGeometry();
    x = fit(x, popup->width(), window.left() + kInset, window.right() - kInset);
    if (const QScreen *screen = anchor->screen()) {
        // Applied after the window's bounds, so the screen has the last word where the two
        // conflict.
        const QRect available = screen->availableGeometry();
        x = fit(x, popup->width(), available.left(), available.right());
        y = fit(y, popup->height(), available.top(), available.bottom());
    }
    popup->move(x, y);
}

} // namespace orv
