#pragma once
// The rules of the children table without a window: the sort fields and their headers,
// the sorted rows kept per node, refresh tick and sort state (hovering never sorts), the
// header click that picks a column (descending first) or reverses it, and the texts and
// symbols of a row.
#include "disk/DiskNode.h"

#include <QString>

#include <vector>

namespace orv {

enum class DiskTableSortField { name, size, percentage, items };

namespace DiskTableSortFields {
QString rawValue(DiskTableSortField field);
QString title(DiskTableSortField field); // "Nome", "Tamanho", "%", "Itens"
int minimumWidth(DiskTableSortField field);
const std::vector<DiskTableSortField> &all();
} // namespace DiskTableSortFields

class DiskTableLogic {
public:
    DiskTableSortField sortField() const { return m_sortField; }
    bool ascending() const { return m_ascending; }
    void headerClicked(DiskTableSortField field);

    // The node's children in display order, from the cache while its key holds.
    const std::vector<DiskNodePtr> &sortedRows(const DiskNodePtr &node, int refreshTick);
    QString cacheKey() const { return m_key; }

    // "chevron.up" or "chevron.down" on the sort column, empty elsewhere.
    QString headerChevron(DiskTableSortField field) const;

    // Stable ascending sort by the field's key, reversed for descending.
    static void sort(std::vector<DiskNodePtr> &rows, DiskTableSortField field, bool ascending);
    // A folder's file plus folder count, "-" for anything else.
    static QString itemsText(const DiskNode &node);
    static QString iconFor(const DiskNode &node);
    static QString iconForExtension(const QString &key);

private:
    DiskTableSortField m_sortField = DiskTableSortField::size;
    bool m_ascending = false;
    QString m_key;
    std::vector<DiskNodePtr> m_rows;
};

} // namespace orv
