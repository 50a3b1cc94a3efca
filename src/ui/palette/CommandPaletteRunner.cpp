/*
 * Carries out a chosen palette row. run copies what it needs, lets the caller close the palette
 * and then hands the item to perform, which picks the operation by the item's kind. Tabs,
 * workspaces, routines, snippets, symbols and actions are found again through the item's id, a
 * prefix followed by a UUID, a path or a name, while blocks, history commands and skills send
 * their title as the text. The runner changes no state of its own; it refers to the services,
 * which must outlive it, and holds a copy of the sources.
 */
#include "ui/palette/CommandPaletteRunner.h"

#include "app/AgentSessions.h"
#include "app/PanelState.h"
#include "app/TabOperations.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "models/TabMode.h"

namespace orv {

namespace {

// Parses the UUID that follows a prefix of the given length. The length is capped at the id's size
// because sliced needs a position inside the string; an id shorter than its prefix gives an empty
// view, hence a null UUID and nullopt, just as text that does not parse does.
std::optional<QUuid> uuidAfter(const QString &id, qsizetype prefixLength)
{
    const QUuid uuid = QUuid::fromString(QStringView(id).sliced(std::min(prefixLength, id.size())));
    return uuid.isNull() ? std::nullopt : std::optional(uuid);
}

} // namespace

CommandPaletteRunner::CommandPaletteRunner(PaletteRunServices services, CommandPaletteSources sources)
    : m_services(services), m_sources(std::move(sources))
{
}

void CommandPaletteRunner::run(const CommandPaletteItem &item, const std::function<void()> &dismiss) const
{
    // dismiss may destroy the palette, and with it this runner and the list that item refers into,
    // so both are copied first. After the call only the two copies are used.
    const CommandPaletteRunner self = *this;
    const CommandPaletteItem chosen = item;
    if (dismiss)
        dismiss();
    self.perform(chosen);
}

std::optional<QString> CommandPaletteRunner::symbolPath(const QString &id)
{
    const QString prefix = CommandPaletteItem::prefix(CommandPaletteItem::Kind::symbol);
    if (!id.startsWith(prefix))
        return std::nullopt;
    const QString rest = id.mid(prefix.size());
    // For "symbol:C:/src/a.cpp:12:main" the rest is "C:/src/a.cpp:12:main": the last colon is at
    // 15, the one before it at 12, and the first 12 characters are the path.
    const qsizetype nameColon = rest.lastIndexOf(u':');
    // Zero is refused along with -1: the next search would otherwise start at -1, which
    // lastIndexOf takes as the last character.
    if (nameColon <= 0)
        return std::nullopt;
    const qsizetype lineColon = rest.lastIndexOf(u':', nameColon - 1);
    if (lineColon <= 0)
        return std::nullopt;
    return rest.left(lineColon);
}

void CommandPaletteRunner::typeCommand(const QString &command) const
{
    RecordedCommandGate(m_services.tabs, m_services.panels, m_sources.confirmRecordedCommand).run(command);
}

void CommandPaletteRunner::perform(const CommandPaletteItem &item) const
{
    using Kind = CommandPaletteItem::Kind;
    TabOperations &tabs = m_services.tabs;
    switch (item.kind) {
    case Kind::tab:
        if (const auto id = uuidAfter(QString(item.id).remove(QStringLiteral("tab:")), 0))
            tabs.selectTab(*id);
        return;
    case Kind::block:
    case Kind::historyCommand: typeCommand(item.title); return;
    case Kind::skill: m_services.agents.submitOrEnqueue(item.title, {}); return;
    case Kind::action: runAction(item.id); return;
    case Kind::symbol:
        if (const auto path = symbolPath(item.id))
            tabs.openTab(TabMode::textEditor, *path);
        return;
    case Kind::workspace:
        // The offset must equal the length of the prefix in the id; with a wrong one the remaining
        // text is no UUID and the row does nothing.
        if (const auto id = uuidAfter(item.id, 10))
            tabs.resumeWorkspace(*id);
        return;
    case Kind::routine:
        // The source is tested because calling an empty std::function throws. Its false result,
        // for a routine that is gone, is ignored here.
        if (const auto id = uuidAfter(item.id, 8); id && m_sources.startRoutine)
            m_sources.startRoutine(*id);
        return;
    case Kind::snippet:
        if (const auto id = uuidAfter(item.id, 8); id && m_sources.copySnippet)
            m_sources.copySnippet(*id);
        return;
    }
}

void CommandPaletteRunner::runAction(const QString &id) const
{
    TabOperations &tabs = m_services.tabs;
    PanelState &panels = m_services.panels;
    const ConfigStore &config = m_services.config;
    // An id without the prefix leaves the name empty, which matches no branch below.
    const QString name = id.startsWith(QStringLiteral("action:")) ? id.mid(7) : QString();
    if (name == u"newTerminal") {
        // With this setting on, only the picker is shown and no tab is opened here.
        if (config.get(Settings::askDirectoryOnNewTab))
            panels.setIsShowingDirectoryPicker(true);
        else
            tabs.openTab(TabMode::terminal, config.get(Settings::defaultDirectory), true);
    } else if (name == u"newExplorer") {
        const auto active = tabs.activeTab();
        tabs.openTab(TabMode::explorer,
                     active ? active->currentDirectory : config.get(Settings::defaultDirectory), false);
    } else if (name == u"git") {
        tabs.openTab(TabMode::git, std::nullopt, false);
    } else if (name == u"timeline") {
        tabs.openTab(TabMode::timeline);
    } else if (name == u"cockpit") {
        tabs.openTab(TabMode::cockpit);
    } else if (name == u"settings") {
        tabs.openSettingsTab(SettingsPane::providers);
    } else if (name == u"fileSearch") {
        panels.setIsShowingGlobalSearch(true);
    } else if (name == u"workspaces") {
        panels.setIsShowingWorkspacePanel(true);
    } else if (name == u"shelf") {
        panels.setIsShowingShelf(true);
    } else if (name == u"clipboard") {
        panels.setIsShowingClipboardPanel(true);
    } else if (name == u"tools") {
        panels.setIsShowingToolbox(true);
    } else if (name == u"compare") {
        if (m_sources.openCompare)
            m_sources.openCompare();
    } else if (name == u"projectOps") {
        panels.setIsShowingProjectOps(true);
    } else if (name == u"contextPack") {
        panels.setIsShowingContextPack(true);
    } else if (name == u"meeting") {
        if (m_sources.prepareMeetingNote)
            m_sources.prepareMeetingNote();
    } else if (name == u"automations") {
        panels.setIsShowingAutomations(true);
    }
}

} // namespace orv
