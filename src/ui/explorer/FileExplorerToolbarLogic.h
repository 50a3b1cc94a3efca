#pragma once
// The explorer toolbar's rules without a window: the help texts that follow the folder
// and the flags, the sort menu, and the command line and title of a package script
// (the script's name quoted for the user's shell, so a name with blanks or a semicolon
// reaches the package manager as one argument).
#include "files/FileSort.h"
#include "terminal/CommandCompletion.h"
#include "terminal/PackageScriptsReader.h"

#include <QList>
#include <QString>

namespace orv::FileExplorerToolbarLogic {

QString gitHelp(bool isGitRepository);
QString hiddenHelp(bool showHidden);
QString hiddenSymbol(bool showHidden);
QString searchSymbol(bool isSearching);
QString selectedCountText(qsizetype count);
QString scriptsHelp(NodePackageManager manager);

struct SortEntry {
    FileSortField field;
    QString title;
    QString chevron; // "chevron.up" / "chevron.down" for the current field, else empty
};
QList<SortEntry> sortEntries(FileSortField current, FileSortOrder order);

QString scriptCommandLine(NodePackageManager manager, const QString &scriptName, ShellFlavor flavor);
QString scriptTitle(const QString &scriptName, bool background);

} // namespace orv::FileExplorerToolbarLogic
