#pragma once
// The application's browser pages as the agent's browser tool reaches them: every tab
// that has a page, the one that shows (in the active window) first, then the others in
// tab order. A showing page is read, reloaded and closed in its pane; another tab's page
// is its address, loaded afresh when the tab shows, with the title its pane last had. Each pane host joins when it is
// made and leaves when it goes; the tabs are those of the hosts' tab list. GUI thread.
#include "tools/BrowserPaneControl.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>

namespace orv {

class BrowserPaneHost;

class BrowserPanes final : public BrowserPaneControl {
public:
    void add(BrowserPaneHost *host);
    void remove(BrowserPaneHost *host);
    // What a tab's pane showed when it went (its tab no longer shows).
    void remember(const QUuid &tab, const Pane &last);

    QList<Pane> panes() const override;
    bool reload(int index) override;
    bool close(int index) override;

private:
    struct Page {
        QUuid tab;
        BrowserPaneHost *shownIn = nullptr; // none: the tab is not showing
        Pane pane;
    };
    QList<Page> pages() const;

    QList<QPointer<BrowserPaneHost>> m_hosts;
    QHash<QUuid, Pane> m_last;
};

} // namespace orv
