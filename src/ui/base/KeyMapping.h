#pragma once
// The one table between the keys of this keyboard and the application's shortcuts,
// which are written as chords of ⌘ (Command), ⌥ (Option), ⌃ (Control) and ⇧ (Shift).
//
// Here ⌘ is Ctrl, ⌥ is Alt and ⌃ is Meta. While a terminal view has the focus,
// Ctrl+letter belongs to the shell, so the shortcuts written with ⌘ answer to
// Ctrl+Shift there instead (as in GNOME Terminal and Konsole); plain Ctrl then means
// nothing to the application, but for the font-size keys (fontSizeKeys()): Ctrl+0,
// Ctrl+-, Ctrl+= and Ctrl++ are ⌘ with every focus, as in those terminals.
//
// A letter whose ⌘ and ⌘⇧ chords are both shortcuts (pairedLetters()) would make
// Ctrl+Shift+letter mean the one in a terminal and the other elsewhere: for those
// Ctrl+Shift+letter is the ⌘ chord with every focus, and the ⌘⇧ chord is
// Ctrl+Alt+Shift+letter with every focus. Pure functions; usable from any thread.
#include <QFlags>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <Qt>

namespace orv {

enum class ChordModifier {
    command = 0x1,
    option = 0x2,
    control = 0x4,
    shift = 0x8,
};
Q_DECLARE_FLAGS(ChordModifiers, ChordModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(ChordModifiers)

// Where the key press goes: a terminal view keeps Ctrl+letter for its shell.
enum class KeyFocus { terminal, other };

// A key press in the shortcuts' own terms.
struct KeyChord {
    ChordModifiers modifiers;
    // Tab, arrows and the other keys without a character keep their Qt code here;
    // Shift+Tab is Tab with ⇧.
    int key = 0;
    // The character the key types with Shift applied but no other modifier (⇧⌘P gives
    // "P", ⇧⌘= gives "+" on a US keyboard); empty for keys that type nothing.
    QString characters;
};

namespace KeyMapping {

// ⌘T "Novo Terminal" and ⌘⇧T the timeline; ⌘K the command palette and ⌘⇧K the cockpit.
// A new shortcut whose ⌘ and ⌘⇧ chords are both taken adds its letter here.
const QList<int> &pairedLetters();

// 0, -, = and +: with Ctrl they are the ⌘ chord whatever has the focus.
const QList<int> &fontSizeKeys();

// How the shortcuts see a key press.
KeyChord chordOf(int qtKey, Qt::KeyboardModifiers modifiers, KeyFocus focus);

// The key sequences that reach the shortcut written as `modifiers` + `key` (a Qt key
// code; letters as Qt::Key_A ...): the form used outside a terminal first, then,
// when it differs, the form that works while a terminal has the focus.
QList<QKeySequence> sequencesFor(ChordModifiers modifiers, int key);

// The keys of a menu command, for QAction::setShortcuts: those of sequencesFor, in the
// order a menu wants them. A menu shows only the first key, so the one that works with
// every focus comes first: Ctrl+Shift+Q, Ctrl+Shift+1 or Ctrl+Shift+, reach the command
// from a terminal too, where Ctrl+Q, Ctrl+1 and Ctrl+, are the shell's; the font-size
// keys keep Ctrl+0, Ctrl+- and Ctrl++ first, which work everywhere.
QList<QKeySequence> menuSequencesFor(ChordModifiers modifiers, int key);
// The same for a chord written as text ("⌘W"); empty for a text that is not one chord.
QList<QKeySequence> menuSequences(const QString &chord);

// A user text with its chords written the way this keyboard types them:
// "Busca Global (⌘P)" becomes "Busca Global (Ctrl+P)", "(⌘⇧K)" "(Ctrl+Shift+K)".
QString nativeShortcutText(const QString &text);

} // namespace KeyMapping

} // namespace orv
