#pragma once
// What screen readers (AT-SPI) see of the explorer's list: a table whose rows are the
// shown items and whose cells are the columns the list draws (name, size, date, kind,
// tags), with the selection and the focused row. The list paints its rows itself, so
// without this it was one nameless widget. The table's children are the rows in view,
// each with its cells; every other row is reached through the table interface (row
// count, cell at a row and column) as a reader asks for it, so walking the tree costs
// the rows on screen, not the folder. Interfaces read the list live, are made on
// demand, kept up to a bound and dropped when the rows change. GUI thread.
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
// Row and cell interfaces the table now holds (tests: creation stays lazy and bounded).
int cachedInterfaceCount(ExplorerListView *list);

} // namespace ExplorerListAccessible

} // namespace orv
