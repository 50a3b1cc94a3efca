#pragma once
// The tab content area below the tab strip: shows the active tab according to its mode
// (the terminal pane, the explorer pane, the mosaic, or one of the container's own screens) and hands the
// events of that content to the application state. It owns no tab data and no session:
// on every change of the tabs, the selection or per-tab state it looks the active tab
// up again. A switch to another tab always builds fresh content; the same tab keeps
// its content and follows its changes. After every change of tab or of focused pane,
// the terminal of the active tab (of its focused pane in a mosaic) takes the keyboard,
// so typing goes on in the shell the user now sees. GUI thread only.
#include "ui/tabs/TerminalContainerLogic.h"

#include <QWidget>

#include <functional>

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
    // the blocks panel setting is one for both.
    struct Services {
        AppState &appState;
        StandardDefaults &defaults;
        TerminalViewRegistry &terminalViews;
    };

    explicit TerminalContainerView(const Services &services, QWidget *parent = nullptr);
    ~TerminalContainerView() override;

    // The editor subsystem's answer to "does this editor tab have a buffer".
    void setEditorBufferProbe(TerminalContainerLogic::EditorBufferProbe probe);
    // Builds the content of a tab mode this area has no screen of its own for (the
    // timeline, say); none: the "not available" screen.
    using ModeViewFactory = std::function<QWidget *(TabMode, QWidget *)>;
    void setModeViewFactory(ModeViewFactory factory);

    const ContainerContent &content() const { return m_content; }
    QWidget *contentView() const { return m_view; }
    // The terminal that should have the keyboard now; none when the content shows none.
    OrvTerminalView *activeTerminal() const;

private:
    void refresh();
    QWidget *makeView(const ContainerContent &content);

    Services m_services;
    TerminalContainerLogic::EditorBufferProbe m_editorBufferProbe;
    ModeViewFactory m_modeViewFactory;
    ContainerContent m_content;
    bool m_hasContent = false;
    QWidget *m_view = nullptr;
};

} // namespace orv
