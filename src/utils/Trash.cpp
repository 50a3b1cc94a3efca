/*
 * Moves items to the trash of their own volume, finds them again by original path, restores them
 * and empties the home trash. Each item is a pair with one name: the data in files/ and a small
 * .trashinfo text in info/ that records the original path and the deletion time. trashFor() picks
 * the folder for both moving and finding, and readInfo() turns a .trashinfo back into a
 * TrashedItem for restore(). The order of the steps keeps the pair together: the info is written
 * before the data moves in, and removed only after the data has moved out.
 */
#include "utils/Trash.h"

#include "platform/AppPaths.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::Trash {

namespace {

using SafeFileOps::Failure;

Failure failureOf(int code)
{
    return Failure{code, systemErrorText(code)};
}

// Uses lstat, so a symbolic link gives the device it is stored on, not that of its target:
// trashing a link moves the link itself.
std::optional<dev_t> deviceOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_dev;
}

// The top folder of the mount that holds `path`: walk up while the device stays.
QString topDirectoryOf(const QString &path)
{
    // With a volume mounted at /mnt/usb, the path /mnt/usb/docs/a.txt starts at /mnt/usb/docs and
    // climbs to /mnt/usb; /mnt is on another device, so the walk ends there. The root is its own
    // parent, hence the loop condition.
    const auto device = deviceOf(path);
    QString current = QFileInfo(path).absolutePath();
    while (current != u"/") {
        const QString parent = QFileInfo(current).absolutePath();
        if (deviceOf(parent) != device)
            break;
        current = parent;
    }
    return current;
}

// The sticky bit stops users from removing or renaming each other's entries in a folder that all
// can write to. A link fails the folder test because lstat does not follow it.
bool isUsableSharedTrash(const QString &dotTrash)
{
    struct stat st {};
    // A shared trash counts only as a real folder (not a link) with the sticky bit set.
    return ::lstat(QFile::encodeName(dotTrash).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && (st.st_mode & S_ISVTX);
}

// Folders that already exist count as success. The chmod also runs on an existing trash and fails
// when someone else owns it, which makes the caller turn this trash down.
bool ensureTrashFolders(const QString &trash)
{
    return QDir().mkpath(trash + QStringLiteral("/files")) && QDir().mkpath(trash + QStringLiteral("/info"))
        && ::chmod(QFile::encodeName(trash).constData(), 0700) == 0;
}

struct TrashChoice {
    QString directory;
    QString topDirectory; // empty for the home trash: paths are absolute there
};

// The trash that serves an item: the home trash on the home volume, else the
// volume's own. `create` makes its folders.
std::optional<TrashChoice> trashFor(const QString &path, bool create)
{
    const QString home = homeTrashDirectory();
    // Made even when only looking: without this folder the home device would be unknown, and items
    // on the home volume would be taken for items of another one.
    QDir().mkpath(QFileInfo(home).absolutePath());
    const auto itemDevice = deviceOf(path);
    const auto homeDevice = deviceOf(QFileInfo(home).absolutePath());
    // An item whose device cannot be read also goes to the home trash.
    if (!itemDevice || itemDevice == homeDevice) {
        if (create && !ensureTrashFolders(home))
            return std::nullopt;
        return TrashChoice{home, {}};
    }
    const QString top = topDirectoryOf(path);
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    // For user 1000 on /mnt/usb the choice is /mnt/usb/.Trash/1000, then /mnt/usb/.Trash-1000. If
    // the first cannot be set up while creating, the second is tried; when only looking, the first
    // is returned without checking that it exists.
    if (isUsableSharedTrash(shared)) {
        const QString mine = shared + u'/' + uid;
        if (!create || ensureTrashFolders(mine))
            return TrashChoice{mine, top};
    }
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    if (create && !ensureTrashFolders(own))
        return std::nullopt;
    return TrashChoice{own, top};
}

// "/a b/ç" becomes "/a%20b/%C3%A7". The result is pure ASCII, and a line break in a name cannot
// split the Path line.
QString encodedPath(const QString &path)
{
    // Percent-encoded like a URL path, slashes kept.
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

// Only a missing path makes the entry unusable. Without a readable date the item is still
// returned, with an invalid deletedAt. If a key is repeated, the last one counts.
std::optional<TrashedItem> readInfo(const QString &infoPath, const TrashChoice &trash)
{
    QFile file(infoPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString original;
    QDateTime deleted;
    bool inSection = false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        // Trimming does not harm names that end in a space, because encodedPath() wrote that space
        // as %20.
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inSection = line == "[Trash Info]";
            continue;
        }
        if (!inSection)
            continue;
        if (line.startsWith("Path="))
            original = QUrl::fromPercentEncoding(line.mid(5));
        else if (line.startsWith("DeletionDate="))
            deleted = QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
    }
    if (original.isEmpty())
        return std::nullopt;
    // Volume trashes record paths relative to the mount: docs/a.txt under /mnt/usb becomes
    // /mnt/usb/docs/a.txt again, wherever the volume is mounted now.
    if (!original.startsWith(u'/'))
        original = trash.topDirectory + u'/' + original;
    const QString name = QFileInfo(infoPath).fileName().chopped(10); // without ".trashinfo"
    return TrashedItem{trash.directory + QStringLiteral("/files/") + name, infoPath, QDir::cleanPath(original),
                       deleted};
}

} // namespace

QString homeTrashDirectory()
{
    return AppPaths::dataHome() + QStringLiteral("/Trash");
}

