#include "models/StandardPath.h"

#include <QDir>

namespace orv::StandardPath {

QString standardized(const QString &path)
{
    QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QString clean = QDir::cleanPath(absolute);
    // cleanPath keeps ".." that climbs above the root; a file address cannot go there.
    while (clean.startsWith(QLatin1String("/..")) && (clean.size() == 3 || clean.at(3) == QLatin1Char('/')))
        clean = clean.size() == 3 ? QStringLiteral("/") : clean.mid(3);
    return clean;
}

QString parentOf(const QString &path)
{
    const QString clean = standardized(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return clean.left(slash);
}

} // namespace orv::StandardPath
