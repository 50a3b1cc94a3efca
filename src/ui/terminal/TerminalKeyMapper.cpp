/*
 * Sorts a key press through a fixed series of tests, where the first match decides. Lone modifiers
 * are dropped first, then come the view's own copy, paste and scroll keys, then named keys, then
 * characters with Ctrl or Alt, and last plain text. The order matters, because many presses would
 * also match a later test with another meaning. No state is kept between presses, so the same
 * arguments give the same action.
 */
#include "ui/terminal/TerminalKeyMapper.h"

#include <optional>

namespace orv {

namespace {

// Gives nothing for a key that should be handled as text, which is how a digit from the main
// keyboard differs from the same digit on the keypad.
std::optional<TerminalKey> specialKey(int key, bool keypad)
{
    switch (key) {
    case Qt::Key_Return: return TerminalKey::Enter;
    case Qt::Key_Enter: return keypad ? TerminalKey::KeypadEnter : TerminalKey::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return TerminalKey::Tab;
    case Qt::Key_Backspace: return TerminalKey::Backspace;
    case Qt::Key_Escape: return TerminalKey::Escape;
    case Qt::Key_Up: return TerminalKey::Up;
    case Qt::Key_Down: return TerminalKey::Down;
    case Qt::Key_Left: return TerminalKey::Left;
    case Qt::Key_Right: return TerminalKey::Right;
    case Qt::Key_Insert: return TerminalKey::Insert;
    case Qt::Key_Delete: return TerminalKey::Delete;
    case Qt::Key_Home: return TerminalKey::Home;
    case Qt::Key_End: return TerminalKey::End;
    case Qt::Key_PageUp: return TerminalKey::PageUp;
    case Qt::Key_PageDown: return TerminalKey::PageDown;
    default: break;
    }
    // Counts on both enumerations listing F1 to F12 in one unbroken sequence, as the digits below
    // do for the keypad.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return TerminalKey(int(TerminalKey::F1) + (key - Qt::Key_F1));
    if (!keypad)
        return std::nullopt;
    // With Num Lock on, the keypad types these; libvterm knows when the program
    // wants them in application keypad form.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return TerminalKey(int(TerminalKey::Keypad0) + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Asterisk: return TerminalKey::KeypadMultiply;
    case Qt::Key_Plus: return TerminalKey::KeypadPlus;
    case Qt::Key_Comma: return TerminalKey::KeypadComma;
    case Qt::Key_Minus: return TerminalKey::KeypadMinus;
    case Qt::Key_Period: return TerminalKey::KeypadPeriod;
    case Qt::Key_Slash: return TerminalKey::KeypadDivide;
    case Qt::Key_Equal: return TerminalKey::KeypadEqual;
    default: return std::nullopt;
    }
}

// One control character makes the whole text unprintable, and so does having no text at all.
bool isPrintable(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

} // namespace

KeyAction TerminalKeyMapper::map(int key, Qt::KeyboardModifiers modifiers, const QString &text, bool alternateScreen)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);

    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta: case Qt::Key_AltGr:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock: case Qt::Key_Super_L:
    case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
        return KeyAction::none();
    default:
        break;
    }

    // These two come before the general refusal of Ctrl+Shift further down, which would otherwise
    // swallow them.
    if (ctrl && shift) {
        if (key == Qt::Key_C)
            return KeyAction::of(KeyAction::Kind::Copy);
        if (key == Qt::Key_V)
            return KeyAction::of(KeyAction::Kind::Paste);
    }
    // On the alternate screen this test fails and the key goes on to the program as a page key
    // with Shift.
    if (shift && !ctrl && !alt && !alternateScreen && (key == Qt::Key_PageUp || key == Qt::Key_PageDown))
        return KeyAction::ofScrollPage(key == Qt::Key_PageUp ? 1 : -1);

    // Named keys are settled before Ctrl+Shift is refused, so Ctrl+Shift+Up still reaches the
    // program.
    if (const auto special = specialKey(key, keypad)) {
        KeyModifiers mods = modifiersOf(modifiers);
        // Backtab was folded into Tab above, so Shift is the one thing left that tells the program
        // to go backwards.
        if (key == Qt::Key_Backtab)
            mods |= KeyModifier::Shift;
        // A keypad key with Num Lock on types its character; Shift on it means nothing.
        if (*special >= TerminalKey::Keypad0 && *special <= TerminalKey::KeypadEqual)
            mods.setFlag(KeyModifier::Shift, false);
        return KeyAction::ofKey(*special, mods);
    }

    // Ctrl+Shift+anything else is the application's.
    if (ctrl && shift)
        return KeyAction::none();

    if (ctrl || alt) {
        // The character the key stands for: Ctrl+C is "c", not the "\x03" the platform
        // reports as text. Qt's codes for printable ASCII keys are those characters.
        QString base;
        // Qt's letter codes are the capitals, whatever Shift says: Key_C minus Key_A is 2, which
        // gives "c".
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            base = QChar(char16_t(u'a' + (key - Qt::Key_A)));
        else if (key >= 0x20 && key <= 0x7E)
            base = QChar(char16_t(key));
        else if (isPrintable(text))
            base = text;
        // With Alt+Shift+A the key gives "a" but the text is "A", and the text wins. With Ctrl
        // held the text may be a control character, so the key's own character stays.
        if (alt && !ctrl && isPrintable(text))
            base = text; // Alt+Shift+a is Meta-A; a dead or composed key keeps its character
        if (base.isEmpty())
            return KeyAction::none();
        KeyModifiers mods = modifiersOf(modifiers);
        // The character already shows the effect of Shift, so sending the modifier as well would
        // count it twice.
        mods.setFlag(KeyModifier::Shift, false);
        return KeyAction::ofText(base, mods);
    }

    // Shift needs no mention here either, as the text comes with its capitals and symbols in
    // place.
    if (isPrintable(text))
        return KeyAction::ofText(text, {});
    return KeyAction::none();
}

KeyModifiers TerminalKeyMapper::modifiersOf(Qt::KeyboardModifiers m)
{
    KeyModifiers out;
    if (m.testFlag(Qt::ShiftModifier))
        out |= KeyModifier::Shift;
    if (m.testFlag(Qt::AltModifier))
        out |= KeyModifier::Alt;
    if (m.testFlag(Qt::ControlModifier))
        out |= KeyModifier::Control;
    return out;
}

// Asks map itself rather than keeping a second list of keys, so the answer matches what the press
// will do as long as both calls get the same arguments.
bool TerminalKeyMapper::takesKeyFromShortcuts(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                                             bool alternateScreen)
{
    return map(key, modifiers, text, alternateScreen).kind != KeyAction::Kind::None;
}

} // namespace orv
