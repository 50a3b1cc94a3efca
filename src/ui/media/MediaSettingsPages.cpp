/*
 * Registers two settings pages as factories: a view is created when its lambda runs, from the
 * context passed in at that moment, and is wrapped in a scrolling host. Both views also get a
 * callback that opens the providers pane.
 */
#include "ui/media/MediaSettingsPages.h"

#include "app/AppState.h"
#include "app/AreaServices.h"
#include "config/SettingsOpener.h"
#include "ui/media/FileAnalysisSettingsView.h"
#include "ui/media/TranscriptionSettingsView.h"
#include "ui/settings/SettingsPageRegistry.h"

namespace orv {

namespace {

std::function<void()> providersOpener(AppState &state)
{
    // Captures the state by reference, so it must outlive the views holding this callback.
    return [&state] { state.settingsOpener().open(SettingsPane::providers); };
}

} // namespace

void registerMediaSettingsPages(SettingsPageRegistry &pages)
{
    pages.add(SettingsPage::declared(SettingsPane::transcription, [](const SettingsPageContext &c) {
        return settingsHostedScroll(new TranscriptionSettingsView(c.config, c.state.areas().whisperInstaller(),
                                                                      providersOpener(c.state)), c.parent);
    }));
    pages.add(SettingsPage::declared(SettingsPane::fileAnalysis, [](const SettingsPageContext &c) {
        return settingsHostedScroll(new FileAnalysisSettingsView(c.config, providersOpener(c.state)), c.parent);
    }));
}

} // namespace orv
