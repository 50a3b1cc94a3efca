#pragma once
// What the tab strip and its menus do, without a window: every menu action that
// needs no dialog is carried out here on the tab operations, the kinds' views and the
// two shared stores. The folder and file pickers and the save-layout prompt belong to the widget.
#include "models/TerminalTab.h"
#include "platform/Error.h"
#include "ui/tabs/MenuEntry.h"
#include "ui/tabs/TabViewRegistry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class QWidget;

namespace orv {

class ConfigStore;
class MosaicPresetStore;
class PanelState;
class RecentDirectoriesStore;
class TabOperations;

class TerminalTabsLogic {
public:
    struct Stores {
        TabOperations &tabs;
        const ConfigStore &config; // the default folder
        MosaicPresetStore &presets;
        RecentDirectoriesStore &recents;
        TabViewActions views;
        // Where a kind that asks first (a file to edit) asks; null: it does not.
        QWidget *dialogParent = nullptr;
    };

    // The tab with that id, a copy; none when no tab has it.
    static std::optional<TerminalTab> findTab(const QList<TerminalTab> &tabs, const QUuid &id);

    // "Novo Terminal" and "Nova Aba": always a new terminal tab on the default folder,
    // or only the folder prompt when the settings ask for a folder first.
    static void openNewTerminal(TabOperations &tabs, const ConfigStore &config, PanelState &panels);


    // Saves the mosaic layout of `tab` as a new preset named by the trimmed name, and
    // gives the store's answer: an error when the preset could not reach the file.
    // Nothing, and nothing saved, without a tab, without a layout or with a blank name.
    static std::optional<Result<void>> saveLayoutAsPreset(MosaicPresetStore &presets,
                                                          const std::optional<TerminalTab> &tab,
                                                          const QString &typedName, const QDateTime &now);

    // Carries out an action that needs no dialog; false for the kinds the widget must
    // handle (pickers, the save-layout prompt) and for none.
    static bool perform(const TabMenuAction &action, const Stores &stores);
};

} // namespace orv
