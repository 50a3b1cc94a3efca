/*
 * Converts tool calls between the provider's form, the in-memory struct and a JSON form of its
 * own. The two decoders differ in strictness: fromOpenAI flattens argument values of any type to
 * text, while fromJson accepts only members that are strings already. toJson writes just such
 * members, so its output reads back as an equal call.
 */
#include "ai/tools/OrvToolCall.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace orv {

namespace {

QString argumentText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    // "true"/"false": the tools read flags by those exact words, so a JSON true must
    // turn a flag on.
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Below 9.0e15, under 2^53, a double holds every whole number exactly, so the cast loses
        // nothing: 5.0 gives "5", while 2.5 takes the line below. Without the bound, a value too
        // large for qint64 would make the cast undefined.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    // A JSON null stays in the map as the word "null", so its key is not lost.
    return QStringLiteral("null");
}

} // namespace

std::optional<OrvToolCall> OrvToolCall::fromOpenAI(const QJsonObject &element)
{
    const QJsonValue id = element.value(u"id");
    const QJsonValue function = element.value(u"function");
    if (!id.isString() || !function.isObject())
        return std::nullopt;
    const QJsonValue name = function.toObject().value(u"name");
    const QJsonValue arguments = function.toObject().value(u"arguments");
    if (!name.isString() || !arguments.isString())
        return std::nullopt;

    OrvToolCall call{id.toString(), name.toString(), {}};
    // The arguments are JSON inside a string and need a parse of their own: {"n": 3} becomes n
    // with the text "3".
    const QJsonDocument parsed = QJsonDocument::fromJson(arguments.toString().toUtf8());
    if (parsed.isObject()) {
        const QJsonObject object = parsed.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            call.arguments.insert(it.key(), argumentText(it.value()));
    }
    return call;
}

QJsonObject OrvToolCall::toJson() const
{
    QJsonObject args;
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
        args.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("arguments"), args}};
}

std::optional<OrvToolCall> OrvToolCall::fromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(u"id");
    const QJsonValue name = o.value(u"name");
    const QJsonValue args = o.value(u"arguments");
    // toObject() gives an empty object for any other type, so the lookups above are harmless
    // before this test.
    if (!value.isObject() || !id.isString() || !name.isString() || !args.isObject())
        return std::nullopt;
    OrvToolCall call{id.toString(), name.toString(), {}};
    const QJsonObject a = args.toObject();
    for (auto it = a.begin(); it != a.end(); ++it) {
        // One member that is not a string refuses the whole call instead of being dropped.
        if (!it.value().isString())
            return std::nullopt;
        call.arguments.insert(it.key(), it.value().toString());
    }
    return call;
}

} // namespace orv
