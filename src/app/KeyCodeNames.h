#pragma once
// Display text of a stored key combination: the key codes of the Apple keyboard layout
// and the modifier flags control 0x40000, option 0x80000, shift 0x20000, command
// 0x100000, as every hot key setting keeps them. Pure.
#include <QString>

namespace orv::KeyCodeNames {

// The key's name ("K", "Space", "F5", "←"), or "Key(<code>)" for a code without one.
QString name(qint64 keyCode);
// The held modifiers as this keyboard names them (control Meta, command Ctrl, option
// Alt, Shift, in that order), then the key's name, joined by "+": "Ctrl+Alt+K". Other
// bits are ignored; a negative mask (a hand-edited file) counts as none.
QString describe(qint64 keyCode, qint64 modifiers);

} // namespace orv::KeyCodeNames
