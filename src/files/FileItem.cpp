/*
 * Builds items from a path on disk or from an archive's entry, and derives the texts and icon
 * names shown for them. fromPath does a whole read for one path, while a folder listing fills in
 * names and kinds itself and has readDetails add the rest. Both go through applyDetails, so dates
 * come out alike either way. At the end, releaseItems moves the cost of freeing a big list off the
 * calling thread.
 */
#include "files/FileItem.h"

#include "files/FileNames.h"
#include "files/FileSort.h"
#include "files/FileTags.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QThreadPool>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>

namespace orv {

int sortRank(FileItemType type)
{
    switch (type) {
    case FileItemType::folder: return 0;
    case FileItemType::app: return 1;
    case FileItemType::file: return 2;
    case FileItemType::symlink: return 3;
    }
    // Reached only by a value outside the enum, which then ranks as a file.
    return 2;
}

namespace {

QDateTime itemTime(const struct statx_timestamp &t)
{
    // Cut to whole milliseconds. Nanoseconds count forward even before 1970: -1 s with 500000000
    // ns gives -1000 + 500 = -500.
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

QString lastComponent(const QString &path)
{
    if (path == u"/")
        return path;
    QString p = path;
    // Trailing slashes would leave an empty name: "/a/b//" becomes "/a/b", then "b". With no slash
    // at all, lastIndexOf gives -1 and the whole string is kept.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

constexpr unsigned kDetailMask = STATX_SIZE | STATX_MTIME | STATX_BTIME;

void applyDetails(FileItem &item, const struct statx &sx)
{
    item.size = qint64(sx.stx_size);
    // The returned mask tells which fields were really filled. Not every file system records a
    // birth time, and an unchecked zero would show as 1970.
    if (sx.stx_mask & STATX_MTIME)
        item.modifiedDate = itemTime(sx.stx_mtime);
    if (sx.stx_mask & STATX_BTIME)
        item.createdDate = itemTime(sx.stx_btime);
}

} // namespace

void FileItem::readDetails(int folderFd, const char *name)
{
    struct statx sx {};
    if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW, kDetailMask, &sx) != 0)
        return;
    applyDetails(*this, sx);
    // Tags are read by full path, not through folderFd, so `path` must be set before this call.
    tags = FileTags::tags(path);
}

FileItem FileItem::fromPath(const QString &path)
{
    FileItem item;
    item.id = path;
    item.path = path;
    item.name = lastComponent(path);
    item.fileExtension = FileNames::pathExtension(item.name).toLower();
    item.isHidden = item.name.startsWith(u'.');

    const QByteArray native = QFile::encodeName(path);
    struct statx sx {};
    const bool read = ::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | kDetailMask, &sx) == 0;
    const bool isLink = read && S_ISLNK(sx.stx_mode);
    if (read) {
        applyDetails(item, sx);
        if (isLink) {
            // The first call described the link itself, so a second one follows it. A broken link
            // fails here and counts as no folder.
            struct stat target {};
            item.isDirectory = ::stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode);
        } else {
            item.isDirectory = S_ISDIR(sx.stx_mode);
        }
        item.tags = FileTags::tags(path);
    }
    // The link test comes first: a link to a folder stays a symlink though isDirectory is true. A
    // folder named "x.desktop" is still a folder, and an unreadable path is judged by its
    // extension alone.
    if (isLink)
        item.fileType = FileItemType::symlink;
    else if (!item.isDirectory && item.fileExtension == u"desktop")
        item.fileType = FileItemType::app;
    else if (item.isDirectory)
        item.fileType = FileItemType::folder;
    else
        item.fileType = FileItemType::file;
    return item;
}

