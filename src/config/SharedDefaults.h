#pragma once
// The open tabs and recent folders published for the desktop widget, which reads
// them from the application-group defaults: one JSON object in defaults.json of
// the group container, whose members "widget_activeTabs" and
// "widget_recentDirectories" hold the two arrays. Other members are kept. Calls
// may come from any thread. A file that cannot be read as a JSON object is left as
// it was; the write itself goes through the store writer, which reports a failure.
#include "models/RecentDirectory.h"
#include "models/TerminalTab.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace orv {

class StoreWriter;

class SharedDefaults {
public:
    // The folder is created (0700) at the first write when it is missing.
    SharedDefaults(const QString &directory, StoreWriter &writer);
    ~SharedDefaults();
    SharedDefaults(const SharedDefaults &) = delete;
    SharedDefaults &operator=(const SharedDefaults &) = delete;

    QString filePath() const;

    // Replaces "widget_activeTabs": one {title, directory, mode, isActive} per tab, in
    // tab order; isActive only for the tab whose id equals `activeId`.
    void updateActiveTabs(const QList<TerminalTab> &tabs, std::optional<QUuid> activeId);

    // Replaces "widget_recentDirectories": {path, name} of the first 10, in order.
    void updateRecentDirectories(const QList<RecentDirectory> &directories);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
