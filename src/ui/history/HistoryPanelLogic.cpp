/*
 * Filters history entries by a search text, passes the remaining ones on for grouping, and
 * supplies the small texts and the width limit that go with them. The functions keep no state, so
 * the same input gives the same answer.
 */
#include "ui/history/HistoryPanelLogic.h"

#include "models/TerminalTab.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

bool HistoryPanelLogic::matches(const HistoryEntry &entry, const QString &query)
{
    if (query.isEmpty())
        return true;
    // QString::toLower follows the Unicode case tables, whatever the locale.
    const QString q = query.toLower();
    // Joining lets a query span two commands: "cd src" and "ls" become "cd src ls", which "src ls"
    // finds. A missing summary or title counts as empty text and cannot match here.
    return entry.userInput.toLower().contains(q) || entry.commands.join(u' ').toLower().contains(q) ||
           entry.summary.value_or(QString()).toLower().contains(q) ||
           entry.tabTitle.value_or(QString()).toLower().contains(q);
}

QHash<QUuid, QString> HistoryPanelLogic::tabTitles(const QList<TerminalTab> &tabs)
{
    QHash<QUuid, QString> titles;
    for (const TerminalTab &tab : tabs)
        titles.insert(tab.id, tab.title);
    return titles;
}

QList<HistoryGroup> HistoryPanelLogic::groups(const QList<HistoryEntry> &history, const QString &query,
                                              const QHash<QUuid, QString> &currentTabTitles,
                                              const QHash<QUuid, QString> &conversationTitles)
{
    // Filtering comes before grouping, so a group holds just its matching entries. Without a query
    // the copy is skipped.
    if (query.isEmpty())
        return HistoryGrouper::group(history, currentTabTitles, conversationTitles);
    QList<HistoryEntry> found;
    for (const HistoryEntry &entry : history) {
        if (matches(entry, query))
            found.append(entry);
    }
    return HistoryGrouper::group(found, currentTabTitles, conversationTitles);
}

bool HistoryPanelLogic::isActiveTab(const HistoryGroup &group, const std::optional<QUuid> &activeTabId)
{
    // Two empty optionals compare equal.
    return group.tabId == activeTabId;
}

QString HistoryPanelLogic::countText(const QList<HistoryGroup> &groups)
{
    qsizetype entries = 0;
    for (const HistoryGroup &g : groups)
        entries += g.entries.size();
    return QString::number(entries) + u" em "_s + QString::number(groups.size()) + u" aba(s)"_s;
}

QString HistoryPanelLogic::emptyText(const QString &query)
{
    if (query.isEmpty())
        return u"Nenhuma entrada"_s;
    return u"Nada encontrado para \""_s + query + u'"';
}

double HistoryPanelLogic::draggedWidth(double width, double dx)
{
    // With limits 200 and 500, 280 + 300 gives 500 and 280 - 100 gives 200.
    return std::clamp(width + dx, kMinWidth, kMaxWidth);
}

} // namespace orv
