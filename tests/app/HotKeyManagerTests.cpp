// Global hot keys: the binding rules, and real key grabs on a private X server (Xvfb)
// with keys typed through XTest.
#include "app/HotKeyManager.h"
#include "support/QtPrinters.h"
#include "support/VirtualDisplay.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

constexpr qint64 kKeyK = 40;
constexpr qint64 kKeyO = 31;
constexpr qint64 kKeyJ = 38;
constexpr qint64 kCommandOption = HotKeyManager::kCommand | HotKeyManager::kOption;

// Keeps the session looking like one without any display for the rule tests, so
// nothing is grabbed anywhere.
class NoDisplay {
public:
    NoDisplay() : m_display(qgetenv("DISPLAY")), m_wayland(qgetenv("WAYLAND_DISPLAY"))
    {
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }
    ~NoDisplay()
    {
        if (!m_display.isEmpty())
            qputenv("DISPLAY", m_display);
        if (!m_wayland.isEmpty())
            qputenv("WAYLAND_DISPLAY", m_wayland);
    }

private:
    QByteArray m_display;
    QByteArray m_wayland;
};

TEST(HotKeyRules, RegisteringAnIdAgainReplacesItInPlace)
{
    NoDisplay noDisplay;
    HotKeyManager manager;
    manager.registerBinding(u"dropDown"_s, 50, HotKeyManager::kControl, false, {});
    manager.registerBinding(u"quickAssist"_s, kKeyK, kCommandOption, true, {});
    manager.registerBinding(u"dropDown"_s, kKeyO, HotKeyManager::kCommand, true, {});
    ASSERT_EQ(manager.bindings().size(), 2);
    EXPECT_EQ(manager.bindings()[0].id, u"dropDown"_s);
    EXPECT_EQ(manager.bindings()[0].keyCode, kKeyO);
    EXPECT_TRUE(manager.bindings()[0].isEnabled);

    manager.update(u"unknown"_s, 1, 0);
    manager.setEnabled(false, u"unknown"_s);
    EXPECT_EQ(manager.bindings().size(), 2);

    // A stored code outside the 16-bit range or negative modifiers cannot name a key.
    manager.registerBinding(u"screenOCR"_s, 70000, 0, true, {});
    manager.registerBinding(u"other"_s, kKeyJ, -1, true, {});
    EXPECT_FALSE(manager.bindings()[2].isEnabled);
    EXPECT_FALSE(manager.bindings()[3].isEnabled);
}

TEST(HotKeyRules, ConflictsCountOnlyOtherEnabledBindingsAndTheFourModifiers)
{
    NoDisplay noDisplay;
    HotKeyManager manager;
    manager.registerBinding(u"quickAssist"_s, kKeyK, kCommandOption, true, {});
    manager.registerBinding(u"screenOCR"_s, kKeyO, HotKeyManager::kCommand, false, {});
    struct Case {
        const char *name;
        qint64 key;
        qint64 modifiers;
        const char *excluding;
        bool expected;
    };
    for (const Case &c : {
             Case{"same_keys", kKeyK, kCommandOption, "screenOCR", true},
             Case{"caps_lock_bit_ignored", kKeyK, kCommandOption | 0x10000, "screenOCR", true},
             Case{"itself_excluded", kKeyK, kCommandOption, "quickAssist", false},
             Case{"shift_added", kKeyK, kCommandOption | HotKeyManager::kShift, "x", false},
             Case{"disabled_binding", kKeyO, HotKeyManager::kCommand, "x", false},
         }) {
        EXPECT_EQ(manager.conflicts(c.key, c.modifiers, QString::fromLatin1(c.excluding)), c.expected) << c.name;
    }
}

TEST(HotKeyRules, ACombinationReadsAsThisKeyboardTypesIt)
{
    using M = HotKeyManager;
    const std::tuple<qint64, qint64, const char *> cases[] = {
        {50, M::kControl, "Meta+`"},
        {50, M::kCommand, "Ctrl+`"}, // the stored default
        {0x00, M::kCommand | M::kShift, "Ctrl+Shift+A"},
        {0x31, M::kControl | M::kOption | M::kShift | M::kCommand, "Meta+Ctrl+Alt+Shift+Espaço"},
        {0x7A, 0, "F1"},
        {0x24, -1, "Enter"}, // negative modifiers count as none
        {0x34, M::kOption, "Alt+Tecla 52"},
    };
    for (const auto &[keyCode, modifiers, text] : cases)
        EXPECT_EQ(M::describe(keyCode, modifiers), QString::fromUtf8(text)) << text;
}

