#include "app/HotKeyManager.h"

#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "platform/OrvLog.h"
#include "platform/SyntheticKeys.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <utility>

// Xlib last: its macros (None, Bool, Status, KeyPress, ...) would clash with Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace orv {

namespace {

// Stored key codes are those of the Apple keyboard layout (Events.h, kVK_*); each maps
// to the X keysym of the same key on a US layout.
constexpr std::array<std::pair<quint16, unsigned long>, 68> kKeyTable{{
    {0x00, XK_a},          {0x01, XK_s},           {0x02, XK_d},         {0x03, XK_f},
    {0x04, XK_h},          {0x05, XK_g},           {0x06, XK_z},         {0x07, XK_x},
    {0x08, XK_c},          {0x09, XK_v},           {0x0B, XK_b},         {0x0C, XK_q},
    {0x0D, XK_w},          {0x0E, XK_e},           {0x0F, XK_r},         {0x10, XK_y},
    {0x11, XK_t},          {0x12, XK_1},           {0x13, XK_2},         {0x14, XK_3},
    {0x15, XK_4},          {0x16, XK_6},           {0x17, XK_5},         {0x18, XK_equal},
    {0x19, XK_9},          {0x1A, XK_7},           {0x1B, XK_minus},     {0x1C, XK_8},
    {0x1D, XK_0},          {0x1E, XK_bracketright}, {0x1F, XK_o},        {0x20, XK_u},
    {0x21, XK_bracketleft}, {0x22, XK_i},          {0x23, XK_p},         {0x24, XK_Return},
    {0x25, XK_l},          {0x26, XK_j},           {0x27, XK_apostrophe}, {0x28, XK_k},
    {0x29, XK_semicolon},  {0x2A, XK_backslash},   {0x2B, XK_comma},     {0x2C, XK_slash},
    {0x2D, XK_n},          {0x2E, XK_m},           {0x2F, XK_period},    {0x30, XK_Tab},
    {0x31, XK_space},      {0x32, XK_grave},       {0x33, XK_BackSpace}, {0x35, XK_Escape},
    {0x60, XK_F5},         {0x61, XK_F6},          {0x62, XK_F7},        {0x63, XK_F3},
    {0x64, XK_F8},         {0x65, XK_F9},          {0x67, XK_F11},       {0x6D, XK_F10},
    {0x6F, XK_F12},        {0x76, XK_F4},          {0x78, XK_F2},        {0x7A, XK_F1},
    {0x7B, XK_Left},       {0x7C, XK_Right},       {0x7D, XK_Down},      {0x7E, XK_Up},
}};

// The unshifted key of each character a US keyboard types with Shift.
constexpr std::pair<char, char> kShifted[] = {
    {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'^', '6'}, {'&', '7'}, {'*', '8'},
    {'(', '9'}, {')', '0'}, {'_', '-'}, {'+', '='}, {'{', '['}, {'}', ']'}, {'|', '\\'}, {':', ';'},
    {'"', '\''}, {'<', ','}, {'>', '.'}, {'?', '/'}, {'~', '`'}};

constexpr unsigned int kRelevantMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
// A grab matches the exact modifier state, so each binding is also grabbed with caps
// lock and num lock (Mod2 on common keymaps) down.
constexpr std::array<unsigned int, 4> kLockVariants{0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned int x11Modifiers(quint64 modifiers)
{
    unsigned int state = 0;
    if (modifiers & HotKeyManager::kShift)
        state |= ShiftMask;
    if (modifiers & HotKeyManager::kCommand)
        state |= ControlMask;
    if (modifiers & HotKeyManager::kOption)
        state |= Mod1Mask;
    if (modifiers & HotKeyManager::kControl)
        state |= Mod4Mask;
    return state;
}

int g_grabError = 0;

int recordGrabError(Display *, XErrorEvent *event)
{
    g_grabError = event->error_code;
    return 0;
}

bool inRange(qint64 keyCode, qint64 modifiers)
{
    return keyCode >= 0 && keyCode <= 0xFFFF && modifiers >= 0;
}

// The named display, or the session's own ($DISPLAY) without a name.
Display *openDisplay(const std::optional<QString> &name)
{
    const QByteArray bytes = name ? name->toLocal8Bit() : QByteArray();
    return XOpenDisplay(name ? bytes.constData() : nullptr);
}

} // namespace

struct HotKeyManager::X11 {
    struct Grab {
        QString id;
        unsigned int keycode = 0;
        unsigned int modifiers = 0;
    };

