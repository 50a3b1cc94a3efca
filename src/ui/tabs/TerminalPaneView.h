#pragma once
// The content of a terminal tab, top to bottom: the path bar with the blocks toggle,
// a line, the interactive control banner of the tab's shell, and the shell's terminal
// with, while the blocks panel is switched on, the command blocks panel at its right.
// The shell is the session registered under the tab's id; the pane only borrows it.
// Whether the blocks panel shows is one standard default for every terminal tab of
// every window. GUI thread only.
#include "models/TerminalTab.h"

#include <QWidget>

#include <memory>

class QToolButton;

namespace orv {

class InteractiveControlBanner;
class StandardDefaults;
class TabOperations;
class TerminalBlocksPanel;
class TerminalPathBar;
class OrvTerminalView;
class TerminalSession;
class TerminalSessionManager;
class TerminalViewHost;
class TerminalViewRegistry;

class TerminalPaneView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        TabOperations &tabs; // the path bar's cd
        TerminalSessionManager &sessions;
        StandardDefaults &defaults;
        TerminalViewRegistry &terminalViews;
    };

    TerminalPaneView(const Services &services, const TerminalTab &tab, QWidget *parent = nullptr);
    ~TerminalPaneView() override;

    // The same tab changed (its folder).
    void setTab(const TerminalTab &tab);

    TerminalSession *session() const { return m_session.get(); }
    TerminalPathBar *pathBar() const { return m_pathBar; }
    QToolButton *blocksToggle() const { return m_toggle; }
    InteractiveControlBanner *banner() const { return m_banner; }
    TerminalViewHost *terminalHost() const { return m_host; }
    OrvTerminalView *terminalView() const;
    TerminalBlocksPanel *blocksPanel() const { return m_panel; } // null while hidden

private:
    void applyBlocksPanelSetting();

    TabOperations &m_tabs;
    StandardDefaults &m_defaults;
    TerminalTab m_tab;
    std::shared_ptr<TerminalSession> m_session;

    TerminalPathBar *m_pathBar = nullptr;
    QToolButton *m_toggle = nullptr;
    InteractiveControlBanner *m_banner = nullptr;
    QWidget *m_terminalRow = nullptr;
    TerminalViewHost *m_host = nullptr;
    QWidget *m_panelLine = nullptr;
    TerminalBlocksPanel *m_panel = nullptr;
};

} // namespace orv
