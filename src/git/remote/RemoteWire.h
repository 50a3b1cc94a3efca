#pragma once
// Small readers shared by the two service clients and the sign-in: strict UTF-8,
// service dates, percent-encoding of address pieces and a JSON object reader that
// remembers the first missing or mistyped key.
#include "git/remote/RemoteGitError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace orv::RemoteWire {

// Nothing when the bytes are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray &bytes);

// ISO 8601 with or without fractional seconds, "Z" or an offset; the current moment
// when the text does not parse.
QDateTime serviceDate(const QString &text);

// One address piece: every byte outside the unreserved set is escaped.
QString encodePiece(const QString &piece);
// A path: each "/"-separated segment encoded, the slashes kept.
QString encodePath(const QString &path);

// The body as a JSON document; the reader's own text when it is not JSON.
RemoteResult<QJsonValue> parseJson(const QByteArray &body);

class JsonReader {
public:
    explicit JsonReader(const QJsonObject &object) : m_object(object) {}
    QString string(const char *key);
    qint64 integer(const char *key);
    bool boolean(const char *key);
    QJsonObject object(const char *key);
    QJsonArray array(const char *key);
    std::optional<QString> optionalString(const char *key);
    std::optional<qint64> optionalInteger(const char *key);
    std::optional<QJsonObject> optionalObject(const char *key);
    // Present and not null (any type).
    bool present(const char *key) const;

    bool ok() const { return m_failedKey.isEmpty(); }
    // decodingFailed naming the first bad key.
    RemoteGitError error() const;

private:
    QJsonValue take(const char *key, bool required);
    void fail(const char *key);

    QJsonObject m_object;
    QString m_failedKey;
};

// The array elements as objects; fails on an element of another type.
std::optional<QList<QJsonObject>> objects(const QJsonArray &array);

// The JSON array of a reply, each element read by `convert` (nothing: left out); the
// first bad element fails the whole reply.
template <typename T, typename Convert>
RemoteResult<QList<T>> convertArray(const QJsonValue &value, Convert convert)
{
    if (!value.isArray())
        return std::unexpected(RemoteGitError::decodingFailed(QStringLiteral("lista esperada")));
    const auto elements = objects(value.toArray());
    if (!elements)
        return std::unexpected(RemoteGitError::decodingFailed(QStringLiteral("objeto esperado")));
    QList<T> result;
    for (const QJsonObject &element : *elements) {
        RemoteResult<std::optional<T>> converted = convert(element);
        if (!converted)
            return std::unexpected(converted.error());
        if (*converted)
            result.append(**converted);
    }
    return result;
}


} // namespace orv::RemoteWire
