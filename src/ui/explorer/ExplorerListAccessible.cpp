/*
 * Presents the painted file list to assistive technology as a table of rows and cells, none of
 * which exist as widgets. The table interface creates row and cell interfaces on request and keeps
 * them in two bounded caches; each holds only its indexes and a pointer to the table, and reads
 * names, geometry and selection from the list when asked. As children the table reports just the
 * rows in view, while its table interface reaches all rows by absolute index. Selection changes
 * requested by a client go through the pane. install has to run before Qt can create these
 * interfaces, and rowsChanged reports a model reset, upon which the caches are emptied.
 */
#include "ui/explorer/ExplorerListAccessible.h"

#include "ui/base/AccessibleChildCache.h"
#include "ui/base/AccessibleLeaf.h"
#include "ui/base/PaintedListAccessible.h"
#include "ui/explorer/ExplorerListLogic.h"
#include "ui/explorer/ExplorerListView.h"
#include "ui/explorer/FileExplorerLogic.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>

namespace orv {

namespace {

class ListTable;

// The rows a table keeps interfaces for at most; cells are kept for as many rows.
constexpr int kCachedListRows = 256;

// One row of the table: the shown item at its index, with its cells as children.
class ListRow final : public QAccessibleInterface {
public:
    ListRow(ListTable *table, int row) : m_table(table), m_row(row) {}

    bool isValid() const override;
    // No QObject stands behind a row; it is reached only through the table.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Row; }
    QAccessible::State state() const override;

    // Absolute index in the list, not the position among the table's children.
    int row() const { return m_row; }

private:
    // Not owned; the table clears its caches in its destructor because rows and cells point back
    // at it.
    ListTable *m_table;
    int m_row;
};

// One cell: the row and column it stands for, read from the list each time.
class ListCell final : public AccessibleLeaf, public QAccessibleTableCellInterface {
public:
    ListCell(ListTable *table, int row, int column) : m_table(table), m_row(row), m_column(column) {}

    bool isValid() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast matters: with two base classes the cell interface sits at another address than
        // the object itself, and a void pointer would lose that difference.
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }

    bool isSelected() const override;
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override;

private:
    ListTable *m_table;
    int m_row;
    int m_column;
};

// The list as a table. Its children are the rows in view (then the rename field and its
// message while they show); the table interface reaches every row.
class ListTable final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // The cell cache holds as many rows as the row cache, so its capacity is 256 times the number
    // of columns. It asks columnsOf() directly and so does not depend on the order in which
    // members are initialised.
    explicit ListTable(ExplorerListView *list)
        : QAccessibleWidget(list, QAccessible::Table), m_list(list), m_rowFaces(kCachedListRows),
          m_cellFaces(kCachedListRows * qsizetype(columnsOf()))
    {
    }
    ~ListTable() override { dropCells(); }

    ExplorerListView *list() const { return m_list; }
    // Counted from the header definition, so the table's columns follow the ones the list logic
    // defines.
    static int columnsOf() { return int(ExplorerListLogic::headerCells({}, {}).size()); }
    int columns() const { return m_columns; }
    // Zero once the list is gone, which makes the range checks below refuse every row.
    int rows() const { return m_list ? int(m_list->rows().size()) : 0; }

