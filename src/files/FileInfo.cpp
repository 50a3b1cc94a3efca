/*
 * Collects the facts shown about one path and finds the applications that open it. read() fills
 * the record from a single statx call, then adds the type's description, the link target and
 * either an entry count or a byte size. The weight of a whole folder is left to directorySize, a
 * recursive walk that can be cancelled. Application lookup parses .desktop files and mimeapps.list
 * through keyFileGroup and puts the default first. Type descriptions are cached for the whole
 * process behind a mutex.
 */
#include "files/FileInfo.h"

#include "files/FileTags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace orv {

namespace {

QDateTime infoTime(const struct statx_timestamp &t)
{
    // Nanoseconds are cut to whole milliseconds: 1 s and 999999999 ns give 1999.
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

// Adds up the disk space under `folder`, depth first. A folder that cannot be opened counts as 0,
// and an entry that vanishes during the walk is skipped. `stopped` is shared by all levels, so one
// cancellation unwinds the whole recursion; the sum so far is still returned.
qint64 treeSize(const QByteArray &folder, const std::function<bool()> &isCancelled, bool &stopped)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    qint64 total = 0;
    while (dirent *entry = ::readdir(dir)) {
        if (stopped || (isCancelled && isCancelled())) {
            stopped = true;
            break;
        }
        // Skipping "." and ".." is essential, since descending into either would never end.
        if (entry->d_name[0] == '.') // hidden entries, and "." and ".."
            continue;
        const QByteArray child = folder + '/' + entry->d_name;
        // lstat does not follow links, so a link adds nothing and a link to a parent folder cannot
        // cause a loop.
        struct stat st {};
        if (::lstat(child.constData(), &st) != 0)
            continue;
        // st_blocks counts units of 512 bytes, so this is allocated space and not file length: a
        // one-byte file that occupies 8 blocks adds 4096, and a sparse file adds less than its
        // length.
        if (S_ISREG(st.st_mode))
            total += qint64(st.st_blocks) * 512;
        else if (S_ISDIR(st.st_mode))
            total += treeSize(child, isCancelled, stopped);
    }
    ::closedir(dir);
    return total;
}

QStringList applicationDirectories()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// One group of a desktop key file (a .desktop entry, mimeapps.list). Read by hand: the
// INI reader of QSettings takes ';' for a comment and keeps only the first item of a list.
QHash<QString, QString> keyFileGroup(const QString &path, const QString &group)
{
    // A file that cannot be opened gives the same empty map as a file without the group, so
    // callers need no separate check.
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // The whole header must match, so a later "[Desktop Action …]" group ends the reading
            // of "[Desktop Entry]" and its keys do not mix in.
            inGroup = line == u'[' + group + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Splits at the first "=", so "Exec=env A=1 app" keeps "env A=1 app" as its value. A line
        // without a key is dropped, and a repeated key keeps its last value.
        if (inGroup && equals > 0 && !line.startsWith(u'#'))
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

std::optional<QString> desktopFile(const QString &id)
{
    for (const QString &dir : applicationDirectories()) {
        const QString candidate = dir + u'/' + id;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

// The type's description in the interface's language. Qt picks the description by the
// process locale, so an English desktop showed "unknown" and "plain text document"; the
// shared MIME database holds the Portuguese ones beside them.
QString describedType(const QMimeType &type)
{
    static std::mutex mutex;
    static QHash<QString, QString> cache;
    // Held while the file is parsed as well, so threads asking for the same type wait for one
    // parse instead of repeating it.
    const std::lock_guard lock(mutex);
    if (const auto found = cache.constFind(type.name()); found != cache.cend())
        return *found;
    QString brazilian;
    QString portuguese;
    for (const QString &dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        QFile file(dataDir + QStringLiteral("/mime/") + type.name() + QStringLiteral(".xml"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"comment")
                continue;
            const QStringView lang = xml.attributes().value(QStringLiteral("xml:lang"));
            if (lang == u"pt_BR")
                brazilian = xml.readElementText();
            else if (lang == u"pt")
                portuguese = xml.readElementText();
        }
        // The first directory that has a readable file for the type settles the matter, even if
        // that file holds no Portuguese text.
        break;
    }
    // Brazilian Portuguese wins, then Portuguese, then Qt's own description.
    QString text = !brazilian.isEmpty() ? brazilian : !portuguese.isEmpty() ? portuguese : type.comment();
    cache.insert(type.name(), text);
    return text;
}

} // namespace

FileInfo FileInfo::read(const QString &path)
{
    FileInfo info;
    info.path = path;
    QString trimmed = path;
    // "/home/u/docs//" is named "docs"; the size test leaves "/" as it is.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    info.name = trimmed == u"/" ? trimmed : trimmed.mid(trimmed.lastIndexOf(u'/') + 1);

    const QByteArray native = QFile::encodeName(path);
    struct statx sx {};
    // Describes a link itself, so its times, owner and permissions are not those of its target.
    const bool read = ::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
    if (read) {
        info.isSymbolicLink = S_ISLNK(sx.stx_mode);
        struct stat target {};
        // Here the link is followed: a link to a folder counts as a folder and later gets an entry
        // count. A dangling link is not a folder.
        info.isDirectory = info.isSymbolicLink ? (::stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode))
                                               : S_ISDIR(sx.stx_mode);
        info.modified = infoTime(sx.stx_mtime);
        // Not every file system records a creation time; the mask tells whether the kernel filled
        // it in.
        if (sx.stx_mask & STATX_BTIME)
            info.created = infoTime(sx.stx_btime);
        // Keeps the setuid, setgid and sticky bits besides the nine permission bits and drops the
        // file type. The largest value, 4095, fits a qint16.
        info.posixPermissions = qint16(sx.stx_mode & 07777);
        if (const passwd *pw = ::getpwuid(sx.stx_uid))
            info.ownerName = QString::fromLocal8Bit(pw->pw_name);
        if (const group *gr = ::getgrgid(sx.stx_gid))
            info.groupName = QString::fromLocal8Bit(gr->gr_name);
        // access() follows links, so this answers for the target, unlike the permissions above.
        info.isWritable = ::access(native.constData(), W_OK) == 0;
        info.tags = FileTags::tags(path);
    }
    if (read) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
        info.kind = describedType(type);
    }
    if (info.kind.isEmpty())
        info.kind = info.isDirectory ? QStringLiteral("Pasta") : QStringLiteral("Documento");
    info.symlinkDestination = resolveSymlink(path);
    if (info.isDirectory) {
        info.itemCount = shallowItemCount(path);
    } else {
        // For a link to a file this is the length of the link's text, since statx did not follow
        // it.
        info.byteSize = read ? qint64(sx.stx_size) : 0;
    }
    return info;
}

QString FileInfo::symbolicPermissions(qint16 permissions)
{
    QString out;
    // Takes three bits at a time for owner, group and others: 0754 splits into 7, 5 and 4 and
    // gives "rwxr-xr--". The setuid, setgid and sticky bits are not shown.
    for (int shift : {6, 3, 0}) {
        const int bits = (permissions >> shift) & 7;
        out += (bits & 4) ? u'r' : u'-';
        out += (bits & 2) ? u'w' : u'-';
        out += (bits & 1) ? u'x' : u'-';
    }
    return out;
}

qint64 FileInfo::directorySize(const QString &folder, const std::function<bool()> &isCancelled)
{
    bool stopped = false;
    if (isCancelled && isCancelled())
        return 0;
    // A cancellation during the walk returns a partial sum, so the caller has to consult its own
    // flag to tell it from a full one. If `folder` is itself a link, opendir follows it, unlike
    // links met inside.
    return treeSize(QFile::encodeName(folder), isCancelled, stopped);
}

QStringList FileInfo::applications(const QString &path)
{
    return applicationsForType(QMimeDatabase().mimeTypeForFile(path).name());
}

QStringList FileInfo::applicationsForType(const QString &mimeType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (!type.isValid())
        return {};
    // Aliases and ancestors widen the match, so an editor that declares only text/plain is offered
    // for source code too.
    QStringList wanted{type.name()};
    wanted += type.aliases();
    wanted += type.allAncestors();

    QStringList all;
    QSet<QString> seenIds;
    for (const QString &dir : applicationDirectories()) {
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files);
        for (const QString &file : files) {
            if (seenIds.contains(file))
                continue; // the first directory wins, as in the XDG lookup
            // Marked before NoDisplay is read, so a user's copy with NoDisplay=true also hides the
            // system entry of the same name.
            seenIds.insert(file);
            const QHash<QString, QString> entry = keyFileGroup(dir + u'/' + file, QStringLiteral("Desktop Entry"));
            const QStringList types = entry.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
            if (entry.value(QStringLiteral("NoDisplay")) == u"true")
                continue;
            if (std::any_of(types.begin(), types.end(), [&](const QString &t) { return wanted.contains(t); }))
                all.append(dir + u'/' + file);
        }
    }
    // The default: the first [Default Applications] entry of mimeapps.list that exists.
    std::optional<QString> preferred;
    QStringList lists;
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : applicationDirectories())
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString &list : std::as_const(lists)) {
        if (preferred || !QFileInfo::exists(list))
            continue;
        const QHash<QString, QString> defaults = keyFileGroup(list, QStringLiteral("Default Applications"));
        // Only the type's own name is looked up here, not its aliases or ancestors. An id whose
        // file is in no application directory is passed over for the next one.
        for (const QString &id : defaults.value(type.name()).split(u';', Qt::SkipEmptyParts)) {
            if (auto file = desktopFile(id)) {
                preferred = file;
                break;
            }
        }
    }
    if (!preferred)
        return all;
    // The default leads even when the scan did not find it, for instance because it is marked
    // NoDisplay; the loop below keeps it from appearing twice.
    QStringList out{*preferred};
    for (const QString &app : std::as_const(all)) {
        if (app != *preferred)
            out.append(app);
    }
    return out;
}

