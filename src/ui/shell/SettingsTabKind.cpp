/*
 * Registers the settings tab in two registries under TabMode::settings: the kind describes the
 * tab, the view says how to build and open it. When content is made, applicationSettingsServices()
 * first takes what comes from the state through settingsViewServices() and then adds the desktop
 * hooks that function leaves unset. Many of the callbacks hold the AppState by reference and run
 * later, so the state has to outlive the views that carry them.
 */
#include "ui/shell/SettingsTabKind.h"

#include "agent/TabKindRegistry.h"
#include "app/AppState.h"
#include "app/ContentStores.h"
#include "app/DesktopServices.h"
#include "app/LoginItem.h"
#include "platform/AppPaths.h"
#include "platform/OrvLog.h"
#include "ui/settings/SettingsPageRegistry.h"
#include "ui/tabs/TabViewRegistry.h"

using namespace Qt::StringLiterals;

namespace orv {

SettingsView::Services settingsViewServices(AppState &state, SudoManager &sudo, HotKeyManager *hotKeys,
                                            std::shared_ptr<const SettingsPageRegistry> pages)
{
    // These values are matched to the members of Services by position, so their order must follow
    // its declaration.
    SettingsView::Services services{state.tabOperations(), state.panels(),         state.background(),
                                    state.configStore(),   state.persistence(),    state.settingsOpener(),
                                    state.desktop(),       sudo,                   state.contents().spotlight(),
                                    state.filePicker()};
    // The context is built anew on each call, for the parent given then. The hot key pointer is
    // copied as it is, so a null one reaches the pages as null.
    services.pageContext = [&state, hotKeys](QWidget *parent) {
        return SettingsPageContext{state, state.configStore(), hotKeys, parent};
    };
    services.applyDefaultApprovalMode = [&state](ApprovalMode mode) { state.applyDefaultApprovalModeToAllTabs(mode); };
    services.refreshProviders = [&state] { state.refreshProviderAvailability(); };
    services.availability = state.providerAvailability();
    services.updater = state.updater();
    services.finderPublisher = state.finderPublisher();
    services.hotKeys = hotKeys;
    services.pages = std::move(pages);
    return services;
}

namespace {

SettingsView::Services applicationSettingsServices(AppState &state, std::shared_ptr<const SettingsPageRegistry> pages)
{
    SettingsView::Services services =
        settingsViewServices(state, state.desktop().sudo(), &state.desktop().hotKeys(), std::move(pages));
    // The login item is asked on every call instead of keeping a copy, so a change made outside
    // the settings shows at the next query.
    services.launchAtLogin = [] { return LoginItem::forCurrentUser().status() == LoginItem::Status::enabled; };
    services.setLaunchAtLogin = [](bool enabled) {
        // A failure goes to the log only; the callback returns nothing, so a caller that needs the
        // real state has to ask launchAtLogin again.
        if (auto done = LoginItem::forCurrentUser().setEnabled(enabled); !done)
            qCWarning(OrvLog::general, "Launch at login toggle failed: %s", qUtf8Printable(done.error().detail));
    };
    // Binds the picker itself rather than the state; only the reference is kept.
    services.pickFolder = [&files = state.filePicker()](const QString &start, QWidget *parent) {
        return SettingsView::pickDefaultFolder(files, start, parent);
    };
    services.homeDirectory = AppPaths::homeDirectory();
    return services;
}

} // namespace

void registerSettingsTabKind(TabKindRegistry &kinds, TabViewRegistry &views,
                             std::shared_ptr<const SettingsPageRegistry> pages)
{
    TabKind kind;
    kind.mode = TabMode::settings;
    kind.title = u"Configurações"_s;
    kind.icon = u"gear"_s;
    kind.glyph = u"\u2699"_s;
    kind.urlType = u"settings"_s;
    kind.single = true;
    kind.takesRequests = false;
    kind.worksInFolder = false;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::settings;
    // The lambda owns the page registry through its shared pointer and copies that pointer for
    // each view, so all settings views read the same registry and it stays alive as long as one of
    // them or this maker holds it.
    view.makeContent = [pages = std::move(pages)](const TabViewServices &services, const TerminalTab &, QWidget *parent) {
        return TabContent{new SettingsView(applicationSettingsServices(services.appState, pages), parent), {}, {}};
    };
    // Opening is left to the state; this callback builds no content itself.
    view.open = [](const TabOpenRequest &request) { request.appState.openSettingsTab(); };
    views.add(std::move(view));
}

} // namespace orv
