/*
 * Walks a folder tree into a flat, sorted list of entries with totals, converts that result to and
 * from JSON, and keeps results in memory by id. scan() resolves the root, goes depth first over an
 * explicit stack, sorts what it gathered and hands it to makeSummary() before moving it into the
 * snapshot. Symbolic links are not followed, and a folder holding a project marker is recorded
 * without its contents. finderCompare() sets both the walking order, which decides what an entry
 * limit cuts off, and the final order. A scan shares no data with another, while the store guards
 * its map with a mutex.
 */
#include "tools/RecursiveInventory.h"

#include "models/JsonFields.h"
#include "platform/DateCoding.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <limits>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace orv {

// The payload is the bare path for a bad root, and "path: system message" for a failure during the
// walk.
QString RecursiveInventoryError::description() const
{
    if (kind == Kind::rootNotDirectory)
        return QStringLiteral("A raiz do inventário não é uma pasta acessível: ") + payload;
    return QStringLiteral("Não foi possível inventariar recursivamente: ") + payload;
}

// --- JSON coding ---

namespace {

// Dates travel as a number of seconds from the reference date, the form the toJson() functions
// write. The value is dereferenced unchecked, so ORV_DECODE has to leave the function on an error;
// the other readers rely on that too.
Decoded<QDateTime> readInventoryDate(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(seconds, JsonRead::number(value, path));
    return fromSecondsSinceReferenceDate(*seconds);
}

Decoded<int> readInt(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(number, JsonRead::integer(value, path));
    // The cast below would change a number that does not fit: 3000000000 is beyond the int maximum
    // of 2147483647, so it is reported as corrupt data instead.
    if (*number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return std::unexpected(JsonDecodeError::dataCorrupted(path, QStringLiteral("Number out of range")));
    return int(*number);
}

// The keys are data here, not a fixed set, so any name is taken. One bad count fails the whole
// map, and the error's path includes the key it was found under.
Decoded<QMap<QString, int>> readCounts(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(fields, JsonFields::open(value, path));
    QMap<QString, int> counts;
    const QJsonObject &object = fields->object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        ORV_DECODE(count, readInt(it.value(), fields->pathOf(it.key())));
        counts.insert(it.key(), *count);
    }
    return counts;
}

QJsonObject countsJson(const QMap<QString, int> &counts)
{
    QJsonObject object;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace

// The keys are the stored format and have to match those in fromJson(). The extension is written
// even when empty, because reading requires the key.
QJsonObject RecursiveInventoryEntry::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), uuidText(id)},
                  {QStringLiteral("relativePath"), relativePath},
                  {QStringLiteral("kind"), toRaw(kind)},
                  {QStringLiteral("byteSize"), byteSize},
                  {QStringLiteral("fileExtension"), fileExtension},
                  {QStringLiteral("topLevelComponent"), topLevelComponent}};
    // An unknown date leaves the key out, and fromJson() reads a missing key back as no date.
    if (modificationDate)
        o.insert(QStringLiteral("modificationDate"), secondsSinceReferenceDate(*modificationDate));
    return o;
}

Decoded<RecursiveInventoryEntry> RecursiveInventoryEntry::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(fields, JsonFields::open(value, path));
    ORV_DECODE(id, fields->required(u"id", JsonRead::uuid));
    ORV_DECODE(relative, fields->required(u"relativePath", JsonRead::string));
    ORV_DECODE(kind, fields->required(u"kind", JsonRead::rawEnum<Kind>));
    ORV_DECODE(size, fields->required(u"byteSize", JsonRead::integer));
    ORV_DECODE(modified, fields->optional(u"modificationDate", readInventoryDate));
    ORV_DECODE(extension, fields->required(u"fileExtension", JsonRead::string));
    ORV_DECODE(top, fields->required(u"topLevelComponent", JsonRead::string));
    // Filled by position, so the order must follow the struct's declaration. Extension and
    // top-level component are both strings: swapping them would still compile and mix up the data.
    return RecursiveInventoryEntry{*id, *relative, *kind, *size, *modified, *extension, *top};
}

