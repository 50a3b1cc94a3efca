#pragma once
// Key presses the application posts into the window in front (X11 XTest): the copy,
// paste, Return and undo of Quick Assist. Modifiers the user still holds (the hot key's
// Ctrl and Alt) are released first, so that Ctrl+C does not arrive as Ctrl+Alt+C.
// While keys are being posted, and a moment after, isPosting() is true: the
// application's own hot-key grabs let those keys through. Nothing on Wayland. Any thread; one post at a time.
#include <QString>

#include <optional>

namespace orv::SyntheticKeys {

enum class Press {
    copy,          // Ctrl+C
    paste,         // Ctrl+V
    terminalPaste, // Ctrl+Shift+V: a terminal reads Ctrl+C and Ctrl+V as signals
    returnKey,
    undo,          // Ctrl+Z
};

// Whether keys can be posted on this display (XTest present).
bool isAvailable(const std::optional<QString> &displayName = std::nullopt);
// Posts the press (key downs, then key ups); false when it could not be posted.
bool post(Press press, const std::optional<QString> &displayName = std::nullopt);
bool isPosting();

} // namespace orv::SyntheticKeys
