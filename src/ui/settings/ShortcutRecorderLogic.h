#pragma once
// The shortcut recorder's rules. A click starts recording (or stops it, changing
// nothing); while recording, Escape stops without change, a key held without control,
// option or command warns and goes on recording, and any other key with a stored code
// becomes the combination: its code and the four modifier flags, nothing else. Keys
// without a stored code (a modifier pressed alone) are passed over. Pure logic.
#include <QString>
#include <QtGlobal>

#include <optional>

namespace orv {

class ShortcutRecorderLogic {
public:
    static constexpr qint64 kEscapeKeyCode = 53;
    static inline const QString kModifierWarning = QStringLiteral("Use pelo menos Ctrl, Alt ou Meta.");

    enum class Outcome { passedOver, stopped, warned, recorded };

    ShortcutRecorderLogic(qint64 keyCode, qint64 modifiers) : m_keyCode(keyCode), m_modifiers(modifiers) {}

    qint64 keyCode() const { return m_keyCode; }
    qint64 modifiers() const { return m_modifiers; }
    bool isRecording() const { return m_recording; }
    const std::optional<QString> &warning() const { return m_warning; }
    // "Pressione o atalho…" while recording, else the combination's names.
    QString face() const;

    void click();
    void start();
    void stop();
    // One key press: the stored key code of the key (none when it has none) and the
    // modifier flags held.
    Outcome handle(std::optional<qint64> keyCode, quint64 modifiers);

private:
    qint64 m_keyCode;
    qint64 m_modifiers;
    bool m_recording = false;
    std::optional<QString> m_warning;
};

} // namespace orv
