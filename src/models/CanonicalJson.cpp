/*
 * Writes JSON in a fixed form, so that equal values give equal bytes and can be compared or
 * hashed. One recursive append() serves both layouts: write() starts it at depth -1 for compact
 * output, writeSpaced() at 0 for indented output. A value JSON cannot express stops the whole
 * write with an error. Changing any escape, number format or spacing changes the bytes, and with
 * them every hash taken from them.
 */
#include "models/CanonicalJson.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orv::CanonicalJson {

namespace {

// Escapes the quote, the backslash, the slash and control characters; everything else stays as it
// is. "a/b" is therefore written as "a\/b", quotes included.
void appendString(QByteArray &out, const QString &text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': escaped += QLatin1String("\\\""); break;
        case u'\\': escaped += QLatin1String("\\\\"); break;
        case u'/': escaped += QLatin1String("\\/"); break;
        case u'\b': escaped += QLatin1String("\\b"); break;
        case u'\f': escaped += QLatin1String("\\f"); break;
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        case u'\t': escaped += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20) {
                escaped += QLatin1String("\\u00");
                escaped += QLatin1Char(kHex[c.unicode() >> 4]);
                escaped += QLatin1Char(kHex[c.unicode() & 0xF]);
            } else {
                escaped += c;
            }
        }
    }
    escaped += QLatin1Char('"');
    // Converting the whole string at once matters: a character outside the basic plane is two code
    // units in the loop, and only together do they form valid UTF-8.
    out += escaped.toUtf8();
}

// `depth` < 0: compact; otherwise the indented form at that depth.
void newline(QByteArray &out, int depth)
{
    if (depth < 0)
        return;
    out += '\n';
    out += QByteArray(2 * depth, ' ');
}

std::expected<void, QString> append(QByteArray &out, const QJsonValue &value, int depth)
{
    // A negative depth is passed on unchanged; adding one would turn -1 into 0 and start indenting
    // inside compact output.
    const int inner = depth < 0 ? depth : depth + 1;
    switch (value.type()) {
    case QJsonValue::Null:
        out += "null";
        return {};
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return {};
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // JSON has no notation for NaN or infinity, so such a number is an error rather than a
        // substitute value.
        if (!std::isfinite(d))
            return std::unexpected(QStringLiteral("Number is not finite"));
        // Qt keeps whole numbers that fit in 64 bits exactly; 0 is ambiguous.
        if (const qint64 whole = value.toInteger(0); whole != 0 || d == 0)
            out += QByteArray::number(whole);
        else
            out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return {};
    }
    case QJsonValue::String:
        appendString(out, value.toString());
        return {};
    case QJsonValue::Array: {
        out += '[';
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += ',';
            newline(out, inner);
            if (auto ok = append(out, array.at(i), inner); !ok)
                return ok;
        }
        // The closing bracket returns to the outer depth. With indentation, [1,2] puts 1 and 2 on
        // lines of their own, two spaces in, and the bracket at the margin; an empty array stays
        // "[]".
        if (!array.isEmpty())
            newline(out, depth);
        out += ']';
        return {};
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        std::sort(keys.begin(), keys.end()); // code-unit order, independent of how Qt stores them
        out += '{';
        bool first = true;
        for (const QString &key : keys) {
            if (!first)
                out += ',';
            first = false;
            newline(out, inner);
            appendString(out, key);
            out += depth < 0 ? ":" : " : ";
            if (auto ok = append(out, object.value(key), inner); !ok)
                return ok;
        }
        if (!keys.isEmpty())
            newline(out, depth);
        out += '}';
        return {};
    }
    case QJsonValue::Undefined:
        break;
    }
    // Undefined is what Qt returns for a missing key or index; it is refused rather than written
    // as null, which is a value of its own.
    return std::unexpected(QStringLiteral("Value is undefined"));
}

} // namespace

std::expected<QByteArray, QString> write(const QJsonValue &value)
{
    QByteArray out;
    // On failure `out` may already hold part of the text; it is discarded and only the error is
    // returned.
    if (auto ok = append(out, value, -1); !ok)
        return std::unexpected(ok.error());
    return out;
}

std::expected<QByteArray, QString> writeSpaced(const QJsonValue &value)
{
    QByteArray out;
    if (auto ok = append(out, value, 0); !ok)
        return std::unexpected(ok.error());
    return out;
}

QString sha256Hex(QByteArrayView bytes)
{
    // The result is 64 lower-case hex digits, so a comparison with a stored hash must use the same
    // case.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace orv::CanonicalJson
