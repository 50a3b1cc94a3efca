#pragma once
// The path bar's rules without a window: the breadcrumb segments of a folder (the root
// first, the home folder shown as "~" in its place), the folders offered while a path
// is typed, how the highlight walks them, what Tab and Return make of the text, and the
// entries of its actions menu.
#include "ui/explorer/ExplorerMenu.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

class TabOperations;

namespace FileExplorerPathBarLogic {

constexpr int kShownSuggestions = 8;

struct Component {
    QString name;
    QString path;
    bool operator==(const Component &) const = default;
};

QList<Component> components(const QString &path, const QString &home);

// The sub-folders offered for a typed text, sorted by name ignoring case; hidden ones
// never. Blocking: it lists one folder.
QStringList suggestions(const QString &typed, const QString &home);
// The highlight after Down (+1) or Up (-1) among the rows shown; -1 is none.
int movedHighlight(int current, int step, qsizetype count);
// Tab: the highlighted suggestion, else the first, followed by "/"; nothing without one.
std::optional<QString> acceptedText(int highlight, const QStringList &suggestions);
// Return: the folder to go to, when the text names an existing folder.
std::optional<QString> committedFolder(const QString &typed, const QString &home);

// The actions menu of a folder (or of the file shown after it): copies, reveal, and
// new tabs on the folder (the file's own folder for a file).
QList<ExplorerMenuEntry> actionsMenu(TabOperations &tabs, const QString &target, bool targetIsFolder,
                                     const QString &home);

} // namespace FileExplorerPathBarLogic

} // namespace orv