std::optional<QString> FileInfo::comment(const QString &path)
{
    return FileTags::comment(path);
}

std::optional<QString> FileInfo::resolveSymlink(const QString &path)
{
    QByteArray raw(4096, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), raw.data(), size_t(raw.size()));
    // readlink fails on anything that is not a link, so ordinary paths end here with no value.
    if (n < 0)
        return std::nullopt;
    // readlink adds no terminator; the returned length marks where the target ends.
    const QString target = QFile::decodeName(raw.left(n));
    if (target.startsWith(u'/'))
        return target;
    // A relative target counts from the link's folder: "../c" in "/a/b/link" gives "/a/c". Only
    // one link is resolved, and the target need not exist.
    return QDir::cleanPath(QFileInfo(path).absolutePath() + u'/' + target);
}

// Counts direct entries, hidden ones included, which treeSize leaves out. No value means the
// folder could not be opened, while 0 means it is empty.
std::optional<qint64> FileInfo::shallowItemCount(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    qint64 count = 0;
    while (dirent *entry = ::readdir(dir)) {
        const char *n = entry->d_name;
        // Rejects exactly "." and ".."; names such as ".git" or "..x" are counted.
        if (!(n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))))
            ++count;
    }
    ::closedir(dir);
    return count;
}

} // namespace orv
