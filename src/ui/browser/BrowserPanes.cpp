/*
 * Builds an ordered list of pages on demand and names a page by its position in it. panes(),
 * reload() and close() each build the list anew, so an index from panes() holds only while the
 * tabs, the panes and the active window stay the same. Hosts are held by weak pointers, and the
 * last title and address of a dropped pane are kept by tab id.
 */
#include "ui/browser/BrowserPanes.h"

#include "agent/AgentSession.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "ui/browser/BrowserPaneHost.h"
#include "ui/browser/BrowserWebView.h"
#include "ui/browser/EmbeddedBrowserView.h"

#include <algorithm>

namespace orv {

void BrowserPanes::add(BrowserPaneHost *host)
{
    if (host && !m_hosts.contains(host))
        m_hosts.append(host);
}

void BrowserPanes::remove(BrowserPaneHost *host)
{
    // Entries whose host has already been destroyed are swept out on the same pass.
    m_hosts.removeIf([host](const QPointer<BrowserPaneHost> &h) { return !h || h == host; });
}

void BrowserPanes::remember(const QUuid &tab, const Pane &last)
{
    // Replaces the tab's earlier entry, so just the latest pane counts.
    m_last.insert(tab, last);
}

QList<BrowserPanes::Page> BrowserPanes::pages() const
{
    QList<BrowserPaneHost *> hosts;
    for (const QPointer<BrowserPaneHost> &host : m_hosts) {
        if (host)
            hosts.append(host.data());
    }
    if (hosts.isEmpty())
        return {};
    // The stable sort moves only the active window's host: joined as A, B, C with C active, the
    // order becomes C, A, B.
    std::stable_sort(hosts.begin(), hosts.end(), [](BrowserPaneHost *a, BrowserPaneHost *b) {
        return a->isActiveWindow() && !b->isActiveWindow();
    });
    QList<Page> shown;
    for (BrowserPaneHost *host : hosts) {
        if (host->pane())
            shown.append(Page{host->paneTab(), host, {host->pane()->pageTitle(), host->pane()->currentURL()}});
    }
    QList<Page> others;
    // Tabs and sessions are read through the front host alone. A tab already listed from a pane in
    // any host is skipped, so it does not appear again as an address.
    const BrowserPaneHost &first = *hosts.first();
    for (const TerminalTab &tab : first.tabList().tabs()) {
        if (std::any_of(shown.begin(), shown.end(), [&](const Page &p) { return p.tab == tab.id; }))
            continue;
        const std::shared_ptr<AgentSession> session = first.agents().find(tab.id);
        if (!session || !session->state().browserURL)
            continue;
        const QString url = session->state().browserURL->toString(QUrl::FullyEncoded);
        // The pane's last title while it was on the address the tab opens again.
        const auto last = m_last.constFind(tab.id);
        // If the pane was last on one address and the session now holds another, the remembered
        // title would describe the wrong page, so the tab's own title is used. An empty remembered
        // title falls back the same way.
        const QString title = last != m_last.constEnd() && last->url == url && !last->title.isEmpty() ? last->title : tab.title;
        others.append(Page{tab.id, nullptr, {title, url}});
    }
    return shown + others;
}

QList<BrowserPaneControl::Pane> BrowserPanes::panes() const
{
    QList<Pane> out;
    for (const Page &page : pages())
        out.append(page.pane);
    return out;
}

bool BrowserPanes::reload(int index)
{
    const QList<Page> all = pages();
    if (index < 0 || index >= all.size())
        return false;
    // A tab that does not show loads its page afresh when it shows.
    if (all.at(index).shownIn)
        all.at(index).shownIn->pane()->webView()->reload();
    // True means the index named a page, even when there was nothing to reload.
    return true;
}

bool BrowserPanes::close(int index)
{
    const QList<Page> all = pages();
    if (index < 0 || index >= all.size())
        return false;
    // The list is a local copy, so this reference stays valid while closing changes the panes.
    const Page &page = all.at(index);
    if (page.shownIn) {
        page.shownIn->closePane();
        return true;
    }
    // A page that is not showing has no host of its own, so its session is looked up through the
    // first one joined. Without a host or a session nothing is closed and the answer is false.
    const std::shared_ptr<AgentSession> session = m_hosts.isEmpty() || !m_hosts.first()
        ? nullptr
        : m_hosts.first()->agents().find(page.tab);
    if (!session)
        return false;
    session->closeBrowser();
    return true;
}

} // namespace orv
