#pragma once
// Lists and extracts the archives the explorer browses, through the programs Debian
// ships: unzip, tar, 7z, lsar/unar (unrar where installed). Blocking calls for worker
// threads; each takes an optional cancellation token that kills the running tool.
//
// Extraction is guarded: a member whose path is absolute, holds "..", or is a link
// leading out of the destination is refused; members named "-x" or "a*b" reach the
// tools as exact names; everything is unpacked into a fresh private folder first,
// checked, and only then moved to where it was asked for, never over anything.
#include "files/ArchiveTypes.h"
#include "platform/Cancellation.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace orv::ArchiveService {

using Cancel = std::optional<CancellationToken>;

// Every member as the tool printed it; unsupportedExtension before any tool is looked up.
std::expected<QList<ArchiveEntry>, ArchiveError> list(const QString &archivePath, const Cancel &cancel = {});

// Writes one member's content to the file `destination`, which must not exist yet.
std::expected<void, ArchiveError> extractEntry(const ArchiveEntry &entry, const QString &archivePath,
                                               const QString &destination, const Cancel &cancel = {});

// Unpacks the whole archive into `destination` when nothing is there yet, else into a
// new folder inside it named after the archive ("pack", "pack 2", ...). Gives the
// folder that now holds the members.
std::expected<QString, ArchiveError> extractAll(const QString &archivePath, const QString &destination,
                                                const Cancel &cancel = {});

// Why a member path may not be extracted, or nothing when it is safe.
std::optional<QString> unsafeMemberReason(const ArchiveEntry &entry);

// A fresh private folder for members opened from archives (previews, drags). All of
// them are removed by removeTemporaryFolders(), which the application calls at quit.
QString makeTemporaryFolder();
void removeTemporaryFolders();

} // namespace orv::ArchiveService
