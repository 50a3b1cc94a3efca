/*
 * Tests file names against a folder rule, words the rule's conditions for display, and converts
 * rules and their events to and from JSON. The matching works on the name alone and shares no
 * state with the rest. Both fromJson functions check one field after another, mostly through
 * ruleIdOr and ruleString, and return nothing at the first field of a wrong type, so a half-read
 * value does not get out. Most absent fields take a default instead.
 */
#include "models/FolderAutomation.h"

#include "models/JsonFields.h"

#include "platform/DateCoding.h"
#include "platform/TextFolding.h"
#include "platform/Uuid.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// An empty result means failure, not absence. An absent or null id is replaced by a new random one
// unless it is required, so reading the same object without an id twice gives two different ids.
std::optional<QUuid> ruleIdOr(const QJsonObject &o, QStringView key, bool required)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return required ? std::nullopt : std::optional<QUuid>(QUuid::createUuid());
    if (!v.isString())
        return std::nullopt;
    return parseUuid(v.toString());
}

// Absent or null gives the fallback; another type fails.
bool ruleString(const QJsonObject &o, QStringView key, QString &out, const QString &fallback)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) {
        out = fallback;
        return true;
    }
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// The text after the last dot; a name that only starts with a dot has none.
QString rulePathExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers both no dot (-1) and a leading dot (0): .bashrc has no extension, while a.tar.gz
    // gives gz and a name ending in a dot gives empty text.
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

} // namespace

// Both conditions must hold, and an empty one counts as met, so a rule with neither matches any
// name. isEnabled is not looked at here; the caller has to check it.
bool FolderAutomation::matches(const QString &fileName) const
{
    if (!extensions.isEmpty()) {
        const QString ext = rulePathExtension(fileName).toLower();
        // Leaves before the comparison, so that a name without an extension cannot match an empty
        // string in the list.
        if (ext.isEmpty())
            return false;
        // Lower-casing both sides lets PDF in the rule match report.pdf. An entry stored with its
        // dot would not match, since ext has none.
        const bool any = std::any_of(extensions.cbegin(), extensions.cend(),
                                     [&](const QString &e) { return e.toLower() == ext; });
        if (!any)
            return false;
    }
    // Both texts must go through the same folding, or a difference it removes from one side would
    // still block the match.
    if (!nameContains.isEmpty() && !TextFolding::fold(fileName).contains(TextFolding::fold(nameContains)))
        return false;
    return true;
}

QString FolderAutomation::conditionSummary() const
{
    QString summary;
    if (extensions.isEmpty()) {
        summary = u"qualquer arquivo"_s;
    } else {
        QStringList dotted;
        for (const QString &e : extensions)
            dotted.append(u"."_s + e);
        summary = dotted.join(u", "_s);
    }
    if (!nameContains.isEmpty())
        summary += u" com \""_s + nameContains + u"\" no nome"_s;
    return summary;
}

// These texts are the stored form, so they must stay in step with suggestionFrom, or a saved rule
// no longer loads.
QString FolderAutomation::rawValue(Suggestion s)
{
    return s == Suggestion::notify ? u"notify"_s : u"proposeFiling"_s;
}

// Exact and case-sensitive; an unknown text gives nothing, and fromJson then rejects the whole
// rule.
std::optional<FolderAutomation::Suggestion> FolderAutomation::suggestionFrom(const QString &raw)
{
    if (raw == u"proposeFiling")
        return Suggestion::proposeFiling;
    if (raw == u"notify")
        return Suggestion::notify;
    return std::nullopt;
}

QJsonObject FolderAutomation::toJson() const
{
    return QJsonObject{{u"id"_s, uuidText(id)},
                       {u"name"_s, name},
                       {u"folderPath"_s, folderPath},
                       {u"extensions"_s, QJsonArray::fromStringList(extensions)},
                       {u"nameContains"_s, nameContains},
                       {u"suggestion"_s, rawValue(suggestion)},
                       {u"destinationHint"_s, destinationHint},
                       {u"isEnabled"_s, isEnabled},
                       {u"createdAt"_s, iso8601(createdAt)}};
}

std::optional<FolderAutomation> FolderAutomation::fromJson(const QJsonValue &value, const QDateTime &now)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    FolderAutomation a;
    const auto id = ruleIdOr(o, u"id", false);
    if (!id)
        return std::nullopt;
    a.id = *id;
    if (!ruleString(o, u"name", a.name, QString::fromUtf8(kDefaultName)))
        return std::nullopt;
    const QJsonValue folder = o.value(u"folderPath");
    // The folder has no fallback: absent and null fail here just as a number does.
    if (!folder.isString())
        return std::nullopt;
    a.folderPath = folder.toString();
    const QJsonValue exts = o.value(u"extensions");
    if (!exts.isUndefined() && !exts.isNull()) {
        if (!exts.isArray())
            return std::nullopt;
        for (const QJsonValue &e : exts.toArray()) {
            // One bad element fails the rule instead of being skipped. Skipping it in a list such
            // as [5] would leave no extensions, and an empty list matches any file.
            if (!e.isString())
                return std::nullopt;
            a.extensions.append(e.toString());
        }
    }
    if (!ruleString(o, u"nameContains", a.nameContains, {}))
        return std::nullopt;
    QString raw;
    if (!ruleString(o, u"suggestion", raw, u"proposeFiling"_s))
        return std::nullopt;
    const auto suggestion = suggestionFrom(raw);
    if (!suggestion)
        return std::nullopt;
    a.suggestion = *suggestion;
    if (!ruleString(o, u"destinationHint", a.destinationHint, {}))
        return std::nullopt;
    const QJsonValue enabled = o.value(u"isEnabled");
    // Absent or null keeps the member's default, true; a 1 or a quoted "true" fails the rule.
    if (enabled.isBool())
        a.isEnabled = enabled.toBool();
    else if (!enabled.isUndefined() && !enabled.isNull())
        return std::nullopt;
    const auto created = JsonRead::dateOr(o, u"createdAt", now);
    if (!created)
        return std::nullopt;
    a.createdAt = *created;
    return a;
}

// The event's own id and time are left out, so a second event for the same rule and path gets the
// same key.
QString AutomationEvent::dedupeKey() const
{
    return uuidText(automationId) + u"|"_s + path;
}

QJsonObject AutomationEvent::toJson() const
{
    return QJsonObject{{u"id"_s, uuidText(id)},
                       {u"automationId"_s, uuidText(automationId)},
                       {u"path"_s, path},
                       {u"detectedAt"_s, iso8601(detectedAt)},
                       {u"suggestion"_s, suggestion}};
}

std::optional<AutomationEvent> AutomationEvent::fromJson(const QJsonValue &value, const QDateTime &now)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    AutomationEvent e;
    const auto id = ruleIdOr(o, u"id", false);
    // Unlike the event's own id, this one must be present: an invented id would point to no rule.
    const auto rule = ruleIdOr(o, u"automationId", true);
    const QJsonValue path = o.value(u"path");
    if (!id || !rule || !path.isString())
        return std::nullopt;
    e.id = *id;
    e.automationId = *rule;
    e.path = path.toString();
    const auto detected = JsonRead::dateOr(o, u"detectedAt", now);
    if (!detected)
        return std::nullopt;
    e.detectedAt = *detected;
    if (!ruleString(o, u"suggestion", e.suggestion, {}))
        return std::nullopt;
    return e;
}

} // namespace orv
