#pragma once
// Colour tags and comments of files, kept where other Linux file managers keep them:
// the extended attributes user.xdg.tags (comma-separated names) and user.xdg.comment.
// Links are not followed. Blocking and thread-safe.
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace orv::FileTags {

// Empty when the item has none or its attributes cannot be read.
QStringList tags(const QString &path);
// Replaces every tag; an empty list removes the attribute. The error is the system's.
std::expected<void, QString> setTags(const QString &path, const QStringList &tags);

std::optional<QString> comment(const QString &path);

} // namespace orv::FileTags
