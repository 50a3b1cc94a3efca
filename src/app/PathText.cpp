/*
 * Rewrites paths as text alone; only a relative path or a bare name makes it ask for the process's
 * current folder.
 */
#include "app/PathText.h"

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

QString parentPath(const QString &path)
{
    QString trimmed = path;
    // The size check keeps a root path from becoming empty: "/a/b//" turns into "/a/b", but "//"
    // stops at "/".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return QDir::currentPath();
    if (slash == 0)
        return QStringLiteral("/");
    return trimmed.left(slash);
}

QString standardized(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

} // namespace orv::PathText
