#include "utils/SafeFileOps.h"

#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace orv::SafeFileOps {

namespace {

Failure failure(int code)
{
    return Failure{code, systemErrorText(code)};
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

int renameat2Call(const QByteArray &from, const QByteArray &to, unsigned flags)
{
    return int(::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags));
}

Outcome copyFileContent(const QByteArray &from, const QByteArray &to, const struct stat &st)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return std::unexpected(failure(errno));
    // O_EXCL: a copy never writes into something that is already there.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return std::unexpected(failure(e));
    }
    bool fallback = false;
    for (;;) {
        if (!fallback) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                fallback = true;
                continue;
            }
        } else {
            char buffer[1 << 16];
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n == 0)
                break;
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                ssize_t done = 0;
                while (done < n) {
                    const ssize_t w = ::write(out, buffer + done, size_t(n - done));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w < 0)
                        break;
                    done += w;
                }
                if (done == n)
                    continue;
            }
        }
        const int e = errno;
        ::close(in);
        ::close(out);
        ::unlink(to.constData());
        return std::unexpected(failure(e));
    }
    // The mode given to open() passed through the umask; a copy keeps the source's bits.
    ::fchmod(out, st.st_mode & 0777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ::close(in);
    if (::close(out) != 0) {
        const int e = errno;
        ::unlink(to.constData());
        return std::unexpected(failure(e));
    }
    return {};
}

Outcome copyTree(const QByteArray &from, const QByteArray &to)
{
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0)
        return std::unexpected(failure(errno));
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size + 1 : 4096), '\0');
        const ssize_t n = ::readlink(from.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return std::unexpected(failure(errno));
        target.truncate(n);
        if (::symlink(target.constData(), to.constData()) != 0)
            return std::unexpected(failure(errno));
        return {};
    }
    if (S_ISREG(st.st_mode))
        return copyFileContent(from, to, st);
    if (!S_ISDIR(st.st_mode))
        return std::unexpected(Failure{ENOTSUP, QStringLiteral("tipo de arquivo não suportado")});
    if (::mkdir(to.constData(), 0700) != 0)
        return std::unexpected(failure(errno));
    DIR *dir = ::opendir(from.constData());
    if (!dir)
        return std::unexpected(failure(errno));
    Outcome result;
    while (dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        result = copyTree(from + '/' + name, to + '/' + name);
        if (!result)
            break;
    }
    ::closedir(dir);
    ::chmod(to.constData(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
    return result;
}

Outcome removeNative(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? Outcome{} : Outcome(std::unexpected(failure(errno)));
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            return std::unexpected(failure(errno));
        return {};
    }
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return std::unexpected(failure(errno));
    Outcome result;
    while (dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (auto r = removeNative(path + '/' + name); !r && result)
            result = r;
    }
    ::closedir(dir);
    if (::rmdir(path.constData()) != 0 && errno != ENOENT && result)
        result = std::unexpected(failure(errno));
    return result;
}

QString parentOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

bool isDirectory(const QString &path)
{
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

Outcome renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = native(from);
    const QByteArray t = native(to);
    if (renameat2Call(f, t, RENAME_NOREPLACE) == 0)
        return {};
    const int e = errno;
    if (e != EINVAL && e != ENOSYS)
        return std::unexpected(failure(e));
    // A file system without RENAME_NOREPLACE: a hard link fails on a taken name.
    struct stat st {};
    if (::lstat(f.constData(), &st) != 0)
        return std::unexpected(failure(errno));
    if (!S_ISDIR(st.st_mode)) {
        if (::link(f.constData(), t.constData()) != 0)
            return std::unexpected(failure(errno));
        ::unlink(f.constData());
        return {};
    }
    // Folders cannot be linked; check and rename, with the small window this leaves.
    if (exists(to))
        return std::unexpected(failure(EEXIST));
    if (::rename(f.constData(), t.constData()) != 0)
        return std::unexpected(failure(errno));
    return {};
}

Outcome moveNoReplace(const QString &from, const QString &to)
{
    auto renamed = renameNoReplace(from, to);
    if (renamed || renamed.error().code != EXDEV)
        return renamed;
    if (exists(to))
        return std::unexpected(failure(EEXIST));
    if (auto copied = copyNoReplace(from, to); !copied)
        return copied;
    if (auto removed = removeTree(from); !removed)
        return removed; // the copy stays: nothing of the user's is lost
    return {};
}

Outcome copyNoReplace(const QString &from, const QString &to)
{
    if (exists(to))
        return std::unexpected(failure(EEXIST));
    const QString staging = temporarySibling(parentOf(to), QStringLiteral("copy"));
    if (auto copied = copyTree(native(from), native(staging)); !copied) {
        (void)removeNative(native(staging));
        return copied;
    }
    if (auto renamed = renameNoReplace(staging, to); !renamed) {
        (void)removeNative(native(staging));
        return renamed;
    }
    return {};
}

Outcome removeTree(const QString &path)
{
    return removeNative(native(path));
}

Outcome replaceWith(const QString &replacement, const QString &target)
{
    const QByteArray r = native(replacement);
    const QByteArray t = native(target);
    struct stat st {};
    if (::lstat(t.constData(), &st) != 0)
        return renameNoReplace(replacement, target);
    if (!S_ISDIR(st.st_mode)) {
        if (::rename(r.constData(), t.constData()) != 0)
            return std::unexpected(failure(errno));
        return {};
    }
    if (renameat2Call(r, t, RENAME_EXCHANGE) != 0)
        return std::unexpected(failure(errno));
    (void)removeNative(r); // now the old folder
    return {};
}

std::optional<QString> identity(const QString &path)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return std::nullopt;
    const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(quint64(st.st_dev))
        .arg(quint64(st.st_ino))
        .arg(mtime)
        .arg(qint64(st.st_size));
}

QString temporarySibling(const QString &folder, const QString &tag)
{
    return folder + QStringLiteral("/.orv-") + tag + u'-'
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
}

} // namespace orv::SafeFileOps
