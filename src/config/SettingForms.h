#pragma once
// The stored text forms that settings share, as parse and format functions for
// Setting<T>. Every reading is strict: a text that no setter could have written reads
// as the setting's default.
#include "config/Setting.h"
#include "platform/RawEnum.h"

#include <QStringList>

QT_BEGIN_NAMESPACE
class QJsonArray;
QT_END_NAMESPACE

namespace orv::SettingForms {

template <auto Value>
decltype(Value) constant(const ConfigStore &)
{
    return Value;
}

// The value-initialised T (false, 0, an empty text or list, none).
template <typename T>
T empty(const ConfigStore &)
{
    return T();
}

// Written as "true" or "false". With a default of false only the exact "true" reads
// true; with a default of true only the exact "false" reads false.
std::optional<bool> parseBoolDefaultFalse(const QString &stored);
std::optional<bool> parseBoolDefaultTrue(const QString &stored);
QString formatBool(const bool &value);

// An optional sign and ASCII digits only: no blanks, fraction or separators, no overflow.
std::optional<qint64> parseInteger(const QString &stored);
QString formatInteger(const qint64 &value);

// Decimal with a point and an optional exponent, making up the whole text; "nan",
// "inf" and values beyond a double are refused.
std::optional<double> parseReal(const QString &stored);

std::optional<QString> parseText(const QString &stored);
QString formatText(const QString &value);

// A JSON array of strings in compact form; an empty text is not one.
std::optional<QStringList> parseStringArray(const QString &stored);
QString formatStringArray(const QStringList &value);
std::optional<QJsonArray> parseJsonArray(const QString &stored);
QString compactJson(const QJsonArray &array);

// Enumerations by their exact, case-sensitive raw value.
template <typename E>
std::optional<E> parseRaw(const QString &stored)
{
    return fromRaw<E>(stored);
}

template <typename E>
QString formatRaw(const E &value)
{
    return toRaw(value);
}

std::optional<std::optional<QString>> parseOptionalText(const QString &stored);
QString formatOptionalText(const std::optional<QString> &value);

// The usual settings, whole.
template <bool Default>
constexpr Setting<bool> boolean(const char *key)
{
    return {key, constant<Default>, Default ? parseBoolDefaultTrue : parseBoolDefaultFalse, formatBool};
}

template <qint64 Default>
constexpr Setting<qint64> integer(const char *key)
{
    return {key, constant<Default>, parseInteger, formatInteger};
}

template <auto Default>
constexpr Setting<decltype(Default)> enumeration(const char *key)
{
    using E = decltype(Default);
    return {key, constant<Default>, parseRaw<E>, formatRaw<E>};
}

// A stored empty text is kept as it is.
constexpr Setting<QString> text(const char *key, QString (*fallback)(const ConfigStore &))
{
    return {key, fallback, parseText, formatText};
}

// Missing, empty and undecodable texts all read as the default.
constexpr Setting<QStringList> textList(const char *key, QStringList (*fallback)(const ConfigStore &))
{
    return {key, fallback, parseStringArray, formatStringArray};
}

// A text that its own subsystem interprets: none when missing, written without
// announcing it.
constexpr Setting<std::optional<QString>> plainText(const char *key)
{
    return {key, empty<std::optional<QString>>, parseOptionalText, formatOptionalText, false};
}

} // namespace orv::SettingForms
