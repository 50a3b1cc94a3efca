/*
 * Converts saved tabs, the saved session and the sidebar state to and from JSON. Reading runs
 * through one strict decode function for each record, which yields either the complete record or
 * an error; the public fromJson methods drop the error and return an empty optional. Writing
 * leaves out optional members that are unset, and the decoders read such gaps back as unset.
 * Turning a saved tab's raw words into enumerations is a separate later step, toTerminalTab().
 */
#include "config/SavedSession.h"

#include "models/JsonFields.h"
#include "platform/Uuid.h"

#include <QJsonArray>

#include <cmath>

namespace orv {

namespace {
// A whole number that a double holds exactly, as the file's writers store it.
Decoded<qint64> exactInteger(const QJsonValue &v, const QString &path)
{
    const Decoded<double> d = JsonRead::number(v, path);
    if (!d)
        return std::unexpected(d.error());
    // The bound is 2^53, beyond which neighbouring whole numbers start to share one double. As for
    // the first test, 3.0 equals its floor and passes as 3, while 2.5 has the floor 2 and is
    // refused as a type mismatch.
    if (std::floor(*d) != *d || std::abs(*d) > 9.007199254740992e15)
        return std::unexpected(JsonDecodeError::typeMismatch(path, QStringLiteral("Int")));
    return v.toInteger();
}

// A present member of the wrong type is an error, like a missing required one; null
// reads as absent.
Decoded<SavedTab> decodeTab(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(fields, JsonFields::open(value, path));
    ORV_DECODE(id, fields->optional(u"id", JsonRead::uuid));
    ORV_DECODE(title, fields->required(u"title", JsonRead::string));
    ORV_DECODE(currentDirectory, fields->required(u"currentDirectory", JsonRead::string));
    ORV_DECODE(provider, fields->required(u"provider", JsonRead::string));
    ORV_DECODE(model, fields->required(u"model", JsonRead::string));
    ORV_DECODE(approvalMode, fields->required(u"approvalMode", JsonRead::string));
    ORV_DECODE(tabMode, fields->required(u"tabMode", JsonRead::string));
    ORV_DECODE(isPinned, fields->required(u"isPinned", JsonRead::boolean));
    ORV_DECODE(mosaicLayout, fields->optional(u"mosaicLayout", JsonRead::fromOptional(&MosaicNode::fromJson)));
    ORV_DECODE(editorFilePath, fields->optional(u"editorFilePath", JsonRead::string));
    // The dereferences below have no checks of their own: they rely on every ORV_DECODE above
    // having succeeded. A new member needs its decode line there, its assignment here and its
    // insert in toJson().
    SavedTab t;
    t.id = *id;
    t.title = *title;
    t.currentDirectory = *currentDirectory;
    t.provider = *provider;
    t.model = *model;
    t.approvalMode = *approvalMode;
    t.tabMode = *tabMode;
    t.isPinned = *isPinned;
    t.mosaicLayout = *mosaicLayout;
    t.editorFilePath = *editorFilePath;
    return t;
}

Decoded<SavedSession> decodeSession(const QJsonValue &value)
{
    ORV_DECODE(fields, JsonFields::open(value, {}));
    ORV_DECODE(tabs, fields->required(u"tabs", JsonRead::listOf(&decodeTab)));
    // Checked only for being a whole number, not against the length of tabs, so a negative or too
    // large index comes through as stored. Code that uses it has to do the bounds check.
    ORV_DECODE(activeTabIndex, fields->optional(u"activeTabIndex", &exactInteger));
    ORV_DECODE(activeTabId, fields->optional(u"activeTabId", JsonRead::uuid));
    SavedSession s;
    s.tabs = *tabs;
    s.activeTabIndex = *activeTabIndex;
    s.activeTabId = *activeTabId;
    return s;
}

Decoded<SidebarState> decodeSidebar(const QJsonValue &value)
{
    ORV_DECODE(fields, JsonFields::open(value, {}));
    ORV_DECODE(expandedFolders, fields->required(u"expandedFolders", JsonRead::stringList));
    ORV_DECODE(sidebarWidth, fields->required(u"sidebarWidth", JsonRead::number));
    ORV_DECODE(rootPath, fields->required(u"rootPath", JsonRead::string));
    // Values are matched by position, so this list must keep the member order of SidebarState.
    return SidebarState{*expandedFolders, *sidebarWidth, *rootPath};
}
} // namespace

QJsonObject SavedTab::toJson() const
{
    QJsonObject o;
    if (id)
        o.insert(u"id", uuidText(*id));
    // Written even when empty, like the other plain members here, because decodeTab() requires
    // them: dropping one would make the tab, and with it the whole session, unreadable.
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
    return JsonRead::toOptional(decodeTab(value, {}));
}

TerminalTab SavedTab::toTerminalTab() const
{
    TerminalTab tab;
    // Converting the same record twice without an id gives two tabs with different ids, and a
    // saved activeTabId cannot point to either.
    tab.id = id.value_or(QUuid::createUuid());
    tab.title = title;
    tab.currentDirectory = currentDirectory;
    // From here on the unknown word is lost: the tab carries only the fallback, while this record
    // still holds the original text.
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
    // The list is written even when there are no tabs, since decodeSession() refuses a session
    // without it.
    QJsonObject o{{QStringLiteral("tabs"), JsonWrite::array(tabs)}};
    if (activeTabIndex)
        o.insert(u"activeTabIndex", *activeTabIndex);
    if (activeTabId)
        o.insert(u"activeTabId", uuidText(*activeTabId));
    return o;
}

std::optional<SavedSession> SavedSession::fromJson(const QJsonValue &value)
{
    return JsonRead::toOptional(decodeSession(value));
}

QJsonObject SidebarState::toJson() const
{
    return QJsonObject{{QStringLiteral("expandedFolders"), QJsonArray::fromStringList(expandedFolders)},
                       {QStringLiteral("sidebarWidth"), sidebarWidth},
                       {QStringLiteral("rootPath"), rootPath}};
}

std::optional<SidebarState> SidebarState::fromJson(const QJsonValue &value)
{
    return JsonRead::toOptional(decodeSidebar(value));
}

} // namespace orv