TEST(HotKeyRules, OnWaylandNothingIsGrabbedAndTheStateSaysSo)
{
    NoDisplay noDisplay;
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    HotKeyManager manager;
    EXPECT_EQ(manager.availability(), HotKeyManager::Availability::unavailableOnWayland);
    manager.registerBinding(u"quickAssist"_s, kKeyK, kCommandOption, true, {});
    EXPECT_TRUE(manager.activeBindings().isEmpty());
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(HotKeyManager().availability(), HotKeyManager::Availability::unavailableWithoutDisplay);
}

// ---- Real grabs ----------------------------------------------------------------------


// Counts the presses of one key that the server hands out, its own repeats included,
// through the RECORD extension: a grab keeps them from every other client.
class KeyPressTap {
public:
    KeyPressTap(const QString &display, KeyCode key)
        : m_control(XOpenDisplay(display.toLocal8Bit().constData())),
          m_data(XOpenDisplay(display.toLocal8Bit().constData())),
          m_key(key)
    {
        int major = 0, minor = 0;
        if (!m_control || !m_data || !XRecordQueryVersion(m_control, &major, &minor))
            return;
        XRecordRange *range = XRecordAllocRange();
        range->device_events.first = KeyPress;
        range->device_events.last = KeyPress;
        XRecordClientSpec clients = XRecordAllClients;
        m_context = XRecordCreateContext(m_control, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(m_control, False);
        m_ok = m_context && XRecordEnableContextAsync(m_data, m_context, &KeyPressTap::intercept,
                                                      reinterpret_cast<XPointer>(this));
    }
    ~KeyPressTap()
    {
        if (m_context) {
            XRecordDisableContext(m_control, m_context);
            XRecordFreeContext(m_control, m_context);
            XSync(m_control, False);
        }
        if (m_data)
            XCloseDisplay(m_data);
        if (m_control)
            XCloseDisplay(m_control);
    }
    KeyPressTap(const KeyPressTap &) = delete;
    KeyPressTap &operator=(const KeyPressTap &) = delete;

    bool ok() const { return m_ok; }
    // The presses recorded so far.
    int presses()
    {
        XRecordProcessReplies(m_data);
        return m_presses;
    }

private:
    static void intercept(XPointer self, XRecordInterceptData *data)
    {
        auto *tap = reinterpret_cast<KeyPressTap *>(self);
        // A recorded event is the wire event: its type, then its key code.
        if (data->category == XRecordFromServer && data->data_len > 0 && (data->data[0] & 0x7f) == KeyPress
            && data->data[1] == tap->m_key)
            ++tap->m_presses;
        XRecordFreeData(data);
    }

    Display *m_control;
    Display *m_data;
    KeyCode m_key;
    XRecordContext m_context = 0;
    bool m_ok = false;
    int m_presses = 0;
};

// Types keys on the display as a person would, through XTest.
class Typist {
public:
    explicit Typist(const QString &display) : m_display(XOpenDisplay(display.toLocal8Bit().constData())) {}
    ~Typist()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }
    Display *display() const { return m_display; }

    void chord(std::initializer_list<KeySym> modifiers, KeySym key)
    {
        for (KeySym m : modifiers)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, m), True, CurrentTime);
        tap(key);
        for (KeySym m : modifiers)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, m), False, CurrentTime);
        XSync(m_display, False);
    }
    void tap(KeySym key)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), True, CurrentTime);
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), False, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display *m_display;
};

TEST(HotKeyGrabs, ABindingFiresWhateverHasTheFocusAndIgnoresCapsLock)
{
    VirtualDisplay x;
    if (x.name().isEmpty())
        GTEST_SKIP() << "Xvfb is not available";
    Typist typist(x.name());
    ASSERT_TRUE(typist.ok());

    HotKeyManager manager(x.name());
    EXPECT_EQ(manager.availability(), HotKeyManager::Availability::available);
    int fired = 0;
    // Option-Command-K is Ctrl+Alt+K here.
    manager.registerBinding(u"quickAssist"_s, kKeyK, kCommandOption, true, [&] { ++fired; });
    EXPECT_EQ(manager.activeBindings(), QStringList{u"quickAssist"_s});
    EXPECT_TRUE(manager.failedBindings().isEmpty());

    typist.chord({XK_Control_L, XK_Alt_L}, XK_k);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 5000));

    typist.tap(XK_Caps_Lock);
    typist.chord({XK_Control_L, XK_Alt_L}, XK_k);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired == 2; }, 5000));
    typist.tap(XK_Caps_Lock);

    // The keys arrive in the order they were typed: once a second binding has fired,
    // every chord typed before it has been handled.
    int sentinel = 0;
    manager.registerBinding(u"sentinel"_s, kKeyJ, kCommandOption, true, [&] { ++sentinel; });
    typist.chord({XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_k);
    typist.chord({XK_Control_L}, XK_k);
    typist.chord({XK_Control_L, XK_Alt_L}, XK_j);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentinel == 1; }, 5000));
    EXPECT_EQ(fired, 2) << "other modifier sets are not the binding";

    manager.setEnabled(false, u"quickAssist"_s);
    EXPECT_EQ(manager.activeBindings(), QStringList{u"sentinel"_s});
    typist.chord({XK_Control_L, XK_Alt_L}, XK_k);
    typist.chord({XK_Control_L, XK_Alt_L}, XK_j);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentinel == 2; }, 5000));
    EXPECT_EQ(fired, 2);
}

