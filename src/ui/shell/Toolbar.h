#pragma once
// The main window's toolbar, at the top of the root view: the explorer sidebar's toggle,
// the buttons that open the workspace panel and the workspace-level tabs, take a screenshot of the window and
// open the settings. Its
// buttons act on the panels, the tab operations and the settings opener; the screenshot
// is asked of the root view, which owns the window. GUI thread only.
#include <QToolBar>

namespace orv {

class PanelState;
class SettingsOpener;
class TabOperations;
class WorkspaceState;

class Toolbar : public QToolBar {
    Q_OBJECT
public:
    // The workspaces name the active one in the workspace button's help.
    struct Services {
        TabOperations &tabs;
        PanelState &panels;
        WorkspaceState &workspaces;
        SettingsOpener &settings;
    };
    explicit Toolbar(const Services &services, QWidget *parent = nullptr);

Q_SIGNALS:
    void screenshotRequested();

private:
    void updateWorkspaceHelp();
    QAction *addSymbolAction(const QString &objectName, const QString &symbol, const char *helpKey);

    TabOperations &m_tabs;
    PanelState &m_panels;
    WorkspaceState &m_workspaces;
    SettingsOpener &m_settings;
    QAction *m_workspaceAction = nullptr;
};

} // namespace orv
