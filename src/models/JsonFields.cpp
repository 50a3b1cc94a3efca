/*
 * Reads single JSON values strictly, with no conversion between types, and gives access to the
 * fields of an object. The readers share one form, a value and its path in, a Decoded out, so they
 * can be passed to required() or combined by listOf(). uuidOrFresh() and dateOr() are the lenient
 * side: they fill in an absent value but still report a damaged one as nothing.
 */
#include "models/JsonFields.h"

#include "platform/DateCoding.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"

#include <cmath>

namespace orv {

namespace JsonRead {

namespace {
// Null and a wrong type get different errors, so the message can tell a value left empty from one
// of the wrong sort. The caller has already found that the type does not fit.
std::unexpected<JsonDecodeError> refuse(const QJsonValue &value, const QString &path, const char *type)
{
    const QString name = QString::fromLatin1(type);
    return std::unexpected(value.isNull() ? JsonDecodeError::valueMissing(path, name)
                                          : JsonDecodeError::typeMismatch(path, name));
}
} // namespace

// At the top level the path is empty and the key stands alone, with no leading dot.
// "successCriteria" and "0" give "successCriteria.0".
QString childPath(const QString &path, const QString &key)
{
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

Decoded<QString> string(const QJsonValue &value, const QString &path)
{
    if (!value.isString())
        return refuse(value, path, "String");
    return value.toString();
}

Decoded<bool> boolean(const QJsonValue &value, const QString &path)
{
    if (!value.isBool())
        return refuse(value, path, "Bool");
    return value.toBool();
}

Decoded<double> number(const QJsonValue &value, const QString &path)
{
    if (!value.isDouble())
        return refuse(value, path, "Double");
    return value.toDouble();
}

Decoded<qint64> integer(const QJsonValue &value, const QString &path)
{
    if (!value.isDouble())
        return refuse(value, path, "Int");
    // Qt keeps integers that fit exactly; anything else arrives as a double.
    const qint64 exact = value.toInteger(0);
    // toInteger(0) gives 0 both for a real zero and for a number that is no exact integer; the
    // second test separates them. 2.5 gives 0 but has the double value 2.5, so it is refused,
    // while 0 passes and 3.0 is read as 3.
    if (exact != 0 || value.toDouble() == 0.0)
        return exact;
    return std::unexpected(JsonDecodeError::typeMismatch(path, QStringLiteral("Int")));
}

Decoded<QStringList> stringList(const QJsonValue &value, const QString &path)
{
    return listOf(&string)(value, path);
}

Decoded<QUuid> uuid(const QJsonValue &value, const QString &path)
{
    auto text = string(value, path);
    // A value that is no string keeps the error of string(). Only text that does not parse is
    // reported as corrupted data.
    if (!text)
        return std::unexpected(text.error());
    if (const std::optional<QUuid> id = parseUuid(*text))
        return *id;
    return std::unexpected(JsonDecodeError::dataCorrupted(path, QStringLiteral("Invalid UUID string")));
}

Decoded<QDateTime> iso8601Date(const QJsonValue &value, const QString &path)
{
    auto text = string(value, path);
    if (!text)
        return std::unexpected(text.error());
    if (const std::optional<QDateTime> date = parseIso8601(*text))
        return *date;
    return std::unexpected(JsonDecodeError::dataCorrupted(path, QStringLiteral("Invalid ISO 8601 date")));
}

// Absent or null gives a new random id, so reading the same object twice gives two different ids.
// Any other value that is not a readable UUID string gives nothing, which keeps a damaged id from
// being silently replaced.
std::optional<QUuid> uuidOrFresh(const QJsonObject &object, QStringView key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return QUuid::createUuid();
    if (!v.isString())
        return std::nullopt;
    return parseUuid(v.toString());
}

// Works like uuidOrFresh(): the fallback stands in for an absent or null date, not for one that
// cannot be read.
std::optional<QDateTime> dateOr(const QJsonObject &object, QStringView key, const QDateTime &fallback)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString())
        return std::nullopt;
    return parseIso8601(v.toString());
}

} // namespace JsonRead

// Checks the shape once, so the field reads that follow work on a real object. The path is kept
// for the errors of those reads.
Decoded<JsonFields> JsonFields::open(const QJsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::unexpected(JsonDecodeError::valueMissing(path, QStringLiteral("Object")));
    if (!value.isObject())
        return std::unexpected(JsonDecodeError::typeMismatch(path, QStringLiteral("Object")));
    return JsonFields(value.toObject(), path);
}

// Just records the loss; the error is not passed on, and what to do without the part is up to the
// caller.
void JsonFields::logDropped(const JsonDecodeError &error)
{
    qCWarning(OrvLog::ai, "Left out an unreadable part of a model reply: %s", qUtf8Printable(error.description()));
}

// Null counts as absent. False, 0 and an empty string count as present.
bool JsonFields::has(QStringView key) const
{
    const auto it = m_object.constFind(key);
    return it != m_object.constEnd() && !it->isNull();
}

} // namespace orv
