#include "config/OrvWorkspace.h"

#include "platform/DateCoding.h"
#include "platform/Uuid.h"

#include <QJsonArray>
#include <QStringList>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace orv {

namespace {
// Missing and null read the same; a present value of another type fails the record.
bool isAbsent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

bool readString(const QJsonValue &v, QString &out)
{
    if (isAbsent(v))
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool readUuid(const QJsonValue &v, std::optional<QUuid> &out)
{
    if (isAbsent(v))
        return true;
    if (!v.isString())
        return false;
    out = parseUuid(v.toString());
    return out.has_value();
}

// The default is taken at the moment of reading, as the file's format asks.
bool readDate(const QJsonValue &v, QDateTime &out)
{
    if (isAbsent(v)) {
        out = QDateTime::currentDateTimeUtc();
        return true;
    }
    if (!v.isString())
        return false;
    const auto date = parseIso8601(v.toString());
    if (!date)
        return false;
    out = *date;
    return true;
}

template <typename T> bool readArray(const QJsonValue &v, QList<T> &out)
{
    if (isAbsent(v))
        return true;
    if (!v.isArray())
        return false;
    for (const QJsonValue &item : v.toArray()) {
        auto decoded = T::fromJson(item);
        if (!decoded)
            return false;
        out.append(*decoded);
    }
    return true;
}

QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == u'/')
        --end;
    const qsizetype start = path.lastIndexOf(u'/', end - 1) + 1;
    return path.mid(start, end - start);
}
} // namespace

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
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    OrvWorkspaceResource r;
    std::optional<QUuid> id;
    if (!readUuid(o.value(u"id"), id))
        return std::nullopt;
    r.id = id.value_or(QUuid::createUuid());
    const QJsonValue kind = o.value(u"kind");
    if (!isAbsent(kind)) {
        if (!kind.isString())
            return std::nullopt;
        const auto parsed = fromRaw<Kind>(kind.toString());
        if (!parsed)
            return std::nullopt;
        r.kind = *parsed;
    }
    const QJsonValue target = o.value(u"target");
    if (!target.isString())
        return std::nullopt;
    r.target = target.toString();
    const QJsonValue label = o.value(u"label");
    if (isAbsent(label))
        r.label = defaultLabel(r.kind, r.target);
    else if (!readString(label, r.label))
        return std::nullopt;
    return r;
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
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    OrvWorkspaceContinuity c;
    if (!readString(o.value(u"objective"), c.objective) ||
        !readString(o.value(u"lastResult"), c.lastResult) || !readString(o.value(u"nextStep"), c.nextStep) ||
        !readDate(o.value(u"updatedAt"), c.updatedAt))
        return std::nullopt;
    return c;
}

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
    QJsonArray resourceArray;
    for (const OrvWorkspaceResource &r : resources)
        resourceArray.append(r.toJson());
    QJsonArray tabArray;
    for (const SavedTab &t : tabs)
        tabArray.append(t.toJson());
    QJsonObject o{{u"id"_s, uuidText(id)},
                  {u"name"_s, name},
                  {u"icon"_s, icon},
                  {u"resources"_s, resourceArray},
                  {u"tabs"_s, tabArray},
                  {u"continuity"_s, continuity.toJson()},
                  {u"updatedAt"_s, iso8601(updatedAt)}};
    if (activeTabId)
        o.insert(u"activeTabId", uuidText(*activeTabId));
    return o;
}

std::optional<OrvWorkspace> OrvWorkspace::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    OrvWorkspace w;
    std::optional<QUuid> id;
    if (!readUuid(o.value(u"id"), id))
        return std::nullopt;
    w.id = id.value_or(QUuid::createUuid());
    w.name = u"Workspace"_s;
    w.icon = QString::fromLatin1(kDefaultIcon);
    if (!readString(o.value(u"name"), w.name) || !readString(o.value(u"icon"), w.icon) ||
        !readArray(o.value(u"resources"), w.resources) || !readArray(o.value(u"tabs"), w.tabs) ||
        !readUuid(o.value(u"activeTabId"), w.activeTabId))
        return std::nullopt;
    const QJsonValue continuity = o.value(u"continuity");
    if (isAbsent(continuity)) {
        w.continuity.updatedAt = QDateTime::currentDateTimeUtc();
    } else {
        auto decoded = OrvWorkspaceContinuity::fromJson(continuity);
        if (!decoded)
            return std::nullopt;
        w.continuity = *decoded;
    }
    if (!readDate(o.value(u"updatedAt"), w.updatedAt))
        return std::nullopt;
    return w;
}

} // namespace orv
