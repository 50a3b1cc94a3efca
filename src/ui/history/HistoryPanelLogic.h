#pragma once
// What the history panel and the history window show, without a window: which entries
// a search finds, the groups over the live history, which group is the active tab's,
// the window's count and empty texts, and the panel's width limits.
#include "models/HistoryGrouper.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

struct TerminalTab;

namespace HistoryPanelLogic {

constexpr double kStartWidth = 280;
constexpr double kMinWidth = 200;
constexpr double kMaxWidth = 500;

// Whether `query` (lower-cased, not trimmed) occurs in the entry's input, its commands
// joined by blanks, its summary or its recorded tab title. The empty query matches.
bool matches(const HistoryEntry &entry, const QString &query);

// The open tabs' titles by id, as the grouping takes them.
QHash<QUuid, QString> tabTitles(const QList<TerminalTab> &tabs);

// The groups of the entries that match `query`, in history order.
QList<HistoryGroup> groups(const QList<HistoryEntry> &history, const QString &query,
                           const QHash<QUuid, QString> &currentTabTitles,
                           const QHash<QUuid, QString> &conversationTitles);

// The group of the active tab; with no active tab, the group without a tab.
bool isActiveTab(const HistoryGroup &group, const std::optional<QUuid> &activeTabId);

// "3 em 2 aba(s)": entries shown and groups shown.
QString countText(const QList<HistoryGroup> &groups);
// The window's text when no group is shown.
QString emptyText(const QString &query);

// The width after a drag step, kept within the limits.
double draggedWidth(double width, double dx);

} // namespace HistoryPanelLogic

} // namespace orv
