/*
 * Converts settings between typed values and their stored text. Parse functions that can refuse a
 * text do so by returning an empty optional, and the format functions write the forms that parsing
 * accepts. Numbers are checked character by character before Qt converts them, and string lists go
 * through the JSON array functions. Nothing here keeps state.
 */
#include "config/SettingForms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace orv::SettingForms {

namespace {
bool isAsciiDigit(QChar c)
{
    // Narrower than QChar::isDigit(), which also takes the decimal digits of other scripts.
    return c >= u'0' && c <= u'9';
}
} // namespace

std::optional<bool> parseBoolDefaultFalse(const QString &stored)
{
    // Never refuses: "TRUE" or "1" is simply a valid false.
    return stored == u"true";
}

std::optional<bool> parseBoolDefaultTrue(const QString &stored)
{
    return stored != u"false";
}

QString formatBool(const bool &value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<qint64> parseInteger(const QString &stored)
{
    qsizetype i = (stored.startsWith(u'+') || stored.startsWith(u'-')) ? 1 : 0;
    // True for an empty text (0 of 0) and for a lone sign (1 of 1).
    if (i == stored.size())
        return std::nullopt;
    // Needed because toLongLong() by itself accepts blanks around the number.
    for (; i < stored.size(); ++i) {
        if (!isAsciiDigit(stored[i]))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = stored.toLongLong(&ok, 10); // fails on overflow
    return ok ? std::optional(value) : std::nullopt;
}

QString formatInteger(const qint64 &value)
{
    return QString::number(value);
}

// Checked by hand first because toDouble() also takes "nan", "inf" and blanks, which no
// setter ever writes.
std::optional<double> parseReal(const QString &stored)
{
    qsizetype i = 0;
    const qsizetype n = stored.size();
    // Moves i past a run of digits and returns its length, which may be 0.
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && isAsciiDigit(stored[i]))
            ++i;
        return i - start;
    };
    if (i < n && (stored[i] == u'+' || stored[i] == u'-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && stored[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    // Digits on both sides of the point are added up, so "5." and ".5" pass while "." and "-" do
    // not.
    if (mantissa == 0)
        return std::nullopt;
    if (i < n && (stored[i] == u'e' || stored[i] == u'E')) {
        ++i;
        if (i < n && (stored[i] == u'+' || stored[i] == u'-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    // Something is left over: "1.5x" stops at 3 of 4 characters.
    if (i != n)
        return std::nullopt;
    bool ok = false;
    const double value = stored.toDouble(&ok);
    // A well-formed text can still be too large, such as "1e999".
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QString> parseText(const QString &stored)
{
    return stored;
}

QString formatText(const QString &value)
{
    return value;
}

std::optional<std::optional<QString>> parseOptionalText(const QString &stored)
{
    // The outer optional says the parse worked, the inner one is the value, so a stored empty text
    // reads as set and empty, not as none.
    return std::optional<QString>(stored);
}

QString formatOptionalText(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

std::optional<QJsonArray> parseJsonArray(const QString &stored)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

QString compactJson(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QStringList> parseStringArray(const QString &stored)
{
    const auto array = parseJsonArray(stored);
    if (!array)
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &v : *array) {
        // One wrong element refuses the whole list: ["a", 1] gives nothing, not ["a"].
        if (!v.isString())
            return std::nullopt;
        list.append(v.toString());
    }
    return list;
}

QString formatStringArray(const QStringList &value)
{
    return compactJson(QJsonArray::fromStringList(value));
}

} // namespace orv::SettingForms
