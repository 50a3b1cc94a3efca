#pragma once
// Paths as the plan records compare them: absolute (a relative path is taken from the
// process's working folder), with "." and ".." components and repeated separators
// resolved away and no trailing separator. Symbolic links are not resolved: this is a
// spelling, not an identity, and the path may not exist.
#include <QString>

namespace orv::StandardPath {

QString standardized(const QString &path);
// The standardized path without its last component ("/a/b/c.txt" gives "/a/b"); the
// root is its own parent.
QString parentOf(const QString &path);

} // namespace orv::StandardPath