std::expected<QString, Failure> moveToTrash(const QString &path)
{
    // Cleaning drops a trailing slash, which would otherwise leave the file name below empty.
    // Links in the path are not resolved.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!SafeFileOps::exists(absolute))
        return std::unexpected(failureOf(ENOENT));
    const auto trash = trashFor(absolute, true);
    if (!trash)
        return std::unexpected(Failure{EACCES, QStringLiteral("não foi possível usar a Lixeira deste volume")});
    QString recorded = absolute;
    if (!trash->topDirectory.isEmpty())
        recorded = QDir(trash->topDirectory).relativeFilePath(absolute);

    const QString baseName = QFileInfo(absolute).fileName();
    const QByteArray info = "[Trash Info]\nPath=" + encodedPath(recorded).toUtf8() + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
    // The .trashinfo is created with O_EXCL first: it reserves the name in files/.
    for (int n = 1; n < 100000; ++n) {
        // The names tried for a.txt are a.txt, a.txt.2, a.txt.3 and so on, the same for the info
        // and the data.
        const QString name = n == 1 ? baseName : baseName + u'.' + QString::number(n);
        const QString infoPath = trash->directory + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        const QString target = trash->directory + QStringLiteral("/files/") + name;
        const int fd = ::open(QFile::encodeName(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another number; an error such as a full disk or missing
            // rights would come back for each one.
            if (errno == EEXIST)
                continue;
            return std::unexpected(failureOf(errno));
        }
        // A partial write counts as failure too. The info is then removed, so no reservation stays
        // behind without its item.
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        ::close(fd);
        if (!written) {
            ::unlink(QFile::encodeName(infoPath).constData());
            return std::unexpected(failureOf(EIO));
        }
        // A plain rename is enough, since the trash was chosen on the item's own device.
        auto moved = SafeFileOps::renameNoReplace(absolute, target);
        if (moved)
            return target;
        ::unlink(QFile::encodeName(infoPath).constData());
        // files/ can hold a name that has no .trashinfo. The reservation just made is withdrawn,
        // and the next number is tried.
        if (moved.error().code != EEXIST)
            return std::unexpected(moved.error());
    }
    return std::unexpected(failureOf(EEXIST));
}

QList<TrashedItem> findTrashed(const QString &originalPath)
{
    const QString wanted = QDir::cleanPath(originalPath);
    QList<TrashedItem> found;
    QList<TrashChoice> trashes;
    // The trash that would serve the path now, and the home trash.
    const QString parent = QFileInfo(wanted).absolutePath();
    // The original folder may itself be gone; the home folder then stands in for it when choosing
    // the trash.
    if (auto t = trashFor(SafeFileOps::exists(parent) ? parent : QDir::homePath(), false))
        trashes.append(*t);
    // An empty topDirectory marks the home trash. It is added only when it is not in the list
    // already, or its items would be found twice.
    if (trashes.isEmpty() || !trashes.first().topDirectory.isEmpty())
        trashes.append(TrashChoice{homeTrashDirectory(), {}});
    for (const TrashChoice &trash : trashes) {
        const QDir infoDir(trash.directory + QStringLiteral("/info"));
        const QStringList infos = infoDir.entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden);
        for (const QString &name : infos) {
            auto item = readInfo(infoDir.filePath(name), trash);
            // An info whose data is gone from files/ is passed over, as there would be nothing to
            // restore.
            if (item && item->originalPath == wanted && SafeFileOps::exists(item->trashedPath))
                found.append(*item);
        }
    }
    // Newest first. Dates have a resolution of one second, so ties can happen; the stable sort
    // leaves those in listing order.
    std::stable_sort(found.begin(), found.end(),
                     [](const TrashedItem &a, const TrashedItem &b) { return a.deletedAt > b.deletedAt; });
    return found;
}

std::optional<TrashedItem> itemAt(const QString &trashedPath)
{
    const QFileInfo file(trashedPath);
    const QString trashDir = QFileInfo(file.absolutePath()).absolutePath(); // .../Trash
    const QString infoPath = trashDir + QStringLiteral("/info/") + file.fileName() + QStringLiteral(".trashinfo");
    QString top;
    // The mount's top folder is one level above /mnt/usb/.Trash-1000 but two above
    // /mnt/usb/.Trash/1000; both give /mnt/usb. For the home trash it stays empty.
    if (trashDir != homeTrashDirectory()) {
        const QString name = QFileInfo(trashDir).fileName();
        top = name.startsWith(QStringLiteral(".Trash-")) ? QFileInfo(trashDir).absolutePath()
                                                          : QFileInfo(QFileInfo(trashDir).absolutePath()).absolutePath();
    }
    return readInfo(infoPath, TrashChoice{trashDir, top});
}

SafeFileOps::Outcome restore(const TrashedItem &item)
{
    // The original folder may have been deleted since. If it cannot be made, the move below fails
    // and reports the error; the info is then kept, so the item can still be found.
    QDir().mkpath(QFileInfo(item.originalPath).absolutePath());
    if (auto moved = SafeFileOps::moveNoReplace(item.trashedPath, item.originalPath); !moved)
        return moved;
    ::unlink(QFile::encodeName(item.infoPath).constData());
    return {};
}

SafeFileOps::Outcome emptyHomeTrash()
{
    const QString trash = homeTrashDirectory();
    SafeFileOps::Outcome result;
    for (const QString &sub : {QStringLiteral("files"), QStringLiteral("info")}) {
        const QDir dir(trash + u'/' + sub);
        // System is included so that broken links and special files are listed and removed as
        // well.
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            // One failure does not stop the rest. The first error is kept: if one item fails with
            // EACCES and a later one with EBUSY, the caller gets EACCES.
            if (auto removed = SafeFileOps::removeTree(dir.filePath(name)); !removed && result)
                result = removed;
        }
    }
    (void)SafeFileOps::removeTree(trash + QStringLiteral("/directorysizes"));
    return result;
}

} // namespace orv::Trash
