#pragma once
// The tab content area below the tab strip: shows the active tab with the view its kind
// registered (TabViewRegistry), or one of the container's own screens (no tab, a kind
// without a view). It owns no tab data and no session.
//
// It notes from the tab list's signals whether the selection or the selected tab's record
// changed, and shows that at the end of the operation (refresh(), which its creator calls
// after every change of the tabs): mid-operation a closed tab's neighbour is selected
// before the tab that replaces it is open, a new tab before its marks are set, and
// content built then would start shells for tabs about to close. Changes of other tabs
// leave it alone. A switch to another tab always builds fresh content; the same tab keeps
// its content and follows its changes. After every change of tab or of focused pane,
// the terminal of the active tab (of its focused pane in a mosaic) takes the keyboard,
// so typing goes on in the shell the user now sees. GUI thread only.
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalContainerLogic.h"

#include <QWidget>

namespace orv {

class ConfigStore;
class OrvTerminalView;
class PanelState;
class TabKindRegistry;
class TabListState;
class TabOperations;

class TerminalContainerView : public QWidget {
    Q_OBJECT
public:
    // On the next turn of the event loop: a menu that asked for the change closes
    // first and would otherwise give the keyboard back to where it was.
    void focusActiveTerminalSoon();
    // The main window and the drop-down window pass the application's tab views, and a
    // content maker over their own terminal views.
    struct Services {
        TabOperations &tabs; // "Nova Aba"
        const TabListState &tabList;
        const TabKindRegistry &kinds;
        const ConfigStore &config;
        PanelState &panels; // the folder prompt of "Nova Aba"
        const TabViewRegistry &views;
        TabContentMaker makeContent;
    };

    explicit TerminalContainerView(const Services &services, QWidget *parent = nullptr);
    ~TerminalContainerView() override;

    // The end of an operation on the tabs: shows what changed for the selected tab
    // since the last one; nothing when nothing did.
    void refresh();

    const ContainerContent &content() const { return m_content; }
    QWidget *contentView() const { return m_view; }
    // The terminal that should have the keyboard now; none when the content shows none.
    OrvTerminalView *activeTerminal() const;

private:
    void showSelected();
    TabContent makeContent(const ContainerContent &content);
    // The shown tab's focused pane; null for a tab without panes.
    QUuid focusedPane() const;

    Services m_services;
    ContainerContent m_content;
    bool m_hasContent = false;
    TabContent m_tabContent;
    QWidget *m_view = nullptr;
    QUuid m_focusedPane;
    bool m_stale = true; // the selection or the selected tab changed since the last refresh
};

} // namespace orv
