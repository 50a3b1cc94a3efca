#pragma once
// Readers for records that a language model writes or that the application stores:
// exact, case-sensitive keys, unknown keys ignored, and a JsonDecodeError that names
// the path of the first value that did not fit. JsonWrite holds the writing side's
// one shared piece, a list of records as an array.
//
// A reader is any callable `Decoded<T>(const QJsonValue &value, const QString &path)`;
// the records' fromJson functions and the ones in JsonRead below all have that shape,
// so they compose: fields.required(u"observed", JsonRead::listOf(&ObservedFact::fromJson)).
#include "models/JsonDecodeError.h"
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <optional>
#include <type_traits>

// Declares `var` from a Decoded<T> expression and returns its error from the
// enclosing reader when it failed.
#define ORV_DECODE(var, expr)                                                                      \
    auto var = (expr);                                                                             \
    if (!var)                                                                                      \
        return std::unexpected(std::move(var).error());

namespace orv {

namespace JsonRead {

// Each fails on null (valueMissing) and on another JSON type (typeMismatch).
Decoded<QString> string(const QJsonValue &value, const QString &path);
Decoded<bool> boolean(const QJsonValue &value, const QString &path);
Decoded<double> number(const QJsonValue &value, const QString &path);
// A number without a fractional part that fits in 64 bits.
Decoded<qint64> integer(const QJsonValue &value, const QString &path);
Decoded<QStringList> stringList(const QJsonValue &value, const QString &path);
// The canonical text of a UUID (platform/Uuid); other text is corrupted data.
Decoded<QUuid> uuid(const QJsonValue &value, const QString &path);
// An ISO 8601 date text (platform/DateCoding); other text is corrupted data.
Decoded<QDateTime> iso8601Date(const QJsonValue &value, const QString &path);

// "a.b", "a.0"; a key at the root is the key alone.
QString childPath(const QString &path, const QString &key);

template <typename Read>
using ReadResult = typename std::invoke_result_t<Read, const QJsonValue &, const QString &>::value_type;

// A list whose elements all read with `read`; the first failing element fails the list.
template <typename Read>
auto listOf(Read read)
{
    return [read](const QJsonValue &value, const QString &path) -> Decoded<QList<ReadResult<Read>>> {
        if (value.isNull())
            return std::unexpected(JsonDecodeError::valueMissing(path, QStringLiteral("Array")));
        if (!value.isArray())
            return std::unexpected(JsonDecodeError::typeMismatch(path, QStringLiteral("Array")));
        const QJsonArray array = value.toArray();
        QList<ReadResult<Read>> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto element = read(array.at(i), childPath(path, QString::number(i)));
            if (!element)
                return std::unexpected(element.error());
            out.append(std::move(*element));
        }
        return out;
    };
}

// A reader over a record's `std::optional<T> fromJson(const QJsonValue &)`, which only
// says whether it decoded: a refusal is corrupted data at `path`.
template <typename T>
auto fromOptional(std::optional<T> (*decode)(const QJsonValue &))
{
    return [decode](const QJsonValue &value, const QString &path) -> Decoded<T> {
        std::optional<T> decoded = decode(value);
        if (!decoded)
            return std::unexpected(JsonDecodeError::dataCorrupted(path, QStringLiteral("Unreadable record")));
        return std::move(*decoded);
    };
}

// The value of a decoded record, or nothing, for callers that only ask whether it decoded.
template <typename T>
std::optional<T> toOptional(Decoded<T> decoded)
{
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

// One of the exact raw strings of E.
template <typename E>
Decoded<E> rawEnum(const QJsonValue &value, const QString &path)
{
    auto text = string(value, path);
    if (!text)
        return std::unexpected(text.error());
    if (auto e = fromRaw<E>(*text))
        return *e;
    return std::unexpected(JsonDecodeError::dataCorrupted(
        path, QStringLiteral("Unknown value '") + *text + QStringLiteral("' for '") + path + QLatin1Char('\'')));
}

// Lenient readers of stored records: an absent or null value gives the fallback (a fresh
// id), another JSON type or unreadable text gives none.
std::optional<QUuid> uuidOrFresh(const QJsonObject &object, QStringView key);
std::optional<QDateTime> dateOr(const QJsonObject &object, QStringView key, const QDateTime &fallback);

} // namespace JsonRead

namespace JsonWrite {

// Each record of `list` by its toJson(), in order.
template <typename T>
QJsonArray array(const QList<T> &list)
{
    QJsonArray out;
    for (const T &item : list)
        out.append(item.toJson());
    return out;
}

} // namespace JsonWrite

// The keys of one JSON object.
class JsonFields {
public:
    // `value` as an object; null fails as a missing value, any other type as a mismatch.
    static Decoded<JsonFields> open(const QJsonValue &value, const QString &path);

    const QJsonObject &object() const { return m_object; }
    QString pathOf(QStringView key) const { return JsonRead::childPath(m_path, key.toString()); }
    // Present and not null.
    bool has(QStringView key) const;

    // A missing key fails; a null is left to `read` (which reports it as missing).
    template <typename Read>
    auto required(QStringView key, Read read) const -> Decoded<JsonRead::ReadResult<Read>>
    {
        if (!m_object.contains(key))
            return std::unexpected(JsonDecodeError::keyMissing(m_path, key.toString()));
        return read(m_object.value(key), pathOf(key));
    }

    // A missing key or null gives nothing; a value that `read` refuses fails.
    template <typename Read>
    auto optional(QStringView key, Read read) const -> Decoded<std::optional<JsonRead::ReadResult<Read>>>
    {
        if (!has(key))
            return std::optional<JsonRead::ReadResult<Read>>{};
        auto v = read(m_object.value(key), pathOf(key));
        if (!v)
            return std::unexpected(v.error());
        return std::optional<JsonRead::ReadResult<Read>>{std::move(*v)};
    }

    // Lenient: nothing when the key is missing, null or refused by `read`. A refused
    // value is dropped, never silently: it is logged on the ai channel with its path.
    template <typename Read>
    auto lenient(QStringView key, Read read) const -> std::optional<JsonRead::ReadResult<Read>>
    {
        if (!has(key))
            return std::nullopt;
        auto v = read(m_object.value(key), pathOf(key));
        if (!v) {
            logDropped(v.error());
            return std::nullopt;
        }
        return std::move(*v);
    }

private:
    static void logDropped(const JsonDecodeError &error);

    JsonFields(QJsonObject object, QString path) : m_object(std::move(object)), m_path(std::move(path)) {}
    QJsonObject m_object;
    QString m_path;
};

} // namespace orv
