/*
 * Turns JSON values into the text that plan parameters are held as. textMap() walks an object and
 * sends each member through text(), which picks a form by JSON type and hands numbers that are not
 * 64-bit integers to decimalText(). Nothing here keeps state or reports an error.
 */
#include "models/AnyCodableValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace orv::AnyCodableValue {

QString text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Qt hands back integral numbers that fit in 64 bits exactly; 0 is ambiguous.
        const double d = value.toDouble();
        // toInteger(0) returns the given default when the number is no exact 64-bit integer, so
        // 2.5 yields 0 while d is not 0 and goes on to decimalText(). A real zero passes through
        // the second test and gives "0".
        if (const qint64 exact = value.toInteger(0); exact != 0 || d == 0)
            return QString::number(exact);
        return decimalText(d);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

std::optional<QMap<QString, QString>> textMap(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QMap<QString, QString> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), text(it.value()));
    return out;
}

QString decimalText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    const double magnitude = std::abs(value);
    // Zero is left out because it lies below 1e-4 and would otherwise be written with an exponent;
    // it becomes "0.0" further down.
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16))
        return QString::number(value, 'e', QLocale::FloatingPointShortest);
    QString t = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!t.contains(QLatin1Char('.')))
        t += QLatin1String(".0");
    return t;
}

} // namespace orv::AnyCodableValue
