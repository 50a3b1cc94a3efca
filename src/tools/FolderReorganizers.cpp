/*
 * Works out where each entry would move and returns that as a plan, without creating, moving or
 * removing anything. Both planners resolve the root first, gather entries from the disk, sort
 * them, and then ask for a name that is not yet taken in the target folder. They share the path
 * helpers and the set of ignorable names. A plan reflects the disk as it stood during the call, so
 * a later change can make it stale.
 */
#include "tools/FolderReorganizers.h"

#include "files/FileNames.h"
#include "tools/RecursiveInventory.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace orv {

namespace {

// Resolves links so that root, sources and destinations share one spelling when isUnder compares
// them. canonicalFilePath is empty for a path that does not exist; the cleaned absolute path is
// then kept, so that the error can name it.
QString resolvedRoot(const QString &root)
{
    const QString cleaned = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(root));
    const QString canonical = QFileInfo(cleaned).canonicalFilePath();
    return canonical.isEmpty() ? cleaned : canonical;
}

QString joined(const QString &folder, const QString &name)
{
    // For the root "/" the name "a" gives "/a", not "//a".
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

// Includes hidden entries and broken links, since those names are occupied too. A folder that does
// not exist yet yields an empty set.
QSet<QString> namesIn(const QString &folder)
{
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return QSet<QString>(names.begin(), names.end());
}

bool isUnder(const QString &path, const QString &root)
{
    // The added slash keeps siblings out: "/data/old" is not under "/data/o".
    return path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

} // namespace

const QSet<QString> &FolderFlattener::ignorableNames()
{
    static const QSet<QString> names{QStringLiteral(".DS_Store"), QStringLiteral(".localized")};
    return names;
}

std::expected<FolderByTypePlan, QString> FolderByTypeOrganizer::plan(const QString &root)
{
    FolderByTypePlan plan;
    plan.rootPath = resolvedRoot(root);
    QDir dir(plan.rootPath);
    // QDir gives no reason for a failed listing, so the error code is chosen here: ENOENT for
    // nothing there, ENOTDIR for something that is not a folder, EACCES for a folder that cannot
    // be read.
    if (!QFileInfo(plan.rootPath).isDir() || !dir.isReadable())
        return std::unexpected(plan.rootPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(
                                   QFileInfo::exists(plan.rootPath) ? (QFileInfo(plan.rootPath).isDir() ? EACCES : ENOTDIR)
                                                                    : ENOENT)));
    QStringList loose;
    // Leaving out the Hidden flag keeps dot names in place, while System brings in broken links.
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (FolderFlattener::ignorableNames().contains(name))
            continue;
        struct stat st;
        const QString path = joined(plan.rootPath, name);
        // lstat does not follow links, so a link to a folder counts as loose, while a real folder
        // is skipped. One failed call ends the whole plan.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return std::unexpected(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        if (S_ISDIR(st.st_mode)) {
            ++plan.skippedDirectories;
            continue;
        }
        loose.append(name);
    }
    std::sort(loose.begin(), loose.end(), RecursiveInventoryService::lessInFinderOrder);

    QHash<QString, QSet<QString>> taken;
    QSet<QString> folders;
    for (const QString &name : loose) {
        // Lower case brings "A.PDF" and "b.pdf" together in the folder "pdf".
        const QString extension = FileNames::extensionOf(name).trimmed();
        const QString folderName = extension.isEmpty() ? QStringLiteral("sem-extensao") : extension.toLower();
        folders.insert(folderName);
        const QString folder = joined(plan.rootPath, folderName);
        // Each target folder is listed once, at its first file. If "txt" already holds "a.txt", a
        // loose "a.txt" becomes "a (2).txt" and collisionCount rises by one.
        if (!taken.contains(folderName))
            taken.insert(folderName, namesIn(folder));
        const QString chosen = FileNames::collisionFreeName(name, taken[folderName]);
        if (chosen != name)
            ++plan.collisionCount;
        const QString destination = joined(folder, chosen);
        if (isUnder(destination, plan.rootPath))
            plan.moves.append(FolderByTypeMove{joined(plan.rootPath, name), destination, folderName});
    }
    plan.folderNames = QStringList(folders.begin(), folders.end());
    std::sort(plan.folderNames.begin(), plan.folderNames.end(), RecursiveInventoryService::lessInFinderOrder);
    return plan;
}