    bool isValid() const override { return m_list && QAccessibleWidget::isValid(); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString own = QAccessibleWidget::text(t);
            // A name set on the widget wins over the default one.
            return own.isEmpty() ? QStringLiteral("Itens da pasta") : own;
        }
        return QAccessibleWidget::text(t);
    }
    int childCount() const override
    {
        const auto [first, last] = shownRows();
        // With no row in view shownRows gives 0 and -1, so the row part counts as 0 and only the
        // extras remain.
        return last - first + 1 + int(extras().size());
    }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0)
            return nullptr;
        const auto [first, last] = shownRows();
        const int shown = last - first + 1;
        // Child indexes start at the first row in view. With rows 10 to 19 shown, child 0 is row
        // 10, child 9 is row 19 and child 10 is the first visible extra.
        if (index >= shown)
            return extras().value(index - shown);
        return rowFace(first + index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        const auto [first, last] = shownRows();
        if (child->role() == QAccessible::Row) {
            // The parent check comes before the cast: a row of some other table also has the Row
            // role but need not be a ListRow.
            if (child->parent() != this)
                return -1;
            const int row = static_cast<const ListRow *>(child)->row();
            // A row scrolled out of view still has a valid interface but is no child at present,
            // hence -1.
            return row >= first && row <= last ? row - first : -1;
        }
        const auto at = extras().indexOf(const_cast<QAccessibleInterface *>(child));
        return at >= 0 ? last - first + 1 + int(at) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!m_list)
            return nullptr;
        // The rename field and its message are tried first, so a point inside one of them gives
        // that widget and not the row at the same place.
        for (QAccessibleInterface *extra : extras()) {
            if (extra->rect().contains(x, y))
                return extra;
        }
        return rowFace(m_list->rowAt(m_list->viewport()->mapFromGlobal(QPoint(x, y))));
    }
    QAccessibleInterface *focusChild() const override
    {
        // While a name is being edited the focus belongs to the field, not to a cell.
        if (m_list && m_list->renameField()->hasFocus())
            return QAccessible::queryAccessibleInterface(m_list->renameField());
        // Otherwise the first cell of the anchor row counts as focused, matching what
        // ListCell::state reports. A row of 0 or more also implies that the list still exists.
        const int row = anchorRow();
        return row >= 0 && m_list->hasFocus() ? cellAt(row, 0) : nullptr;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The first and last row in view; last < first when none shows.
    std::pair<int, int> shownRows() const
    {
        if (!m_list || rows() == 0)
            return {0, -1};
        const int height = m_list->viewport()->height();
        // A negative answer for the top edge is raised to row 0.
        const int first = std::max(0, m_list->rowAt(QPoint(0, 0)));
        int last = m_list->rowAt(QPoint(0, std::max(0, height - 1)));
        // No row at the bottom edge means the rows end above it, so the last row of the list is
        // the last one shown.
        if (last < 0)
            last = rows() - 1;
        return {first, last};
    }

    QAccessibleInterface *rowFace(int row) const
    {
        if (row < 0 || row >= rows())
            return nullptr;
        // The accessors are const in Qt's interface, yet filling the cache changes it; the same
        // holds for the cells below.
        auto &cache = const_cast<AccessibleChildCache &>(m_rowFaces);
        if (QAccessibleInterface *kept = cache.find(row))
            return kept;
        return cache.insert(row, new ListRow(const_cast<ListTable *>(this), row));
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rows() || column < 0 || column >= columns())
            return nullptr;
        // Gives each cell its own key: with 4 columns, row 3 and column 2 become 3 * 4 + 2 = 14.
        // The product is formed in 64 bits so that a large row number cannot overflow it.
        const qint64 key = qint64(row) * columns() + column;
        auto &cache = const_cast<AccessibleChildCache &>(m_cellFaces);
        if (QAccessibleInterface *kept = cache.find(key))
            return kept;
        return cache.insert(key, new ListCell(const_cast<ListTable *>(this), row, column));
    }
    // Selection works by whole rows, so 3 selected rows of 4 columns count as 12 cells. For the
    // same reason the column selection methods report nothing and refuse changes.
    int selectedCellCount() const override { return selectedRowCount() * columns(); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        // Goes over every selected row, in view or not, and can create more cells than the cache
        // keeps.
        for (int row : selectedRows()) {
            for (int column = 0; column < columns(); ++column)
                cells.append(cellAt(row, column));
        }
        return cells;
    }
    QString columnDescription(int column) const override
    {
        const auto header = ExplorerListLogic::headerCells({}, {});
        return column >= 0 && column < header.size() ? header.at(column).title : QString();
    }
    QString rowDescription(int row) const override
    {
        return row >= 0 && row < rows() ? m_list->rows().at(row).name : QString();
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return columns(); }
    int rowCount() const override { return rows(); }
    QList<int> selectedColumns() const override { return {}; }
    // Scans all shown rows in list order, so the result is ascending. Selected ids that the list
    // does not show are left out.
    QList<int> selectedRows() const override
    {
        QList<int> selected;
        if (!m_list)
            return selected;
        const QList<FileItem> &shown = m_list->rows();
        for (int row = 0; row < shown.size(); ++row) {
            if (m_list->pane().selection().contains(shown.at(row).id))
                selected.append(row);
        }
        return selected;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        return row >= 0 && row < rows() && m_list->pane().selection().contains(m_list->rows().at(row).id);
    }
    bool selectRow(int row) override
    {
        if (row < 0 || row >= rows())
            return false;
        // Adds to the present selection instead of replacing it; selecting a row that is already
        // selected leaves the set as it was.
        QSet<QString> ids = m_list->pane().selectedItems();
        ids.insert(m_list->rows().at(row).id);
        m_list->pane().setSelectedItems(ids);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override
    {
        if (row < 0 || row >= rows())
            return false;
        // Removes just this row's id and hands the remaining set to the pane; the other rows keep
        // their selection.
        QSet<QString> ids = m_list->pane().selectedItems();
        ids.remove(m_list->rows().at(row).id);
        m_list->pane().setSelectedItems(ids);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    // Qt calls this when the model event sent by rowsChanged is delivered.
    void modelChange(QAccessibleTableModelChangeEvent *) override { dropCells(); }

    // The row of the selection's anchor; remembered, since every cell's state asks and a
    // scan per cell made a walk over a big folder quadratic.
    int anchorRow() const
    {
        if (!m_list)
            return -1;
        const auto anchor = m_list->pane().selection().anchor();
        if (!anchor)
            return -1;
        const QList<FileItem> &shown = m_list->rows();
        // The remembered row is trusted only while the id at that index is still the anchor's, so
        // sorting or replacing the rows leads to a new scan and not to a wrong row.
        if (m_anchorRow >= 0 && m_anchorRow < shown.size() && shown.at(m_anchorRow).id == *anchor)
            return m_anchorRow;
        m_anchorRow = -1;
        for (int row = 0; row < shown.size(); ++row) {
            if (shown.at(row).id == *anchor) {
                m_anchorRow = row;
                break;
            }
        }
        // Stays -1 when the anchor is not among the shown rows.
        return m_anchorRow;
    }

    int cachedInterfaces() const { return m_rowFaces.size() + m_cellFaces.size(); }

private:
    QList<QAccessibleInterface *> extras() const
    {
        QList<QAccessibleInterface *> shown;
        if (!m_list)
            return shown;
        // The order fixes the child indexes after the rows: the field first, then its message. If
        // only the message is visible, it takes the first place.
        QWidget *const parts[] = {m_list->renameField(), m_list->renameError()};
        for (QWidget *widget : parts) {
            if (widget->isVisible()) {
                if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget))
                    shown.append(face);
            }
        }
        return shown;
    }

    void dropCells()
    {
        m_cellFaces.clear();
        m_rowFaces.clear();
        // The remembered index belongs to the old rows and is forgotten with them.
        m_anchorRow = -1;
    }

    QPointer<ExplorerListView> m_list;
    // Fixed for the life of the table, since cell keys are computed from it and must not change
    // meaning while the cache holds cells.
    int m_columns = columnsOf();
    AccessibleChildCache m_rowFaces;
    AccessibleChildCache m_cellFaces;
    // Row found by the last anchor search, or -1; mutable because anchorRow is called from const
    // queries.
    mutable int m_anchorRow = -1;
};

