#pragma once
#include <QByteArray>
#include <QJsonDocument>
#include <QString>

struct QJsonParseError;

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
// The error is the user's words for the system's error ("Não há espaço disponível no
// dispositivo"): the log has it, and so does the window when a store's write fails.
// `Durability::cache` skips the syncs: for files that can be made again whenever they
// are found missing or empty (a crash may leave them so), where a sync only costs time.
enum class Durability { synced, cache };
[[nodiscard]] std::expected<void, QString> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                                               FileAccess access = FileAccess::ownerOnly,
                                                               Durability durability = Durability::synced);

// Indented JSON with object keys sorted (QJsonObject keeps them sorted).
[[nodiscard]] std::expected<void, QString> writeJsonAtomically(const QString &path, const QJsonDocument &doc);

// The error, as every error here, is the user's words for it ("Permissão negada").
[[nodiscard]] std::expected<QByteArray, QString> readWholeFile(const QString &path);

// Reads and parses a JSON file; the error names what went wrong, in the user's words:
// "objeto não terminado na posição 51".
[[nodiscard]] std::expected<QJsonDocument, QString> readJsonFile(const QString &path);
[[nodiscard]] std::expected<QJsonDocument, QString> parseJson(const QByteArray &bytes);
// Qt's own text follows whatever catalogue is loaded (English in tests and tools).
QString jsonParseErrorText(const QJsonParseError &error);

// The bytes writeJsonAtomically writes.
QByteArray indentedJson(const QJsonDocument &doc);

} // namespace orv
