/*
 * Answers the sidebar's questions from the values handed in and keeps no state between calls.
 * Paths are compared as text, so both sides are first brought to one form by expanding the tilde,
 * standardising or cleaning. The functions that list folders read the disk where they are called
 * and pass over a folder they cannot read instead of reporting an error.
 */
#include "ui/explorer/FileBrowserSidebarLogic.h"

#include "files/FileItem.h"
#include "files/FileNames.h"
#include "platform/PathText.h"
#include "ui/explorer/ExplorerPaths.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace orv::FileBrowserSidebarLogic {

std::optional<QString> activeTabDirectory(const std::optional<TerminalTab> &activeTab)
{
    if (!activeTab)
        return std::nullopt;
    return ExplorerPaths::standardized(activeTab->currentDirectory);
}

ExplorerTarget explorerTarget(const QString &path, const QList<TerminalTab> &tabs,
                              const std::optional<TerminalTab> &activeTab, const QString &home)
{
    auto expand = [&home](const QString &p) { return PathText::expandTilde(p, home); };
    const QString target = expand(path);
    // A tab already on the folder wins even when the active tab is an explorer too. Only the
    // comparison uses the expanded form; the target returned carries the path as it was given.
    for (const TerminalTab &tab : tabs) {
        if (tab.tabMode == TabMode::explorer && expand(tab.currentDirectory) == target)
            return {ExplorerTarget::Kind::selectExisting, path};
    }
    if (activeTab && activeTab->tabMode == TabMode::explorer)
        return {ExplorerTarget::Kind::moveActiveTab, path};
    return {ExplorerTarget::Kind::openNew, path};
}

QStringList expansionFor(const QString &root, const std::optional<QString> &active)
{
    if (!active || !FileNames::isSameOrUnder(*active, root))
        return {};
    const QString cleanRoot = QDir::cleanPath(root);
    QStringList paths{cleanRoot};
    QString current = cleanRoot;
    // Root "/home/u" and active "/home/u/src/app" leave the pieces "src" and "app", which gives
    // "/home/u", "/home/u/src" and "/home/u/src/app". With "/" as the root the first step must not
    // add a second slash, hence the test below.
    const QStringList pieces = QDir::cleanPath(*active).mid(cleanRoot.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        current = current == u"/" ? QString(u'/' + piece) : QString(current + u'/' + piece);
        paths.append(current);
    }
    return paths;
}

double draggedWidth(double width, double translation)
{
    // With the limits 180 and 400, a width of 390 moved by 25 gives 400, and 185 moved by -20
    // gives 180.
    return std::clamp(width + translation, kMinWidth, kMaxWidth);
}

QString displayPath(const QString &path, const QString &home)
{
    return ExplorerPaths::homeDisplay(path, home);
}

QStringList subfolders(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return {};
    QStringList folders;
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue; // the entry itself decides: a link to a folder is not listed
        folders.append(QDir::cleanPath(entry.absoluteFilePath()));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case compare as equal, and the stable sort leaves those in the
    // order the folder listing gave them.
    std::stable_sort(folders.begin(), folders.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });
    return folders;
}

QStringList expandAllPaths(const QString &root)
{
    QStringList paths;
    std::function<void(const QString &, int)> visit = [&](const QString &folder, int depth) {
        // The root is depth 0, so with a limit of 3 the depths 0, 1 and 2 are listed and depth 3
        // stops here. A folder is added before its readability is tested, so an unreadable one is
        // in the result but nothing below it.
        if (depth >= kExpandAllDepth)
            return;
        paths.append(QDir::cleanPath(folder));
        const QDir dir(folder);
        if (!dir.exists() || !dir.isReadable())
            return;
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
            if (!entry.isSymLink())
                visit(entry.absoluteFilePath(), depth + 1);
        }
    };
    visit(root, 0);
    return paths;
}

bool isExactHighlight(const QString &rowPath, const std::optional<QString> &highlighted)
{
    return highlighted && *highlighted == ExplorerPaths::standardized(rowPath);
}

bool isHighlighted(const QString &rowPath, const std::optional<QString> &highlighted)
{
    if (!highlighted)
        return false;
    const QString row = ExplorerPaths::standardized(rowPath);
    // The slash added to the row keeps siblings apart: "/home/u/src" starts with "/home/u/" but
    // "/home/u2" does not. The highlighted path is used as it comes, so it must already be
    // standardised, as activeTabDirectory returns it.
    return *highlighted == row || highlighted->startsWith(row == u"/" ? row : row + u'/');
}

QString volumeSymbol(const SidebarLocationsStore::Volume &volume)
{
    // The order of the tests decides: a root volume keeps the internal symbol even when it is also
    // removable or external.
    if (volume.isRoot)
        return QStringLiteral("internaldrive");
    if (volume.isRemovable)
        return QStringLiteral("externaldrive");
    if (!volume.isInternal)
        return QStringLiteral("externaldrive.connected.to.line.below");
    return QStringLiteral("internaldrive");
}

bool offersEject(const SidebarLocationsStore::Volume &volume)
{
    return volume.isRemovable && !volume.isRoot;
}

QString freeSpaceText(const SidebarLocationsStore::Volume &volume)
{
    if (volume.totalCapacity < 1)
        return {};
    return formattedByteCount(volume.availableCapacity) + QStringLiteral(" livres");
}

int trashCount(const QString &trashFilesFolder)
{
    const QDir dir(trashFilesFolder);
    if (!dir.exists() || !dir.isReadable())
        return 0;
    // QDir::System adds entries such as broken links, which would otherwise go uncounted; hidden
    // entries are left out because QDir::Hidden is not asked for.
    return int(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace orv::FileBrowserSidebarLogic
