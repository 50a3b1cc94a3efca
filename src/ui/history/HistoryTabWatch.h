#pragma once
// Tells a history view when the tabs changed in a way its groups show: another tab was
// selected (its group is tinted and expanded), or a tab that has a group came, went or
// took another title (the group is named after it), or the whole list was replaced.
// Changes to other tabs, and moves, pass unseen. GUI thread only.
#include "models/HistoryGrouper.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class TabListState;

class HistoryTabWatch : public QObject {
    Q_OBJECT
public:
    HistoryTabWatch(TabListState &tabs, QObject *parent = nullptr);

    // The groups a view just drew, from the tab list as it stands.
    void drew(const QList<HistoryGroup> &groups);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> titleNow(const QUuid &id) const;
    void check(const QUuid &id);

    TabListState &m_tabs;
    // The title each group's tab had when drawn; none for a tab that was not open.
    QHash<QUuid, std::optional<QString>> m_drawn;
};

} // namespace orv
