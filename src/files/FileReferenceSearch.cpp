#include "files/FileReferenceSearch.h"

#include <QCollator>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace orv::FileReferenceSearch {

namespace {

struct RefEntry {
    QString path;
    QString name;
    bool isDirectory = false;
    dev_t device = 0; // folders only
    bool matches = false;
};

// Which entries a folder's listing keeps: those that match, and folders while they may
// still be entered. Entries that are neither are never decoded, sorted nor given a path.
struct RefFilter {
    QString needle;      // lower case; empty keeps every entry
    bool canDescend;     // whether folders of this level may still be entered
    QByteArray asciiNeedle; // the needle's bytes when it is plain ASCII, else empty
};

bool isAscii(const char *bytes)
{
    for (; *bytes; ++bytes)
        if (static_cast<unsigned char>(*bytes) >= 0x80)
            return false;
    return true;
}

// Not the C library's: lower-casing here must not depend on the locale, as QString's does not.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether an ASCII name holds the ASCII needle, case ignored: what lower-casing the
// decoded name and searching it gives, without decoding.
bool asciiContains(const char *name, const QByteArray &needle)
{
    const size_t n = std::strlen(name);
    const auto m = size_t(needle.size());
    for (size_t i = 0; i + m <= n; ++i) {
        size_t j = 0;
        while (j < m && asciiLower(name[i + j]) == needle[qsizetype(j)])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

// The visible entries of one folder that pass `filter`, ordered by name; what vanished
// since the listing is skipped. Only folders (and entries whose type the listing does
// not give) cost a stat, relative to the open folder.
std::optional<QList<RefEntry>> refListing(const QString &folder, const RefFilter &filter, const QCollator &collator)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    QList<RefEntry> entries;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    while (dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue; // hidden, ".", ".."
        const bool maybeFolder = e->d_type == DT_DIR || e->d_type == DT_UNKNOWN;
        // Most names are ASCII: a file whose name plainly misses the needle is dropped
        // before any decoding. Other names go the long way (a few non-ASCII letters
        // lower-case to ASCII ones).
        if (!filter.asciiNeedle.isEmpty() && !(maybeFolder && filter.canDescend) && isAscii(e->d_name) &&
            !asciiContains(e->d_name, filter.asciiNeedle))
            continue;
        QString name = QFile::decodeName(e->d_name);
        if (isIgnoredName(name))
            continue;
        const bool matches = !filter.needle.isEmpty() && name.toLower().contains(filter.needle);
        if (!filter.needle.isEmpty() && !matches && !(maybeFolder && filter.canDescend))
            continue; // neither offered nor entered: a plain file that does not match
        RefEntry entry{QString(), std::move(name), false, 0, matches};
        if (maybeFolder) {
            struct stat st {};
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            entry.isDirectory = S_ISDIR(st.st_mode);
            entry.device = st.st_dev;
            if (!filter.needle.isEmpty() && !matches && !entry.isDirectory)
                continue;
        }
        entry.path = prefix + entry.name;
        entries.append(std::move(entry));
    }
    ::closedir(dir);
    // One collation key per name: comparing keys is far cheaper than collating pairs.
    QList<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        keys.append({collator.sortKey(entries.at(i).name), i});
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    QList<RefEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto &key : std::as_const(keys))
        sorted.append(std::move(entries[key.second]));
    return sorted;
}

struct RefMatch {
    QString path;
    QString name;
    int depth;
    bool startsWith;
};

} // namespace

bool isIgnoredName(const QString &name)
{
    static const QSet<QString> names{QStringLiteral(".git"),  QStringLiteral("node_modules"), QStringLiteral("build"),
                                     QStringLiteral(".build"), QStringLiteral("DerivedData"), QStringLiteral("Pods"),
                                     QStringLiteral(".venv"),  QStringLiteral("dist"),        QStringLiteral("vendor"),
                                     QStringLiteral("target")};
    return names.contains(name);
}

QStringList search(const QString &query, const QString &folder, int limit)
{
    const QString needle = query.toLower();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList found;
    if (needle.isEmpty()) {
        for (const RefEntry &e : refListing(folder, {QString(), true, {}}, collator).value_or(QList<RefEntry>())) {
            if (found.size() >= limit)
                break;
            found.append(e.path);
        }
        return found;
    }
    struct stat rootStat {};
    if (::stat(QFile::encodeName(folder).constData(), &rootStat) != 0)
        return {};
    // Breadth first, each folder's entries by name: the first `limit` hits in that order
    // are the ones offered. Entries that neither match nor can be entered never reach
    // the sort, which is what keeps a folder of thousands of files cheap.
    const QByteArray asciiNeedle = needle.toUtf8();
    const bool plainNeedle = isAscii(asciiNeedle.constData()) && !asciiNeedle.contains('\0');
    QList<RefMatch> matches;
    QList<std::pair<QString, int>> level{{folder, 0}};
    while (!level.isEmpty() && matches.size() < limit) {
        QList<std::pair<QString, int>> next;
        for (const auto &[dir, depth] : std::as_const(level)) {
            const bool canDescend = depth + 1 <= kMaxDepth;
            const auto entries = refListing(dir, {needle, canDescend, plainNeedle ? asciiNeedle : QByteArray()}, collator);
            if (!entries)
                continue;
            for (const RefEntry &e : *entries) {
                if (e.matches) {
                    matches.append(RefMatch{e.path, e.name, depth, e.name.toLower().startsWith(needle)});
                    if (matches.size() >= limit)
                        break;
                }
                if (e.isDirectory && canDescend && e.device == rootStat.st_dev)
                    next.append({e.path, depth + 1});
            }
            if (matches.size() >= limit)
                break;
        }
        level = next;
    }
    std::stable_sort(matches.begin(), matches.end(), [&](const RefMatch &a, const RefMatch &b) {
        if (a.startsWith != b.startsWith)
            return a.startsWith;
        if (a.depth != b.depth)
            return a.depth < b.depth;
        return collator.compare(a.name, b.name) < 0;
    });
    for (const RefMatch &m : std::as_const(matches))
        found.append(m.path);
    return found;
}

} // namespace orv::FileReferenceSearch
