#include "ui/tabs/TerminalTabsLogic.h"

#include "app/AppState.h"
#include "app/PanelState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/MosaicPresetStore.h"
#include "config/RecentDirectoriesStore.h"
#include "models/MosaicPreset.h"
#include "ui/tabs/NewTabMenuLogic.h"

namespace orv {

std::optional<TerminalTab> TerminalTabsLogic::findTab(const QList<TerminalTab> &tabs, const QUuid &id)
{
    for (const TerminalTab &tab : tabs) {
        if (tab.id == id)
            return tab;
    }
    return std::nullopt;
}

void TerminalTabsLogic::openNewTerminal(AppState &appState)
{
    if (appState.configStore().get(Settings::askDirectoryOnNewTab)) {
        appState.panels().setIsShowingDirectoryPicker(true);
        return;
    }
    appState.createTab(appState.configStore().get(Settings::defaultDirectory), true);
}

void TerminalTabsLogic::duplicateTab(AppState &appState, const TerminalTab &tab)
{
    switch (tab.tabMode) {
    case TabMode::terminal:
        appState.createTab(tab.currentDirectory, true);
        return;
    case TabMode::explorer:
        appState.addExplorerTab(tab.currentDirectory, true);
        return;
    case TabMode::mosaic:
        if (tab.mosaicLayout)
            // Fresh pane and session ids: two tabs must never share one shell.
            appState.addMosaicTab(tab.mosaicLayout->withFreshIds(), tab.title);
        else
            appState.createTab(tab.currentDirectory, true);
        return;
    case TabMode::git:
        appState.addGitTab(tab.currentDirectory, true);
        return;
    case TabMode::diskAnalyzer:
        appState.addDiskAnalyzerTab(tab.currentDirectory);
        return;
    case TabMode::whatsapp:
        appState.addWhatsAppTab();
        return;
    case TabMode::textEditor:
        if (tab.editorFilePath)
            appState.openFileInEditor(*tab.editorFilePath);
        return;
    case TabMode::settings:
    case TabMode::cockpit:
    case TabMode::timeline:
    case TabMode::remoteRepos:
        appState.openWorkspaceTab(tab.tabMode);
        return;
    }
}

std::optional<Result<void>> TerminalTabsLogic::saveLayoutAsPreset(MosaicPresetStore &presets,
                                                                  const std::optional<TerminalTab> &tab,
                                                                  const QString &typedName, const QDateTime &now)
{
    if (!tab || !tab->mosaicLayout)
        return std::nullopt;
    const std::optional<MosaicPreset> preset = MosaicPreset::capture(typedName, *tab->mosaicLayout, now);
    if (!preset)
        return std::nullopt;
    return presets.add(*preset);
}

bool TerminalTabsLogic::perform(const TabMenuAction &action, const Stores &stores)
{
    using Kind = TabMenuAction::Kind;
    AppState &state = stores.appState;

    switch (action.kind) {
    case Kind::newTerminal:
        openNewTerminal(state);
        return true;
    case Kind::newExplorer:
        state.addExplorerTab(std::nullopt, true);
        return true;
    case Kind::newGit:
        state.addGitTab(std::nullopt, true);
        return true;
    case Kind::newDiskAnalyzer:
        state.addDiskAnalyzerTab(std::nullopt);
        return true;
    case Kind::newWhatsApp:
        state.addWhatsAppTab();
        return true;
    case Kind::terminalAt:
        state.createTab(action.path, true);
        return true;
    case Kind::explorerAt:
        state.addExplorerTab(action.path, true);
        return true;
    case Kind::gitAt:
        state.addGitTab(action.path, true);
        return true;
    case Kind::diskAnalyzerAt:
        state.addDiskAnalyzerTab(action.path);
        return true;
    case Kind::clearRecents:
        stores.recents.clear();
        return true;
    case Kind::openFixedLayout:
        // Built on the default folder, like addMosaicTab and the presets, so the panes
        // and the tab agree on their folder.
        state.addMosaicTab(NewTabMenuLogic::makeFixedLayout(action.layout, state.configStore().get(Settings::defaultDirectory)),
                           NewTabMenuLogic::fixedLayoutTitle(action.layout));
        return true;
    case Kind::openPreset: {
        const QList<MosaicPreset> presets = stores.presets.presets();
        for (const MosaicPreset &preset : presets) {
            if (preset.id == action.id) {
                state.addMosaicTab(preset.layout.instantiate(state.configStore().get(Settings::defaultDirectory)), preset.name);
                break;
            }
        }
        return true;
    }
    case Kind::removePreset:
        stores.presets.remove(action.id);
        return true;
    case Kind::togglePin:
        state.togglePin(action.id);
        return true;
    case Kind::closeTab:
        state.closeTab(action.id, false);
        return true;
    case Kind::closeTabsToRight:
        state.closeTabsToRight(action.id);
        return true;
    case Kind::closeTabsToLeft:
        state.closeTabsToLeft(action.id);
        return true;
    case Kind::closeOtherTabs:
        state.closeOtherTabs(action.id);
        return true;
    case Kind::duplicateTab:
        if (const std::optional<TerminalTab> tab = findTab(state.tabs(), action.id))
            duplicateTab(state, *tab);
        return true;
    case Kind::none:
    case Kind::pickFileToEdit:
    case Kind::pickFolderForTerminal:
    case Kind::saveActiveLayout:
    case Kind::saveLayoutOfTab:
        return false;
    }
    return false;
}

} // namespace orv
