/*
 * Registers the timeline tab in two registries under the same mode: the kind carries its title,
 * icons and flags, and the view carries the functions that build its content and open it. Those
 * functions run after this one has returned, so they capture nothing and take the stores and the
 * app state from their arguments.
 */
#include "ui/agent/TimelineTabKind.h"

#include "agent/TabKindRegistry.h"
#include "app/AppState.h"
#include "app/ContentStores.h"
#include "ui/agent/ExecutionTimelineView.h"
#include "ui/tabs/TabViewRegistry.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

using namespace Qt::StringLiterals;

namespace orv {

void registerTimelineTabKind(TabKindRegistry &kinds, TabViewRegistry &views)
{
    TabKind kind;
    kind.mode = TabMode::timeline;
    kind.title = u"Timeline"_s;
    kind.icon = u"timeline.selection"_s;
    kind.glyph = u"\u2630"_s;
    kind.urlType = u"timeline"_s;
    kind.single = true;
    kind.takesRequests = false;
    kind.worksInFolder = false;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::timeline;
    view.makeContent = [](const TabViewServices &services, const TerminalTab &, QWidget *parent) {
        const ContentStores &stores = services.appState.contents();
        // Only the execution log and the rollback store are supplied; the other two services are
        // passed empty.
        return TabContent{new ExecutionTimelineView(
                              ExecutionTimelineView::Services{stores.executionLog(), stores.rollback(), {}, {}}, parent),
                          {},
                          {}};
    };
    view.open = [](const TabOpenRequest &request) { request.appState.openTab(TabMode::timeline); };
    views.add(std::move(view));
}

} // namespace orv
