#pragma once
// The drop-down terminal: a panel that slides down from the top of the screen over
// whatever program is in front when the "dropDown" hot key is pressed, and slides up
// again on the next press, when it is closed, or when it loses the keyboard (unless
// "hotKeyHideOnFocusLost" is "false"). It shows the application's one state, like the
// main window (DropDownContentView), and keeps only its panel, made at the first show
// and kept for the application's life.
//
// On X11 the panel is a frameless tool window that stays on top and on every
// workspace. Wayland lets no client place itself or stay on top: there it is an
// ordinary window that appears and goes without sliding. GUI thread.
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QWidget;

namespace orv {

class AppState;
class ConfigStore;
class DropDownContentView;
class MCPManager;
class TabViewRegistry;

class DropDownWindow : public QObject {
    Q_OBJECT
public:
    struct Services {
        ConfigStore &config;
        std::shared_ptr<const TabViewRegistry> tabViews;
        // The available area of the screen the panel comes down on; empty: the screen
        // of the focused window, else the primary screen.
        std::function<QRect()> availableArea = {};
        int animationMs = 250;
        // Decorated, unanimated window instead of the sliding panel; none: by session.
        std::optional<bool> ordinaryWindow = std::nullopt;
        // The MCP servers' statuses on the input bar's @-popup; none: no status shows.
        MCPManager *mcp = nullptr;
    };

    explicit DropDownWindow(Services services, QObject *parent = nullptr);
    ~DropDownWindow() override;

    // The state the content shows; the content is attached once both the panel and a
    // state exist, and stays: the window must go before the state does.
    void setAppState(AppState *state);

    // Slides down; nothing while visible.
    void show();
    // Slides up; nothing while hidden or before the panel exists.
    void hide();
    // The hot key's handler: hides when visible, else shows the state.
    void toggle(AppState *state);

    // From the start of the slide-down to the end of the slide-up.
    bool isVisible() const { return m_isVisible; }
    QWidget *panel() const;
    DropDownContentView *content() const { return m_content; }

    // The panel lost the keyboard to another program or window.
    void panelDeactivated();

Q_SIGNALS:
    void visibilityChanged(bool visible);

private:
    class Panel;
    QWidget *getOrCreatePanel();
    void attachContent();
    QRect availableArea() const;
    void setVisibleFlag(bool visible);

    Services m_services;
    bool m_ordinary = false;
    std::unique_ptr<Panel> m_panel;
    QPointer<AppState> m_appState;
    DropDownContentView *m_content = nullptr;
    QPropertyAnimation *m_animation = nullptr;
    bool m_isVisible = false;
};

} // namespace orv
