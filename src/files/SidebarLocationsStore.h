#pragma once
// The explorer sidebar's locations: the mounted volumes a person browses (read from
// /proc/self/mountinfo, followed as the kernel reports mount changes), the Trash, and
// the two actions on them: emptying the Trash and ejecting a volume (udisksctl, where
// installed). There is no cloud drive folder on this system. GUI thread; the eject
// runs on a worker and reports back.
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace orv {

struct MountEntry {
    QString mountPoint;
    QString fileSystem;
    QString source; // the device, "/dev/sdb1"
};

// The lines of /proc/self/mountinfo (proc(5)); octal escapes in paths undone.
QList<MountEntry> parseMountInfo(const QString &text);
// Whether a person browses this mount: the root, and real file systems outside the
// system's own folders (/proc, /sys, /dev, /run except /run/media, /boot, /snap).
bool isBrowsableMount(const MountEntry &mount);

class SidebarLocationsStore : public QObject {
    Q_OBJECT
public:
    struct Volume {
        QString mountPoint;
        QString name;
        QString device;
        bool isRemovable = false;
        bool isInternal = true;
        bool isRoot = false;
        qint64 totalCapacity = 0;
        qint64 availableCapacity = 0;
        bool operator==(const Volume &) const = default;
    };

    // `mountInfoPath` is read on every refresh and watched for changes.
    explicit SidebarLocationsStore(QString mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                                   QObject *parent = nullptr);
    ~SidebarLocationsStore() override;

    QList<Volume> volumes() const;
    std::optional<QString> lastError() const;
    // The home Trash's files/ folder.
    QString trashPath() const;
    std::optional<QString> cloudDrivePath() const { return std::nullopt; }

    void refresh();
    // The caller has asked the user first.
    void emptyTrash();
    void eject(const Volume &volume);

Q_SIGNALS:
    void volumesChanged();
    void lastErrorChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;
    void setLastError(const QString &text);
};

} // namespace orv
