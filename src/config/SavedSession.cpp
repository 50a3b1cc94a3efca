#include "config/SavedSession.h"

#include "platform/Uuid.h"

#include <QJsonArray>

#include <cmath>

namespace orv {

namespace {
// A present member of the wrong type is an error, like a missing required one;
// null reads as absent.
bool isAbsent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

bool readOptionalUuid(const QJsonValue &v, std::optional<QUuid> &out)
{
    if (isAbsent(v))
        return true;
    if (!v.isString())
        return false;
    out = parseUuid(v.toString());
    return out.has_value();
}

bool readOptionalString(const QJsonValue &v, std::optional<QString> &out)
{
    if (isAbsent(v))
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool readOptionalInteger(const QJsonValue &v, std::optional<qint64> &out)
{
    if (isAbsent(v))
        return true;
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (std::floor(d) != d || std::abs(d) > 9.007199254740992e15)
        return false;
    out = v.toInteger();
    return true;
}
} // namespace

QJsonObject SavedTab::toJson() const
{
    QJsonObject o;
    if (id)
        o.insert(u"id", uuidText(*id));
    o.insert(u"title", title);
    o.insert(u"currentDirectory", currentDirectory);
    o.insert(u"provider", provider);
    o.insert(u"model", model);
    o.insert(u"approvalMode", approvalMode);
    o.insert(u"tabMode", tabMode);
    o.insert(u"isPinned", isPinned);
    if (mosaicLayout)
        o.insert(u"mosaicLayout", mosaicLayout->toJson());
    if (editorFilePath)
        o.insert(u"editorFilePath", *editorFilePath);
    return o;
}

std::optional<SavedTab> SavedTab::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    SavedTab t;
    if (!readOptionalUuid(o.value(u"id"), t.id))
        return std::nullopt;
    const QJsonValue title = o.value(u"title"), dir = o.value(u"currentDirectory"), provider = o.value(u"provider"),
                     model = o.value(u"model"), mode = o.value(u"approvalMode"), tabMode = o.value(u"tabMode"),
                     pinned = o.value(u"isPinned");
    if (!title.isString() || !dir.isString() || !provider.isString() || !model.isString() || !mode.isString() ||
        !tabMode.isString() || !pinned.isBool())
        return std::nullopt;
    t.title = title.toString();
    t.currentDirectory = dir.toString();
    t.provider = provider.toString();
    t.model = model.toString();
    t.approvalMode = mode.toString();
    t.tabMode = tabMode.toString();
    t.isPinned = pinned.toBool();
    const QJsonValue layout = o.value(u"mosaicLayout");
    if (!isAbsent(layout)) {
        t.mosaicLayout = MosaicNode::fromJson(layout);
        if (!t.mosaicLayout)
            return std::nullopt;
    }
    if (!readOptionalString(o.value(u"editorFilePath"), t.editorFilePath))
        return std::nullopt;
    return t;
}

TerminalTab SavedTab::toTerminalTab() const
{
    TerminalTab tab;
    tab.id = id.value_or(QUuid::createUuid());
    tab.title = title;
    tab.currentDirectory = currentDirectory;
    tab.provider = fromRawOr(provider, ProviderType::ollama);
    tab.model = model;
    tab.approvalMode = fromRawOr(approvalMode, ApprovalMode::riskBased);
    tab.tabMode = fromRawOr(tabMode, TabMode::terminal);
    tab.mosaicLayout = mosaicLayout;
    tab.isPinned = isPinned;
    tab.editorFilePath = editorFilePath;
    return tab;
}

QJsonObject SavedSession::toJson() const
{
    QJsonArray array;
    for (const SavedTab &t : tabs)
        array.append(t.toJson());
    QJsonObject o{{QStringLiteral("tabs"), array}};
    if (activeTabIndex)
        o.insert(u"activeTabIndex", *activeTabIndex);
    if (activeTabId)
        o.insert(u"activeTabId", uuidText(*activeTabId));
    return o;
}

std::optional<SavedSession> SavedSession::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue tabs = o.value(u"tabs");
    if (!tabs.isArray())
        return std::nullopt;
    SavedSession s;
    for (const QJsonValue &v : tabs.toArray()) {
        auto tab = SavedTab::fromJson(v);
        if (!tab)
            return std::nullopt;
        s.tabs.append(*tab);
    }
    if (!readOptionalInteger(o.value(u"activeTabIndex"), s.activeTabIndex))
        return std::nullopt;
    if (!readOptionalUuid(o.value(u"activeTabId"), s.activeTabId))
        return std::nullopt;
    return s;
}

QJsonObject SidebarState::toJson() const
{
    return QJsonObject{{QStringLiteral("expandedFolders"), QJsonArray::fromStringList(expandedFolders)},
                       {QStringLiteral("sidebarWidth"), sidebarWidth},
                       {QStringLiteral("rootPath"), rootPath}};
}

std::optional<SidebarState> SidebarState::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue folders = o.value(u"expandedFolders"), width = o.value(u"sidebarWidth"),
                     root = o.value(u"rootPath");
    if (!folders.isArray() || !width.isDouble() || !root.isString())
        return std::nullopt;
    SidebarState s;
    for (const QJsonValue &f : folders.toArray()) {
        if (!f.isString())
            return std::nullopt;
        s.expandedFolders.append(f.toString());
    }
    s.sidebarWidth = width.toDouble();
    s.rootPath = root.toString();
    return s;
}

} // namespace orv
