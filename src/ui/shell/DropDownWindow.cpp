/*
 * Owns the one panel and runs its way in and out. toggle() either hides it or takes the state and
 * shows it; show() makes the panel at first use, together with its content if a state is known.
 * One geometry animation serves both directions, and after a slide-up its end hides the panel and
 * clears the visible flag. The panel reports a close or a lost keyboard to its owner, which
 * decides. An ordinary window, or an animation time of 0 or less, skips the slide.
 */
#include "ui/shell/DropDownWindow.h"

#include "app/AppState.h"
#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "ui/base/SymbolIcons.h"
#include "ui/shell/DropDownContentView.h"
#include "ui/shell/DropDownLogic.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <qguiapplication_platform.h>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orv {

namespace {

// Goes by Qt's platform plugin: a program running through XWayland uses the X11 one and counts as
// X11.
bool isWaylandSession()
{
    return QGuiApplication::platformName().startsWith(u"wayland");
}

// Asks the window manager (EWMH) to show the window on every workspace: the desktop
// 0xFFFFFFFF and the sticky state, both read when the window is mapped.
void makeSticky(QWidget &window)
{
    // The interface is null on a platform other than X11, and the function then does nothing.
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    // winId() creates the native window if there is none yet, so the properties can be set before
    // the first show.
    const auto id = ::Window(window.winId());
    // Xlib takes properties of format 32 as an array of long, even where long has 64 bits; a
    // 32-bit integer would be read past its end.
    const long allDesktops = 0xFFFFFFFF;
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&allDesktops), 1);
    const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
    // Appended, so states already set on the window stay; the desktop above is a single value and
    // is replaced.
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char *>(&sticky), 1);
    // Xlib buffers requests; this sends them off now.
    XFlush(display);
}

} // namespace

// The panel itself: closing it only hides it, losing the keyboard is reported, and the
// slim bar above the content moves it and carries its close button.
class DropDownWindow::Panel final : public QWidget {
public:
    Panel(DropDownWindow &owner, bool ordinary)
        : QWidget(nullptr, ordinary ? Qt::Window
                                    : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          m_owner(owner)
    {
        setObjectName(QStringLiteral("dropDownPanel"));
        setWindowTitle(QStringLiteral("OrvaneTerm"));
        // The owner's unique_ptr deletes the panel; deletion on close would leave it dangling.
        setAttribute(Qt::WA_DeleteOnClose, false);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        // An ordinary window gets its title bar from the window manager, so m_bar stays null there
        // and the event filter never matches.
        if (!ordinary) {
            m_bar = new QWidget(this);
            m_bar->setObjectName(QStringLiteral("dropDownBar"));
            m_bar->setFixedHeight(20);
            auto *row = new QHBoxLayout(m_bar);
            row->setContentsMargins(6, 2, 6, 2);
            auto *close = new QToolButton(m_bar);
            close->setObjectName(QStringLiteral("dropDownClose"));
            close->setIcon(symbolIcon(QStringLiteral("xmark")));
            close->setAutoRaise(true);
            close->setToolTip(QStringLiteral("Fechar"));
            connect(close, &QToolButton::clicked, this, [this] { m_owner.hide(); });
            row->addWidget(close);
            row->addStretch(1);
            m_bar->installEventFilter(this);
            m_column->addWidget(m_bar);
        }
    }

    void setContent(QWidget *content) { m_column->addWidget(content, 1); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Kept for the next show, with its content and splitter.
        event->ignore();
        m_owner.hide();
    }

    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // The event comes for gaining the keyboard as well; only the loss matters here.
        if (event->type() == QEvent::ActivationChange && !isActiveWindow())
            // A sheet of the panel takes the keyboard too: decided once activation settles.
            QTimer::singleShot(0, this, [this] {
                QWidget *active = QApplication::activeWindow();
                if (!active || (active != this && !isAncestorOf(active)))
                    m_owner.panelDeactivated();
            });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_bar) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
                // The pointer's offset from the panel's corner, which each move keeps. Example: a
                // press at (500, 110) on a panel at (144, 100) gives (356, 10); with the pointer
                // at (520, 140) the panel goes to (164, 130).
                m_grab = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
                return true;
            }
            // buttons(), not button(): a move event names no button of its own, only those held
            // down.
            if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
                move(mouse->globalPosition().toPoint() - m_grab);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    DropDownWindow &m_owner;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_bar = nullptr;
    QPoint m_grab;
};

