#pragma once
// The conversation history as conversations: one group per tab that produced entries
// (and one, "__legacy__", for entries made outside any tab), the group whose entry is
// last in the history first, each group's entries most recent first. A group is named
// after its tab's model-generated conversation title, else the tab's current title,
// else the title recorded in its most recent entry, else "Aba removida".
//
// A pure function of its inputs, recomputed by the views on every redraw.
#include "models/HistoryEntry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

struct HistoryGroup {
    static inline const QString kLegacyId = QStringLiteral("__legacy__");

    QString id; // the tab id's canonical text, or kLegacyId
    std::optional<QUuid> tabId;
    QString title;
    bool titleFromLLM = false;
    QString tabName;
    QList<HistoryEntry> entries; // most recent first

    // By position in `entries`, not by comparing times; the distant past when empty.
    QDateTime lastActivity() const;
    QDateTime firstActivity() const;
    // lastActivity in local time: "Hoje · 14:05", "Ontem · 23:59", else "03/02 09:41".
    QString subtitle(const QDateTime &now = QDateTime::currentDateTime()) const;
};

namespace HistoryGrouper {

// `entries` oldest first, as the application keeps them; `currentTabTitles` the open
// tabs' titles; `conversationTitles` the stored conversation titles by tab id.
QList<HistoryGroup> group(const QList<HistoryEntry> &entries, const QHash<QUuid, QString> &currentTabTitles,
                          const QHash<QUuid, QString> &conversationTitles);

} // namespace HistoryGrouper

} // namespace orv
