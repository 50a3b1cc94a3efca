#pragma once
// Rules for the names and paths the explorer makes or compares: validation of a typed
// name, the collision-free names of queued copies, the numbered names of files
// written beside the user's, and path tests that compare whole components.
#include <QSet>
#include <QString>

#include <expected>
#include <optional>

namespace orv::FileNames {

// A name typed for a rename, a new folder or a saved clipboard: trimmed of white
// space at both ends; empty, ".", "..", or holding "/" or NUL is refused with the
// Portuguese reason.
std::expected<QString, QString> validated(const QString &typed);

// The name's extension as the explorer splits it: the text after the last dot, when
// that dot is neither the first nor the last character ("a.tar.gz" gives "gz",
// ".profile" and "notes" give none).
QString extensionOf(const QString &name);
QString baseOf(const QString &name);
// The extension shown and matched for an item: like extensionOf, but a leading dot
// counts (".gitignore" gives "gitignore").
QString pathExtension(const QString &name);

// The name itself when it is not in `taken`; otherwise "base (n).ext" with the first
// n from 2 up that is free. The chosen name is added to `taken`. Exact comparison.
QString collisionFreeName(const QString &name, QSet<QString> &taken);

// `wanted` when nothing exists there; otherwise "stem N.ext" in the same folder for
// the first N from 2 to 100 that is free; nothing when every one of them is taken.
std::optional<QString> uniqueDestination(const QString &wanted);

// Whether `path` is `root` or lies below it, comparing whole components after
// cleaning both ("/home/u2" is not under "/home/u").
bool isSameOrUnder(const QString &path, const QString &root);

// What the explorer's sanitiser makes of a name for a file it writes: / \ : ? * " < > |
// become "_", white space is trimmed, and an empty result is "Nova pasta".
QString sanitized(const QString &name);

} // namespace orv::FileNames
