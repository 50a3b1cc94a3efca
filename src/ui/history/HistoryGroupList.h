#pragma once
// The scrolling column of group sections that the history panel and the history window
// share. setGroups() matches sections to groups by id: a section that stays keeps its
// own state (expanded, rows), a new group gets a new section (expanded when it is the
// active tab's), a group that is gone takes its section with it. GUI thread only.
#include "models/HistoryGrouper.h"

#include <QHash>
#include <QMargins>
#include <QScrollArea>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace orv {

class ClipboardHistoryStore;
class HistoryGroupSection;
class TimerSource;

class HistoryGroupList : public QScrollArea {
    Q_OBJECT
public:
    // `timers`: the rows'; the system's when none.
    HistoryGroupList(int spacing, const QMargins &padding, std::function<void(const HistoryEntry &)> onReplay,
                     ClipboardHistoryStore &clipboard, QWidget *parent = nullptr, TimerSource *timers = nullptr);

    void setGroups(const QList<HistoryGroup> &groups, const std::optional<QUuid> &activeTabId);
    // The sections in display order.
    QList<HistoryGroupSection *> sections() const;
    // A widget shown below the sections (the window's empty text).
    void setFooter(QWidget *footer);

private:
    std::function<void(const HistoryEntry &)> m_onReplay;
    ClipboardHistoryStore &m_clipboard;
    TimerSource *m_timers;
    QVBoxLayout *m_column = nullptr;
    QHash<QString, HistoryGroupSection *> m_sections;
    QList<HistoryGroupSection *> m_order;
};

} // namespace orv
