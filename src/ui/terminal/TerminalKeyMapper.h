#pragma once
// What a key press means in a terminal view: a key or text for the program, or
// one of the view's own actions. While the terminal has focus, Ctrl+letter and
// Alt+letter belong to the program; the application's shortcuts answer to
// Ctrl+Shift, and Ctrl+Shift+C / Ctrl+Shift+V copy and paste. Plain logic, no widget.
#include "terminal/TerminalCell.h"

#include <QString>
#include <Qt>

namespace orv {

struct KeyAction {
    enum class Kind { None, Key, Text, Copy, Paste, ScrollPage };
    Kind kind = Kind::None;
    TerminalKey key = TerminalKey::Enter; // Key
    QString text;                         // Text
    KeyModifiers modifiers;               // Key, Text
    int pages = 0;                        // ScrollPage: positive scrolls back in history

    static KeyAction none() { return {}; }
    static KeyAction of(Kind kind)
    {
        KeyAction a;
        a.kind = kind;
        return a;
    }
    static KeyAction ofKey(TerminalKey key, KeyModifiers modifiers)
    {
        KeyAction a = of(Kind::Key);
        a.key = key;
        a.modifiers = modifiers;
        return a;
    }
    static KeyAction ofText(QString text, KeyModifiers modifiers)
    {
        KeyAction a = of(Kind::Text);
        a.text = std::move(text);
        a.modifiers = modifiers;
        return a;
    }
    static KeyAction ofScrollPage(int pages)
    {
        KeyAction a = of(Kind::ScrollPage);
        a.pages = pages;
        return a;
    }
};

class TerminalKeyMapper {
public:
    // `text` is what the platform says the key typed; `alternateScreen` tells
    // whether a full-screen program is showing (it has no history to scroll).
    static KeyAction map(int key, Qt::KeyboardModifiers modifiers, const QString &text, bool alternateScreen);

    // Whether the view takes this key before the application's shortcuts see it.
    static bool takesKeyFromShortcuts(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                                      bool alternateScreen);

    // Shift, Alt and Ctrl as the program sees them; mouse reports carry them too.
    static KeyModifiers modifiersOf(Qt::KeyboardModifiers modifiers);
};

} // namespace orv
