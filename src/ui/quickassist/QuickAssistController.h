#pragma once
// The owner of the Quick Assist panel, one for the life of the application: the global
// hot keys and the tray items call toggle(), trigger() and triggerOCR(). A start checks
// the accessibility grant, captures while the source program keeps the focus, then
// shows the panel at its remembered place and runs the opening action. Closing (the
// close button, Escape, a successful write-back, the hot key again) saves the panel's
// frame, hides it and ends the session. The panel is made on first use and kept. GUI
// thread.
#include "platform/DelayTimer.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <QImage>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class ConfigStore;
class HotKeyManager;
class QuickAssistPanel;
class QuickAssistRecentsStore;
class QuickAssistService;
class ScreenshotPortal;
class TimerSource;

class QuickAssistController : public QObject {
    Q_OBJECT
public:
    struct Environment {
        QuickAssistService &service;
        ConfigStore &config;
        QuickAssistRecentsStore &recents;
        // Re-synced by the repair card; none: nothing re-synced.
        HotKeyManager *hotKeys = nullptr;
        // The session's accessibility (the grant capture and write-back need).
        std::function<bool()> accessibilityTrusted;
        std::function<void()> enableAccessibility;
        // The usable screen rectangles and the pointer; the desktop's when empty.
        std::function<QList<QRectF>()> screens;
        std::function<QPointF()> mouse;
        // How long a start may capture before another start is accepted.
        std::chrono::milliseconds startGuard{15000};
        // Wayland: no client may read the screen itself, the desktop's portal hands
        // over the region the user marks (image), or says why not (failure). Both
        // empty: the session's own type and the portal on the session bus.
        std::function<bool()> isWayland;
        std::function<void(std::function<void(QImage image, QString failure)> done)> portalScreenshot;
        // Where the start guard takes its time; the system's when none.
        TimerSource *timers = nullptr;
    };
    // Over the given service and recents, the session's accessibility bus and the screens.
    static Environment desktopEnvironment(QuickAssistService &service, ConfigStore &config,
                                          QuickAssistRecentsStore &recents, HotKeyManager *hotKeys);

    explicit QuickAssistController(Environment environment, QObject *parent = nullptr);
    ~QuickAssistController() override;

    void toggle();
    void trigger();
    void triggerOCR();
    void close();
    void present();

    QuickAssistService &service() const { return m_env.service; }
    const Environment &environment() const { return m_env; }
    // Null until first shown.
    QuickAssistPanel *panel() const { return m_panel.get(); }
    bool isStarting() const { return m_isStarting; }
    void persistFrame();

private:
    QuickAssistPanel &getOrCreatePanel();
    QRectF restoredOrDefaultFrame() const;
    void runOpeningAction();
    void pickRegion(std::function<void(std::optional<QImage>, const QString &)> done);
    void beginStart();
    void endStart();

    Environment m_env;
    std::unique_ptr<QuickAssistPanel> m_panel;
    // Made on first use, on Wayland only.
    std::unique_ptr<ScreenshotPortal> m_portal;
    bool m_isStarting = false;
    // A start whose capture never answers must not keep the hot key dead until a
    // restart: after this long a new start is accepted.
    DelayTimer m_startGuard;
};

} // namespace orv
