/*
 * Runs the panel's life around the service's sessions: a trigger starts a session, and the
 * session's answer shows the panel and may run a first action. For a screen capture the service
 * calls back into the region picker that the constructor installs. Both kinds of start share
 * m_isStarting, which turns further triggers away until the answer arrives or the guard timer
 * clears it. Callbacks hold a QPointer, since an answer may come after the controller is gone.
 */
#include "ui/quickassist/QuickAssistController.h"

#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "platform/ActiveWindowApp.h"
#include "platform/AtSpiReader.h"
#include "quickassist/QuickAssistRecentsStore.h"
#include "quickassist/QuickAssistService.h"
#include "quickassist/ScreenOCR.h"
#include "quickassist/ScreenshotPortal.h"
#include "ui/quickassist/QuickAssistPanel.h"
#include "ui/quickassist/QuickAssistPanelGeometry.h"
#include "ui/quickassist/QuickAssistRegionOverlay.h"

#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>

namespace orv {

QuickAssistController::Environment QuickAssistController::desktopEnvironment(QuickAssistService &service,
                                                                           ConfigStore &config,
                                                                           QuickAssistRecentsStore &recents,
                                                                           HotKeyManager *hotKeys)
{
    // Values go in by position, so their order must follow the fields of Environment. Where a
    // callback for screens, mouse, session type or portal is empty, the methods below ask the
    // desktop itself.
    return Environment{service,
                       config,
                       recents,
                       hotKeys,
                       [] { return AtSpiReader::isEnabled(); },
                       [] { AtSpiReader::setEnabled(true); },
                       {},
                       {},
                       std::chrono::seconds(15),
                       {},
                       {}};
}

// The guard's initialiser reads m_env.timers, as `environment` is already moved from; m_env must
// therefore stay declared before m_startGuard.
QuickAssistController::QuickAssistController(Environment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment)),
      m_startGuard(this, [this] { m_isStarting = false; }, m_env.timers)
{
    m_startGuard.setInterval(m_env.startGuard);
    QPointer<QuickAssistController> self(this);
    m_env.service.setRegionPicker([self](QuickAssistService::RegionDone done) {
        // The service gets an answer even without a controller: no image and no failure text, the
        // same as a cancelled pick.
        if (self)
            self->pickRegion(std::move(done));
        else
            done(std::nullopt, {});
    });
}

QuickAssistController::~QuickAssistController()
{
    // The service must still be alive here, so it has to outlive the controller.
    m_env.service.setRegionPicker({});
}

void QuickAssistController::toggle()
{
    if (m_panel && m_panel->isVisible())
        close();
    else
        trigger();
}

void QuickAssistController::trigger()
{
    if (m_isStarting)
        return;
    const bool trusted = m_env.accessibilityTrusted ? m_env.accessibilityTrusted() : true;
    // No session starts on this path and m_isStarting stays false, so the next trigger checks the
    // permission again. Without a check callback, access counts as granted.
    if (!trusted) {
        m_env.service.cancelWork();
        m_env.service.resetSession();
        m_env.service.setNeedsAccessibilityRepair(true);
        present();
        return;
    }
    // Comes before startSession so that an answer given during that call still finds the flag to
    // clear.
    beginStart();
    QPointer<QuickAssistController> self(this);
    m_env.service.startSession([self] {
        if (!self)
            return;
        self->present();
        if (self->m_env.service.hasText())
            self->runOpeningAction();
        self->endStart();
    });
}

void QuickAssistController::runOpeningAction()
{
    // A configured action wins over the one the intent suggests; with neither, the panel just
    // opens and waits.
    std::optional<QuickAssistAction> action = m_env.config.get(Settings::quickAssistDefaultAction);
    if (!action)
        action = m_env.service.intent().openingAction();
    if (action)
        m_env.service.run(*action);
}

void QuickAssistController::triggerOCR()
{
    if (m_isStarting)
        return;
    // No guard here: marking the region takes the user as long as it takes.
    m_isStarting = true;
    // Has to precede startOCRSession: close() ends the current session and would otherwise end the
    // new one.
    if (m_panel && m_panel->isVisible())
        close();
    QPointer<QuickAssistController> self(this);
    m_env.service.startOCRSession([self](bool captured) {
        if (!self)
            return;
        // Without a capture no panel appears, but the start still ends below so that the triggers
        // work again.
        if (captured) {
            self->present();
            if (self->m_env.service.shouldAutoDescribeImage())
                self->m_env.service.run(QuickAssistAction::askScreen);
        }
        self->endStart();
    });
}

