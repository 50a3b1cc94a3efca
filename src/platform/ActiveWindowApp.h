#pragma once
// The application whose window is active on the X display, by the id the desktop knows
// it by: the GTK application id, else the .desktop file a KDE or Qt window names,
// else the class part of its WM_CLASS. Nothing on Wayland (a Wayland client cannot
// see other clients' windows), without a display, or when no window is active.
//
// It also names a window's process and title, brings a window to the front the way a
// pager does (_NET_ACTIVE_WINDOW), tells which client owns the PRIMARY or CLIPBOARD
// selection, and reads the root window's pixels (the screen as it stands).
//
// The display connection opens at the first question and stays; one thread at a time
// (shared() guards itself with a lock).
#include <QByteArray>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace orv {

class ActiveWindowApp {
public:
    // The named X display, else the session's ($DISPLAY).
    explicit ActiveWindowApp(std::optional<QString> displayName = std::nullopt);
    ~ActiveWindowApp();
    ActiveWindowApp(const ActiveWindowApp &) = delete;
    ActiveWindowApp &operator=(const ActiveWindowApp &) = delete;

    std::optional<QString> current();

    struct Window {
        quint32 id = 0;
        qint64 pid = 0;   // _NET_WM_PID; 0 when the window does not say
        QString title;    // _NET_WM_NAME, else WM_NAME
        std::optional<QString> appId;
    };
    // The active window, and any window by id; none for a window that no longer exists.
    std::optional<Window> activeWindow();
    std::optional<Window> window(quint32 id);
    // Asks the window manager to raise and focus `window`; false without a display.
    bool activate(quint32 window);
    enum class Selection { primary, clipboard };
    // The window that owns the selection now; 0 when none does.
    quint32 selectionOwner(Selection selection);
    // Whether two windows were made by the same X client (one program's connection).
    bool sameClient(quint32 a, quint32 b);
    // The root window's pixels in `area` (root coordinates): 32-bit rows, blue green red
    // and one unused byte per pixel. Empty without a display or when the area is off
    // screen.
    struct Pixels {
        int width = 0;
        int height = 0;
        QByteArray bgrx;
    };
    Pixels grab(const QRect &area);
    // The root window's size.
    QRect screenArea();

    // One instance for the whole application, over the session's display, behind a
    // lock so that capture threads may share it.
    template <typename F>
    static auto withShared(F &&f) -> decltype(f(std::declval<ActiveWindowApp &>()));

    // A Wayland session: the desktop hands the clipboard and the active window only
    // to the client in front.
    static bool sessionIsWayland();

private:
    std::optional<QString> appIdOf(quint32 window);
    static ActiveWindowApp &sharedUnlocked();
    static void lockShared();
    static void unlockShared();
    struct Private;
    std::unique_ptr<Private> d;
};

template <typename F>
auto ActiveWindowApp::withShared(F &&f) -> decltype(f(std::declval<ActiveWindowApp &>()))
{
    struct Guard {
        Guard() { lockShared(); }
        ~Guard() { unlockShared(); }
    } guard;
    return f(sharedUnlocked());
}

} // namespace orv
