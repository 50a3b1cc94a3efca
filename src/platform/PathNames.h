#pragma once
#include <QString>

namespace orv {

// The last component of a path read as a file address, as tab titles, recent folders
// and pinned resources name a folder: trailing slashes do not count, and the root
// folder gives "/".
QString lastPathComponent(const QString &path);

} // namespace orv