FileItem FileItem::fromArchiveEntry(const ArchiveEntry &entry, const QString &archivePath)
{
    FileItem item;
    item.path = archivePath + u'/' + entry.path;
    item.id = QStringLiteral("archive://") + archivePath + u'#' + entry.path;
    item.name = entry.name();
    item.size = entry.size;
    item.modifiedDate = entry.modified;
    item.isHidden = item.name.startsWith(u'.');
    item.fileExtension = FileNames::pathExtension(item.name).toLower();
    item.isDirectory = entry.isDirectory;
    // A .desktop member stays a plain file here, unlike on disk.
    item.fileType = entry.isDirectory ? FileItemType::folder : FileItemType::file;
    item.archiveOrigin = ArchiveOrigin{archivePath, entry.path, entry.isDirectory};
    return item;
}

QString FileItem::formattedSize() const
{
    // Tests the type, not isDirectory, so a link to a folder shows the link's own size.
    if (fileType == FileItemType::folder)
        return QStringLiteral("--");
    return formattedByteCount(size);
}

QString FileItem::typeDescription() const
{
    switch (fileType) {
    case FileItemType::folder: return QStringLiteral("Pasta");
    case FileItemType::symlink: return QStringLiteral("Atalho");
    case FileItemType::app: return QStringLiteral("Aplicativo");
    case FileItemType::file: break;
    }
    return fileExtension.isEmpty() ? QStringLiteral("Arquivo") : fileExtension.toUpper();
}

QString FileItem::sfSymbol() const
{
    switch (fileType) {
    case FileItemType::symlink: return QStringLiteral("arrow.triangle.turn.up.right.diamond.fill");
    case FileItemType::app: return QStringLiteral("app.fill");
    case FileItemType::folder: {
        struct stat st {};
        // Any entry named .git will do, since linked worktrees and submodules have a file there
        // instead of a folder. This costs a system call per folder on each call.
        if (isDirectory && ::lstat(QFile::encodeName(path + QStringLiteral("/.git")).constData(), &st) == 0)
            return QStringLiteral("arrow.triangle.branch");
        return QStringLiteral("folder.fill");
    }
    case FileItemType::file: break;
    }
    static const QHash<QString, QString> symbols = [] {
        QHash<QString, QString> table;
        const auto add = [&](std::initializer_list<const char *> exts, const char *symbol) {
            for (const char *e : exts)
                table.insert(QString::fromLatin1(e), QString::fromLatin1(symbol));
        };
        add({"swift", "py", "js", "ts", "rb", "go", "rs", "java", "c", "cpp", "h", "m", "cs"},
            "chevron.left.forwardslash.chevron.right");
        add({"json", "yaml", "yml", "xml", "plist", "toml"}, "doc.text.fill");
        add({"md", "txt", "rtf", "log"}, "doc.plaintext.fill");
        add({"html", "css", "scss"}, "globe");
        add({"png", "jpg", "jpeg", "gif", "svg", "webp", "ico", "heic"}, "photo.fill");
        add({"mp4", "mov", "avi", "mkv"}, "film.fill");
        add({"mp3", "wav", "aac", "flac", "m4a"}, "waveform");
        add({"pdf"}, "doc.richtext.fill");
        add({"zip", "tar", "gz", "rar", "7z"}, "doc.zipper");
        add({"sh", "bash", "zsh", "fish"}, "terminal.fill");
        add({"env", "gitignore", "dockerignore"}, "gearshape.fill");
        return table;
    }();
    return symbols.value(fileExtension, QStringLiteral("doc.fill"));
}

void releaseItems(QList<FileItem> &&items)
{
    QList<FileItem> dropped = std::move(items);
    constexpr qsizetype kFreedAsideFrom = 4096;
    // Freeing a shared list only drops a reference, so a thread would gain nothing. 4095 entries
    // are freed right here, 4096 go to a worker.
    if (dropped.size() < kFreedAsideFrom || !dropped.isDetached())
        return; // small, or someone else still holds it
    // Moved, not copied: a second reference left here could make this thread the last holder, and
    // the freeing would fall back on it.
    listingWorkers().start([dropped = std::move(dropped)]() mutable { dropped = {}; });
}

} // namespace orv
