/*
 * Keeps the list of mounted volumes for the sidebar and carries out ejecting and emptying the
 * trash. refresh() reads the mount table, filters it through parseMountInfo() and
 * isBrowsableMount(), adds size, label and removability, and signals only when the list differs
 * from the last. The constructor fills the list, then a notifier on the same table calls refresh()
 * when mounts change. Failures of emptying and ejecting arrive through lastError(); eject() does
 * its waiting on another thread.
 */
#include "files/SidebarLocationsStore.h"

#include "files/FileNames.h"
#include "files/ToolRunner.h"
#include "platform/PathNames.h"
#include "utils/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSocketNotifier>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orv {

namespace {

// mountinfo writes a space as \040: octal 040 is 32, so “/media/My\040Disk” becomes “/media/My
// Disk”. A backslash with no octal number after it is kept.
QString unescapeMount(const QString &field)
{
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == u'\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(QChar(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

bool readsOne(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1";
}

QString labelOf(const QString &device)
{
    const QDir labels(QStringLiteral("/dev/disk/by-label"));
    for (const QFileInfo &link : labels.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        // The device is resolved first because it may be a link itself, such as one in
        // /dev/mapper. udev writes a space in a label as \x20.
        if (link.symLinkTarget() == QFileInfo(device).canonicalFilePath())
            return QString(link.fileName()).replace(QStringLiteral("\\x20"), QStringLiteral(" "));
    }
    return {};
}

} // namespace

QList<MountEntry> parseMountInfo(const QString &text)
{
    QList<MountEntry> out;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // id parent major:minor root mountpoint options [optional fields...] - fstype source superoptions
        const QStringList fields = line.split(u' ');
        // The optional fields vary in number, so type and source are found from the dash: with one
        // optional field it is at index 7, the type at 8 and the source at 9.
        const qsizetype dash = fields.indexOf(QStringLiteral("-"));
        if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size())
            continue;
        out.append(MountEntry{unescapeMount(fields.at(4)), fields.at(dash + 1), unescapeMount(fields.at(dash + 2))});
    }
    return out;
}

bool isBrowsableMount(const MountEntry &m)
{
    // Tested first, since the root may itself be an overlay, a type refused below.
    if (m.mountPoint == u"/")
        return true;
    static const QStringList pseudo{QStringLiteral("proc"),     QStringLiteral("sysfs"),    QStringLiteral("tmpfs"),
                                    QStringLiteral("devtmpfs"), QStringLiteral("devpts"),   QStringLiteral("cgroup"),
                                    QStringLiteral("cgroup2"),  QStringLiteral("securityfs"), QStringLiteral("pstore"),
                                    QStringLiteral("debugfs"),  QStringLiteral("tracefs"),  QStringLiteral("mqueue"),
                                    QStringLiteral("hugetlbfs"), QStringLiteral("bpf"),     QStringLiteral("autofs"),
                                    QStringLiteral("fusectl"),  QStringLiteral("configfs"), QStringLiteral("binfmt_misc"),
                                    QStringLiteral("squashfs"), QStringLiteral("overlay"),  QStringLiteral("nsfs"),
                                    QStringLiteral("ramfs"),    QStringLiteral("efivarfs"), QStringLiteral("rpc_pipefs")};
    if (pseudo.contains(m.fileSystem) || m.fileSystem.startsWith(u"fuse.portal") || m.fileSystem == u"fuse.gvfsd-fuse")
        return false;
    for (const char *system : {"/proc", "/sys", "/dev", "/boot", "/snap", "/var/lib", "/etc", "/usr"}) {
        if (FileNames::isSameOrUnder(m.mountPoint, QString::fromLatin1(system)))
            return false;
    }
    // /run holds system mounts, but /run/media is where removable disks are mounted for the user.
    if (FileNames::isSameOrUnder(m.mountPoint, QStringLiteral("/run")))
        return FileNames::isSameOrUnder(m.mountPoint, QStringLiteral("/run/media"));
    return true;
}

struct SidebarLocationsStore::Private {
    QString mountInfoPath;
    QList<Volume> volumes;
    std::optional<QString> lastError;
    // Stays open as long as the notifier watches it; -1 when the table could not be opened.
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

SidebarLocationsStore::SidebarLocationsStore(QString mountInfoPath, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->mountInfoPath = std::move(mountInfoPath);
    refresh();
    // The kernel flags mountinfo with POLLPRI whenever the mount table changes.
    d->fd = ::open(QFile::encodeName(d->mountInfoPath).constData(), O_RDONLY | O_CLOEXEC);
    if (d->fd >= 0) {
        d->notifier = std::make_unique<QSocketNotifier>(d->fd, QSocketNotifier::Exception);
        connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
            ::lseek(d->fd, 0, SEEK_SET);
            char buffer[4096];
            while (::read(d->fd, buffer, sizeof buffer) > 0) {
            }
            refresh();
        });
    }
}