    Display *display = nullptr;
    Window root = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    QList<Grab> grabs;
    // Keys pressed and not yet released: a held key's repeats are not new presses.
    QList<unsigned int> held;
    // A matched press waits for its release to fire: while the key is down the server
    // gives the whole keyboard to the grab, so the program in front has lost its focus
    // (GTK drops its focused widget) and keys posted meanwhile would come back to us.
    QList<std::pair<unsigned int, QString>> pressed;

    ~X11()
    {
        notifier.reset();
        if (display)
            XCloseDisplay(display);
    }
};

HotKeyManager::HotKeyManager(std::optional<QString> displayName, QObject *parent)
    : QObject(parent), m_displayName(std::move(displayName))
{
    // The grabs and the display connection go while the event loop still exists.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            ungrabAll();
            x.reset();
        });
}

HotKeyManager::~HotKeyManager()
{
    ungrabAll();
}

HotKeyManager::Availability HotKeyManager::sessionAvailability() const
{
    if (!m_displayName) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland")
            return Availability::unavailableOnWayland;
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return Availability::unavailableWithoutDisplay;
    }
    return Availability::available;
}

HotKeyManager::Availability HotKeyManager::availability() const
{
    if (const Availability session = sessionAvailability(); session != Availability::available)
        return session;
    if (x && x->display)
        return Availability::available;
    // Probe without keeping the connection: the real one opens at the first grab.
    Display *probe = openDisplay(m_displayName);
    if (!probe)
        return Availability::unavailableWithoutDisplay;
    XCloseDisplay(probe);
    return Availability::available;
}

QList<HotKeyManager::Binding>::iterator HotKeyManager::findBinding(const QString &id)
{
    return std::find_if(m_bindings.begin(), m_bindings.end(), [&](const Binding &b) { return b.id == id; });
}

unsigned long HotKeyManager::keysymForKeyCode(quint16 keyCode)
{
    const auto it = std::find_if(kKeyTable.begin(), kKeyTable.end(),
                                 [keyCode](const auto &entry) { return entry.first == keyCode; });
    return it == kKeyTable.end() ? 0 : it->second;
}

std::optional<quint16> HotKeyManager::keyCodeForQtKey(int qtKey)
{
    unsigned long keysym = 0;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        keysym = XK_a + (qtKey - Qt::Key_A);
    } else if (qtKey > 0x20 && qtKey < 0x7F) {
        keysym = (unsigned long)qtKey;
        for (const auto &[shifted, plain] : kShifted) {
            if (qtKey == shifted)
                keysym = (unsigned long)plain;
        }
    } else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        keysym = XK_F1 + (qtKey - Qt::Key_F1);
    } else {
        switch (qtKey) {
        case Qt::Key_Space: keysym = XK_space; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: keysym = XK_Return; break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: keysym = XK_Tab; break;
        case Qt::Key_Backspace: keysym = XK_BackSpace; break;
        case Qt::Key_Escape: keysym = XK_Escape; break;
        case Qt::Key_Left: keysym = XK_Left; break;
        case Qt::Key_Right: keysym = XK_Right; break;
        case Qt::Key_Up: keysym = XK_Up; break;
        case Qt::Key_Down: keysym = XK_Down; break;
        default: return std::nullopt;
        }
    }
    const auto it = std::find_if(kKeyTable.begin(), kKeyTable.end(),
                                 [keysym](const auto &entry) { return entry.second == keysym; });
    return it == kKeyTable.end() ? std::nullopt : std::optional(it->first);
}

