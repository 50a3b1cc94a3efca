/*
 * Normalises path texts and takes them apart without looking at the disk. Most functions go
 * through standardized() first, so "~/a/" and its full form give the same answer.
 */
#include "ui/explorer/ExplorerPaths.h"

#include "files/FileNames.h"
#include "platform/PathText.h"

#include <QDir>

namespace orv::ExplorerPaths {

QString home()
{
    return QDir::homePath();
}

QString expandTilde(const QString &path)
{
    return PathText::expandTilde(path, home());
}

QString standardized(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(expandTilde(path));
}

QString parentOf(const QString &path)
{
    const QString clean = standardized(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    // "/etc" has its slash at 0 and a bare name has none (-1); both give "/". "/a/b" has it at 2
    // and gives "/a".
    if (slash <= 0)
        return QStringLiteral("/");
    return clean.left(slash);
}

QString lastComponent(const QString &path)
{
    const QString clean = standardized(path);
    if (clean == u"/")
        return clean;
    return clean.mid(clean.lastIndexOf(u'/') + 1);
}

QString homeDisplay(const QString &path, const QString &homeFolder)
{
    // With "/" as home, each absolute path would count as being under it.
    if (homeFolder.isEmpty() || homeFolder == u"/" || !FileNames::isSameOrUnder(path, homeFolder))
        return path;
    const QString cleanHome = QDir::cleanPath(homeFolder);
    // Home "/home/u" has 7 characters, so "/home/u/docs" becomes "~/docs". Both sides are cleaned
    // first, as a trailing slash would shift the cut.
    return u'~' + QDir::cleanPath(path).mid(cleanHome.size());
}

bool isDirectChild(const QString &child, const QString &folder)
{
    const QString c = standardized(child);
    // The root is its own parent, so without the first test it would count as its own child.
    return c != standardized(folder) && parentOf(c) == standardized(folder);
}

} // namespace orv::ExplorerPaths
