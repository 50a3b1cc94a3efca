#pragma once
// Emptying a layout that a view rebuilds from its data; placing a popup in view.
class QLayout;
class QPoint;
class QWidget;

namespace orv {

// Takes every item out (nested layouts too); widgets leave the tree at once, so the
// rebuilt view holds only its new children, and are deleted later.
void clearLayout(QLayout *layout);

// Moves `popup` (sized already) to `wanted`, its global top-left, held inside the window
// of `anchor` and the screen it is on: a popup opened from a button near an edge would
// otherwise run past it.
void placePopup(QWidget *popup, const QPoint &wanted, const QWidget *anchor);

} // namespace orv
