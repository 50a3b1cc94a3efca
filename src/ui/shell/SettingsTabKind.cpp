#include "ui/shell/SettingsTabKind.h"

#include "agent/TabKindRegistry.h"
#include "app/AppState.h"
#include "ui/settings/SettingsPageRegistry.h"
#include "ui/settings/SettingsView.h"
#include "ui/tabs/TabViewRegistry.h"

using namespace Qt::StringLiterals;

namespace orv {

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
    view.makeContent = [pages = std::move(pages)](const TabViewServices &services, const TerminalTab &, QWidget *parent) {
        return TabContent{new SettingsView(services.appState, pages, parent), {}, {}};
    };
    view.open = [](const TabOpenRequest &request) { request.appState.openSettingsTab(); };
    views.add(std::move(view));
}

} // namespace orv
