#pragma once
// The permanent delete of the disk analyzer: a file or a link is unlinked (a link's
// target is never touched), a folder is removed with its contents without following
// links, and a folder that holds a mount point anywhere below it (or is one) is refused
// before anything is removed, so a delete never reaches into another file system.
// Blocking; run it off the GUI thread.
#include <QByteArray>
#include <QString>

#include <expected>

namespace orv::DiskNodeRemoval {

std::expected<void, QString> removePermanently(const QString &path);
// The same against a given mount table (the text of /proc/self/mountinfo).
std::expected<void, QString> removePermanently(const QString &path, const QByteArray &mountinfo);

} // namespace orv::DiskNodeRemoval
