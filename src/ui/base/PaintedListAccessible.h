#pragma once
// What screen readers (AT-SPI) see of a list that paints its rows itself: a list whose
// children are its rows, each a list item named by the row's visible text in reading
// order, with its place on screen, its selection and a press action. Without it such a
// list is one nameless widget. A row's interface is made when a reader asks for that
// row and reads the list live; only the most recently asked rows are kept, so a list of
// any length costs a reader no more than the rows it reads. GUI thread.
#include <QtGlobal>

class QPoint;
class QRect;
class QString;
class QWidget;

namespace orv {

// The rows as the list that paints them tells them. A list widget inherits this beside
// its widget base; rectangles and points are in the coordinates of rowsWidget().
class PaintedRows {
public:
    virtual ~PaintedRows() = default;
    virtual int accessibleRowCount() const = 0;
    // The row's texts as a person reads them, left to right, as one line.
    virtual QString accessibleRowText(int row) const = 0;
    virtual QRect accessibleRowRect(int row) const = 0;
    virtual int accessibleRowAt(const QPoint &point) const = 0;
    virtual bool accessibleRowSelected(int) const { return false; }
    // The row the keyboard is on; -1 for none.
    virtual int accessibleCurrentRow() const { return -1; }
    // What a click on the row does; false when a row does nothing.
    virtual bool accessibleActivateRow(int) { return false; }
    // The widget the rows are painted on (a scroll area's viewport).
    virtual QWidget *rowsWidget() const = 0;
};

namespace PaintedListAccessible {

// Rows kept at most by one list (the rest are made again when asked for).
inline constexpr int kCachedRows = 256;

// Installs the factory that gives every widget that is a PaintedRows its list (once).
void install();
// Tells assistive technology that the rows changed (their number or their order).
void rowsChanged(QWidget *list);
// Tells it that the selection or the current row moved; serves any list whose interface
// names its focused child.
void selectionChanged(QWidget *list);
// The row interfaces the list now holds (tests: creation stays lazy and bounded).
int cachedRowCount(QWidget *list);

} // namespace PaintedListAccessible

} // namespace orv
