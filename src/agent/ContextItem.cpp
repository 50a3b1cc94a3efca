/*
 * Gives context items their Portuguese display labels and converts them to and from JSON. toJson()
 * and fromJson() must agree on keys and encodings, since reading refuses an object with a missing
 * or malformed field.
 */
#include "agent/ContextItem.h"

#include "platform/DateCoding.h"

namespace orv {

using namespace Qt::StringLiterals;

QString ContextItem::label(Origin origin)
{
    switch (origin) {
    case Origin::terminalBlock: return u"Block do terminal"_s;
    case Origin::editorBuffer: return u"Editor"_s;
    case Origin::explorerSelection: return u"Seleção no Explorer"_s;
    case Origin::gitState: return u"Estado do Git"_s;
    case Origin::planStep: return u"Passo do plano"_s;
    case Origin::evidence: return u"Evidência"_s;
    case Origin::memory: return u"Memória"_s;
    case Origin::rule: return u"Regra"_s;
    case Origin::skill: return u"Skill"_s;
    case Origin::previousError: return u"Erro anterior"_s;
    case Origin::tabContext: return u"Contexto da aba"_s;
    case Origin::workspace: return u"Workspace"_s;
    case Origin::capability: return u"Cenário"_s;
    }
    // Reached only by a value outside the enumeration, as the switch covers each enumerator.
    return {};
}

QString ContextItem::label(Freshness freshness)
{
    switch (freshness) {
    case Freshness::direct: return u"observado agora"_s;
    case Freshness::current: return u"estado atual"_s;
    case Freshness::cached: return u"cache"_s;
    case Freshness::historical: return u"histórico"_s;
    }
    return {};
}

// Origin and sensitivity are written by name, priority and freshness by number. Renumbering either
// of those enums would change the meaning of JSON already written.
QJsonObject ContextItem::toJson() const
{
    return QJsonObject{
        {u"id"_s, id.toString(QUuid::WithoutBraces).toUpper()},
        {u"origin"_s, toRaw(origin)},
        {u"text"_s, text},
        {u"createdAt"_s, iso8601(createdAt)},
        {u"priority"_s, int(priority)},
        {u"sensitivity"_s, toRaw(sensitivity)},
        {u"freshness"_s, int(freshness)},
    };
}

// All or nothing: no field falls back to its default. An empty text is accepted, but it must be a
// string.
std::optional<ContextItem> ContextItem::fromJson(const QJsonObject &object)
{
    const QUuid id = QUuid::fromString(object.value(u"id"_s).toString());
    const std::optional<Origin> origin = fromRaw<Origin>(object.value(u"origin"_s).toString());
    const std::optional<QDateTime> createdAt = parseIso8601(object.value(u"createdAt"_s).toString());
    const std::optional<Sensitivity> sensitivity = fromRaw<Sensitivity>(object.value(u"sensitivity"_s).toString());
    const QJsonValue priority = object.value(u"priority"_s);
    const QJsonValue freshness = object.value(u"freshness"_s);
    // toInt(-1) gives -1 for a number that is not whole, so 2.5 is refused like 4 or -1. The range
    // 0 to 3 covers exactly the enumerators of Priority and Freshness, which makes the casts below
    // valid.
    const auto inRange = [](const QJsonValue &v) { return v.isDouble() && v.toInt(-1) >= 0 && v.toInt(-1) <= 3; };
    if (id.isNull() || !origin || !object.value(u"text"_s).isString() || !createdAt || !sensitivity ||
        !inRange(priority) || !inRange(freshness))
        return std::nullopt;
    return ContextItem{id,
                       *origin,
                       object.value(u"text"_s).toString(),
                       *createdAt,
                       Priority(priority.toInt()),
                       *sensitivity,
                       Freshness(freshness.toInt())};
}

} // namespace orv
