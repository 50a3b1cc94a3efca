/*
 * Presents a self-painted list to assistive technology as a list with one child for each row. The
 * factory makes a PaintedList for a widget that also implements PaintedRows; child creates a
 * PaintedRowItem on demand and keeps it in a cache. A row item holds an index and no row data, so
 * its text, place and state are read from the PaintedRows when asked. After a change, rowsChanged
 * or selectionChanged has to be called to pass the news to Qt.
 */
#include "ui/base/PaintedListAccessible.h"

#include "ui/base/AccessibleChildCache.h"
#include "ui/base/AccessibleLeaf.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

namespace orv {

namespace {

class PaintedList;

// One row: its index, read from the list each time it is asked.
class PaintedRowItem final : public AccessibleLeaf, public QAccessibleActionInterface {
public:
    PaintedRowItem(PaintedList *list, int row) : m_list(list), m_row(row) {}

    bool isValid() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    int row() const { return m_row; }

private:
    // Not owned. A row's answers about the list go through this pointer, so the list interface
    // must outlive its rows.
    PaintedList *m_list;
    int m_row;
};

// The list: its children are the rows, made when asked for and kept up to a limit.
class PaintedList final : public QAccessibleWidget {
public:
    PaintedList(QWidget *widget, PaintedRows *rows)
        : QAccessibleWidget(widget, QAccessible::List), m_rows(rows), m_cache(PaintedListAccessible::kCachedRows)
    {
    }

    // Null once the widget is gone. m_rows points into the same object as the widget, so callers
    // go through this check before they use it.
    PaintedRows *rows() const { return isValid() ? m_rows : nullptr; }
    bool hasFocus() const { return isValid() && widget()->hasFocus(); }
    AccessibleChildCache &cache() { return m_cache; }

    int childCount() const override { return rows() ? m_rows->accessibleRowCount() : 0; }
    QAccessibleInterface *child(int index) const override
    {
        // childAt and focusChild rely on this check: an index such as -1, for no row, gives null.
        if (index < 0 || index >= childCount())
            return nullptr;
        // Qt declares child as const, yet a lookup may add to the cache.
        auto &cache = const_cast<AccessibleChildCache &>(m_cache);
        if (QAccessibleInterface *kept = cache.find(index))
            return kept;
        return cache.insert(index, new PaintedRowItem(const_cast<PaintedList *>(this), index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Parent and role are checked before the cast below, which holds for this list's own rows
        // alone.
        if (!child || child->parent() != this || child->role() != QAccessible::ListItem)
            return -1;
        const int row = static_cast<const PaintedRowItem *>(child)->row();
        return row < childCount() ? row : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!rows())
            return nullptr;
        // Screen coordinates are mapped into the widget that rowsWidget names, the same one that
        // row rectangles are measured in.
        const QPoint local = m_rows->rowsWidget()->mapFromGlobal(QPoint(x, y));
        return child(m_rows->accessibleRowAt(local));
    }
    QAccessibleInterface *focusChild() const override
    {
        if (!rows() || !widget()->hasFocus())
            return nullptr;
        return child(m_rows->accessibleCurrentRow());
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        return s;
    }

private:
    PaintedRows *m_rows;
    AccessibleChildCache m_cache;
};

bool PaintedRowItem::isValid() const
{
    // A row past the end of a shortened list becomes invalid: with 5 rows left, row 5 has no text
    // and an empty rectangle, and its action does nothing.
    return m_list->rows() && m_row < m_list->rows()->accessibleRowCount();
}

QWindow *PaintedRowItem::window() const
{
    return m_list->window();
}

QAccessibleInterface *PaintedRowItem::parent() const
{
    return m_list;
}

QString PaintedRowItem::text(QAccessible::Text t) const
{
    return t == QAccessible::Name && isValid() ? m_list->rows()->accessibleRowText(m_row) : QString();
}

QRect PaintedRowItem::rect() const
{
    if (!isValid())
        return {};
    PaintedRows *rows = m_list->rows();
    const QRect local = rows->accessibleRowRect(m_row);
    return accessibleOnScreen(rows->rowsWidget(), local);
}

QAccessible::State PaintedRowItem::state() const
{
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    if (!isValid())
        return s;
    PaintedRows *rows = m_list->rows();
    s.selected = rows->accessibleRowSelected(m_row);
    s.focused = m_list->hasFocus() && rows->accessibleCurrentRow() == m_row;
    const QRect local = rows->accessibleRowRect(m_row);
    // A row scrolled out of view does not meet the widget's rectangle; it stays a child of the
    // list, marked invisible and offscreen.
    s.invisible = !rows->rowsWidget()->rect().intersects(local);
    s.offscreen = s.invisible;
    return s;
}

void PaintedRowItem::doAction(const QString &name)
{
    if (name == pressAction() && isValid())
        (void)m_list->rows()->accessibleActivateRow(m_row);
}

QAccessibleInterface *paintedListFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // A cross cast: it succeeds when the widget's class also derives from PaintedRows. For other
    // widgets the null below lets Qt go on to its other factories.
    if (auto *rows = dynamic_cast<PaintedRows *>(widget))
        return new PaintedList(widget, rows);
    return nullptr;
}

PaintedList *listInterface(QWidget *list)
{
    // Qt creates the interface here if the widget has none yet; the cast gives null if another
    // type serves the widget.
    return dynamic_cast<PaintedList *>(QAccessible::queryAccessibleInterface(list));
}

} // namespace

namespace PaintedListAccessible {

void install()
{
    QAccessible::installFactory(paintedListFactory); // Qt keeps a factory once, however often it comes
}

void rowsChanged(QWidget *list)
{
    // Row interfaces stand for indexes: once the rows change they would read other rows.
    if (PaintedList *face = listInterface(list))
        face->cache().clear();
    // The cache is cleared before this test, so kept rows are dropped even while accessibility is
    // inactive, and before the event, since a client may ask for rows again in response.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(list, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void selectionChanged(QWidget *list)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent within(list, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&within);
    // Focus is announced just while the list has it; otherwise a selection changed by code would
    // draw a screen reader away from where the user is.
    if (!list->hasFocus())
        return;
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list);
    if (QAccessibleInterface *focused = face ? face->focusChild() : nullptr) {
        QAccessibleEvent focus(focused, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

int cachedRowCount(QWidget *list)
{
    PaintedList *face = listInterface(list);
    return face ? face->cache().size() : 0;
}

} // namespace PaintedListAccessible

} // namespace orv