QJsonObject RecursiveInventorySummary::toJson() const
{
    return QJsonObject{{QStringLiteral("fileCount"), fileCount},
                       {QStringLiteral("directoryCount"), directoryCount},
                       {QStringLiteral("atomicPackageCount"), atomicPackageCount},
                       {QStringLiteral("totalBytes"), totalBytes},
                       {QStringLiteral("extensionCounts"), countsJson(extensionCounts)},
                       {QStringLiteral("topLevelCounts"), countsJson(topLevelCounts)},
                       {QStringLiteral("largestFiles"), JsonWrite::array(largestFiles)},
                       {QStringLiteral("truncated"), truncated}};
}

Decoded<RecursiveInventorySummary> RecursiveInventorySummary::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(fields, JsonFields::open(value, path));
    ORV_DECODE(files, fields->required(u"fileCount", readInt));
    ORV_DECODE(folders, fields->required(u"directoryCount", readInt));
    ORV_DECODE(packages, fields->required(u"atomicPackageCount", readInt));
    ORV_DECODE(bytes, fields->required(u"totalBytes", JsonRead::integer));
    ORV_DECODE(extensions, fields->required(u"extensionCounts", readCounts));
    ORV_DECODE(topLevel, fields->required(u"topLevelCounts", readCounts));
    ORV_DECODE(largest, fields->required(u"largestFiles", JsonRead::listOf(&RecursiveInventoryEntry::fromJson)));
    ORV_DECODE(truncated, fields->required(u"truncated", JsonRead::boolean));
    // By position again: three neighbouring ints and two neighbouring maps would change places
    // without a compiler error.
    return RecursiveInventorySummary{*files, *folders, *packages, *bytes, *extensions, *topLevel, *largest, *truncated};
}

QJsonObject RecursiveInventorySnapshot::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), uuidText(id)},
                       {QStringLiteral("rootPath"), rootPath},
                       {QStringLiteral("capturedAt"), secondsSinceReferenceDate(capturedAt)},
                       {QStringLiteral("maxDepth"), maxDepth},
                       {QStringLiteral("entries"), JsonWrite::array(entries)},
                       {QStringLiteral("summary"), summary.toJson()}};
}

// The summary is taken as stored and not recomputed from the entries, so the two agree only as far
// as the JSON does.
Decoded<RecursiveInventorySnapshot> RecursiveInventorySnapshot::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(fields, JsonFields::open(value, path));
    ORV_DECODE(id, fields->required(u"id", JsonRead::uuid));
    ORV_DECODE(root, fields->required(u"rootPath", JsonRead::string));
    ORV_DECODE(captured, fields->required(u"capturedAt", readInventoryDate));
    ORV_DECODE(depth, fields->required(u"maxDepth", readInt));
    ORV_DECODE(entries, fields->required(u"entries", JsonRead::listOf(&RecursiveInventoryEntry::fromJson)));
    ORV_DECODE(summary, fields->required(u"summary", &RecursiveInventorySummary::fromJson));
    return RecursiveInventorySnapshot{*id, *root, *captured, *depth, *entries, *summary};
}

