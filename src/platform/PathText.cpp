/*
 * Works on path strings alone; the process's working folder comes in when a relative path or a
 * bare name needs one. parentOf() runs standardized() before parentPath(), so dots are resolved
 * before the cut, while parentPath() called directly cuts the text as it stands.
 */
#include "platform/PathText.h"

#include "platform/AppPaths.h"

#include <QDir>

namespace orv::PathText {

QString expandTilde(const QString &path, const QString &homeDirectory)
{
    if (path == u"~")
        return homeDirectory;
    if (path.startsWith(u"~/"))
        return homeDirectory + path.mid(1);
    return path;
}

QString expandTilde(const QString &path)
{
    return expandTilde(path, AppPaths::homeDirectory());
}

QString standardized(const QString &path)
{
    // Joined before cleaning, so that a leading ".." can climb: in /home/u, "../x" becomes
    // /home/x.
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    QString clean = QDir::cleanPath(absolute);
    // cleanPath keeps ".." that climbs above the root; no path can go there.
    while (clean.startsWith(u"/..") && (clean.size() == 3 || clean.at(3) == u'/'))
        clean = clean.size() == 3 ? QStringLiteral("/") : clean.mid(3);
    return clean;
}

QString parentPath(const QString &path)
{
    QString trimmed = path;
    // Stops at one character so that "/" survives; "/a//" shrinks to "/a".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return QDir::currentPath();
    if (slash == 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

QString parentOf(const QString &path)
{
    return parentPath(standardized(path));
}

} // namespace orv::PathText
