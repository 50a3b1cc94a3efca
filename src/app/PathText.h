#pragma once
// Path texts as the application state compares and stores them: no file-system access,
// no symbolic links resolved.
#include <QString>

namespace orv::PathText {

// "~" and "~/..." with the given home folder; every other text unchanged.
QString expandTilde(const QString &path, const QString &homeDirectory);

// The path without its last component: "/a/b" → "/a", "/a" → "/", "~/x" → "~".
// Trailing slashes do not count; a bare name gives the current folder.
QString parentPath(const QString &path);

// Absolute, with "." segments removed and ".." segments resolved textually.
QString standardized(const QString &path);

} // namespace orv::PathText
