/*
 * Builds the panel's rows from the recorder's blocks, the query and the set of opened ids. A
 * change in any of the three leads to refresh(), which makes the complete list anew and gives it
 * to replaceRows(); data() then serves single fields of a row by role.
 */
#include "ui/terminal/TerminalBlockListModel.h"

#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalBlockSearch.h"

namespace orv {

TerminalBlockListModel::TerminalBlockListModel(TerminalBlockRecorder *recorder, QObject *parent)
    : KeyedListModel(parent), m_recorder(recorder)
{
    if (recorder)
        connect(recorder, &TerminalBlockRecorder::blocksChanged, this, &TerminalBlockListModel::refresh);
    refresh();
}

QVariant TerminalBlockListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TerminalBlockListRow &row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.block.command;
    case BlockRole:
        return QVariant::fromValue(row.block);
    case ExcerptRole:
        // Rows that are not search hits answer with an invalid QVariant, not an empty string.
        return row.excerpt ? QVariant(*row.excerpt) : QVariant();
    case ExpandedRole:
        return row.expanded;
    default:
        return {};
    }
}

void TerminalBlockListModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    refresh();
}

void TerminalBlockListModel::toggle(const QUuid &id)
{
    // remove() reports whether the id was there, so one call both tests and closes.
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    refresh();
}

void TerminalBlockListModel::refresh()
{
    const QList<TerminalBlock> blocks = m_recorder ? m_recorder->blocks() : QList<TerminalBlock>();
    m_blockCount = blocks.size();
    QList<TerminalBlockListRow> rows;
    if (isSearching()) {
        // Searches the trimmed text, while query() still returns it as typed.
        for (const TerminalBlockSearch::Hit &hit : TerminalBlockSearch::search(m_query.trimmed(), blocks, kSearchLimit))
            rows.append({hit.block, hit.excerpt, m_expanded.contains(hit.block.id)});
    } else {
        rows.reserve(blocks.size());
        // Walks backwards: blocks recorded as 1, 2, 3 are listed as 3, 2, 1.
        for (auto it = blocks.crbegin(); it != blocks.crend(); ++it)
            rows.append({*it, std::nullopt, m_expanded.contains(it->id)});
    }
    replaceRows(rows);
}

} // namespace orv

#include "moc_TerminalBlockListModel.cpp"
