/*
 * Loads one JSON file whole and saves it whole, with reads and writes going through the store
 * writer. load() chains reading, parsing and the caller's decoder; the first failure goes to
 * refuse(), which leaves the file in place or renames it and records the outcome in m_state.
 * save() consults that state first, so a refused file left in place is not written until a later
 * load() finds it readable or gone. The remaining helpers turn failure details into Portuguese
 * text for the notices.
 */
#include "config/JsonStore.h"

#include "models/CanonicalJson.h"
#include "models/JsonDecodeError.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"
#include "platform/SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// Renames without replacing anything at the target; on a file system without
// RENAME_NOREPLACE, a hard link (which fails on a taken name) and an unlink.
std::expected<void, QString> moveNoReplace(const QString &from, const QString &to)
{
    // Both encoded names stay in locals because constData() points into them during the system
    // calls.
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return {};
    // Only these two codes suggest that the flag is unsupported. A taken name gives EEXIST, which
    // is a real answer and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(systemErrorText(errno));
    if (::link(f.constData(), t.constData()) != 0)
        return std::unexpected(systemErrorText(errno));
    ::unlink(f.constData());
    return {};
}

} // namespace

JsonStore::JsonStore(StoreWriter &writer, FileOptions options) : m_writer(writer), m_options(std::move(options)) {}

QString JsonStore::fileName() const
{
    return QFileInfo(m_options.path).fileName();
}

JsonStore::State JsonStore::load(const Decode &decode, const QDateTime &localNow)
{
    // After a move aside the file is absent because of that move, so a repeated load keeps
    // reporting movedAside rather than a first run. Absence also lifts an earlier kept or readOnly
    // state, and saving works again.
    if (!m_writer.exists(m_options.path)) {
        if (m_state != State::movedAside)
            m_state = State::absent;
        m_loadError.reset();
        return m_state;
    }
    QString error;
    // The conditions run in order and stop at the first failure, so the decoder sees only a
    // document that parsed, and error holds the reason of the step that failed.
    if (const auto bytes = m_writer.read(m_options.path); !bytes) {
        error = bytes.error();
    } else if (const auto doc = parseJson(*bytes); !doc) {
        error = doc.error();
    } else if (const auto decoded = decode(*doc); !decoded) {
        error = decoded.error();
    } else {
        m_state = State::loaded;
        m_loadError.reset();
        return m_state;
    }
    refuse(error, localNow);
    return m_state;
}

void JsonStore::refuse(const QString &reason, const QDateTime &localNow)
{
    m_loadError = reason;
    const QString name = fileName();
    // An empty template gives the standard line, one with %1 receives the reason, and one without
    // a marker is logged unchanged, because arg() would find nothing to replace and make Qt print
    // a warning.
    const QString logLine = m_options.unreadableLog.isEmpty()
                                ? QStringLiteral("Failed to load %1: %2").arg(name, reason)
                                : m_options.unreadableLog.contains(u"%1") ? m_options.unreadableLog.arg(reason)
                                                                         : m_options.unreadableLog;
    QString notice;
    if (m_options.rule == WhenUnreadable::keep) {
        // Nothing is lost while the file stays, so this is no critical event.
        qCWarning(OrvLog::config, "%s", qUtf8Printable(logLine));
        m_state = State::kept;
        notice = keptNotice(name, reason, m_options.subject).message;
    } else {
        qCCritical(OrvLog::config, "%s", qUtf8Printable(logLine));
        const QFileInfo info(m_options.path);
        // completeBaseName() drops only the last suffix, so "a.b.json" keeps the stem "a.b". The
        // time stamp has whole seconds: a second refusal within the same second produces a taken
        // name, the move fails, and the store turns read-only instead of replacing the earlier
        // copy.
        const QString aside = info.completeBaseName() + QStringLiteral(".corrupted-") +
                              localNow.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".json");
        if (const auto moved = moveNoReplace(m_options.path, info.absolutePath() + u'/' + aside); moved) {
            qCCritical(OrvLog::config, "%s corrompido movido para %s; continuando com lista vazia.", qUtf8Printable(name),
                       qUtf8Printable(aside));
            m_state = State::movedAside;
            m_movedTo = aside;
            // Passing all values in one arg() call fills the markers in a single pass, so a "%1"
            // that happens to occur inside the reason is not substituted again.
            notice = QStringLiteral("%1 não pôde ser lido (%2) e foi renomeado para %3 na mesma pasta; a lista de %4 "
                                    "recomeça vazia.")
                         .arg(name, reason, aside, m_options.subject);
        } else {
            qCCritical(OrvLog::config,
                       "Falha ao mover %s corrompido para backup: %s. Entrando em modo somente-leitura.",
                       qUtf8Printable(name), qUtf8Printable(moved.error()));
            m_state = State::readOnly;
            notice = QStringLiteral("%1 não pôde ser lido (%2) nem renomeado (%3) e foi mantido como está. Até fechar o "
                                    "OrvaneTerm, alterações de %4 não serão salvas.")
                         .arg(name, reason, moved.error(), m_options.subject);
        }
    }
    m_writer.reportKept(m_options.path, Error::of(notice, reason));
}

Error JsonStore::keptNotice(const QString &fileName, const QString &reason, const QString &subject)
{
    return Error::of(QStringLiteral("%1 não pôde ser lido (%2) e foi mantido como está. Até fechar o OrvaneTerm, "
                                    "alterações de %3 não serão salvas.")
                         .arg(fileName, reason, subject),
                     reason);
}

