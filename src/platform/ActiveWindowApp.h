#pragma once
// The application whose window is active on the X display, by the id the desktop knows
// it by: the GTK application id, else the .desktop file a KDE or Qt window names,
// else the class part of its WM_CLASS. Nothing on Wayland (a Wayland client cannot
// see other clients' windows), without a display, or when no window is active.
//
// The display connection opens at the first question and stays; one thread at a time.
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

    // A Wayland session: the desktop hands the clipboard and the active window only
    // to the client in front.
    static bool sessionIsWayland();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
