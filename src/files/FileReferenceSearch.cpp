#include "files/FileReferenceSearch.h"

#include <QCollator>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace orv::FileReferenceSearch {

namespace {

struct RefEntry {
    QString path;
    QString name;
    bool isDirectory = false;
    dev_t device = 0; // folders only
};

// The visible entries of one folder by name; what vanished since the listing is skipped.
// Only folders (and entries whose type the listing does not give) cost a stat.
std::optional<QList<RefEntry>> refListing(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    QList<RefEntry> entries;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    while (dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue; // hidden, ".", ".."
        const QString name = QFile::decodeName(e->d_name);
        if (isIgnoredName(name))
            continue;
        RefEntry entry{prefix + name, name, false, 0};
        if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat(QFile::encodeName(entry.path).constData(), &st) != 0)
                continue;
            entry.isDirectory = S_ISDIR(st.st_mode);
            entry.device = st.st_dev;
        }
        entries.append(std::move(entry));
    }
    ::closedir(dir);
    // One collation key per name: comparing keys is far cheaper than collating pairs.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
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
    QStringList found;
    if (needle.isEmpty()) {
        for (const RefEntry &e : refListing(folder).value_or(QList<RefEntry>())) {
            if (found.size() >= limit)
                break;
            found.append(e.path);
        }
        return found;
    }
    struct stat rootStat {};
    if (::stat(QFile::encodeName(folder).constData(), &rootStat) != 0)
        return {};
    QList<RefMatch> matches;
    QList<std::pair<QString, int>> level{{folder, 0}};
    while (!level.isEmpty() && matches.size() < limit) {
        QList<std::pair<QString, int>> next;
        for (const auto &[dir, depth] : std::as_const(level)) {
            const auto entries = refListing(dir);
            if (!entries)
                continue;
            for (const RefEntry &e : *entries) {
                const QString lower = e.name.toLower();
                if (lower.contains(needle)) {
                    matches.append(RefMatch{e.path, e.name, depth, lower.startsWith(needle)});
                    if (matches.size() >= limit)
                        break;
                }
                if (e.isDirectory && depth + 1 <= kMaxDepth && e.device == rootStat.st_dev)
                    next.append({e.path, depth + 1});
            }
            if (matches.size() >= limit)
                break;
        }
        level = next;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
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
