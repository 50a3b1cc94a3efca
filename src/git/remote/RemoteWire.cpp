/*
 * Turns raw service replies into checked values: bytes to text, text to UTC dates, bodies to JSON
 * and JSON keys to typed fields; it also escapes address pieces for requests. The typed getters of
 * JsonReader report trouble through one shared field rather than their return value, so a caller
 * reads its keys first, then tests ok() and drops the values when it is false. The process-wide
 * thread pool behind runRemoteTask is defined here too.
 */
#include "git/remote/RemoteWire.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrl>

namespace orv::RemoteWire {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call: a lone byte C3 fails, while C3 A9 gives one character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decode runs on the conversion to QString, so hasError() has to be read after this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QDateTime serviceDate(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return QDateTime::currentDateTimeUtc();
    return date.toUTC();
}

QString encodePiece(const QString &piece)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(piece));
}

QString encodePath(const QString &path)
{
    // Splitting comes first because encodePiece would turn a slash into %2F: "a b/c" gives
    // "a%20b/c". Empty segments survive, so leading and doubled slashes stay.
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString &segment : segments)
        segment = encodePiece(segment);
    return segments.join(QLatin1Char('/'));
}

RemoteResult<QJsonValue> parseJson(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(RemoteGitError::decodingFailed(error.errorString()));
    if (document.isArray())
        return QJsonValue(document.array());
    return QJsonValue(document.object());
}

// Shared lookup of the getters. With `required`, null counts as missing; the getter's own type
// check then fails the same key again, which changes nothing.
QJsonValue JsonReader::take(const char *key, bool required)
{
    const QJsonValue value = m_object.value(QLatin1String(key));
    if (required && (value.isUndefined() || value.isNull()))
        fail(key);
    return value;
}

void JsonReader::fail(const char *key)
{
    // The first key wins, and nothing clears it: a reader that failed once stays failed.
    if (m_failedKey.isEmpty())
        m_failedKey = QString::fromLatin1(key);
}

bool JsonReader::present(const char *key) const
{
    const QJsonValue value = m_object.value(QLatin1String(key));
    return !value.isUndefined() && !value.isNull();
}

QString JsonReader::string(const char *key)
{
    const QJsonValue value = take(key, true);
    if (!value.isString())
        fail(key);
    return value.toString();
}

qint64 JsonReader::integer(const char *key)
{
    const QJsonValue value = take(key, true);
    // toInteger() gives 0 for a number that is not whole or does not fit qint64, so 1.5 compares
    // unequal and fails, while 3.0 passes as 3.
    if (!value.isDouble() || value.toDouble() != double(value.toInteger()))
        fail(key);
    return value.toInteger();
}

bool JsonReader::boolean(const char *key)
{
    const QJsonValue value = take(key, true);
    if (!value.isBool())
        fail(key);
    return value.toBool();
}

QJsonObject JsonReader::object(const char *key)
{
    const QJsonValue value = take(key, true);
    if (!value.isObject())
        fail(key);
    return value.toObject();
}

QJsonArray JsonReader::array(const char *key)
{
    const QJsonValue value = take(key, true);
    if (!value.isArray())
        fail(key);
    return value.toArray();
}

std::optional<QString> JsonReader::optionalString(const char *key)
{
    const QJsonValue value = take(key, false);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        fail(key);
    return value.toString();
}

std::optional<qint64> JsonReader::optionalInteger(const char *key)
{
    const QJsonValue value = take(key, false);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        fail(key);
    return value.toInteger();
}

std::optional<QJsonObject> JsonReader::optionalObject(const char *key)
{
    const QJsonValue value = take(key, false);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        fail(key);
    return value.toObject();
}

RemoteGitError JsonReader::error() const
{
    return RemoteGitError::decodingFailed(QStringLiteral("chave \"%1\" ausente ou de outro tipo").arg(m_failedKey));
}

std::optional<QList<QJsonObject>> objects(const QJsonArray &array)
{
    QList<QJsonObject> result;
    result.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::nullopt;
        result.append(value.toObject());
    }
    return result;
}

} // namespace orv::RemoteWire

#include "git/remote/RemoteTask.h"

namespace orv {

QThreadPool &remotePool()
{
    // Built on first use and never deleted, so no static destructor waits at exit for a request
    // that is still blocked.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(8);
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return *pool;
}

} // namespace orv
