#pragma once
// The base of every JSON store: one file, loaded whole, written whole through the
// store writer (off the calling thread, in call order, a write that a newer one
// overtakes dropped). What a store adds is its records and their JSON form.
//
// A file that exists but cannot be read or decoded is never written over. By the
// store's rule it is either kept where it is (the store starts empty and its changes
// live only until the application quits) or moved aside within its folder as
// "<stem>.corrupted-yyyyMMdd-HHmmss.json" (the store starts empty and saves again;
// when the move fails, it is kept and the store is read-only). Either way the user is
// told once, in the window, through the writer's fileKept(); a write that fails on
// disk is reported by the writer (writeFailed()).
//
// Not thread-safe by itself: a store calls it from its own thread or under its lock.
#include "config/StoreWriter.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

class QJsonDocument;
class QObject;

namespace orv {

struct JsonDecodeError;

class JsonStore {
public:
    enum class WhenUnreadable { keep, moveAside };
    // spaced: sorted keys, two-space indentation, "key" : value and "\/" (a file that
    // other programs share with us, CanonicalJson::writeSpaced).
    enum class Format { indented, compact, spaced };
    struct FileOptions {
        QString path;
        // What the user's changes are about, for the notices: "favoritos".
        QString subject;
        WhenUnreadable rule = WhenUnreadable::keep;
        Format format = Format::indented;
        StoreWriter::Folder folder = StoreWriter::Folder::mustExist;
        // The log line of an unreadable file, "%1" standing for the reason; empty gives
        // "Failed to load <file name>: %1".
        QString unreadableLog;
    };
    enum class State {
        absent,     // no file yet: the first save creates it
        loaded,     // decoded
        kept,       // unreadable and left in place: no save in this run
        movedAside, // unreadable and moved aside: the store starts empty and saves
        readOnly,   // unreadable and the move failed: no save in this run
    };

    JsonStore(StoreWriter &writer, FileOptions options);

    // Fills the store from the document, or says why it cannot (all or nothing).
    using Decode = std::function<std::expected<void, QString>(const QJsonDocument &)>;
    // Reads the file, or the bytes of a write still queued for it, and decodes it. An
    // absent file decodes nothing. May be called again (a store that re-reads its file
    // on every load); a file that reads again clears the earlier refusal. `localNow`
    // names a moved-aside file.
    State load(const Decode &decode, const QDateTime &localNow = QDateTime::currentDateTime());

    State state() const { return m_state; }
    bool isWritable() const { return m_state != State::kept && m_state != State::readOnly; }
    QString path() const { return m_options.path; }
    QString fileName() const;
    // Why the file could not be used, once it could not.
    std::optional<QString> loadError() const { return m_loadError; }
    // The name the file was moved aside to (no folder).
    std::optional<QString> movedTo() const { return m_movedTo; }

    // Queues the document. Refused without writing while the file is kept or read-only;
    // the error then says so. `done` hears how the write ended, on `context`'s thread.
    Result<void> save(const QJsonDocument &doc);
    Result<void> save(const QJsonDocument &doc, QObject *context, std::function<void(const Result<void> &)> done);

    StoreWriter &writer() const { return m_writer; }

    // What the window says of a file that could not be read and is kept as it is, the
    // reason as its detail: the one wording for every store, also for those that read
    // their file themselves.
    static Error keptNotice(const QString &fileName, const QString &reason, const QString &subject);
    // A record's decode failure as the reason in that notice, in the user's language
    // ("falta o campo obrigatório 'isDirectory' em '0'"); the error's own description is
    // English, for the models that read it.
    static QString decodeReason(const JsonDecodeError &error);

private:
    void refuse(const QString &reason, const QDateTime &localNow);

    StoreWriter &m_writer;
    FileOptions m_options;
    State m_state = State::absent;
    std::optional<QString> m_loadError;
    std::optional<QString> m_movedTo;
};

} // namespace orv