bool ListRow::isValid() const
{
    // A client may hold a row after the list has become shorter; the other methods check this
    // before they read the list.
    return m_table->isValid() && m_row < m_table->rows();
}

QWindow *ListRow::window() const
{
    return m_table->window();
}

QAccessibleInterface *ListRow::parent() const
{
    return m_table;
}

int ListRow::childCount() const
{
    return isValid() ? m_table->columns() : 0;
}

QAccessibleInterface *ListRow::child(int index) const
{
    // cellAt checks the column, so an index outside the row gives null.
    return isValid() ? m_table->cellAt(m_row, index) : nullptr;
}

int ListRow::indexOfChild(const QAccessibleInterface *child) const
{
    // The role is checked first, so only cells are asked for their table interface.
    if (!child || child->role() != QAccessible::Cell)
        return -1;
    auto *cell = const_cast<QAccessibleInterface *>(child)->tableCellInterface();
    // A cell of another row or another table is no child of this one, even if its column would
    // fit.
    return cell && cell->table() == m_table && cell->rowIndex() == m_row ? cell->columnIndex() : -1;
}

QAccessibleInterface *ListRow::childAt(int x, int y) const
{
    for (int column = 0; column < childCount(); ++column) {
        if (QAccessibleInterface *cell = child(column); cell && cell->rect().contains(x, y))
            return cell;
    }
    return nullptr;
}

