/*
 * Sizes one location on disk, or reuses an earlier size when the location looks unchanged.
 * measure() takes the fingerprint first, compares it with the caller's previous record and walks
 * only when they differ. The walk and the fingerprint read the top through the same statx helper,
 * so both see a link as itself. No state stays here between calls: the caller passes the old
 * record in and gets the new fingerprint back.
 */
#include "disk/DiskAllocatedSize.h"

#include "disk/DiskHardLinkSet.h"
#include "disk/DiskWalk.h"

#include <QFile>

#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orv::DiskAllocatedSize {

namespace {

struct Attributes {
    bool ok = false;
    bool isDirectory = false;
    bool isLink = false;
    qint64 length = 0;
    qint64 allocated = 0;
    double modified = 0.0;
    dev_t device = 0;
};

Attributes attributesOf(int parent, const QByteArray &name)
{
    struct statx sx {};
    Attributes a;
    // NOFOLLOW describes a link itself, not its target; NO_AUTOMOUNT keeps a mere look from
    // mounting something.
    if (::statx(parent, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_MTIME, &sx) != 0)
        return a;
    a.ok = true;
    const unsigned type = sx.stx_mode & S_IFMT;
    a.isDirectory = type == S_IFDIR;
    a.isLink = type == S_IFLNK;
    a.length = qint64(sx.stx_size);
    // stx_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are
    // 4096 bytes.
    a.allocated = qint64(sx.stx_blocks) * 512;
    a.modified = double(sx.stx_mtime.tv_sec) + double(sx.stx_mtime.tv_nsec) / 1e9;
    a.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    return a;
}

// The shortest text that reads back as the same double, never in exponent form, with
// at least one digit after the point.
QString timeText(double seconds)
{
    // Fixed notation can need over 300 digits for an extreme double; 400 characters hold them all.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString text = error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QStringLiteral("0");
    // A whole number comes out without a point: 1700000000 becomes "1700000000.0".
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

qint64 nowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

qint64 walkAllocated(const QString &path, const std::atomic_bool *cancelled)
{
    const QByteArray encoded = QFile::encodeName(path);
    const Attributes self = attributesOf(AT_FDCWD, encoded);
    if (!self.ok)
        return 0;
    if (self.isLink)
        return self.allocated;
    // A 100-byte file holding 8 blocks counts 4096.
    if (!self.isDirectory)
        return std::max(self.length, self.allocated);
    const int fd = DiskWalk::openFolder(-1, encoded);
    if (fd < 0)
        return 0;
    DiskWalk::Folder hold(fd);
    DiskWalk::SubtreeRules rules;
    // The top's own device marks the file system the walk stays on.
    rules.device = self.device;
    rules.cancelled = cancelled;
    rules.logicalSizes = true;
    rules.countLinks = false;
    // A file with several names below the location frees its space once.
    DiskHardLinkSet hardLinks;
    rules.hardLinks = &hardLinks;
    return DiskWalk::subtree(fd, path, rules).bytes;
}

QString fingerprint(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const Attributes self = attributesOf(AT_FDCWD, encoded);
    if (!self.ok)
        return QStringLiteral("f:0:0.0");
    if (!self.isDirectory)
        return QStringLiteral("f:%1:%2").arg(self.length).arg(timeText(self.modified));
    qint64 count = 0;
    double latest = 0.0;
    const int fd = DiskWalk::openFolder(-1, encoded);
    if (fd >= 0) {
        DiskWalk::Folder hold(fd);
        std::vector<DiskWalk::Entry> entries;
        if (DiskWalk::list(fd, entries)) {
            // Entries whose attributes cannot be read still count here; they only miss the time
            // comparison below.
            count = qint64(entries.size());
            for (const DiskWalk::Entry &entry : entries) {
                const Attributes a = attributesOf(fd, entry.name);
                if (a.ok && a.modified > latest)
                    latest = a.modified;
            }
        }
    }
    // A folder that cannot be opened or listed keeps its own time, with 0 entries and "0.0" as the
    // latest.
    return QStringLiteral("d:%1:%2:%3").arg(count).arg(timeText(self.modified), timeText(latest));
}

Measurement measure(const QString &path, const std::optional<DiskInsightStore::PathInsight> &previous,
                    const std::atomic_bool *cancelled)
{
    const qint64 started = nowNanos();
    Measurement m;
    // Taken before the walk, so an entry added meanwhile makes the next fingerprint differ instead
    // of passing as already measured.
    m.fingerprint = fingerprint(path);
    if (previous && previous->lastFingerprint == m.fingerprint && previous->lastBytes >= 0) {
        m.bytes = previous->lastBytes;
        m.cacheHit = true;
    } else {
        m.bytes = walkAllocated(path, cancelled);
    }
    // Covers the fingerprint too, cut to whole milliseconds: 1.9 ms gives 1.
    m.milliseconds = (nowNanos() - started) / 1'000'000;
    return m;
}

} // namespace orv::DiskAllocatedSize
