#pragma once
// The "Lista" detail view: the displayed folder's children in four columns (name, size,
// share of the folder with a bar, items), sorted by a click on a header (a new column
// starts descending, the same column reverses). A double click enters a folder or opens
// a file; each row has the node menu. Rows are painted on demand, so a folder of many
// thousands of children costs only the visible rows. GUI thread.
#include "ui/disk/DiskTableLogic.h"
#include "ui/disk/DiskViewSupport.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QTableView;

namespace orv {

class DiskTableModel;

class DiskTableView : public QWidget {
    Q_OBJECT
public:
    DiskTableView(DiskNodeServices services, DiskViewCallbacks callbacks, QWidget *parent = nullptr);
    ~DiskTableView() override;

    void setNode(const DiskNodePtr &node, int refreshTick);
    void setRefreshTick(int refreshTick);

    DiskTableLogic &logic() { return m_logic; }
    QTableView *table() const { return m_table; }
    // The header as a person sees it: the title and the chevron symbol of a column.
    QString headerTitle(DiskTableSortField field) const;
    QString headerSymbol(DiskTableSortField field) const;
    void clickHeader(DiskTableSortField field);
    std::optional<QUuid> hoveredId() const { return m_hoveredId; }
    // The row's child (display order), or null.
    DiskNodePtr rowNode(int row) const;
    int rowCount() const;

    void activateRow(int row); // the double click

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void reload();
    void fitNameColumn();
    void setHovered(int row);
    void showMenu(int row, const QPoint &globalPosition);

    DiskNodeServices m_services;
    DiskViewCallbacks m_callbacks;
    DiskTableLogic m_logic;
    DiskNodePtr m_node;
    int m_refreshTick = 0;
    std::optional<QUuid> m_hoveredId;
    DiskTableModel *m_model = nullptr;
    QTableView *m_table = nullptr;
};

} // namespace orv