// The mode is fixed here for good, since the panel's window flags, its bar and the slide all
// depend on it.
DropDownWindow::DropDownWindow(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_ordinary(m_services.ordinaryWindow.value_or(isWaylandSession()))
{
}

DropDownWindow::~DropDownWindow()
{
    // The panel goes with the members, before QObject's destructor deletes the animation, so the
    // slide is stopped first.
    if (m_animation)
        m_animation->stop();
}

QWidget *DropDownWindow::panel() const
{
    return m_panel.get();
}

// Covers a panel made before any state was known. Content that is already attached stays bound to
// the state it was made with.
void DropDownWindow::setAppState(AppState *state)
{
    m_appState = state;
    if (m_panel && !m_content)
        attachContent();
}

// Both callers make sure the panel exists, which this function relies on.
void DropDownWindow::attachContent()
{
    if (!m_appState || m_content)
        return;
    // The stores are left null, so the content takes them from the state.
    DropDownContentView::Services content{m_services.tabViews};
    content.mcp = m_services.mcp;
    m_content = new DropDownContentView(*m_appState, std::move(content), m_panel.get());
    m_panel->setContent(m_content);
}

QWidget *DropDownWindow::getOrCreatePanel()
{
    if (m_panel)
        return m_panel.get();
    m_panel = std::make_unique<Panel>(*this, m_ordinary);
    // Before the first show, because the window manager reads these properties when the window is
    // mapped.
    if (!m_ordinary)
        makeSticky(*m_panel);
    // Made together with the panel: show() and hide() use the animation unchecked once they have a
    // panel.
    m_animation = new QPropertyAnimation(m_panel.get(), "geometry", this);
    attachContent();
    return m_panel.get();
}

QRect DropDownWindow::availableArea() const
{
    if (m_services.availableArea)
        return m_services.availableArea();
    // focusWindow() knows only this program's windows. With another program in front it is null,
    // and the primary screen is taken.
    QScreen *screen = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

void DropDownWindow::setVisibleFlag(bool visible)
{
    if (m_isVisible == visible)
        return;
    // Set before the signal, so a slot that asks isVisible() gets the new value.
    m_isVisible = visible;
    Q_EMIT visibilityChanged(visible);
}

void DropDownWindow::show()
{
    // The flag stays true until a slide-up has ended, so a call during one does nothing.
    if (m_isVisible)
        return;
    QWidget *panel = getOrCreatePanel();
    m_animation->stop();
    // Drops the handler an earlier hide() connected; left in place, it would hide the panel at the
    // end of this slide-down.
    disconnect(m_animation, &QPropertyAnimation::finished, this, nullptr);
    const DropDownLogic::ShowFrames frames = DropDownLogic::showFrames(availableArea());
    const QRect end = frames.end.toRect();
    if (m_ordinary || m_services.animationMs <= 0) {
        panel->setGeometry(end);
        panel->show();
    } else {
        // Placed above the edge before it is shown, so it does not appear first at its old place.
        panel->setGeometry(frames.start.toRect());
        panel->show();
        m_animation->setDuration(m_services.animationMs);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        m_animation->setStartValue(frames.start.toRect());
        m_animation->setEndValue(end);
        m_animation->start();
    }
    panel->raise();
    panel->activateWindow();
    setVisibleFlag(true);
    // Comes after panel->show(), since the content opens its dry-run sheet only while visible.
    // Without a state there is no content yet.
    if (m_content) {
        m_content->focusInputBar();
        m_content->syncSheets();
    }
}

void DropDownWindow::hide()
{
    if (!m_isVisible || !m_panel)
        return;
    m_animation->stop();
    disconnect(m_animation, &QPropertyAnimation::finished, this, nullptr);
    if (m_ordinary || m_services.animationMs <= 0) {
        m_panel->hide();
        setVisibleFlag(false);
        return;
    }
    // Starts from where the panel is now, be it halfway down or dragged elsewhere. Example: at y
    // -200 and 486 high, with the area's top at 0, it ends at y -486 with the same x.
    const QRect current = m_panel->geometry();
    m_animation->setDuration(m_services.animationMs);
    m_animation->setEasingCurve(QEasingCurve::InCubic);
    m_animation->setStartValue(current);
    m_animation->setEndValue(DropDownLogic::hiddenFrame(current, availableArea()).toRect());
    // Connected anew for every slide-up; the disconnect above keeps the handlers from piling up.
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        m_panel->hide();
        setVisibleFlag(false);
    });
    m_animation->start();
}

void DropDownWindow::toggle(AppState *state)
{
    if (m_isVisible) {
        hide();
        return;
    }
    setAppState(state);
    show();
}

void DropDownWindow::panelDeactivated()
{
    // The setting is read at each loss of the keyboard, so a change applies without a restart.
    if (m_isVisible && m_services.config.get(Settings::hotKeyHideOnFocusLost))
        hide();
}

} // namespace orv
