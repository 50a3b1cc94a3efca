/*
 * Registers a builder for each of four pages; no pane is constructed until its builder is called
 * with a context. Three panes are created without a parent and handed to settingsHostedScroll,
 * whose scroll area takes them over.
 */
#include "ui/settings/SettingsPages.h"

#include "app/AppState.h"
#include "app/ContentStores.h"
#include "app/DesktopServices.h"
#include "mcp/MCPManager.h"
#include "tools/ClipboardHistoryStore.h"
#include "ui/settings/ClipboardSettingsView.h"
#include "ui/settings/MCPSettingsView.h"
#include "ui/settings/ReleaseNotesView.h"
#include "ui/settings/SettingsPageRegistry.h"
#include "ui/settings/ShortcutsSettingsView.h"

namespace orv {

void registerSettingsPages(SettingsPageRegistry &pages)
{
    pages.add(SettingsPage::declared(SettingsPane::clipboard, [](const SettingsPageContext &c) {
        return settingsHostedScroll(new ClipboardSettingsView(c.config, c.state.contents().clipboard()), c.parent);
    }));
    pages.add(SettingsPage::declared(SettingsPane::releaseNotes, [](const SettingsPageContext &c) -> QWidget * {
        // Not wrapped, because this view has scroll areas of its own. With no version given it
        // opens on the running one if the catalogue has it, and it gets no dismiss bar.
        return new ReleaseNotesView(std::nullopt, false, {}, c.parent);
    }));
    pages.add(SettingsPage::declared(SettingsPane::mcp, [](const SettingsPageContext &c) {
        return settingsHostedScroll(new MCPSettingsView(c.config, c.state.desktop().mcp()), c.parent);
    }));
    pages.add(SettingsPage::declared(SettingsPane::shortcuts, [](const SettingsPageContext &c) {
        return settingsHostedScroll(new ShortcutsSettingsView(c.config, c.hotKeys), c.parent);
    }));
}

} // namespace orv