void QuickAssistController::beginStart()
{
    m_isStarting = true;
    // Should the session never answer, the timer clears m_isStarting after the interval and the
    // triggers come back to life.
    m_startGuard.start();
}

void QuickAssistController::endStart()
{
    m_isStarting = false;
    // A timer left running could clear the flag of a later start too early.
    m_startGuard.stop();
}

// The panel is hidden, not destroyed, so the next present() reuses it. The session ends even if no
// panel was ever made.
void QuickAssistController::close()
{
    persistFrame();
    if (m_panel)
        m_panel->hide();
    m_env.service.endSession();
}

void QuickAssistController::present()
{
    QuickAssistPanel &panel = getOrCreatePanel();
    // A panel already on screen stays where the user put it; only a hidden one is placed anew.
    if (!panel.isVisible())
        panel.setGeometry(restoredOrDefaultFrame().toRect());
    panel.show();
    panel.raise();
    panel.activateWindow();
    m_env.service.requestFocus();
}

QuickAssistPanel &QuickAssistController::getOrCreatePanel()
{
    if (!m_panel)
        m_panel = std::make_unique<QuickAssistPanel>(*this);
    return *m_panel;
}

void QuickAssistController::persistFrame()
{
    // With no panel there is no frame to save, and the stored one stays as it is.
    if (!m_panel)
        return;
    m_env.config.set(Settings::quickAssistPanelFrame, QuickAssistPanelGeometry::encode(QRectF(m_panel->geometry())));
}

QRectF QuickAssistController::restoredOrDefaultFrame() const
{
    QList<QRectF> screens;
    if (m_env.screens) {
        screens = m_env.screens();
    } else {
        // Available geometry leaves out the space that docks and bars reserve, where the platform
        // reports it.
        for (QScreen *screen : QGuiApplication::screens())
            screens.append(QRectF(screen->availableGeometry()));
    }
    const QPointF mouse = m_env.mouse ? m_env.mouse() : QPointF(QCursor::pos());
    return QuickAssistPanelGeometry::frame(
        QuickAssistPanelGeometry::decode(m_env.config.get(Settings::quickAssistPanelFrame)), mouse, screens);
}

// Each route ends in `done` with one of three answers: an image, a failure text without an image,
// or neither when nothing was picked.
void QuickAssistController::pickRegion(std::function<void(std::optional<QImage>, const QString &)> done)
{
    const bool wayland = m_env.isWayland ? m_env.isWayland() : ActiveWindowApp::sessionIsWayland();
    if (wayland) {
        // The desktop's own picker marks the region; its answer is the region itself.
        QPointer<QuickAssistController> self(this);
        auto answer = [self, done](QImage image, QString failure) {
            // Starts the guard only now that the user has finished marking: with the desktop's 15
            // seconds it allows 60. Without an image there is nothing to recognise, so it is not
            // started.
            if (self && self->m_isStarting && !image.isNull())
                self->m_startGuard.start(self->m_env.startGuard * 4); // recognition comes next
            if (!failure.isEmpty())
                done(std::nullopt, failure);
            else
                done(image.isNull() ? std::nullopt : std::optional(image), {});
        };
        if (m_env.portalScreenshot) {
            m_env.portalScreenshot(std::move(answer));
            return;
        }
        // Kept as a member because the answer arrives through a callback, and a local object would
        // be gone by then.
        if (!m_portal)
            m_portal = std::make_unique<ScreenshotPortal>(QDBusConnection::sessionBus());
        m_portal->request(true, [answer](ScreenshotPortal::Result r) { answer(r.image, r.failure); });
        return;
    }
    // Taken before the overlay opens, so the overlay is not in the picture and the user marks a
    // still image.
    const QImage desktop = ScreenOCR::grabScreen();
    if (desktop.isNull()) {
        done(std::nullopt, {});
        return;
    }
    m_env.service.prepareRecognition(); // the models load while the user marks the region
    QPointer<QuickAssistController> self(this);
    QuickAssistRegionOverlay::pick(desktop, [self, done = std::move(done)](std::optional<QImage> region) {
        // Recognition comes next; like a capture, it must not keep the hot keys dead
        // for good should it never answer.
        if (self && self->m_isStarting) {
            self->m_startGuard.start(self->m_env.startGuard * 4);
        }
        done(std::move(region), {});
    });
}

} // namespace orv

#include "moc_QuickAssistController.cpp"
