#pragma once
// Planners of two folder reorganisations, which only read: sorting the loose files of
// a folder into one sub-folder per extension, and bringing every nested file of a
// tree up into its root. Both choose collision-free names ("a (2).txt") and never
// plan a destination outside the root. Blocking; any thread.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>

namespace orv {

struct FolderByTypeMove {
    QString source;
    QString destination;
    QString folderName;
    bool operator==(const FolderByTypeMove &) const = default;
};

struct FolderByTypePlan {
    QString rootPath;
    QStringList folderNames; // Finder order
    QList<FolderByTypeMove> moves;
    int collisionCount = 0;
    int skippedDirectories = 0;
    int skippedPackages = 0;
};

struct FolderFlattenMove {
    QString source;
    QString destination;
    bool operator==(const FolderFlattenMove &) const = default;
};

struct FolderFlattenPlan {
    QString rootPath;
    QList<FolderFlattenMove> moves;
    QStringList emptyDirectories; // deepest first; only when asked for
    int collisionCount = 0;
    int atomicPackageCount = 0;
};

namespace FolderByTypeOrganizer {

// Loose files (links included) of the root's top level into "<extension>/" or
// "sem-extensao/"; folders, hidden items, .DS_Store and .localized stay. The error is
// the system's description when the root cannot be listed.
std::expected<FolderByTypePlan, QString> plan(const QString &root);

} // namespace FolderByTypeOrganizer

namespace FolderFlattener {

const QSet<QString> &ignorableNames();

// Every nested file, link and project folder of the tree (depth 32, hidden items
// left where they are) into the root. Fails with the inventory's description, or
// "O inventário ultrapassou N entradas; ..." when the tree has more than maxEntries.
std::expected<FolderFlattenPlan, QString> plan(const QString &root, bool removeEmpty, int maxEntries);

// No entries besides ignorable names; false when it cannot be listed.
bool isEffectivelyEmpty(const QString &folder);

} // namespace FolderFlattener

} // namespace orv
