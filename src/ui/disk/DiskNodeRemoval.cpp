/*
 * Deletes one path for good by walking down from an open descriptor of its parent folder, so
 * entries are named relative to a folder already open instead of by a full path resolved anew. The
 * public function checks the path and the mount table first; only then does removeAt recurse,
 * children before their folder. Errors travel inside as errno values and become text at the public
 * boundary.
 */
#include "ui/disk/DiskNodeRemoval.h"

#include "disk/VolumeInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::DiskNodeRemoval {

namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Removes the entry `name` inside the open folder `dirFd`, staying on `device`.
int removeAt(int dirFd, const char *name, dev_t device)
{
    struct stat st {};
    // An entry already gone counts as removed, here and at both unlinkat calls, so another process
    // deleting in the same tree does not fail the run.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT ? 0 : errno;
    if (st.st_dev != device)
        return EXDEV; // a mount that appeared after the check: left alone
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // On success the stream owns fd and closedir closes it; only the failure branch closes fd
    // itself, saving errno first because close may change it.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    int result = 0;
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // A failed child does not stop the loop: if the first of three files gives EACCES, the
        // other two are still tried and EACCES is returned.
        if (const int e = removeAt(::dirfd(dir), entry->d_name, device); e != 0 && result == 0)
            result = e;
    }
    ::closedir(dir);
    if (result != 0)
        return result;
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

} // namespace

std::expected<void, QString> removePermanently(const QString &path)
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    return removePermanently(path, info.open(QIODevice::ReadOnly) ? info.readAll() : QByteArray());
}

std::expected<void, QString> removePermanently(const QString &path, const QByteArray &mountinfo)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return std::unexpected(errnoText(errno));
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString parentPath = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    const QString name = path.mid(slash + 1);
    if (name.isEmpty())
        return std::unexpected(errnoText(EINVAL));
    struct stat parentSt {};
    if (::stat(QFile::encodeName(parentPath).constData(), &parentSt) != 0)
        return std::unexpected(errnoText(errno));
    if (S_ISDIR(st.st_mode)) {
        // A mount point at or below the folder: refuse before removing anything.
        // Mount points are listed by their real path.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const QString real = canonical.isEmpty() ? path : canonical;
        // The added slash keeps siblings apart: for /data/a, a mount at /data/ab does not match,
        // while /data/a/b does.
        const QString prefix = real.endsWith(u'/') ? real : real + u'/';
        for (const QString &point : VolumeInfo::mountPoints(mountinfo)) {
            if (point == real || point.startsWith(prefix))
                return std::unexpected(QStringLiteral("%1 contém outro sistema de arquivos montado (%2).")
                                           .arg(name, point));
        }
        // Comparing devices still catches a mounted folder when the table is empty, as it is when
        // mountinfo cannot be opened.
        if (st.st_dev != parentSt.st_dev)
            return std::unexpected(QStringLiteral("%1 é outro sistema de arquivos montado.").arg(name));
    }
    const int dirFd = ::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return std::unexpected(errnoText(errno));
    const int e = removeAt(dirFd, QFile::encodeName(name).constData(), st.st_dev);
    ::close(dirFd);
    if (e != 0)
        return std::unexpected(errnoText(e));
    return {};
}

} // namespace orv::DiskNodeRemoval
