/*
 * Looks up the view registered for a tab's mode and runs the callbacks it carries. Every operation
 * goes through find() and has a defined result for a missing view or an empty callback, so a kind
 * can register only the parts it supports. TabViewActions binds the same operations to one state,
 * and tabContentMaker() binds the content callback to a set of services.
 */
#include "ui/tabs/TabViewRegistry.h"

#include "app/AppState.h"

#include "platform/OrvLog.h"

namespace orv {

bool TabViewRegistry::add(TabView view)
{
    if (find(view.mode)) {
        qCWarning(OrvLog::general, "The view of tab kind %s registered twice; the first registration stays",
                  qUtf8Printable(toRaw(view.mode)));
        return false;
    }
    m_views.append(std::move(view));
    return true;
}

// The pointer leads into m_views and is null for an unregistered mode. A later add() may move the
// list's storage, so do not keep the pointer across registrations.
const TabView *TabViewRegistry::find(TabMode mode) const
{
    for (const TabView &view : m_views) {
        if (view.mode == mode)
            return &view;
    }
    return nullptr;
}

// True means that the callback ran, not that a tab was opened: the callback returns nothing, and a
// kind that asks the user first may be turned down.
bool TabViewRegistry::open(TabMode mode, const TabOpenRequest &request) const
{
    const TabView *view = find(mode);
    if (!view || !view->open)
        return false;
    view->open(request);
    return true;
}

void TabViewRegistry::duplicate(AppState &appState, const TerminalTab &tab) const
{
    const TabView *view = find(tab.tabMode);
    if (!view)
        return;
    // The kind's own way of copying wins, since the fallback carries over the folder and nothing
    // else of the tab. With neither callback the call does nothing.
    if (view->duplicate)
        view->duplicate(appState, tab);
    else if (view->open)
        view->open({appState, tab.currentDirectory, true, nullptr});
}

// Only asks and closes nothing, so the caller does the closing after a true result. Ids without a
// tab are skipped, and an empty list gives true. A refusal ends the loop, so the tabs after it are
// not asked, while whatever the earlier answers caused stays done.
bool TabViewRegistry::mayClose(AppState &appState, const QList<QUuid> &ids, QWidget *dialogParent,
                               bool includePinned) const
{
    // A copy: a kind's question may run the event loop while the tabs change.
    const QList<TerminalTab> tabs = appState.tabs();
    for (const TerminalTab &tab : tabs) {
        if (!ids.contains(tab.id) || (tab.isPinned && !includePinned))
            continue;
        const TabView *view = find(tab.tabMode);
        if (view && view->confirmClose && !view->confirmClose(appState, tab, dialogParent))
            return false;
    }
    return true;
}

bool TabViewRegistry::mayCloseAll(AppState &appState, QWidget *dialogParent) const
{
    QList<QUuid> ids;
    for (const TerminalTab &tab : appState.tabs())
        ids << tab.id;
    // Pinned tabs are included here, because quitting ends them too and their unsaved work needs
    // the same question.
    return mayClose(appState, ids, dialogParent, true);
}

bool TabViewActions::open(TabMode mode, const std::optional<QString> &folder, bool forceNewTab,
                          QWidget *dialogParent) const
{
    return m_views->open(mode, {*m_appState, folder, forceNewTab, dialogParent});
}

void TabViewActions::duplicate(const TerminalTab &tab) const
{
    m_views->duplicate(*m_appState, tab);
}

bool TabViewActions::mayClose(const QList<QUuid> &ids, QWidget *dialogParent, bool includePinned) const
{
    return m_views->mayClose(*m_appState, ids, dialogParent, includePinned);
}

TabContentMaker tabContentMaker(const TabViewServices &services)
{
    // The struct is captured by value, but its members are references, so the maker must not
    // outlive the objects behind them.
    return [services](const TerminalTab &tab, QWidget *parent) -> TabContent {
        const TabView *view = services.views.find(tab.tabMode);
        if (!view || !view->makeContent)
            return {};
        return view->makeContent(services, tab, parent);
    };
}

} // namespace orv
