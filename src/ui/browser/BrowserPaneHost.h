#pragma once
// Where the browser pane lives: laid over the tab content, it shows a pane for the
// active tab while that tab has a browser address and hides (the terminal shows again)
// when it has none. A pane is made afresh from the tab's address when its tab becomes
// active, and kept while the same tab stays active. While a pane shows, its page is the
// tab's browser agent; a pane that goes takes back only its own. It is one of `panes`
// (the browser tool's view of them) while it lives. GUI thread.
#include <QPointer>
#include <QUuid>
#include <QWidget>

namespace orv {

class AgentSessions;
class BrowserPanes;
class EmbeddedBrowserView;
class TabListState;

class BrowserPaneHost : public QWidget {
    Q_OBJECT
public:
    BrowserPaneHost(TabListState &tabs, AgentSessions &agents, QWidget *parent = nullptr, BrowserPanes *panes = nullptr);
    ~BrowserPaneHost() override;

    EmbeddedBrowserView *pane() const { return m_pane; }
    // The tab whose page the pane shows (while there is a pane).
    QUuid paneTab() const { return m_paneTab; }
    TabListState &tabList() const { return m_tabs; }
    AgentSessions &agents() const { return m_agents; }
    // As the pane's own close button: the tab leaves its address and shows its terminal.
    void closePane();

private:
    void refresh();
    void dropPane();

    TabListState &m_tabs;
    AgentSessions &m_agents;
    BrowserPanes *m_panes;
    EmbeddedBrowserView *m_pane = nullptr; // a child; gone only through dropPane()
    QUuid m_paneTab;
};

} // namespace orv
