/*
 * Adds the Quick Assist pane to the registry as a declared page. When its factory runs, it gathers
 * the services from the page context into one environment and returns a new view parented to
 * c.parent.
 */
#include "ui/quickassist/QuickAssistSettingsPage.h"

#include "app/AppState.h"
#include "ui/quickassist/QuickAssistSettingsView.h"
#include "ui/settings/SettingsPageRegistry.h"

namespace orv {

void registerQuickAssistSettingsPage(SettingsPageRegistry &pages)
{
    pages.add(SettingsPage::declared(SettingsPane::quickAssist, [](const SettingsPageContext &c) -> QWidget * {
        return new QuickAssistSettingsView(QuickAssistSettingsView::sharedEnvironment(c.config, c.state.areas(), c.hotKeys,
                                                                                     c.state.providerAvailability()), c.parent);
    }));
}

} // namespace orv
