/*
 * Copies, moves, replaces and removes files and whole folders without writing over a name that is
 * taken, except in replaceWith. A copy is built under a temporary name beside its target and
 * renamed into place when complete, so the target name does not show a half-made copy. Moves try a
 * rename first and fall back to copy and remove across file systems. The inner functions work on
 * encoded paths and return the errno as a Failure; links are handled as links, not followed.
 */
#include "utils/SafeFileOps.h"

#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
// The kernel's own flag values, for C library headers that do not define them.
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

// Goes through syscall(), so no C library wrapper is needed. Returns 0, or -1 with errno set.
int renameat2Call(const QByteArray &from, const QByteArray &to, unsigned flags)
{
    return int(::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags));
}

// Bytes done against bytes in all, for a copy's progress; holes count as done.
struct CopyMeter {
    // Both the pointer and the function it points to may be empty; add() then only counts.
    const Progress *report = nullptr;
    qint64 total = 0;
    qint64 done = 0;
    void add(qint64 bytes)
    {
        done += bytes;
        if (report && *report)
            (*report)(done, total);
    }
};

// Copies [offset, end) of `in` to the same place in `out`, in steps the meter sees.
bool copyRange(int in, int out, off_t offset, off_t end, CopyMeter &meter)
{
    // 8 MiB a step, so a 20 MiB range is asked for as 8, 8 and 4 MiB and progress can be reported
    // between them.
    constexpr off_t kStep = off_t(8) << 20;
    bool kernelCopy = true;
    while (offset < end) {
        const size_t want = size_t(std::min<off_t>(kStep, end - offset));
        ssize_t n = -1;
        if (kernelCopy) {
            // The call moves these copies forward. `offset` itself advances only at the end of the
            // round, so a retry or the fallback starts at the same place.
            off_t from = offset;
            off_t to = offset;
            n = ::copy_file_range(in, &from, out, &to, want, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                // The kernel cannot copy between these two files; the rest of this range goes
                // through the buffer, in pieces of up to 64 KiB.
                kernelCopy = false;
                continue;
            }
            // Some file systems answer 0 before the end; the plain read says what is there.
            if (n == 0)
                kernelCopy = false;
        }
        if (!kernelCopy) {
            char buffer[1 << 16];
            n = ::pread(in, buffer, std::min(want, sizeof buffer), offset);
            if (n < 0 && errno == EINTR)
                continue;
            // pwrite() may take fewer bytes than offered, so it is repeated until the whole piece
            // is written.
            for (ssize_t written = 0; n > 0 && written < n;) {
                const ssize_t w = ::pwrite(out, buffer + written, size_t(n - written), offset + written);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    return false;
                written += w;
            }
        }
        if (n < 0)
            return false;
        if (n == 0)
            break; // the file became shorter while copied
        offset += n;
        meter.add(n);
    }
    return true;
}

// The data of `in` as it lies in the file: the holes of a sparse file stay holes
// (SEEK_DATA/SEEK_HOLE), so a 10 GiB disk image with 1 MiB of data writes 1 MiB.
bool copyData(int in, int out, off_t size, CopyMeter &meter)
{
    // For a 12 KiB file with data only from 4 to 8 KiB, the first round counts the 4 KiB hole,
    // copies 4 KiB and moves to 8 KiB. The next SEEK_DATA answers ENXIO, the last 4 KiB are
    // counted as done, and ftruncate() sets the length to 12 KiB. The meter ends at the full 12
    // KiB.
    off_t offset = 0;
    while (offset < size) {
        const off_t data = ::lseek(in, offset, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // nothing but a hole up to the end
            // A file system that cannot tell: everything is data.
            return copyRange(in, out, offset, size, meter);
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = size;
        meter.add(data - offset);
        // The file may have grown since its size was taken; nothing past that size is copied.
        if (!copyRange(in, out, data, std::min(hole, size), meter))
            return false;
        offset = hole;
    }
    meter.add(size - std::min(offset, size));
    // The length, so a hole at the end is kept.
    return ::ftruncate(out, size) == 0;
}

Outcome copyFileContent(const QByteArray &from, const QByteArray &to, const struct stat &st, CopyMeter &meter)
{
    // O_NOFOLLOW: if a link has taken the file's place since lstat(), the open fails instead of
    // reading the link's target.
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return std::unexpected(failure(errno));
    // O_EXCL: a copy never writes into something that is already there.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        // errno is saved first, because close() and unlink() may change it.
        const int e = errno;
        ::close(in);
        return std::unexpected(failure(e));
    }
    if (!copyData(in, out, st.st_size, meter)) {
        const int e = errno;
        ::close(in);
        ::close(out);
        ::unlink(to.constData());
        return std::unexpected(failure(e));
    }
    // The mode given to open() passed through the umask; a copy keeps the source's bits.
    ::fchmod(out, st.st_mode & 0777);
    // Set after the data, since each write would renew the modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ::close(in);
    // A delayed write error can show up only at close(), so the copy counts as good only after it
    // succeeds.
    if (::close(out) != 0) {
        const int e = errno;
        ::unlink(to.constData());
        return std::unexpected(failure(e));
    }
    return {};
}

