#pragma once
// The volume that holds a folder: its name, capacity, free space and mount point
// (statvfs for the sizes, /proc/self/mountinfo by device id for the mount).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct VolumeInfo {
    QString name;
    qint64 totalCapacity = 0;
    qint64 availableCapacity = 0;
    QString mountPath;

    bool operator==(const VolumeInfo &) const = default;

    // None when the path's volume cannot be read (a path that does not exist).
    static std::optional<VolumeInfo> forPath(const QString &path);
    // The mount that holds `path` (standardised) on device `device`, read from a
    // /proc/self/mountinfo text: among that device's mounts, the deepest mount point
    // that contains the path.
    struct Mount {
        QString mountPoint;
        QString source;
        QString fsType;
    };
    static std::optional<Mount> mountOf(quint64 device, const QString &path, const QByteArray &mountinfo);
    // The mount points listed in a mountinfo text (field 5, octal escapes undone).
    static QStringList mountPoints(const QByteArray &mountinfo);
};

} // namespace orv
