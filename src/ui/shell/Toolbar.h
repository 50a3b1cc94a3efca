#pragma once
// The main window's toolbar, at the top of the root view: the explorer sidebar's toggle,
// the buttons that open the workspace panel and the workspace-level tabs, take a screenshot of the window and
// open the settings. Its
// buttons act on the shared application state; the screenshot is asked of the root
// view, which owns the window. GUI thread only.
#include <QToolBar>

namespace orv {

class AppState;

class Toolbar : public QToolBar {
    Q_OBJECT
public:
    explicit Toolbar(AppState &state, QWidget *parent = nullptr);

Q_SIGNALS:
    void screenshotRequested();

private:
    void updateWorkspaceHelp();
    QAction *addSymbolAction(const QString &objectName, const QString &symbol, const char *helpKey);

    AppState &m_state;
    QAction *m_workspaceAction = nullptr;
};

} // namespace orv