// The bytes a copy of `path` reads: regular files' lengths, links not followed.
qint64 treeBytes(const QByteArray &path)
{
    // Serves only as the progress total, so an entry that cannot be read counts as 0 here and
    // copyTree reports the error.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        return st.st_size;
    if (!S_ISDIR(st.st_mode))
        return 0;
    qint64 sum = 0;
    if (DIR *dir = ::opendir(path.constData())) {
        while (dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                sum += treeBytes(path + '/' + entry->d_name);
        }
        ::closedir(dir);
    }
    return sum;
}

// On failure a partly filled folder may stay at `to`; copyNoReplace removes it, which is why it
// passes a temporary name.
Outcome copyTree(const QByteArray &from, const QByteArray &to, CopyMeter &meter)
{
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0)
        return std::unexpected(failure(errno));
    if (S_ISLNK(st.st_mode)) {
        // One byte more than the reported length. Some file systems report 0 for a link, and then
        // 4096 bytes are used.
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
        return copyFileContent(from, to, st, meter);
    // Sockets, pipes and devices are refused, and one of them inside a folder ends the copy of the
    // whole folder.
    if (!S_ISDIR(st.st_mode))
        return std::unexpected(Failure{ENOTSUP, QStringLiteral("tipo de arquivo não suportado")});
    // Created with 0700 so that entries can be added even if the source folder is read-only; its
    // own mode is set once it is filled.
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
        result = copyTree(from + '/' + name, to + '/' + name, meter);
        if (!result)
            break;
    }
    ::closedir(dir);
    ::chmod(to.constData(), st.st_mode & 07777);
    // Comes after the entries, because adding them changes the folder's modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
    return result;
}

// A path that is already gone counts as removed, so the call can be repeated.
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
        // Goes on after a failed entry to remove as much as it can, and keeps the first error.
        if (auto r = removeNative(path + '/' + name); !r && result)
            result = r;
    }
    ::closedir(dir);
    // With an entry left over rmdir() fails as well; that follow-up error must not hide the first
    // one.
    if (::rmdir(path.constData()) != 0 && errno != ENOENT && result)
        result = std::unexpected(failure(errno));
    return result;
}

QString parentOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

// Uses lstat(), so a link with a missing target exists too: its name is taken. An item that cannot
// be examined gives false.
bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

// Follows links, unlike exists(): a link to a folder gives true.
bool isDirectory(const QString &path)
{
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The kernel's no-replace rename checks and renames in one step. Only when it is not supported do
// the fallbacks below run; other errors, such as EEXIST or EXDEV, go straight to the caller.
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
        // For a moment the item has both names; link() fails with EEXIST if the new one is taken.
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

// Only EXDEV, a target on another file system, leads to the copy. The source is removed after the
// complete copy stands at `to`, so an error from that removal means both items may exist.
Outcome moveNoReplace(const QString &from, const QString &to, const Progress &progress)
{
    auto renamed = renameNoReplace(from, to);
    if (renamed || renamed.error().code != EXDEV)
        return renamed;
    if (exists(to))
        return std::unexpected(failure(EEXIST));
    if (auto copied = copyNoReplace(from, to, progress); !copied)
        return copied;
    if (auto removed = removeTree(from); !removed)
        return removed; // the copy stays: nothing of the user's is lost
    return {};
}

Outcome copyNoReplace(const QString &from, const QString &to, const Progress &progress)
{
    if (exists(to))
        return std::unexpected(failure(EEXIST));
    // In the target's own folder, so the final rename does not cross file systems even when the
    // source lies on another one.
    const QString staging = temporarySibling(parentOf(to), QStringLiteral("copy"));
    // The tree is walked for its size only when someone asked for progress; otherwise the total is
    // 0.
    CopyMeter meter{&progress, progress ? treeBytes(native(from)) : 0, 0};
    if (auto copied = copyTree(native(from), native(staging), meter); !copied) {
        (void)removeNative(native(staging));
        return copied;
    }
    // Checks the name again, since something may have taken it during a long copy.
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

// Expects both paths on one file system, as there is no copy fallback. A free target gets a plain
// no-replace rename, and a file or link is replaced in one step by rename().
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
    // rename() cannot replace a folder that has entries, so the two names are swapped. The target
    // name is never free in between, and the old folder ends up under the replacement's name.
    if (renameat2Call(r, t, RENAME_EXCHANGE) != 0)
        return std::unexpected(failure(errno));
    (void)removeNative(r); // now the old folder
    return {};
}

// Device, inode, modification time in nanoseconds and size. Device 2049, inode 77, a time of 5 s
// and 20 ns and 12 bytes give "2049:77:5000000020:12". A rename within the file system keeps it;
// an edit that changes size or time does not.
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

// Only makes up the name and creates nothing. The fresh UUID keeps parallel operations in one
// folder apart, and the leading dot hides the item from plain listings.
QString temporarySibling(const QString &folder, const QString &tag)
{
    return folder + QStringLiteral("/.orv-") + tag + u'-'
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
}

} // namespace orv::SafeFileOps