SidebarLocationsStore::~SidebarLocationsStore()
{
    // The notifier goes before its descriptor is closed, or it would watch a number that the
    // system may give to another file.
    d->notifier.reset();
    if (d->fd >= 0)
        ::close(d->fd);
}

QList<SidebarLocationsStore::Volume> SidebarLocationsStore::volumes() const { return d->volumes; }
std::optional<QString> SidebarLocationsStore::lastError() const { return d->lastError; }

QString SidebarLocationsStore::trashPath() const
{
    return Trash::homeTrashDirectory() + QStringLiteral("/files");
}

void SidebarLocationsStore::setLastError(const QString &text)
{
    // Signals even for the same text, so a repeated failure is reported again. A later success
    // does not clear it.
    d->lastError = text;
    Q_EMIT lastErrorChanged();
}

void SidebarLocationsStore::refresh()
{
    QFile file(d->mountInfoPath);
    QList<Volume> volumes;
    // A table that cannot be read gives an empty list, which is published like any other.
    if (file.open(QIODevice::ReadOnly)) {
        QSet<QString> seen;
        for (const MountEntry &m : parseMountInfo(QString::fromUtf8(file.readAll()))) {
            if (!isBrowsableMount(m) || seen.contains(m.mountPoint))
                continue;
            seen.insert(m.mountPoint);
            struct statvfs vfs {};
            if (::statvfs(QFile::encodeName(m.mountPoint).constData(), &vfs) != 0)
                continue;
            Volume v;
            v.mountPoint = m.mountPoint;
            v.device = m.source;
            v.isRoot = m.mountPoint == u"/";
            // A partition such as sdb1 has no removable file of its own; /sys/class/block/sdb1
            // links into the folder of sdb, so “..” reaches the disk's.
            const QString block = QFileInfo(m.source).fileName();
            v.isRemovable = m.source.startsWith(u"/dev/")
                && (readsOne(QStringLiteral("/sys/class/block/") + block + QStringLiteral("/removable"))
                    || readsOne(QStringLiteral("/sys/class/block/") + block + QStringLiteral("/../removable")));
            // Some external disks do not report themselves as removable, so the place of the mount
            // counts too.
            v.isInternal = !v.isRemovable && !FileNames::isSameOrUnder(m.mountPoint, QStringLiteral("/run/media"))
                && !FileNames::isSameOrUnder(m.mountPoint, QStringLiteral("/media"));
            // f_blocks counts units of f_frsize: 1000 of 4096 are 4096000 bytes. f_bavail leaves
            // out blocks reserved for root.
            v.totalCapacity = qint64(vfs.f_blocks) * qint64(vfs.f_frsize);
            v.availableCapacity = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
            const QString label = m.source.startsWith(u"/dev/") ? labelOf(m.source) : QString();
            v.name = label.isEmpty() ? lastPathComponent(m.mountPoint) : label;
            volumes.append(v);
        }
    }
    if (volumes == d->volumes)
        return;
    d->volumes = volumes;
    Q_EMIT volumesChanged();
}

void SidebarLocationsStore::emptyTrash()
{
    if (auto emptied = Trash::emptyHomeTrash(); !emptied)
        setLastError(QStringLiteral("Não foi possível esvaziar a Lixeira: ") + emptied.error().message);
}

void SidebarLocationsStore::eject(const Volume &volume)
{
    const auto udisks = ToolRunner::resolve(QStringLiteral("udisksctl"));
    if (!udisks) {
        setLastError(QStringLiteral("Não foi possível ejetar ") + volume.name
                     + QStringLiteral(": o udisksctl não está instalado"));
        return;
    }
    auto *watcher = new QFutureWatcher<QString>(this);
    // Connected before setFuture(), so a run that ends at once is not missed. The watcher is a
    // child of the store: if the store goes first, the result is dropped.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, volume] {
        watcher->deleteLater();
        const QString failure = watcher->result();
        if (!failure.isEmpty())
            setLastError(QStringLiteral("Não foi possível ejetar ") + volume.name + QStringLiteral(": ") + failure);
        else
            refresh();
    });
    // Captures copies and no `this`, as the thread may outlive the store. An empty string stands
    // for success.
    watcher->setFuture(QtConcurrent::run([program = *udisks, device = volume.device]() -> QString {
        // The order matters: a failed unmount returns before the disk loses power. Each command
        // may take 60 seconds, so the pair up to 120.
        for (const char *verb : {"unmount", "power-off"}) {
            ToolRun run;
            run.program = program;
            run.arguments = {QString::fromLatin1(verb), QStringLiteral("--no-user-interaction"), QStringLiteral("-b"),
                             device};
            run.timeout = std::chrono::seconds(60);
            const ToolResult r = ToolRunner::run(run);
            // A disk that cannot be powered off (an internal one) is still unmounted.
            if (!r.succeeded() && qstrcmp(verb, "unmount") == 0)
                return QString::fromUtf8(r.standardError).trimmed();
        }
        return {};
    }));
}

} // namespace orv

#include "moc_SidebarLocationsStore.cpp"
