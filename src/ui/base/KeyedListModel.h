#pragma once
// A list model of value rows that each carry a stable key. replaceRows() turns a new
// list into the precise changes a view keeps its state through (removed rows, inserted
// rows, changed rows), and resets only when rows that stay have changed their order.
// `Row` needs `key()` (a hashable value) and `==`. GUI thread only.
#include <QAbstractListModel>
#include <QList>
#include <QSet>

namespace orv {

template <typename Row>
class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    const Row &rowAt(int row) const { return m_rows.at(row); }
    // The row of that key; -1 when it is not listed.
    template <typename Key>
    int rowOf(const Key &key) const
    {
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i).key() == key)
                return int(i);
        }
        return -1;
    }

    void replaceRows(const QList<Row> &next)
    {
        using Key = decltype(next.first().key());
        QSet<Key> nextKeys;
        for (const Row &row : next)
            nextKeys.insert(row.key());
        // Rows that went, bottom up, a run at a time.
        for (qsizetype i = m_rows.size() - 1; i >= 0;) {
            if (nextKeys.contains(m_rows.at(i).key())) {
                --i;
                continue;
            }
            qsizetype first = i;
            while (first > 0 && !nextKeys.contains(m_rows.at(first - 1).key()))
                --first;
            beginRemoveRows({}, int(first), int(i));
            m_rows.remove(first, i - first + 1);
            endRemoveRows();
            i = first - 1;
        }
        // The rows left must come in the new list's order, else the list starts afresh.
        QSet<Key> kept;
        for (const Row &row : std::as_const(m_rows))
            kept.insert(row.key());
        qsizetype at = 0;
        for (const Row &row : next) {
            if (!kept.contains(row.key()))
                continue;
            if (m_rows.at(at).key() != row.key()) {
                beginResetModel();
                m_rows = next;
                endResetModel();
                return;
            }
            ++at;
        }
        // New rows, a run at a time, then the rows whose values changed.
        for (qsizetype i = 0; i < next.size();) {
            if (i < m_rows.size() && m_rows.at(i).key() == next.at(i).key()) {
                if (!(m_rows.at(i) == next.at(i))) {
                    m_rows[i] = next.at(i);
                    const QModelIndex changed = index(int(i));
                    Q_EMIT dataChanged(changed, changed);
                }
                ++i;
                continue;
            }
            qsizetype last = i;
            while (last + 1 < next.size() && !kept.contains(next.at(last + 1).key()))
                ++last;
            beginInsertRows({}, int(i), int(last));
            for (qsizetype j = i; j <= last; ++j)
                m_rows.insert(j, next.at(j));
            endInsertRows();
            i = last + 1;
        }
    }

private:
    QList<Row> m_rows;
};

} // namespace orv
