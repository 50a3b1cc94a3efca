#pragma once
#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <expected>

namespace orv {

// Who may read a file written atomically.
enum class FileAccess {
    ownerOnly, // 0600, whatever the file had: the application's own data
    asBefore,  // the replaced file's mode, or the umask's for a new file: the user's files
};

// Every store writes through here: the bytes go to a temporary file in the same
// folder, which then replaces the old file, so a reader never sees half a file. The
// temporary file is written unbuffered and synced, and every write, the sync and the
// close are checked: a full disk or a size limit fails the call and leaves the old
// file as it was. A symbolic link is followed, so the file it names is replaced.
// The error is the platform's description, for the log.
// `Durability::cache` skips the syncs: for files that can be made again whenever they
// are found missing or empty (a crash may leave them so), where a sync only costs time.
enum class Durability { synced, cache };
[[nodiscard]] std::expected<void, QString> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                                               FileAccess access = FileAccess::ownerOnly,
                                                               Durability durability = Durability::synced);

// Indented JSON with object keys sorted (QJsonObject keeps them sorted).
[[nodiscard]] std::expected<void, QString> writeJsonAtomically(const QString &path, const QJsonDocument &doc);

[[nodiscard]] std::expected<QByteArray, QString> readWholeFile(const QString &path);

// Reads and parses a JSON file; the error names what went wrong.
[[nodiscard]] std::expected<QJsonDocument, QString> readJsonFile(const QString &path);
[[nodiscard]] std::expected<QJsonDocument, QString> parseJson(const QByteArray &bytes);

// The bytes writeJsonAtomically writes.
QByteArray indentedJson(const QJsonDocument &doc);

} // namespace orv
