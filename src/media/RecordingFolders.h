#pragma once
// The recorder's folders under the system's temporary directory: each session's own
// folder and "orvane_pending_recordings", where a recording waits for its destination.
// Both are private to the user (0700); an existing one that is not ours, or is a link,
// is refused, since /tmp is shared.
#include <QString>

#include <expected>

namespace orv::RecordingFolders {

// Creates the folder (0700) or accepts an existing one of this user; the reason otherwise.
[[nodiscard]] std::expected<void, QString> makePrivate(const QString &path);

// The pending folder's path (not created).
QString pendingPath();

} // namespace orv::RecordingFolders
