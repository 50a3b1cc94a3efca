#include "ui/palette/CommandPaletteRunner.h"

#include "app/AgentSessions.h"
#include "app/AppState.h"
#include "app/PanelState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "models/TabMode.h"

namespace orv {

namespace {

std::optional<QUuid> uuidAfter(const QString &id, qsizetype prefixLength)
{
    const QUuid uuid = QUuid::fromString(QStringView(id).sliced(std::min(prefixLength, id.size())));
    return uuid.isNull() ? std::nullopt : std::optional(uuid);
}

} // namespace

CommandPaletteRunner::CommandPaletteRunner(AppState &state, CommandPaletteSources sources)
    : m_state(&state), m_sources(std::move(sources))
{
}

void CommandPaletteRunner::run(const CommandPaletteItem &item, const std::function<void()> &dismiss) const
{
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
    const qsizetype nameColon = rest.lastIndexOf(u':');
    if (nameColon <= 0)
        return std::nullopt;
    const qsizetype lineColon = rest.lastIndexOf(u':', nameColon - 1);
    if (lineColon <= 0)
        return std::nullopt;
    return rest.left(lineColon);
}

void CommandPaletteRunner::typeCommand(const QString &command) const
{
    RecordedCommandGate(*m_state, m_sources.confirmRecordedCommand).run(command);
}

void CommandPaletteRunner::perform(const CommandPaletteItem &item) const
{
    using Kind = CommandPaletteItem::Kind;
    AppState &state = *m_state;
    switch (item.kind) {
    case Kind::tab:
        if (const auto id = uuidAfter(QString(item.id).remove(QStringLiteral("tab:")), 0))
            state.selectTab(*id);
        return;
    case Kind::block:
    case Kind::historyCommand: typeCommand(item.title); return;
    case Kind::skill: state.agents().submitOrEnqueue(item.title, {}); return;
    case Kind::action: runAction(item.id); return;
    case Kind::symbol:
        if (const auto path = symbolPath(item.id))
            state.openTab(TabMode::textEditor, *path);
        return;
    case Kind::workspace:
        if (const auto id = uuidAfter(item.id, 10))
            state.resumeWorkspace(*id);
        return;
    case Kind::routine:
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
    AppState &state = *m_state;
    PanelState &panels = state.panels();
    const QString name = id.startsWith(QStringLiteral("action:")) ? id.mid(7) : QString();
    if (name == u"newTerminal") {
        if (state.configStore().get(Settings::askDirectoryOnNewTab))
            panels.setIsShowingDirectoryPicker(true);
        else
            state.openTab(TabMode::terminal, state.configStore().get(Settings::defaultDirectory), true);
    } else if (name == u"newExplorer") {
        const auto active = state.activeTab();
        state.openTab(TabMode::explorer, active ? active->currentDirectory : state.configStore().get(Settings::defaultDirectory),
                             false);
    } else if (name == u"git") {
        state.openTab(TabMode::git, std::nullopt, false);
    } else if (name == u"timeline") {
        state.openTab(TabMode::timeline);
    } else if (name == u"cockpit") {
        state.openTab(TabMode::cockpit);
    } else if (name == u"settings") {
        state.openSettingsTab(SettingsPane::providers);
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
