#pragma once
// Path texts as the application compares and stores them, for every library: no
// file-system access, symbolic links not resolved, so a path that does not exist (a
// folder of a saved tab, a path in a plan) is handled like any other.
#include <QString>

namespace orv::PathText {

// "~" and "~/..." with the given home folder; every other text unchanged ("~user" too).
QString expandTilde(const QString &path, const QString &homeDirectory);
// The same with the user's home folder.
QString expandTilde(const QString &path);

// Absolute (a relative path is taken from the process's working folder), with "." and
// ".." components and repeated separators resolved away, nothing above the root, and
// no trailing separator. A spelling, not an identity.
QString standardized(const QString &path);

// The path without its last component: "/a/b" → "/a", "/a" → "/", "~/x" → "~".
// Trailing slashes do not count; a bare name gives the current folder.
QString parentPath(const QString &path);
// The standardized path without its last component ("/a/b/c.txt" gives "/a/b"); the
// root is its own parent.
QString parentOf(const QString &path);

} // namespace orv::PathText