namespace RecursiveInventoryService {

namespace {

// One of these names directly inside a folder makes scan() treat it as a closed unit. Adding a
// name hides the contents of matching folders from inventories.
const QStringList &projectMarkers()
{
    static const QStringList markers{QStringLiteral("package.json"), QStringLiteral("Package.swift"),
                                     QStringLiteral(".git"),         QStringLiteral("Cargo.toml"),
                                     QStringLiteral("go.mod"),       QStringLiteral("pom.xml"),
                                     QStringLiteral("pubspec.yaml"), QStringLiteral("Gemfile")};
    return markers;
}

// Finder-like: letters compared without case and accents first, digit runs by
// their value ("file9" before "file10"); our own so that the order does not depend on
// the locale the process runs in (the C locale has no numeric collation).
int finderCompare(const QString &a, const QString &b)
{
    // One collator per thread, because QCollator is not made for use from several threads at once,
    // and building one for each comparison would be costly.
    static thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // Two indexes, because digit runs of unequal length, as in "a007b" and "a7b", move them by
    // different amounts.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            // Leading zeros do not change the value; the last digit is kept so that "000" becomes
            // "0" and not an empty run.
            while (da.size() > 1 && da.front() == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.mid(1);
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // as text: "9" against "10" is settled by 1 < 2. Nothing is converted to an integer,
            // so very long runs cannot overflow.
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded(), cb = b.at(j).toCaseFolded();
        if (ca != cb) {
            if (const int c = collator.compare(QString(ca), QString(cb)); c != 0)
                return c;
            // The collator may call two different characters equal; their code order then decides,
            // so the answer is still not a tie.
            return ca < cb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // One text ended first and the rest matched, so the shorter goes first: "file" before "file1".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Reached by texts that differ at most in case or leading zeros, such as "file007" and
    // "file7". The plain comparison leaves 0 to identical texts, which keeps sorting repeatable.
    return a.compare(b);
}

// Children's absolute paths, or none when the folder cannot be listed (logged).
QStringList children(const QString &folder, bool includeHidden)
{
    QDir dir(folder);
    // System makes QDir list dangling links too, which scan() records as links. It also brings in
    // sockets and pipes, which scan() skips.
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (includeHidden)
        filters |= QDir::Hidden;
    if (!dir.isReadable()) {
        qCCritical(OrvLog::ai, "Inventory skipped %s: %s", qUtf8Printable(folder), std::strerror(EACCES));
        return {};
    }
    QStringList paths;
    // The root folder "/" already ends in a slash; adding another would give "//etc" and a
    // relative path starting with a slash. Sorting is left to the caller.
    for (const QString &name : dir.entryList(filters, QDir::NoSort))
        paths.append(folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name));
    return paths;
}

// Tells whether scan() should stop at this folder. The fixed names are tried first as they need no
// listing, and being asked for directly they are found even when hidden files are left out of the
// inventory.
bool hasProjectMarker(const QString &folder)
{
    for (const QString &marker : projectMarkers()) {
        struct stat st;
        // lstat() looks at the name itself, so a marker that is a dangling link still counts.
        if (::lstat(QFile::encodeName(folder + u'/' + marker).constData(), &st) == 0)
            return true;
    }
    // Xcode bundles carry the project's name, so they can only be recognised by suffix, which
    // takes a listing.
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString ext = QFileInfo(name).suffix().toLower();
        if (ext == u"xcodeproj" || ext == u"xcworkspace")
            return true;
    }
    return false;
}

QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot marks a hidden file and not an extension, so ".bashrc" has none, nor does
    // "notes." with nothing after the dot. "archive.tar.gz" gives "gz".
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

// Expects entries already sorted, as the order of equally large files comes from there. Packages
// count as directories too, so atomicPackageCount is a part of directoryCount and not an addition
// to it.
RecursiveInventorySummary makeSummary(const QList<RecursiveInventoryEntry> &entries, bool truncated)
{
    using K = RecursiveInventoryEntry::Kind;
    RecursiveInventorySummary s;
    QList<RecursiveInventoryEntry> files;
    for (const RecursiveInventoryEntry &e : entries) {
        // Counts every kind, links included: the folder "src", the file "src/a.cpp" and a link
        // "src/l" make 3 for "src".
        s.topLevelCounts[e.topLevelComponent] += 1;
        switch (e.kind) {
        case K::file:
            ++s.fileCount;
            s.totalBytes += e.byteSize;
            // Files without an extension are left out, so these counts may add up to less than
            // fileCount.
            if (!e.fileExtension.isEmpty())
                s.extensionCounts[e.fileExtension] += 1;
            files.append(e);
            break;
        case K::directory: ++s.directoryCount; break;
        case K::package:
            ++s.directoryCount;
            ++s.atomicPackageCount;
            break;
        case K::symbolicLink: break;
        }
    }
    // Stable, so files of equal size keep their path order and the cut at 20 gives the same list
    // for the same input.
    std::stable_sort(files.begin(), files.end(),
                     [](const auto &a, const auto &b) { return a.byteSize > b.byteSize; });
    s.largestFiles = files.mid(0, 20);
    s.truncated = truncated;
    return s;
}

} // namespace

// Strictly less: identical texts answer false both ways, as the standard sorts require.
bool lessInFinderOrder(const QString &a, const QString &b)
{
    return finderCompare(a, b) < 0;
}

std::expected<RecursiveInventorySnapshot, RecursiveInventoryError> scan(const QString &root, int maxDepth,
                                                                         int maxEntries, bool includeHidden)
{
    using K = RecursiveInventoryEntry::Kind;
    const QString cleaned = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(root));
    // Resolves links in the root, so paths are relative to the real folder. For a path that does
    // not exist the result is empty, and the cleaned path is kept so that the error can name it.
    const QString canonical = QFileInfo(cleaned).canonicalFilePath();
    const QString rootPath = canonical.isEmpty() ? cleaned : canonical;
    if (!QFileInfo(rootPath).isDir())
        return std::unexpected(RecursiveInventoryError{RecursiveInventoryError::Kind::rootNotDirectory, rootPath});