// The row read as one line: the texts of its cells in the order they are drawn.
QString ListRow::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return {};
    QStringList said = ExplorerListLogic::cellTexts(m_table->list()->rows().at(m_row));
    // Empty texts are dropped so that no bare commas are read: "notes.txt", "" and "4 KB" become
    // "notes.txt, 4 KB".
    said.removeAll(QString());
    return said.join(QStringLiteral(", "));
}

QRect ListRow::rect() const
{
    if (!isValid())
        return {};
    ExplorerListView *list = m_table->list();
    // The row rectangle is relative to the viewport, which is why the viewport and not the list is
    // passed for the conversion.
    const QRect local = list->rowRect(m_row);
    return accessibleOnScreen(list->viewport(), local);
}

QAccessible::State ListRow::state() const
{
    QAccessible::State s;
    s.selectable = true;
    if (!isValid())
        return s;
    s.selected = m_table->isRowSelected(m_row);
    ExplorerListView *list = m_table->list();
    const QRect row = list->rowRect(m_row);
    s.invisible = row.bottom() < 0 || row.top() > list->viewport()->height();
    s.offscreen = s.invisible;
    return s;
}

bool ListCell::isValid() const
{
    return m_table->isValid() && m_row < m_table->rows() && m_column < m_table->columns();
}

QWindow *ListCell::window() const
{
    return m_table->window();
}

QAccessibleInterface *ListCell::parent() const
{
    // Looked up by index each time, so the cell does not depend on one particular row interface
    // staying in the cache.
    return m_table->rowFace(m_row);
}

QAccessibleInterface *ListCell::table() const
{
    return m_table;
}

QString ListCell::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    const FileItem &item = m_table->list()->rows().at(m_row);
    // value gives an empty string if the item has fewer texts than there are columns.
    if (t == QAccessible::Name)
        return ExplorerListLogic::cellTexts(item).value(m_column);
    // The first cell carries the remaining columns as its description, so a reader that stops on
    // the name can still tell the details.
    if (t == QAccessible::Description && m_column == 0) {
        QStringList rest = ExplorerListLogic::cellTexts(item).mid(1);
        rest.removeAll(QString());
        return rest.join(QStringLiteral(", "));
    }
    return {};
}

QRect ListCell::rect() const
{
    if (!isValid())
        return {};
    ExplorerListView *list = m_table->list();
    const QRect row = list->rowRect(m_row);
    const QList<QRect> cells = list->cellRects(row);
    // A column without a rectangle of its own falls back to the whole row.
    const QRect local = m_column < cells.size() ? cells.at(m_column) : row;
    return accessibleOnScreen(list->viewport(), local);
}

QAccessible::State ListCell::state() const
{
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    if (!isValid())
        return s;
    s.selected = isSelected();
    ExplorerListView *list = m_table->list();
    // One cell at most has the focus: the first of the anchor row, the same one that focusChild
    // returns.
    s.focused = list->hasFocus() && m_column == 0 && m_table->anchorRow() == m_row;
    const QRect row = list->rowRect(m_row);
    s.invisible = row.bottom() < 0 || row.top() > list->viewport()->height();
    s.offscreen = s.invisible;
    return s;
}

bool ListCell::isSelected() const
{
    return m_table->isRowSelected(m_row);
}

QAccessibleInterface *listFactory(const QString &className, QObject *object)
{
    // The class name must include the namespace, as Qt passes it in that form. The cast relies on
    // this match; for other objects null lets Qt try the next factory.
    if (className == QLatin1String("orv::ExplorerListView") && object && object->isWidgetType())
        return new ListTable(static_cast<ExplorerListView *>(object));
    return nullptr;
}

} // namespace

namespace ExplorerListAccessible {

void install()
{
    QAccessible::installFactory(listFactory); // Qt keeps a factory once, however often it comes
}

void rowsChanged(ExplorerListView *list)
{
    // Without an active accessibility client the event is not built at all.
    if (!QAccessible::isActive())
        return;
    // A reset names no range of rows, so the table drops everything it has cached.
    QAccessibleTableModelChangeEvent event(list, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

void selectionChanged(ExplorerListView *list)
{
    PaintedListAccessible::selectionChanged(list);
}

int cachedInterfaceCount(ExplorerListView *list)
{
    // Asking for the interface creates it if the list has none yet, in which case the count is 0.
    auto *table = dynamic_cast<ListTable *>(QAccessible::queryAccessibleInterface(list));
    return table ? table->cachedInterfaces() : 0;
}

} // namespace ExplorerListAccessible

} // namespace orv
