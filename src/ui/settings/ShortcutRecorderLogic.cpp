/*
 * Keeps the recorder's state between key presses: handle() judges one press and returns an
 * Outcome, from which the caller knows whether to redraw or end its capture.
 */
#include "ui/settings/ShortcutRecorderLogic.h"

#include "app/HotKeyManager.h"
#include "app/KeyCodeNames.h"

namespace orv {

QString ShortcutRecorderLogic::face() const
{
    return m_recording ? QStringLiteral("Pressione o atalho…") : KeyCodeNames::describe(m_keyCode, m_modifiers);
}

void ShortcutRecorderLogic::click()
{
    if (m_recording)
        stop();
    else
        start();
}

void ShortcutRecorderLogic::start()
{
    m_warning.reset();
    m_recording = true;
}

void ShortcutRecorderLogic::stop()
{
    m_recording = false;
}

ShortcutRecorderLogic::Outcome ShortcutRecorderLogic::handle(std::optional<qint64> keyCode, quint64 modifiers)
{
    if (!m_recording || !keyCode)
        return Outcome::passedOver;
    // Tested before the modifiers, so Escape stops recording even with Command held.
    if (*keyCode == kEscapeKeyCode) {
        stop();
        return Outcome::stopped;
    }
    // Shift alone is not enough: Shift+A warns, while Option+Shift+A is recorded with both flags.
    if (!(modifiers & (HotKeyManager::kControl | HotKeyManager::kOption | HotKeyManager::kCommand))) {
        m_warning = kModifierWarning;
        return Outcome::warned;
    }
    m_keyCode = *keyCode;
    m_modifiers = qint64(modifiers & HotKeyManager::kModifierMask);
    m_warning.reset();
    stop();
    return Outcome::recorded;
}

} // namespace orv
