#pragma once
// Small scan trees for the disk view tests: built in memory (no files), sizes and counts
// filled in as a finished scan has them.
#include "disk/DiskNode.h"

#include <QString>

#include <initializer_list>

namespace orv::test {

inline DiskNodePtr fileNode(const QString &name, qint64 size, bool symlink = false)
{
    return DiskNode::makeChild(name, {.isDirectory = false, .size = size, .isSymlink = symlink});
}

inline DiskNodePtr folderNode(const QString &name, std::initializer_list<DiskNodePtr> children,
                              DiskSkipReason skip = DiskSkipReason::none)
{
    DiskNodePtr folder = DiskNode::makeChild(name, {.isDirectory = true, .skipReason = skip});
    for (const DiskNodePtr &child : children)
        folder->appendChild(child);
    return folder;
}

// The root at `path` with sizes and counts propagated from the files up.
inline DiskNodePtr rootNode(const QString &path, std::initializer_list<DiskNodePtr> children)
{
    DiskNodePtr root = DiskNode::make(path, {.isDirectory = true}, std::vector<DiskNodePtr>(children));
    root->propagateSizes();
    root->propagateCounts();
    return root;
}

} // namespace orv::test
