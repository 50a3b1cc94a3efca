#pragma once
// The browser panes of every window as the agent's browser tool reaches them: each
// pane host joins when it is made and leaves when it goes; the tool lists, reads,
// reloads and closes the panes that show. GUI thread.
#include "tools/BrowserPaneControl.h"

#include <QList>
#include <QPointer>

namespace orv {

class BrowserPaneHost;
class EmbeddedBrowserView;

class BrowserPanes final : public BrowserPaneControl {
public:
    void add(BrowserPaneHost *host);
    void remove(BrowserPaneHost *host);

    QList<Pane> panes() const override;
    bool reload(int index) override;
    bool close(int index) override;

private:
    // The hosts that show a pane, the one in the active window first.
    QList<BrowserPaneHost *> showing() const;

    QList<QPointer<BrowserPaneHost>> m_hosts;
};

} // namespace orv
