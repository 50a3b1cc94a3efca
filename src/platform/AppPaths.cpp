/*
 * Works out where the application keeps its data and creates private folders there. The path
 * functions only compute names; ensurePrivateDirectory() is the one that touches the disk.
 */
#include "platform/AppPaths.h"

#include "platform/GroupContainerPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace orv::AppPaths {

QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, since it would depend on the current directory.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::cleanPath(homeDirectory() + u"/.local/share");
}

QString baseDirectory()
{
    return dataHome() + u"/OrvOperator";
}

QString groupContainerDirectory()
{
    return groupContainer().value_or(dataHome() + u'/' + QLatin1StringView(GroupContainerPath::kGroupIdentifier));
}

std::optional<QString> groupContainer()
{
    if (const std::optional<std::string> path = GroupContainerPath::current())
        return QFile::decodeName(QByteArray::fromStdString(*path));
    return std::nullopt;
}

QString homeDirectory()
{
    return QDir::homePath();
}

bool ensurePrivateDirectory(const QString &path)
{
    // Every folder made here is 0700 from its creation, the missing parents too, so no
    // folder of the application's data is ever readable by others, not even briefly.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Walks up to the nearest existing folder. With only /a present, /a/b/c gives /a/b and then
    // /a/b/c, the order mkdir needs.
    QStringList missing;
    QString existing = clean;
    while (!QFileInfo(existing).isDir()) {
        missing.prepend(existing);
        const QString parent = QFileInfo(existing).absolutePath();
        // The root is its own parent; stopping there prevents an endless loop.
        if (parent == existing)
            return false;
        existing = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        // Another process may have made the folder since the check, so EEXIST is accepted.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // Tightens a target folder that already existed with wider permissions; existing parents keep
    // theirs.
    return ::chmod(QFile::encodeName(clean).constData(), 0700) == 0;
}

} // namespace orv::AppPaths
