#pragma once
// The user's own folder for temporary work (converter output, converter profiles):
// <temp>/orvaneterm-<uid>, mode 0700. A folder of that name that is a link, belongs to
// someone else or cannot be made private is refused, so no other user can read or
// plant what a conversion writes there. Any thread.
#include <QString>

#include <expected>

namespace orv::PrivateTempFolder {

// The folder, made when missing; the error is for the user.
[[nodiscard]] std::expected<QString, QString> base();

// Checks an existing folder: a real folder owned by this user and closed to others
// (a folder of ours that is open is closed first).
[[nodiscard]] std::expected<void, QString> checkPrivate(const QString &path);

} // namespace orv::PrivateTempFolder