    // Zero and negative limits are raised to 1, so a scan reports at least the root's direct
    // children, or one entry.
    const int depthLimit = std::max(maxDepth, 1);
    const int entryLimit = std::max(maxEntries, 1);
    const QString prefix = rootPath.endsWith(u'/') ? rootPath : rootPath + u'/';

    struct Pending {
        QString path;
        int depth;
    };
    QList<Pending> stack;
    // An explicit stack in place of recursion. Children go in reverse Finder order because
    // takeLast() takes from the end: "b" then "a" are pushed, "a" comes out first, and its own
    // children land above "b", so they are visited before it.
    auto pushChildren = [&](const QString &folder, int depth) {
        QStringList kids = children(folder, includeHidden);
        std::sort(kids.begin(), kids.end(), [](const QString &a, const QString &b) { return lessInFinderOrder(b, a); });
        for (const QString &kid : kids)
            stack.append(Pending{kid, depth});
    };
    pushChildren(rootPath, 1);

    QList<RecursiveInventoryEntry> entries;
    bool truncated = false;
    while (!stack.isEmpty()) {
        const Pending item = stack.takeLast();
        const QString relative = item.path.startsWith(prefix) ? item.path.mid(prefix.size()) : QString();
        if (relative.isEmpty() || item.depth > depthLimit)
            continue;
        // Tested when a further item is waiting, so a tree with exactly entryLimit entries and
        // nothing left on the stack is not marked truncated. Reaching the depth limit does not set
        // the flag either.
        if (entries.size() >= entryLimit) {
            truncated = true;
            break;
        }
        struct stat st;
        // Links are examined and not followed. An item that vanished since its folder was listed
        // ends the whole scan with an error, and the entries gathered so far are dropped.
        if (::lstat(QFile::encodeName(item.path).constData(), &st) != 0)
            return std::unexpected(RecursiveInventoryError{RecursiveInventoryError::Kind::enumerationFailed,
                                                           item.path + QStringLiteral(": ")
                                                               + QString::fromLocal8Bit(std::strerror(errno))});
        RecursiveInventoryEntry entry;
        // New on every scan, so ids cannot be used to match the same file between two snapshots.
        entry.id = QUuid::createUuid();
        entry.relativePath = relative;
        // "src/app/main.cpp" gives "src"; an item directly in the root, such as "README.md", is
        // its own top-level component.
        entry.topLevelComponent = relative.section(u'/', 0, 0, QString::SectionSkipEmpty);
        if (entry.topLevelComponent.isEmpty())
            entry.topLevelComponent = relative;
        // Kept to the millisecond: 123456789 ns adds 123 ms and the rest is cut off.
        entry.modificationDate = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).addMSecs(st.st_mtim.tv_nsec / 1000000);
        // Has no children pushed even when it points to a folder, so links that form a cycle
        // cannot make the walk endless.
        if (S_ISLNK(st.st_mode)) {
            entry.kind = K::symbolicLink;
        } else if (S_ISDIR(st.st_mode)) {
            // The root is not tested for markers, so scanning a project's own folder still lists
            // its contents; nested projects become single entries.
            const bool atomic = hasProjectMarker(item.path);
            entry.kind = atomic ? K::package : K::directory;
            // At the depth limit the folder is recorded but not opened: with a limit of 1, "src"
            // appears and "src/main.cpp" does not.
            if (!atomic && item.depth < depthLimit)
                pushChildren(item.path, item.depth + 1);
        } else if (S_ISREG(st.st_mode)) {
            entry.kind = K::file;
            entry.byteSize = st.st_size;
            entry.fileExtension = extensionOf(relative.section(u'/', -1)).toLower();
        } else {
            // Skipped before the append, so these do not use up the entry limit.
            continue; // sockets, devices, pipes
        }
        entries.append(std::move(entry));
    }

    // The walk compared siblings, whereas this compares whole relative paths, so the two orders
    // can differ around slashes. It must run before makeSummary(), which relies on it for ties.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return lessInFinderOrder(a.relativePath, b.relativePath); });
    RecursiveInventorySnapshot snapshot;
    snapshot.id = QUuid::createUuid();
    snapshot.rootPath = rootPath;
    // Has to come before the entries are moved away below.
    snapshot.summary = makeSummary(entries, truncated);
    snapshot.capturedAt = QDateTime::currentDateTime();
    // The limit actually used, which differs from the argument when that was below 1.
    snapshot.maxDepth = depthLimit;
    snapshot.entries = std::move(entries);
    return snapshot;
}

} // namespace RecursiveInventoryService