QString HotKeyManager::describe(qint64 keyCode, qint64 modifiers)
{
    QStringList parts;
    const quint64 held = modifiers < 0 ? 0 : quint64(modifiers);
    // In the order Qt's own key texts use, so that a hot key reads like the menu keys.
    const std::pair<quint64, const char *> names[] = {
        {kControl, "Meta"}, {kCommand, "Ctrl"}, {kOption, "Alt"}, {kShift, "Shift"}};
    for (const auto &[flag, name] : names) {
        if (held & flag)
            parts.append(QString::fromLatin1(name));
    }
    const unsigned long keysym = keyCode >= 0 && keyCode <= 0xFFFF ? keysymForKeyCode(quint16(keyCode)) : 0;
    QString key;
    switch (keysym) {
    case 0: key = QStringLiteral("Tecla ") + QString::number(keyCode); break;
    case XK_space: key = QStringLiteral("Espaço"); break;
    case XK_Return: key = QStringLiteral("Enter"); break;
    case XK_Tab: key = QStringLiteral("Tab"); break;
    case XK_BackSpace: key = QStringLiteral("Backspace"); break;
    case XK_Escape: key = QStringLiteral("Esc"); break;
    default:
        // Latin-1 keysyms are their characters; the function keys have their X names.
        key = keysym < 0x100 ? QString(QChar(char16_t(keysym))).toUpper()
                             : QString::fromLatin1(XKeysymToString(KeySym(keysym)));
    }
    parts.append(key);
    return parts.join(u'+');
}

void HotKeyManager::configure(std::function<void()> onHotKey, const ConfigStore &config)
{
    registerBinding(QStringLiteral("dropDown"), config.get(Settings::hotKeyCode), config.get(Settings::hotKeyModifiers),
                    config.get(Settings::hotKeyEnabled), std::move(onHotKey));
}

void HotKeyManager::registerBinding(const QString &id, qint64 keyCode, qint64 modifiers, bool isEnabled,
                                    std::function<void()> handler)
{
    // A stored value outside the binding's fields cannot name a key: keep it, disabled.
    const bool valid = inRange(keyCode, modifiers);
    Binding binding{id, quint16(valid ? keyCode : 0), quint64(valid ? modifiers : 0), isEnabled && valid,
                    std::move(handler)};
    const auto it = findBinding(id);
    if (it != m_bindings.end())
        *it = std::move(binding);
    else
        m_bindings.append(std::move(binding));
    syncTap();
}

void HotKeyManager::update(const QString &id, qint64 keyCode, qint64 modifiers)
{
    const auto it = findBinding(id);
    if (it == m_bindings.end())
        return;
    if (!inRange(keyCode, modifiers)) {
        it->isEnabled = false;
    } else {
        it->keyCode = quint16(keyCode);
        it->modifiers = quint64(modifiers);
    }
    syncTap();
}

void HotKeyManager::setEnabled(bool enabled, const QString &id)
{
    const auto it = findBinding(id);
    if (it == m_bindings.end())
        return;
    it->isEnabled = enabled;
    syncTap();
}

bool HotKeyManager::conflicts(qint64 keyCode, qint64 modifiers, const QString &excluding) const
{
    if (!inRange(keyCode, modifiers))
        return false;
    return std::any_of(m_bindings.begin(), m_bindings.end(), [&](const Binding &b) {
        return b.id != excluding && b.isEnabled && b.keyCode == keyCode
               && (b.modifiers & kModifierMask) == (quint64(modifiers) & kModifierMask);
    });
}

QStringList HotKeyManager::activeBindings() const
{
    QStringList ids;
    if (x) {
        for (const auto &grab : x->grabs)
            ids.append(grab.id);
    }
    return ids;
}

void HotKeyManager::syncTap()
{
    // What the server sent under the old grabs is handled under them, presses and
    // releases alike, before the list of held keys starts afresh.
    if (x && x->display) {
        XSync(x->display, False);
        readEvents();
    }
    ungrabAll();
    m_failed.clear();
    const bool anyEnabled = std::any_of(m_bindings.begin(), m_bindings.end(), [](const Binding &b) { return b.isEnabled; });
    if (!anyEnabled) {
        x.reset();
        return;
    }
    if (!x) {
        // Opened once: no separate probe connection before the one that is kept.
        Display *display =
            sessionAvailability() == Availability::available ? openDisplay(m_displayName) : nullptr;
        if (!display) {
            qCInfo(OrvLog::general, "Global hot keys are not available in this session");
            return;
        }
        x = std::make_unique<X11>();
        x->display = display;
        x->root = DefaultRootWindow(display);
        // Held keys then repeat as presses alone, without a release between them.
        XkbSetDetectableAutoRepeat(display, True, nullptr);
        x->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
        connect(x->notifier.get(), &QSocketNotifier::activated, this, &HotKeyManager::readEvents);
    }
    grabEnabled();
}

