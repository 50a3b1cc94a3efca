/*
 * Makes the tab area's decisions as pure functions over the tab list and the registries, without
 * creating a widget.
 */
#include "ui/tabs/TerminalContainerLogic.h"

#include "agent/TabKindRegistry.h"
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalTabsLogic.h"

namespace orv {

// No active id and an id that matches no tab both give the default content. A found tab is
// returned along with its kind, also when its view is unavailable.
ContainerContent TerminalContainerLogic::choose(const QList<TerminalTab> &tabs,
                                                const std::optional<QUuid> &activeTabId, const TabViewRegistry &views)
{
    using Kind = ContainerContent::Kind;
    if (!activeTabId)
        return {};
    const std::optional<TerminalTab> active = TerminalTabsLogic::findTab(tabs, *activeTabId);
    if (!active)
        return {};
    const TabView *view = views.find(active->tabMode);
    return {view && view->makeContent ? Kind::view : Kind::unavailable, *active};
}

// Takes the first tab in strip order that works in a folder, whether or not it is active; the
// default directory serves when there is none, as with an empty list.
QString TerminalContainerLogic::defaultClonePath(const QList<TerminalTab> &tabs, const QString &defaultDirectory,
                                                 const TabKindRegistry &kinds)
{
    for (const TerminalTab &tab : tabs) {
        if (kinds.kind(tab.tabMode).worksInFolder)
            return tab.currentDirectory;
    }
    return defaultDirectory;
}

QString TerminalContainerLogic::unavailableText()
{
    return QStringLiteral("Esta aba ainda não está disponível nesta versão.");
}

} // namespace orv
