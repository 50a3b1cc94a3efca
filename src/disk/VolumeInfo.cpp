/*
 * Describes the volume behind a path from statvfs, the mount table and Qt's storage information.
 * forPath() reads the device number and the mountinfo text, and mountOf() picks the matching line,
 * which supplies the mount path and a last source for the name. The parsing functions work on text
 * passed in and open no file.
 */
#include "disk/VolumeInfo.h"

#include "platform/PathText.h"

#include <QFile>
#include <QStorageInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace orv {

namespace {

// mountinfo writes space, tab, newline and backslash as octal escapes.
QString unescaped(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // "My\040Disk" becomes "My Disk". A backslash without a readable octal number after it is
        // kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

bool contains(const QString &mountPoint, const QString &path)
{
    // The added slash keeps /home from containing /home2.
    return mountPoint == u"/" || path == mountPoint || path.startsWith(mountPoint + u'/');
}

} // namespace

std::optional<VolumeInfo::Mount> VolumeInfo::mountOf(quint64 device, const QString &path, const QByteArray &mountinfo)
{
    std::optional<Mount> best;
    for (const QByteArray &line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 7)
            continue;
        const QList<QByteArray> numbers = fields.at(2).split(':');
        if (numbers.size() != 2 || makedev(numbers[0].toUInt(), numbers[1].toUInt()) != device)
            continue;
        // A varying number of optional fields stands between the options (index 5) and the dash,
        // so type and source are counted from the dash. Without one, the mount still takes part
        // with both left empty.
        const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
        Mount mount{unescaped(fields.at(4)), {}, {}};
        if (dash > 0 && dash + 2 < fields.size()) {
            mount.fsType = unescaped(fields.at(dash + 1));
            mount.source = unescaped(fields.at(dash + 2));
        }
        if (!contains(mount.mountPoint, path))
            continue;
        // On a tie the later line wins, as a mount made over the same point hides the earlier one.
        if (!best || mount.mountPoint.size() >= best->mountPoint.size())
            best = mount;
    }
    return best;
}

QStringList VolumeInfo::mountPoints(const QByteArray &mountinfo)
{
    QStringList points;
    for (const QByteArray &line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4)
            points << unescaped(fields[4]);
    }
    return points;
}

std::optional<VolumeInfo> VolumeInfo::forPath(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct statvfs fs {};
    struct stat st {};
    if (::statvfs(encoded.constData(), &fs) != 0 || ::stat(encoded.constData(), &st) != 0)
        return std::nullopt;
    VolumeInfo info;
    info.totalCapacity = qint64(fs.f_blocks) * qint64(fs.f_frsize);
    // f_bavail leaves out the blocks reserved for the superuser.
    info.availableCapacity = qint64(fs.f_bavail) * qint64(fs.f_frsize);

    const QString standard = PathText::standardized(path);
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    std::optional<Mount> mount;
    if (file.open(QIODevice::ReadOnly))
        mount = mountOf(quint64(st.st_dev), standard, file.readAll());
    // Qt answers when mountinfo cannot be opened or has no line with this device number and a
    // containing mount point.
    info.mountPath = mount ? mount->mountPoint : QStorageInfo(path).rootPath();
    if (info.mountPath.isEmpty())
        info.mountPath = QStringLiteral("/");

    // The volume's label, else the mount point's own name, else its device's.
    info.name = QStorageInfo(info.mountPath).name();
    if (info.name.isEmpty() && info.mountPath != u"/")
        info.name = info.mountPath.mid(info.mountPath.lastIndexOf(u'/') + 1);
    // A source of /dev/sda1 gives "sda1".
    if (info.name.isEmpty() && mount && !mount->source.isEmpty())
        info.name = mount->source.mid(mount->source.lastIndexOf(u'/') + 1);
    if (info.name.isEmpty())
        info.name = QStringLiteral("/");
    return info;
}

} // namespace orv
