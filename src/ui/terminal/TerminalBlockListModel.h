#pragma once
// The rows of the blocks panel: a session's blocks newest first, or, while a query is
// set, the blocks whose command or output holds it (TerminalBlockSearch) with the
// output line that matched. Follows the recorder with precise row changes, so a view
// keeps its open rows and scroll position. GUI thread only.
#include "terminal/TerminalBlock.h"
#include "ui/base/KeyedListModel.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class TerminalBlockRecorder;

struct TerminalBlockListRow {
    TerminalBlock block;
    std::optional<QString> excerpt; // the matching output line of a search hit
    bool expanded = false;

    QUuid key() const { return block.id; }
    bool operator==(const TerminalBlockListRow &) const = default;
};

class TerminalBlockListModel final : public KeyedListModel<TerminalBlockListRow> {
    Q_OBJECT
public:
    enum Role { BlockRole = Qt::UserRole + 1, ExcerptRole, ExpandedRole };

    // Hits of a search, at most; the newest matching blocks.
    static constexpr qsizetype kSearchLimit = 200;

    // `recorder` is not owned; without one (or once it is gone) the list is empty.
    explicit TerminalBlockListModel(TerminalBlockRecorder *recorder, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Empty (or blank): every block.
    void setQuery(const QString &query);
    QString query() const { return m_query; }
    bool isSearching() const { return !m_query.trimmed().isEmpty(); }
    // The recorder's block count, whatever the query.
    qsizetype blockCount() const { return m_blockCount; }

    bool isExpanded(const QUuid &id) const { return m_expanded.contains(id); }
    // Opens a closed row or closes an open one; other rows are untouched.
    void toggle(const QUuid &id);

    void refresh();

private:
    QPointer<TerminalBlockRecorder> m_recorder;
    QString m_query;
    QSet<QUuid> m_expanded;
    qsizetype m_blockCount = 0;
};

} // namespace orv