std::expected<FolderFlattenPlan, QString> FolderFlattener::plan(const QString &root, bool removeEmpty, int maxEntries)
{
    using K = RecursiveInventoryEntry::Kind;
    FolderFlattenPlan plan;
    plan.rootPath = resolvedRoot(root);
    const auto inventory = RecursiveInventoryService::scan(plan.rootPath, 32, maxEntries, false);
    if (!inventory)
        return std::unexpected(inventory.error().description());
    // A truncated scan would leave part of the tree out of the plan, so it is refused as a whole.
    if (inventory->summary.truncated)
        return std::unexpected(QStringLiteral("O inventário ultrapassou ") + QString::number(maxEntries)
                               + QStringLiteral(" entradas; recuse achatar às cegas e peça um recorte."));
    plan.atomicPackageCount = inventory->summary.atomicPackageCount;

    // Starts with what the root already holds, folders and hidden items included, so that a nested
    // file is not given one of those names.
    QSet<QString> taken = namesIn(plan.rootPath);
    QList<RecursiveInventoryEntry> nested;
    // A relative path without a slash is already in the root. Plain directories are not moved
    // themselves, only what they hold.
    for (const RecursiveInventoryEntry &e : inventory->entries)
        if (e.relativePath.contains(u'/') && e.kind != K::directory)
            nested.append(e);
    std::stable_sort(nested.begin(), nested.end(), [](const auto &a, const auto &b) {
        return RecursiveInventoryService::lessInFinderOrder(a.relativePath, b.relativePath);
    });
    for (const RecursiveInventoryEntry &e : nested) {
        const QString source = joined(plan.rootPath, e.relativePath);
        const QString own = e.relativePath.section(u'/', -1);
        const QString name = FileNames::collisionFreeName(own, taken);
        if (name != own)
            ++plan.collisionCount;
        const QString destination = joined(plan.rootPath, name);
        // The by-type planner leaves such a move out; here it fails the whole plan.
        if (!isUnder(destination, plan.rootPath) && QFileInfo(destination).path() != plan.rootPath)
            return std::unexpected(QStringLiteral("O destino sairia da pasta raiz: ") + destination);
        plan.moves.append(FolderFlattenMove{source, destination});
    }
    if (removeEmpty) {
        // Lists each directory the scan found, with no test of whether the moves would empty it.
        for (const RecursiveInventoryEntry &e : inventory->entries)
            if (e.kind == K::directory)
                plan.emptyDirectories.append(joined(plan.rootPath, e.relativePath));
        // More slashes mean deeper, so "/r/a/b" comes before "/r/a" and a child can be removed
        // before its parent.
        std::sort(plan.emptyDirectories.begin(), plan.emptyDirectories.end(), [](const QString &a, const QString &b) {
            const qsizetype da = a.count(u'/'), db = b.count(u'/');
            if (da != db)
                return da > db;
            return RecursiveInventoryService::lessInFinderOrder(b, a);
        });
    }
    return plan;
}

bool FolderFlattener::isEffectivelyEmpty(const QString &folder)
{
    QDir dir(folder);
    if (!QFileInfo(folder).isDir() || !dir.isReadable())
        return false;
    // Hidden entries must be listed: the flatten plan leaves them in place, and a folder that
    // still holds one is not empty.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return std::all_of(names.begin(), names.end(), [](const QString &n) { return ignorableNames().contains(n); });
}

} // namespace orv
