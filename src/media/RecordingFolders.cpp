/*
 * Makes or accepts a folder that belongs to the current user and closes it to others; also names a
 * fixed folder under the temporary directory.
 */
#include "media/RecordingFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace orv::RecordingFolders {

std::expected<void, QString> makePrivate(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    // lstat does not follow a link, so a symbolic link to a folder is refused too.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return std::unexpected(QStringLiteral("a pasta %1 não pertence a este usuário").arg(path));
    if ((info.st_mode & 077) != 0)
        ::chmod(native.constData(), 0700);
    return {};
}

QString pendingPath()
{
    return QDir::temp().filePath(QStringLiteral("orvane_pending_recordings"));
}

} // namespace orv::RecordingFolders
