/*
 * Converts workspaces, their pinned resources and their continuity notes to JSON and back. Reading
 * goes through the local decode functions, which carry an error along; the public fromJson()
 * methods wrap them and turn a failure into an empty optional, so the reason is dropped there.
 * decodeWorkspace() hands decodeResource() and decodeContinuity() to its field readers, and a
 * nested record that fails takes the whole workspace with it. The class also builds the short
 * texts shown for a resource and a workspace.
 */
#include "config/OrvWorkspace.h"

#include "models/JsonFields.h"
#include "platform/DateCoding.h"
#include "platform/PathNames.h"
#include "platform/Uuid.h"

#include <QJsonArray>
#include <QStringList>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace orv {

namespace {
// Missing and null read the same; a present value of another type fails the record.
// Dates that are missing take the moment of reading, as the file's format asks.
Decoded<OrvWorkspaceResource> decodeResource(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(fields, JsonFields::open(value, path));
    ORV_DECODE(id, fields->optional(u"id", JsonRead::uuid));
    ORV_DECODE(kind, fields->optional(u"kind", JsonRead::rawEnum<OrvWorkspaceResource::Kind>));
    ORV_DECODE(target, fields->required(u"target", JsonRead::string));
    ORV_DECODE(label, fields->optional(u"label", JsonRead::string));
    OrvWorkspaceResource r;
    // A record without an id gets a fresh random one at each reading, so the id holds across runs
    // only once the file has been rewritten.
    r.id = id->value_or(QUuid::createUuid());
    r.kind = kind->value_or(r.kind);
    r.target = *target;
    // Needs r.kind and r.target, so it comes last. A stored empty label is kept; only a missing or
    // null one is derived, so a lone target "/srv/api" reads as a folder labelled "api".
    r.label = label->has_value() ? **label : OrvWorkspaceResource::defaultLabel(r.kind, r.target);
    return r;
}

Decoded<OrvWorkspaceContinuity> decodeContinuity(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(fields, JsonFields::open(value, path));
    ORV_DECODE(objective, fields->optional(u"objective", JsonRead::string));
    ORV_DECODE(lastResult, fields->optional(u"lastResult", JsonRead::string));
    ORV_DECODE(nextStep, fields->optional(u"nextStep", JsonRead::string));
    ORV_DECODE(updatedAt, fields->optional(u"updatedAt", JsonRead::iso8601Date));
    return OrvWorkspaceContinuity{objective->value_or(QString()), lastResult->value_or(QString()),
                                  nextStep->value_or(QString()),
                                  updatedAt->value_or(QDateTime::currentDateTimeUtc())};
}

Decoded<OrvWorkspace> decodeWorkspace(const QJsonValue &value)
{
    ORV_DECODE(fields, JsonFields::open(value, {}));
    ORV_DECODE(id, fields->optional(u"id", JsonRead::uuid));
    ORV_DECODE(name, fields->optional(u"name", JsonRead::string));
    ORV_DECODE(icon, fields->optional(u"icon", JsonRead::string));
    ORV_DECODE(resources, fields->optional(u"resources", JsonRead::listOf(&decodeResource)));
    // SavedTab::fromJson answers with a plain optional, so fromOptional adapts it to what the list
    // reader expects.
    ORV_DECODE(tabs, fields->optional(u"tabs", JsonRead::listOf(JsonRead::fromOptional(&SavedTab::fromJson))));
    ORV_DECODE(activeTabId, fields->optional(u"activeTabId", JsonRead::uuid));
    ORV_DECODE(continuity, fields->optional(u"continuity", &decodeContinuity));
    ORV_DECODE(updatedAt, fields->optional(u"updatedAt", JsonRead::iso8601Date));
    OrvWorkspace w;
    w.id = id->value_or(QUuid::createUuid());
    // Defaults replace missing or null keys only: a stored empty name or icon stays empty.
    w.name = name->value_or(u"Workspace"_s);
    w.icon = icon->value_or(QString::fromLatin1(OrvWorkspace::kDefaultIcon));
    w.resources = resources->value_or(QList<OrvWorkspaceResource>());
    w.tabs = tabs->value_or(QList<SavedTab>());
    // Taken as stored and not compared with the tabs, so the id may match none of them.
    w.activeTabId = *activeTabId;
    // A default-constructed QDateTime is invalid, so absent notes get the current time, just as
    // decodeContinuity() does for notes without a date.
    if (*continuity)
        w.continuity = **continuity;
    else
        w.continuity.updatedAt = QDateTime::currentDateTimeUtc();
    w.updatedAt = updatedAt->value_or(QDateTime::currentDateTimeUtc());
    return w;
}
} // namespace

// Strict parsing keeps QUrl from repairing malformed text, which then comes back unchanged. The
// text "notes" is a valid relative URL but has no host, so it is returned whole too.
QString OrvWorkspaceResource::defaultLabel(Kind kind, const QString &target)
{
    if (kind == Kind::url) {
        const QUrl url(target, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            return url.host();
        return target;
    }
    const QString component = lastPathComponent(target);
    return component.isEmpty() ? target : component;
}

QJsonObject OrvWorkspaceResource::toJson() const
{
    return QJsonObject{
        {u"id"_s, uuidText(id)}, {u"kind"_s, toRaw(kind)}, {u"label"_s, label}, {u"target"_s, target}};
}

std::optional<OrvWorkspaceResource> OrvWorkspaceResource::fromJson(const QJsonValue &value)
{
    return JsonRead::toOptional(decodeResource(value, {}));
}

QJsonObject OrvWorkspaceContinuity::toJson() const
{
    return QJsonObject{{u"objective"_s, objective},
                       {u"lastResult"_s, lastResult},
                       {u"nextStep"_s, nextStep},
                       {u"updatedAt"_s, iso8601(updatedAt)}};
}

std::optional<OrvWorkspaceContinuity> OrvWorkspaceContinuity::fromJson(const QJsonValue &value)
{
    return JsonRead::toOptional(decodeContinuity(value, {}));
}

// The tab count is there even at zero, while the other parts appear only when they have content:
// two tabs, no resources and no next step give "2 aba(s)".
QString OrvWorkspace::subtitle() const
{
    QStringList parts{QString::number(tabs.size()) + u" aba(s)"_s};
    if (!resources.isEmpty())
        parts.append(QString::number(resources.size()) + u" fixado(s)"_s);
    if (!continuity.nextStep.isEmpty())
        parts.append(u"próximo: "_s + continuity.nextStep);
    return parts.join(u" · "_s);
}

QJsonObject OrvWorkspace::toJson() const
{
    QJsonObject o{{u"id"_s, uuidText(id)},
                  {u"name"_s, name},
                  {u"icon"_s, icon},
                  {u"resources"_s, JsonWrite::array(resources)},
                  {u"tabs"_s, JsonWrite::array(tabs)},
                  {u"continuity"_s, continuity.toJson()},
                  {u"updatedAt"_s, iso8601(updatedAt)}};
    // The reader takes a missing key as no active tab, so the absence survives a round trip.
    if (activeTabId)
        o.insert(u"activeTabId", uuidText(*activeTabId));
    return o;
}

std::optional<OrvWorkspace> OrvWorkspace::fromJson(const QJsonValue &value)
{
    return JsonRead::toOptional(decodeWorkspace(value));
}

} // namespace orv
