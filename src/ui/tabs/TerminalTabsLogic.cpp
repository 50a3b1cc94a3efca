/*
 * Carries out the choices of the tab menus on the tabs, the recent folders and the layout presets.
 * perform() is the dispatcher: it sends opening and duplicating through the view registry, and
 * asks that registry for consent before it closes tabs. Tabs and presets are named by id and
 * looked up when the action runs, so an entry that has since gone leads to no change. The other
 * functions hold no state and also serve callers outside the menus.
 */
#include "ui/tabs/TerminalTabsLogic.h"

#include "app/PanelState.h"
#include "app/TabOperations.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/MosaicPresetStore.h"
#include "config/RecentDirectoriesStore.h"
#include "models/MosaicPreset.h"
#include "ui/tabs/NewTabMenuLogic.h"
#include "ui/tabs/TabViewRegistry.h"

namespace orv {

// Returns a copy of the first match; edits to it do not reach the list until the caller writes
// them back.
std::optional<TerminalTab> TerminalTabsLogic::findTab(const QList<TerminalTab> &tabs, const QUuid &id)
{
    for (const TerminalTab &tab : tabs) {
        if (tab.id == id)
            return tab;
    }
    return std::nullopt;
}

void TerminalTabsLogic::openNewTerminal(TabOperations &tabs, const ConfigStore &config, PanelState &panels)
{
    // In this case no tab is opened here: only the picker flag is set, and the default folder is
    // not used.
    if (config.get(Settings::askDirectoryOnNewTab)) {
        panels.setIsShowingDirectoryPicker(true);
        return;
    }
    tabs.openTab(TabMode::terminal, config.get(Settings::defaultDirectory), true);
}

// The outer optional is empty when there is nothing to save: no tab, no mosaic layout, or no
// preset from capture(). Otherwise the inner result is the store's own answer, which may be a
// failure.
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

// False tells the caller that the action was not carried out here. True means it was dealt with,
// which includes a refused close and a preset or tab that no longer exists. For the two new-tab
// kinds the answer is that of the view registry.
bool TerminalTabsLogic::perform(const TabMenuAction &action, const Stores &stores)
{
    using Kind = TabMenuAction::Kind;
    TabOperations &ops = stores.tabs;
    const QString defaultDirectory = stores.config.get(Settings::defaultDirectory);

    switch (action.kind) {
    case Kind::newTab:
        return stores.views.open(action.mode, std::nullopt, true, stores.dialogParent);
    case Kind::newTabAt:
        return stores.views.open(action.mode, action.path, true, stores.dialogParent);
    case Kind::clearRecents:
        stores.recents.clear();
        return true;
    case Kind::openFixedLayout:
        // Built on the default folder, like addMosaicTab and the presets, so the panes
        // and the tab agree on their folder.
        ops.addMosaicTab(NewTabMenuLogic::makeFixedLayout(action.layout, defaultDirectory),
                           NewTabMenuLogic::fixedLayoutTitle(action.layout));
        return true;
    case Kind::openPreset: {
        const QList<MosaicPreset> presets = stores.presets.presets();
        for (const MosaicPreset &preset : presets) {
            if (preset.id == action.id) {
                ops.addMosaicTab(preset.layout.instantiate(defaultDirectory), preset.name);
                break;
            }
        }
        return true;
    }
    case Kind::removePreset:
        stores.presets.remove(action.id);
        return true;
    case Kind::togglePin:
        ops.togglePin(action.id);
        return true;
    case Kind::closeTab:
        // The question comes before the close; a refusal leaves the tab open and still counts as
        // handled.
        if (stores.views.mayClose({action.id}, stores.dialogParent))
            ops.closeTab(action.id, false);
        return true;
    case Kind::closeTabsToRight:
    case Kind::closeTabsToLeft:
    case Kind::closeOtherTabs: {
        // The tabs that would go, asked about first (unsaved edits).
        const QList<TerminalTab> &tabs = ops.tabs();
        // Stays -1 for an unknown id, and the loop below then collects nothing. Without that test
        // each index would satisfy i > -1 and i != -1, and the whole list would be asked about.
        qsizetype at = -1;
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            if (tabs.at(i).id == action.id)
                at = i;
        }
        QList<QUuid> going;
        // With five tabs and the chosen one at index 2, closing to the right collects 3 and 4, to
        // the left 0 and 1, and the others 0, 1, 3 and 4.
        for (qsizetype i = 0; at >= 0 && i < tabs.size(); ++i) {
            const bool goes = action.kind == Kind::closeTabsToRight ? i > at
                              : action.kind == Kind::closeTabsToLeft ? i < at
                                                                     : i != at;
            if (goes)
                going << tabs.at(i).id;
        }
        // One question covers the whole group, and a refusal keeps all of it. The collected ids
        // serve only this question; the close calls below get the chosen tab's id and work out
        // their own range, so the conditions above must match theirs.
        if (!stores.views.mayClose(going, stores.dialogParent))
            return true;
        if (action.kind == Kind::closeTabsToRight)
            ops.closeTabsToRight(action.id);
        else if (action.kind == Kind::closeTabsToLeft)
            ops.closeTabsToLeft(action.id);
        else
            ops.closeOtherTabs(action.id);
        return true;
    }
    case Kind::duplicateTab:
        if (const std::optional<TerminalTab> tab = findTab(ops.tabs(), action.id))
            stores.views.duplicate(*tab);
        return true;
    // These kinds are left to the caller. They are listed instead of covered by a default, so a
    // compiler can warn when a new kind is not handled.
    case Kind::none:
    case Kind::pickFolderForTerminal:
    case Kind::saveActiveLayout:
    case Kind::saveLayoutOfTab:
        return false;
    }
    return false;
}

} // namespace orv
