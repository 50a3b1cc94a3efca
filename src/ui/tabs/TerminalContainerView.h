#pragma once
// The tab content area below the tab strip: shows the active tab with the view its kind
// registered (TabViewRegistry), or one of the container's own screens (no tab, a kind
// without a view). It owns no tab data and no session:
// on every change of the tabs, the selection or per-tab state it looks the active tab
// up again. A switch to another tab always builds fresh content; the same tab keeps
// its content and follows its changes. After every change of tab or of focused pane,
// the terminal of the active tab (of its focused pane in a mosaic) takes the keyboard,
// so typing goes on in the shell the user now sees. GUI thread only.
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalContainerLogic.h"

#include <QWidget>

namespace orv {

class AppState;
class OrvTerminalView;
class StandardDefaults;
class TerminalViewRegistry;

class TerminalContainerView : public QWidget {
    Q_OBJECT
public:
    // On the next turn of the event loop: a menu that asked for the change closes
    // first and would otherwise give the keyboard back to where it was.
    void focusActiveTerminalSoon();
    // The main window and the drop-down window pass the shared standard defaults, so
    // the blocks panel setting is one for both, and the application's tab views.
    struct Services {
        AppState &appState;
        StandardDefaults &defaults;
        TerminalViewRegistry &terminalViews;
        const TabViewRegistry &views;
    };

    explicit TerminalContainerView(const Services &services, QWidget *parent = nullptr);
    ~TerminalContainerView() override;

    const ContainerContent &content() const { return m_content; }
    QWidget *contentView() const { return m_view; }
    // The terminal that should have the keyboard now; none when the content shows none.
    OrvTerminalView *activeTerminal() const;

private:
    void refresh();
    TabContent makeContent(const ContainerContent &content);
    // The shown tab's focused pane; null for a tab without panes.
    QUuid focusedPane() const;

    Services m_services;
    ContainerContent m_content;
    bool m_hasContent = false;
    TabContent m_tabContent;
    QWidget *m_view = nullptr;
    QUuid m_focusedPane;
};

} // namespace orv
