#pragma once
// Global hot keys: key combinations that work while any other program is in front.
// On X11 each enabled binding is a passive key grab on the root window, made through
// a display connection of our own, so it works whatever Qt's platform plugin is. On
// Wayland no client may grab keys; the manager then reports itself as not available
// and grabs nothing (it never grabs on XWayland, where keys would only arrive while an
// X client has the focus).
//
// Bindings keep the stored key codes and modifier flags of the settings (the key codes
// of the Apple keyboard layout; shift 0x20000, control 0x40000, option 0x80000,
// command 0x100000). Here command is Ctrl, option is Alt and control is the Meta
// (Super) key, as everywhere in the application. Only those four bits count when two
// modifier sets are compared; caps lock and num lock never matter.
//
// A binding fires when its key is released, not when it is pressed: until then the
// server has the keyboard grabbed for us and the program in front has lost its focus.
//
// GUI thread; handlers run in a later turn of the event loop, never inside the event
// handling.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class ConfigStore;

class HotKeyManager : public QObject {
    Q_OBJECT
public:
    static constexpr quint64 kShift = 0x20000;
    static constexpr quint64 kControl = 0x40000;
    static constexpr quint64 kOption = 0x80000;
    static constexpr quint64 kCommand = 0x100000;
    static constexpr quint64 kModifierMask = 0x1E0000;

    struct Binding {
        QString id;
        quint16 keyCode = 0;
        quint64 modifiers = 0;
        bool isEnabled = false;
        std::function<void()> handler;
    };

    // Whether global hot keys can work in this session; the settings show it.
    enum class Availability { available, unavailableOnWayland, unavailableWithoutDisplay };

    // `displayName`: an X display to use regardless of the session type (tests); none:
    // the session's own display, when the session is X11.
    explicit HotKeyManager(std::optional<QString> displayName = std::nullopt, QObject *parent = nullptr);
    ~HotKeyManager() override;

    Availability availability() const;

    const QList<Binding> &bindings() const { return m_bindings; }

    // The drop-down terminal's binding "dropDown" from "hotKeyCode", "hotKeyModifiers"
    // and "hotKeyEnabled", then syncTap().
    void configure(std::function<void()> onHotKey, const ConfigStore &config);
    // Replaces the binding with that id in place (it keeps its position) or appends it;
    // then syncTap(). A key code outside 0...65535 or negative modifiers leave the
    // binding disabled.
    void registerBinding(const QString &id, qint64 keyCode, qint64 modifiers, bool isEnabled,
                         std::function<void()> handler);
    // Unknown ids change nothing and do not resynchronise.
    void update(const QString &id, qint64 keyCode, qint64 modifiers);
    void setEnabled(bool enabled, const QString &id);
    // Another enabled binding (not `excluding`) has the same key and modifier set.
    bool conflicts(qint64 keyCode, qint64 modifiers, const QString &excluding) const;

    // Brings the grabs in line with the bindings: with an enabled binding each enabled
    // binding is grabbed (the first of equal ones wins); with none every grab ends.
    void syncTap();

    // Ids of enabled bindings that could not be grabbed at the last syncTap(): another
    // program holds the combination, or the key has no key on this keyboard.
    QStringList failedBindings() const { return m_failed; }
    // Ids that are grabbed now.
    QStringList activeBindings() const;

    // The X keysym for a stored key code; 0 for a code that no binding can use.
    static unsigned long keysymForKeyCode(quint16 keyCode);
    // The stored key code of the key that a key event names (Qt::Key; a character
    // typed with Shift counts as its unshifted key on a US layout); none for a key
    // without a code (a modifier alone, the keypad).
    static std::optional<quint16> keyCodeForQtKey(int qtKey);
    // The combination as this keyboard types it, "Meta+`": the held modifiers in the
    // order control, option, shift, command under their names here (Meta, Alt, Shift,
    // Ctrl), then the key. Negative modifiers count as none; a key code no binding can
    // use reads "Tecla <code>".
    static QString describe(qint64 keyCode, qint64 modifiers);

private:
    struct X11;

    // What the session type allows, without opening a display.
    Availability sessionAvailability() const;
    QList<Binding>::iterator findBinding(const QString &id);
    void ungrabAll();
    void grabEnabled();
    void readEvents();
    // The id of the grab a key press matches; none for a key the application posted.
    std::optional<QString> match(unsigned int keycode, unsigned int state) const;
    void fire(const QString &id);

    std::optional<QString> m_displayName;
    QList<Binding> m_bindings;
    QStringList m_failed;
    std::unique_ptr<X11> x; // the display connection, opened at the first grab
};

} // namespace orv