// Holding the drop-down's key used to toggle it on every repeat of the key.
TEST(HotKeyGrabs, AHeldKeyFiresOnceNotOnEveryRepeat)
{
    VirtualDisplay x;
    if (x.name().isEmpty())
        GTEST_SKIP() << "Xvfb is not available";
    Typist typist(x.name());
    ASSERT_TRUE(typist.ok());
    HotKeyManager manager(x.name());
    int fired = 0;
    manager.registerBinding(u"dropDown"_s, 50, HotKeyManager::kCommand, true, [&] { ++fired; });
    Display *d = typist.display();
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode grave = XKeysymToKeycode(d, XK_grave);
    KeyPressTap tap(x.name(), grave);
    ASSERT_TRUE(tap.ok()) << "the server records no events";
    XTestFakeKeyEvent(d, control, True, CurrentTime);
    XTestFakeKeyEvent(d, grave, True, CurrentTime);
    XSync(d, False);
    // Held past the server's repeat delay, the key repeats: the press and two repeats.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap.presses() >= 3; }, 10000));
    XTestFakeKeyEvent(d, grave, False, CurrentTime);
    XTestFakeKeyEvent(d, control, False, CurrentTime);
    XSync(d, False);
    int sentinel = 0;
    manager.registerBinding(u"sentinel"_s, kKeyJ, kCommandOption, true, [&] { ++sentinel; });
    typist.chord({XK_Control_L, XK_Alt_L}, XK_j);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentinel == 1; }, 5000));
    EXPECT_EQ(fired, 1);
    // Released, the next press is a new one.
    typist.chord({XK_Control_L}, XK_grave);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired == 2; }, 5000));
}

// The hot key used to fire on its press, while the server still had the keyboard
// grabbed: the program in front had no focused field yet, and a copy posted then came
// back to the grab instead of reaching it.
TEST(HotKeyGrabs, ABindingFiresWhenItsKeyIsReleased)
{
    VirtualDisplay x;
    if (x.name().isEmpty())
        GTEST_SKIP() << "Xvfb is not available";
    Typist typist(x.name());
    ASSERT_TRUE(typist.ok());
    HotKeyManager manager(x.name());
    int fired = 0;
    int sentinel = 0;
    manager.registerBinding(u"quickAssist"_s, kKeyK, kCommandOption, true, [&] { ++fired; });
    manager.registerBinding(u"sentinel"_s, kKeyJ, kCommandOption, true, [&] { ++sentinel; });
    Display *d = typist.display();
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    const KeyCode k = XKeysymToKeycode(d, XK_k);
    XTestFakeKeyEvent(d, control, True, CurrentTime);
    XTestFakeKeyEvent(d, alt, True, CurrentTime);
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    XSync(d, False);
    // While K is down every key comes to the grab: the sentinel, typed now, fires first.
    typist.tap(XK_j);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentinel == 1; }, 5000));
    EXPECT_EQ(fired, 0);
    // The modifiers may go first; the binding still fires with the key's release.
    XTestFakeKeyEvent(d, alt, False, CurrentTime);
    XTestFakeKeyEvent(d, control, False, CurrentTime);
    XTestFakeKeyEvent(d, k, False, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 5000));
}

TEST(HotKeyGrabs, ACombinationHeldByAnotherProgramIsReportedNotStolen)
{
    VirtualDisplay x;
    if (x.name().isEmpty())
        GTEST_SKIP() << "Xvfb is not available";
    Typist other(x.name());
    ASSERT_TRUE(other.ok());
    Display *d = other.display();
    XGrabKey(d, XKeysymToKeycode(d, XK_j), ControlMask | Mod1Mask, DefaultRootWindow(d), False, GrabModeAsync,
             GrabModeAsync);
    XSync(d, False);

    HotKeyManager manager(x.name());
    manager.registerBinding(u"screenOCR"_s, kKeyJ, kCommandOption, true, [] {});
    manager.registerBinding(u"quickAssist"_s, kKeyK, kCommandOption, true, [] {});
    EXPECT_EQ(manager.failedBindings(), QStringList{u"screenOCR"_s});
    EXPECT_EQ(manager.activeBindings(), QStringList{u"quickAssist"_s});
}

} // namespace
} // namespace orv::test
