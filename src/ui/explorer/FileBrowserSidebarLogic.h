#pragma once
// The explorer sidebar's rules without a window: the active tab's folder, how a click
// on a folder reaches an explorer tab, which tree rows open to show the active folder,
// the folder tree's listing, marks and expand-all, the width a drag gives, and the
// texts of the locations and volumes.
#include "files/SidebarLocationsStore.h"
#include "models/TerminalTab.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv::FileBrowserSidebarLogic {

constexpr double kMinWidth = 180;
constexpr double kMaxWidth = 400;
constexpr double kDefaultWidth = 220;
constexpr int kShownRecents = 8;
constexpr int kExpandAllDepth = 3;

// The active tab's folder, standardised (whatever the tab's mode); none without a tab.
std::optional<QString> activeTabDirectory(const std::optional<TerminalTab> &activeTab);

// What a click on a folder does: select the explorer tab already there, move the
// active explorer tab in place, or open a new explorer tab.
struct ExplorerTarget {
    enum class Kind { selectExisting, moveActiveTab, openNew };
    Kind kind = Kind::openNew;
    QString path;
};
ExplorerTarget explorerTarget(const QString &path, const QList<TerminalTab> &tabs,
                              const std::optional<TerminalTab> &activeTab, const QString &home);

// The folders to expand so that `active` shows under `root`: each level from the root
// down to the folder itself; nothing when it lies outside the root.
QStringList expansionFor(const QString &root, const std::optional<QString> &active);

double draggedWidth(double width, double translation);

// The active folder line's path, the home folder shown as "~".
QString displayPath(const QString &path, const QString &home);

// ---- Folder tree ------------------------------------------------------------------------
// The sub-folders of a folder, hidden ones left out, links not followed, by name
// ignoring case. Blocking.
QStringList subfolders(const QString &folder);
// The folders expand-all opens from the root: the root and two levels below it.
// Blocking.
QStringList expandAllPaths(const QString &root);
// The folder is the active one, or one of the folders above it.
bool isHighlighted(const QString &rowPath, const std::optional<QString> &highlighted);
bool isExactHighlight(const QString &rowPath, const std::optional<QString> &highlighted);

// ---- Locations and volumes ----------------------------------------------------------------
QString volumeSymbol(const SidebarLocationsStore::Volume &volume);
bool offersEject(const SidebarLocationsStore::Volume &volume);
// "12,3 GB livres"; empty when the total capacity is unknown.
QString freeSpaceText(const SidebarLocationsStore::Volume &volume);
// The visible entries directly in the Trash; 0 when it cannot be listed. Blocking.
int trashCount(const QString &trashFilesFolder);

} // namespace orv::FileBrowserSidebarLogic
