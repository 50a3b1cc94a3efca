#include "ui/tabs/TerminalTabsLogic.h"

#include "app/AppState.h"
#include "app/PanelState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/MosaicPresetStore.h"
#include "config/RecentDirectoriesStore.h"
#include "models/MosaicPreset.h"
#include "ui/tabs/NewTabMenuLogic.h"
#include "ui/tabs/TabViewRegistry.h"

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
    appState.openTab(TabMode::terminal, appState.configStore().get(Settings::defaultDirectory), true);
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
    case Kind::newTab:
        return stores.views.open(action.mode, {state, std::nullopt, true, stores.dialogParent});
    case Kind::newTabAt:
        return stores.views.open(action.mode, {state, action.path, true, stores.dialogParent});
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
        if (stores.views.mayClose(state, {action.id}, stores.dialogParent))
            state.closeTab(action.id, false);
        return true;
    case Kind::closeTabsToRight:
    case Kind::closeTabsToLeft:
    case Kind::closeOtherTabs: {
        // The tabs that would go, asked about first (unsaved edits).
        const QList<TerminalTab> &tabs = state.tabs();
        qsizetype at = -1;
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            if (tabs.at(i).id == action.id)
                at = i;
        }
        QList<QUuid> going;
        for (qsizetype i = 0; at >= 0 && i < tabs.size(); ++i) {
            const bool goes = action.kind == Kind::closeTabsToRight ? i > at
                              : action.kind == Kind::closeTabsToLeft ? i < at
                                                                     : i != at;
            if (goes)
                going << tabs.at(i).id;
        }
        if (!stores.views.mayClose(state, going, stores.dialogParent))
            return true;
        if (action.kind == Kind::closeTabsToRight)
            state.closeTabsToRight(action.id);
        else if (action.kind == Kind::closeTabsToLeft)
            state.closeTabsToLeft(action.id);
        else
            state.closeOtherTabs(action.id);
        return true;
    }
    case Kind::duplicateTab:
        if (const std::optional<TerminalTab> tab = findTab(state.tabs(), action.id))
            stores.views.duplicate(state, *tab);
        return true;
    case Kind::none:
    case Kind::pickFolderForTerminal:
    case Kind::saveActiveLayout:
    case Kind::saveLayoutOfTab:
        return false;
    }
    return false;
}

} // namespace orv
