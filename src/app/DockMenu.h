#pragma once
// The dock menu's entries (on Linux the top section of the tray menu): one item per
// tab, the first three recent folders, and "Novo Terminal". Built anew each time the
// menu opens, so it always shows the current tabs. Plain data, no widgets.
#include "models/RecentDirectory.h"
#include "models/TerminalTab.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class TabKindRegistry;

struct DockMenuEntry {
    enum class Kind { tab, separator, header, recent, newTerminal };
    Kind kind = Kind::separator;
    QString title;
    int tag = -1;     // tab: the tab's index; recent: the folder's index
    QString toolTip;  // recent: the folder's path
    bool enabled = true;
    bool operator==(const DockMenuEntry &) const = default;
};

namespace DockMenu {

constexpr qsizetype kRecentFolders = 3;

// None when the menu is switched off ("dockMenuEnabled"); an empty list while there is
// no application state yet (`tabs` null). A tab's item starts with its kind's glyph.
std::optional<QList<DockMenuEntry>> build(bool dockMenuEnabled, const QList<TerminalTab> *tabs,
                                          std::optional<QUuid> activeTabId, const QList<RecentDirectory> &recents,
                                          const TabKindRegistry &kinds);

} // namespace DockMenu
} // namespace orv
