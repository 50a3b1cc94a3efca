#pragma once
// What screen readers (AT-SPI) see of the explorer's list: a table whose rows are the
// shown items and whose cells are the columns the list draws (name, size, date, kind,
// tags), with the selection and the focused row. The list paints its rows itself, so
// without this it was one nameless widget. The interfaces read the list live; cells
// are made on demand and dropped when the rows change. GUI thread.
class QAccessibleInterface;
class QObject;

namespace orv {

class ExplorerListView;

namespace ExplorerListAccessible {

// Installs the factory that gives every ExplorerListView this interface (once).
void install();
// Tells assistive technology that the rows changed, or that the selection did.
void rowsChanged(ExplorerListView *list);
void selectionChanged(ExplorerListView *list);

} // namespace ExplorerListAccessible

} // namespace orv