void HotKeyManager::ungrabAll()
{
    if (!x || !x->display)
        return;
    for (const auto &grab : std::as_const(x->grabs)) {
        for (unsigned int lock : kLockVariants)
            XUngrabKey(x->display, int(grab.keycode), grab.modifiers | lock, x->root);
    }
    x->grabs.clear();
    // Without the grab a release may never reach us; a stale entry would swallow the
    // next real press.
    x->held.clear();
    x->pressed.clear();
    XSync(x->display, False);
}

void HotKeyManager::grabEnabled()
{
    auto *previous = XSetErrorHandler(recordGrabError);
    for (const Binding &binding : std::as_const(m_bindings)) {
        if (!binding.isEnabled)
            continue;
        const unsigned long keysym = keysymForKeyCode(binding.keyCode);
        const unsigned int keycode = keysym ? XKeysymToKeycode(x->display, keysym) : 0;
        if (keycode == 0) {
            qCWarning(OrvLog::general, "Hot key %s failed: no key for code %d", qUtf8Printable(binding.id),
                       int(binding.keyCode));
            m_failed.append(binding.id);
            continue;
        }
        const unsigned int modifiers = x11Modifiers(binding.modifiers);
        const bool alreadyOurs = std::any_of(x->grabs.begin(), x->grabs.end(), [&](const X11::Grab &g) {
            return g.keycode == keycode && g.modifiers == modifiers;
        });
        if (alreadyOurs)
            continue; // an earlier binding holds the same keys and wins
        g_grabError = 0;
        for (unsigned int lock : kLockVariants)
            XGrabKey(x->display, int(keycode), modifiers | lock, x->root, False, GrabModeAsync, GrabModeAsync);
        XSync(x->display, False);
        if (g_grabError != 0) {
            // BadAccess: another program holds the combination.
            qCWarning(OrvLog::general, "Hot key %s failed: %d", qUtf8Printable(binding.id), g_grabError);
            for (unsigned int lock : kLockVariants)
                XUngrabKey(x->display, int(keycode), modifiers | lock, x->root);
            XSync(x->display, False);
            m_failed.append(binding.id);
            continue;
        }
        x->grabs.append({binding.id, keycode, modifiers});
    }
    XSetErrorHandler(previous);
    // XSync may have read events into Xlib's queue, which the socket notifier never sees.
    readEvents();
}

void HotKeyManager::readEvents()
{
    if (!x || !x->display)
        return;
    while (XPending(x->display) > 0) {
        XEvent event;
        XNextEvent(x->display, &event);
        const unsigned int keycode = event.xkey.keycode;
        if (event.type == KeyRelease) {
            x->held.removeAll(keycode);
            const auto it = std::find_if(x->pressed.begin(), x->pressed.end(),
                                         [keycode](const auto &p) { return p.first == keycode; });
            if (it != x->pressed.end()) {
                const QString id = it->second;
                x->pressed.erase(it);
                fire(id);
            }
        } else if (event.type == KeyPress) {
            // A hot key held down fires once: its repeats would toggle the drop-down
            // back and forth.
            if (x->held.contains(keycode))
                continue;
            x->held.append(keycode);
            if (const std::optional<QString> id = match(keycode, event.xkey.state))
                x->pressed.append({keycode, *id});
        }
    }
}

std::optional<QString> HotKeyManager::match(unsigned int keycode, unsigned int state) const
{
    // Keys the application posts itself (a paste into another window) fire nothing.
    if (SyntheticKeys::isPosting())
        return std::nullopt;
    const unsigned int modifiers = state & kRelevantMask;
    for (const auto &grab : std::as_const(x->grabs)) {
        if (grab.keycode == keycode && grab.modifiers == modifiers)
            return grab.id;
    }
    return std::nullopt;
}

void HotKeyManager::fire(const QString &id)
{
    const auto it = std::find_if(m_bindings.cbegin(), m_bindings.cend(), [&](const Binding &b) { return b.id == id; });
    if (it == m_bindings.cend() || !it->isEnabled || !it->handler)
        return;
    QMetaObject::invokeMethod(this, it->handler, Qt::QueuedConnection);
}

} // namespace orv
