#pragma once
// The two safety questions the native tools and file actions ask: does the command
// guard block a command line outright, and may a path be touched inside a boundary.
// Kept behind these few functions so that the tools follow the safety library's
// own answers in one place.
#include <QString>

#include <optional>

namespace orv::ToolSafety {

// The guard classifies the line as blocked (irreversible damage to the system).
bool isBlocked(const QString &command);

// The path with "~" expanded, made absolute and clean, links resolved in its longest
// existing part (the rest appended as written).
QString canonical(const QString &path);

// Why `path` may not be touched inside the boundary rooted at `root` (system folders,
// other volumes and places outside the root are refused), as a text for the user
// that begins with the path; nothing when it may.
std::optional<QString> violation(const QString &path, const QString &root);

} // namespace orv::ToolSafety