namespace {

// The decoders' type names ("String", "Dictionary") in words.
QString typeInWords(const QString &type)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("String"), QStringLiteral("texto")},
        {QStringLiteral("Int"), QStringLiteral("número inteiro")},
        {QStringLiteral("Int64"), QStringLiteral("número inteiro")},
        {QStringLiteral("Double"), QStringLiteral("número")},
        {QStringLiteral("Number"), QStringLiteral("número")},
        {QStringLiteral("Bool"), QStringLiteral("verdadeiro ou falso")},
        {QStringLiteral("Object"), QStringLiteral("objeto")},
        {QStringLiteral("Dictionary"), QStringLiteral("objeto")},
        {QStringLiteral("Array"), QStringLiteral("lista")}};
    // A type missing from the table is shown under the decoder's own name.
    return words.value(type, type);
}

// The details the decoders give for a bad value, in words; others get a plain "valor
// inválido" rather than English.
QString corruptionInWords(const QString &detail)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("Invalid UUID string"), QStringLiteral("UUID inválido")},
        {QStringLiteral("Invalid ISO 8601 date"), QStringLiteral("data ISO 8601 inválida")},
        {QStringLiteral("Number out of range"), QStringLiteral("número fora do intervalo")},
        {QStringLiteral("Number does not fit in Int32"), QStringLiteral("número fora do intervalo")},
        {QStringLiteral("Invalid UTF-8"), QStringLiteral("UTF-8 inválido")},
        {QStringLiteral("Unreadable record"), QStringLiteral("registro ilegível")},
        {QStringLiteral("Negative size"), QStringLiteral("tamanho negativo")}};
    return words.value(detail, QStringLiteral("valor inválido"));
}

} // namespace

QString JsonStore::decodeReason(const JsonDecodeError &error)
{
    // The location is left out when the path is empty. A typeMismatch with path "2" and detail
    // "String" reads "tipo errado em '2' (esperado: texto)"; without a path it reads "tipo errado
    // (esperado: texto)".
    const QString where = error.path.isEmpty() ? QString() : QStringLiteral(" em '") + error.path + u'\'';
    switch (error.kind) {
    case JsonDecodeError::Kind::typeMismatch:
        return QStringLiteral("tipo errado") + where + QStringLiteral(" (esperado: ") + typeInWords(error.detail) +
               u')';
    case JsonDecodeError::Kind::valueMissing:
        return QStringLiteral("valor nulo") + where + QStringLiteral(" (esperado: ") + typeInWords(error.detail) +
               u')';
    case JsonDecodeError::Kind::keyMissing:
        return QStringLiteral("falta o campo obrigatório '") + error.detail + u'\'' + where;
    case JsonDecodeError::Kind::dataCorrupted:
        return corruptionInWords(error.detail) + where;
    }
    // Reached only if kind matches none of the cases; having no default label lets compiler
    // warnings point out a kind added later.
    return QStringLiteral("os dados não estão no formato esperado");
}

Result<void> JsonStore::save(const QJsonDocument &doc)
{
    return save(doc, nullptr, {});
}

// Success here means that the document was queued, not that it is on disk; the disk result goes to
// `done`. When this returns an error, nothing was queued and `done` is not called.
Result<void> JsonStore::save(const QJsonDocument &doc, QObject *context, std::function<void(const Result<void> &)> done)
{
    if (!isWritable()) {
        // Only the read-only state logs each refused save; a kept file returns the same error
        // without a log line.
        if (m_state == State::readOnly)
            qCCritical(OrvLog::config, "%s em modo somente-leitura; gravação ignorada.", qUtf8Printable(fileName()));
        // refuse() stores the reason before it sets either refusing state, so the empty text is a
        // mere fallback.
        const QString reason = m_loadError.value_or(QString());
        return std::unexpected(Error::of(
            QStringLiteral("Alteração não salva: %1 não pôde ser lido (%2) e foi preservado sem alterações.")
                .arg(fileName(), reason),
            reason));
    }
    QByteArray bytes;
    switch (m_options.format) {
    case Format::indented: bytes = indentedJson(doc); break;
    case Format::compact: bytes = doc.toJson(QJsonDocument::Compact); break;
    case Format::spaced: {
        // The writer takes a value, so the root is unwrapped from the document. A document that is
        // no array, even an empty one, is passed on as an object.
        const QJsonValue root = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        auto written = CanonicalJson::writeSpaced(root);
        // This form can fail to encode; returning before the write leaves the file with its
        // previous contents.
        if (!written)
            return std::unexpected(Error::of(QStringLiteral("Alteração não salva: %1 (%2).").arg(fileName(), written.error()),
                                             written.error()));
        bytes = *written;
        break;
    }
    }
    // The document is already encoded at this point, so the queued write depends on the bytes
    // alone and the caller may change its data at once.
    QFuture<Result<void>> written = m_writer.write(m_options.path, bytes, m_options.folder);
    // Both are needed: without a context there is no thread to deliver on, and the callback is
    // dropped. Letting the future go neither cancels the write nor waits for it.
    if (context && done)
        written.then(context, [done = std::move(done)](const Result<void> &result) { done(result); });
    return {};
}

} // namespace orv
