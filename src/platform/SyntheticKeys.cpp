/*
 * Posts key combinations through an X connection opened for each call and closed on return. post()
 * turns the press into keycodes, lets go of held modifiers, sends the downs and then the ups, and
 * waits for the server. An atomic count and the time of the last post let isPosting() answer from
 * any thread without taking the lock that post() holds.
 */
#include "platform/SyntheticKeys.h"

#include "platform/ActiveWindowApp.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

// Xlib's macros (Bool, Status, None …) stay inside this file.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace orv::SyntheticKeys {

namespace {

std::atomic<int> g_posting{0};
// The grabs read their keys on another connection, a moment after they were posted.
std::atomic<qint64> g_lastPostEnd{0};
constexpr qint64 kGraceMs = 400;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::mutex &postLock()
{
    static std::mutex lock;
    return lock;
}

struct DisplayCloser {
    void operator()(Display *display) const
    {
        if (display)
            XCloseDisplay(display);
    }
};

using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay(const std::optional<QString> &name)
{
    // The Wayland test applies to the default display; a display named by the caller is tried even
    // in a Wayland session.
    if (!name && ActiveWindowApp::sessionIsWayland())
        return nullptr;
    const QByteArray bytes = name ? name->toLocal8Bit() : QByteArray();
    // A null name makes Xlib use the DISPLAY variable.
    DisplayPtr display(XOpenDisplay(name ? bytes.constData() : nullptr));
    if (!display)
        return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event, &error, &major, &minor))
        return nullptr;
    return display;
}

// In pressing order, modifiers first; post() releases them in reverse.
QList<KeySym> keysOf(Press press)
{
    switch (press) {
    case Press::copy: return {XK_Control_L, XK_c};
    case Press::paste: return {XK_Control_L, XK_v};
    case Press::terminalPaste: return {XK_Control_L, XK_Shift_L, XK_v};
    case Press::returnKey: return {XK_Return};
    case Press::undo: return {XK_Control_L, XK_z};
    }
    return {};
}

// Lets go of every modifier key that is down now.
void releaseHeldModifiers(Display *display)
{
    // One bit for each of the 256 possible keycodes: keycode 37 is bit 5 of byte 4.
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XModifierKeymap *map = XGetModifierMapping(display);
    if (!map)
        return;
    // The map has eight modifiers with max_keypermod slots each; an unused slot holds 0.
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        const KeyCode code = map->modifiermap[i];
        if (code != 0 && (keys[code / 8] & (1 << (code % 8))))
            XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    XFreeModifiermap(map);
}

} // namespace

bool isAvailable(const std::optional<QString> &displayName)
{
    return openDisplay(displayName) != nullptr;
}

bool isPosting()
{
    // The count is read before the time. post() writes them in the opposite order, so a reader
    // that sees the count back at 0 also sees the new time.
    return g_posting.load() > 0 || nowMs() - g_lastPostEnd.load() < kGraceMs;
}

bool post(Press press, const std::optional<QString> &displayName)
{
    std::lock_guard lock(postLock());
    DisplayPtr display = openDisplay(displayName);
    if (!display)
        return false;
    // All keys are resolved before the first event goes out, so a key missing from the layout
    // fails the post without leaving another one held down.
    QList<KeyCode> codes;
    for (KeySym sym : keysOf(press)) {
        const KeyCode code = XKeysymToKeycode(display.get(), sym);
        if (code == 0)
            return false;
        codes.append(code);
    }
    ++g_posting;
    releaseHeldModifiers(display.get());
    for (KeyCode code : codes)
        XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
    for (auto it = codes.crbegin(); it != codes.crend(); ++it)
        XTestFakeKeyEvent(display.get(), *it, False, CurrentTime);
    // Sends the buffered events and waits until the server has handled them, so the end time is
    // taken after that.
    XSync(display.get(), False);
    g_lastPostEnd = nowMs();
    --g_posting;
    return true;
}

} // namespace orv::SyntheticKeys
