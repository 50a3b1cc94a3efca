#include "ui/browser/BrowserPanes.h"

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
    m_hosts.removeIf([host](const QPointer<BrowserPaneHost> &h) { return !h || h == host; });
}

QList<BrowserPaneHost *> BrowserPanes::showing() const
{
    QList<BrowserPaneHost *> hosts;
    for (const QPointer<BrowserPaneHost> &host : m_hosts) {
        if (host && host->pane())
            hosts.append(host.data());
    }
    std::stable_sort(hosts.begin(), hosts.end(), [](BrowserPaneHost *a, BrowserPaneHost *b) {
        return a->isActiveWindow() && !b->isActiveWindow();
    });
    return hosts;
}

QList<BrowserPaneControl::Pane> BrowserPanes::panes() const
{
    QList<Pane> out;
    for (BrowserPaneHost *host : showing())
        out.append(Pane{host->pane()->pageTitle(), host->pane()->currentURL()});
    return out;
}

bool BrowserPanes::reload(int index)
{
    const QList<BrowserPaneHost *> hosts = showing();
    if (index < 0 || index >= hosts.size())
        return false;
    hosts.at(index)->pane()->webView()->reload();
    return true;
}

bool BrowserPanes::close(int index)
{
    const QList<BrowserPaneHost *> hosts = showing();
    if (index < 0 || index >= hosts.size())
        return false;
    hosts.at(index)->closePane();
    return true;
}

} // namespace orv
