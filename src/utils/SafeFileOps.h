#pragma once
// File moves and copies that never replace what is at the target. On Linux rename(2)
// replaces silently; everything here goes through renameat2(RENAME_NOREPLACE) (or
// link + unlink where a file system lacks it), and a move across file systems copies
// beside the target under a hidden name first, then renames it in without replacing.
// Errors are the system's description of errno in the user's words (systemErrorText).
// Every function is blocking and thread-safe; callers keep them off the GUI thread
// for anything large.
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace orv::SafeFileOps {

struct Failure {
    int code = 0;     // errno; EEXIST when the target is taken
    QString message;  // strerror text, or our own
};
using Outcome = std::expected<void, Failure>;
// Bytes copied so far and in all, called on the copying thread as the copy goes.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Nothing at the path, not even a dangling link.
bool exists(const QString &path);
bool isDirectory(const QString &path); // follows links

// Fails with EEXIST when anything is at `to`.
Outcome renameNoReplace(const QString &from, const QString &to);
// renameNoReplace, or across file systems: copy beside `to`, rename in, remove `from`.
Outcome moveNoReplace(const QString &from, const QString &to, const Progress &progress = {});
// Copies a file or a whole tree (links copied as links, holes of sparse files kept as
// holes, permission bits and times kept) beside `to`, then renames it in; fails with
// EEXIST when `to` is taken, and leaves nothing behind on failure.
Outcome copyNoReplace(const QString &from, const QString &to, const Progress &progress = {});
// Removes a file, a link or a whole tree without following links.
Outcome removeTree(const QString &path);
// Puts `replacement` where `target` is, atomically: a file is renamed over, a folder is
// exchanged (RENAME_EXCHANGE) and the old one removed. `target` may be missing.
Outcome replaceWith(const QString &replacement, const QString &target);

// "device:inode:mtime-ns:size" of the item itself (links not followed), or nothing.
// Two texts differ when the path now names another item, or the item changed.
std::optional<QString> identity(const QString &path);

// A name in `folder` that nothing uses yet, hidden, for a write that renames in later.
QString temporarySibling(const QString &folder, const QString &tag);

} // namespace orv::SafeFileOps
