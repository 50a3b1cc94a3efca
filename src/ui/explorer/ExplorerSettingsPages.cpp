/*
 * Registers the folder automations page as a factory: each call builds a new view from the
 * application state in its context and passes it the parent widget given there.
 */
#include "ui/explorer/ExplorerSettingsPages.h"

#include "app/AppState.h"
#include "app/FolderAutomationWiring.h"
#include "ui/explorer/FolderAutomationsView.h"
#include "ui/settings/SettingsPageRegistry.h"

namespace orv {

void registerExplorerSettingsPages(SettingsPageRegistry &pages)
{
    pages.add(SettingsPage::declared(SettingsPane::automations, [](const SettingsPageContext &c) -> QWidget * {
        AppState &state = c.state;
        return new FolderAutomationsView({folderAutomations(state), state.filePicker(), state.tabOperations(), state.panels()},
                                         {}, c.parent);
    }));
}

} // namespace orv
