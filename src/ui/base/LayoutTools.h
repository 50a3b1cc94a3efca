#pragma once
// Emptying a layout that a view rebuilds from its data.
class QLayout;

namespace orv {

// Takes every item out (nested layouts too); widgets leave the tree at once, so the
// rebuilt view holds only its new children, and are deleted later.
void clearLayout(QLayout *layout);

} // namespace orv
