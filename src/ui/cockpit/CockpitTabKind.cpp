/*
 * Registers the cockpit under one mode, TabMode::cockpit, in two registries: the first entry
 * describes the kind of tab, the second builds its content and opens it. The view's collaborators
 * are taken from the window's AppState when the content is made, not at registration.
 */
#include "ui/cockpit/CockpitTabKind.h"

#include "agent/TabKindRegistry.h"
#include "app/AppState.h"
#include "app/ContentStores.h"
#include "config/WorkspaceStore.h"
#include "ui/cockpit/CockpitView.h"
#include "ui/tabs/TabViewRegistry.h"

using namespace Qt::StringLiterals;

namespace orv {

void registerCockpitTabKind(TabKindRegistry &kinds, TabViewRegistry &views, CockpitInboxOpener openInbox)
{
    TabKind kind;
    kind.mode = TabMode::cockpit;
    kind.title = u"Cockpit"_s;
    kind.icon = u"square.grid.2x2"_s;
    kind.glyph = u"\u25A6"_s;
    kind.urlType = u"cockpit"_s;
    kind.single = true;
    kind.takesRequests = false;
    kind.worksInFolder = false;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::cockpit;
    view.makeContent = [openInbox = std::move(openInbox)](const TabViewServices &services, const TerminalTab &,
                                                          QWidget *parent) {
        AppState &state = services.appState;
        CockpitView::InboxOpener inbox;
        // `inbox` stays empty when no opener was given, and the view then disables its button;
        // wrapping an empty opener in a lambda would look like a set one. The lambda holds `state`
        // by reference, so the state must outlive the view.
        if (openInbox)
            inbox = [openInbox, &state](QWidget *over) { openInbox(state, over); };
        return TabContent{new CockpitView(&state.tabOperations(), &state.filePicker(), state.contents().projects(),
                                          std::move(inbox), parent),
                          {},
                          {}};
    };
    view.open = [](const TabOpenRequest &request) { request.appState.openTab(TabMode::cockpit); };
    views.add(std::move(view));
}

} // namespace orv