// Pairs each snapshot with the moment it was put in. The age counts from there and not from the
// snapshot's own capturedAt, so an old snapshot put in now starts fresh.
struct RecursiveInventoryStore::Private {
    double timeToLive = RecursiveInventoryStore::kSharedTimeToLive;
    std::function<QDateTime()> clock;
    mutable std::mutex mutex;
    QHash<QUuid, std::pair<RecursiveInventorySnapshot, QDateTime>> snapshots;

    // put() calls this with the mutex held, so a clock passed in must not call back into the
    // store: the mutex is not recursive.
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTimeUtc(); }
};

RecursiveInventoryStore::RecursiveInventoryStore(double timeToLiveSeconds, std::function<QDateTime()> clock)
    : d(std::make_shared<Private>())
{
    d->timeToLive = timeToLiveSeconds;
    d->clock = std::move(clock);
}

// Old snapshots are cleared out here, as a side effect of adding one, so no timer is needed. The
// same id put in again replaces the earlier snapshot and restarts its age.
void RecursiveInventoryStore::put(const RecursiveInventorySnapshot &snapshot)
{
    std::lock_guard lock(d->mutex);
    const QDateTime now = d->now();
    for (auto it = d->snapshots.begin(); it != d->snapshots.end();) {
        // Strictly older: with a limit of 60 seconds, one aged 60.0 stays and one aged 60.001
        // goes. erase() returns the next position, which is why the loop advances in the other
        // branch alone.
        if (it->second.msecsTo(now) / 1000.0 > d->timeToLive)
            it = d->snapshots.erase(it);
        else
            ++it;
    }
    d->snapshots.insert(snapshot.id, {snapshot, d->now()});
}

// Looks up by id without regard to age, and answers nothing for an unknown id. The result is a
// copy made under the lock, so it stays usable after the store drops its own.
std::optional<RecursiveInventorySnapshot> RecursiveInventoryStore::snapshot(const QUuid &id) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->snapshots.constFind(id);
    if (it == d->snapshots.cend())
        return std::nullopt;
    return it->first;
}

// An id that is not there is no error; the map just stays as it was.
void RecursiveInventoryStore::remove(const QUuid &id)
{
    std::lock_guard lock(d->mutex);
    d->snapshots.remove(id);
}

} // namespace orv
