/*
 * Translates both ways between Qt key codes with modifiers and the application's chords. chordOf
 * reads a key press as a chord, while sequencesFor gives the Qt sequences that reach a chord;
 * menuSequencesFor reorders those for a menu, and menuSequences and nativeShortcutText parse chord
 * text and pass it on to them. The two directions must agree: a rule changed in chordOf, such as
 * the one for paired letters, needs its counterpart in sequencesFor, or a menu would show keys
 * that are read as another chord.
 */
#include "ui/base/KeyMapping.h"

#include <QChar>
#include <QKeyCombination>

namespace orv::KeyMapping {

namespace {

// Qt gives the shifted key for Shift+digit and Shift+punctuation. When a terminal's
// Ctrl+Shift stands for ⌘ alone, the shortcut wants the unshifted character back;
// the US layout is the one that knows which key that was.
QChar unshifted(QChar c)
{
    // Matched by index, so both strings must keep the same length and order: '+' is at index 12 in
    // the first, '=' at index 12 in the second.
    static constexpr char16_t kShifted[] = u"~!@#$%^&*()_+{}|:\"<>?";
    static constexpr char16_t kPlain[] = u"`1234567890-=[]\\;',./";
    for (qsizetype i = 0; kShifted[i] != 0; ++i) {
        if (kShifted[i] == c.unicode())
            return QChar(kPlain[i]);
    }
    // A character outside the table is returned as it came.
    return c;
}

bool typesCharacter(int qtKey)
{
    // Qt's codes below 0x01000000 are the Unicode characters the keys type.
    return qtKey >= Qt::Key_Space && qtKey < Qt::Key_Escape;
}

Qt::KeyboardModifiers qtModifiers(ChordModifiers modifiers)
{
    Qt::KeyboardModifiers out;
    if (modifiers.testFlag(ChordModifier::command))
        out |= Qt::ControlModifier;
    if (modifiers.testFlag(ChordModifier::option))
        out |= Qt::AltModifier;
    if (modifiers.testFlag(ChordModifier::control))
        out |= Qt::MetaModifier;
    if (modifiers.testFlag(ChordModifier::shift))
        out |= Qt::ShiftModifier;
    return out;
}

// Qt's codes for the Latin letter keys are the upper-case characters, so 'w' becomes Qt::Key_W;
// ',' and '1' are their own codes.
int qtKeyForCharacter(QChar c)
{
    return c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode());
}

bool isPairedLetter(int qtKey)
{
    return pairedLetters().contains(qtKey);
}

} // namespace

const QList<int> &pairedLetters()
{
    static const QList<int> letters{Qt::Key_T, Qt::Key_K};
    return letters;
}

const QList<int> &fontSizeKeys()
{
    static const QList<int> keys{Qt::Key_0, Qt::Key_Minus, Qt::Key_Equal, Qt::Key_Plus};
    return keys;
}

KeyChord chordOf(int qtKey, Qt::KeyboardModifiers modifiers, KeyFocus focus)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    // Qt reports Shift+Tab as Key_Backtab, so that key counts as Shift held even if the modifiers
    // lack it.
    const bool shift = modifiers.testFlag(Qt::ShiftModifier) || qtKey == Qt::Key_Backtab;

    KeyChord chord;
    chord.key = qtKey == Qt::Key_Backtab ? int(Qt::Key_Tab) : qtKey;
    // Decided before the focus is looked at. Ctrl+Shift+K gives ⌘ with "k"; Ctrl+Alt+Shift+K gives
    // ⌘⇧ with "K". Alt is used up as the sign for ⇧ here, so ⌥ is not set.
    if (ctrl && shift && isPairedLetter(qtKey)) {
        // The same with every focus: Ctrl+Shift is ⌘, Ctrl+Alt+Shift is ⌘⇧.
        const bool alt = modifiers.testFlag(Qt::AltModifier);
        chord.modifiers = ChordModifier::command;
        if (alt)
            chord.modifiers |= ChordModifier::shift;
        if (modifiers.testFlag(Qt::MetaModifier))
            chord.modifiers |= ChordModifier::control;
        const QChar letter{char16_t(qtKey)};
        chord.characters = QString(alt ? letter.toUpper() : letter.toLower());
        return chord;
    }
    // Set when Shift was used up in making ⌘, so that it is not reported a second time as ⇧. In a
    // terminal Ctrl+Shift+P is ⌘ with "p"; elsewhere it is ⌘⇧ with "P".
    bool shiftStandsForCommand = false;
    if (focus == KeyFocus::terminal) {
        // Ctrl alone is the shell's, but for the font-size keys; Ctrl+Shift is ⌘.
        shiftStandsForCommand = ctrl && shift;
        if (shiftStandsForCommand || (ctrl && fontSizeKeys().contains(qtKey)))
            chord.modifiers |= ChordModifier::command;
    } else if (ctrl) {
        chord.modifiers |= ChordModifier::command;
    }
    if (shift && !shiftStandsForCommand)
        chord.modifiers |= ChordModifier::shift;
    if (modifiers.testFlag(Qt::AltModifier))
        chord.modifiers |= ChordModifier::option;
    if (modifiers.testFlag(Qt::MetaModifier))
        chord.modifiers |= ChordModifier::control;

    // A code above 0xFFFF does not fit one QChar; fromUcs4 stores it as a surrogate pair.
    if (typesCharacter(qtKey) && qtKey > 0xFFFF) {
        const char32_t ucs = char32_t(qtKey);
        chord.characters = QString::fromUcs4(&ucs, 1);
    } else if (typesCharacter(qtKey)) {
        QChar c = QChar(char16_t(qtKey));
        // The case follows the chord's ⇧, not the key code, which is upper case for a letter key
        // with or without Shift.
        if (c.isLetter())
            c = chord.modifiers.testFlag(ChordModifier::shift) ? c.toUpper() : c.toLower();
        else if (shiftStandsForCommand)
            c = unshifted(c);
        chord.characters = QString(c);
    }
    return chord;
}

QList<QKeySequence> sequencesFor(ChordModifiers modifiers, int key)
{
    const ChordModifiers commandShift = ChordModifier::command | ChordModifier::shift;
    // Counterpart of the early return in chordOf: ⌘⇧K is reached by Ctrl+Alt+Shift+K alone, with
    // every focus.
    if ((modifiers & commandShift) == commandShift && !modifiers.testFlag(ChordModifier::option) && isPairedLetter(key))
        return {QKeySequence(QKeyCombination(qtModifiers(modifiers) | Qt::AltModifier, Qt::Key(key)))};
    QList<QKeySequence> out{QKeySequence(QKeyCombination(qtModifiers(modifiers), Qt::Key(key)))};
    // ⌘W gives Ctrl+W, then Ctrl+Shift+W for a terminal. A chord that already has ⇧ gets no second
    // form, since adding Shift would change nothing.
    if (modifiers.testFlag(ChordModifier::command) && !modifiers.testFlag(ChordModifier::shift))
        out.append(QKeySequence(QKeyCombination(qtModifiers(modifiers) | Qt::ShiftModifier, Qt::Key(key))));
    return out;
}

QList<QKeySequence> menuSequencesFor(ChordModifiers modifiers, int key)
{
    // Two entries mean that a form with Shift was added: ⌘W comes back as Ctrl+Shift+W, Ctrl+W,
    // while ⌘0 keeps Ctrl+0 first.
    QList<QKeySequence> keys = sequencesFor(modifiers, key);
    // The font-size keys answer to Ctrl with every focus; the others only to Ctrl+Shift.
    if (keys.size() == 2 && !fontSizeKeys().contains(key))
        keys.swapItemsAt(0, 1);
    return keys;
}

QList<QKeySequence> menuSequences(const QString &chord)
{
    ChordModifiers modifiers;
    qsizetype i = 0;
    for (; i < chord.size(); ++i) {
        const char16_t c = chord.at(i).unicode();
        if (c == u'⌘')
            modifiers |= ChordModifier::command;
        else if (c == u'⌥')
            modifiers |= ChordModifier::option;
        else if (c == u'⌃')
            modifiers |= ChordModifier::control;
        else if (c == u'⇧')
            modifiers |= ChordModifier::shift;
        else
            break;
    }
    // Needs at least one modifier symbol and then exactly one UTF-16 unit: "⌘W" passes, while "W",
    // "⌘", "⌘F1" and an empty text give no keys.
    if (i == 0 || i + 1 != chord.size())
        return {};
    return menuSequencesFor(modifiers, qtKeyForCharacter(chord.at(i)));
}

QString nativeShortcutText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        ChordModifiers modifiers;
        // j runs over the modifier symbols while i stays at the first, so that the run can still
        // be copied unchanged if no key follows.
        qsizetype j = i;
        for (; j < text.size(); ++j) {
            const char16_t c = text.at(j).unicode();
            if (c == u'⌘')
                modifiers |= ChordModifier::command;
            else if (c == u'⌥')
                modifiers |= ChordModifier::option;
            else if (c == u'⌃')
                modifiers |= ChordModifier::control;
            else if (c == u'⇧')
                modifiers |= ChordModifier::shift;
            else
                break;
        }
        if (j == i) {
            out.append(text.at(i));
            ++i;
            continue;
        }
        if (j >= text.size() || text.at(j).isSpace()) {
            out.append(text.mid(i, j - i)); // symbols that name no key stay as written
            i = j;
            continue;
        }
        // Takes the form for use outside a terminal, not the one a menu shows first. constFirst()
        // needs a non-empty list, and sequencesFor returns at least one entry.
        const QKeySequence sequence = sequencesFor(modifiers, qtKeyForCharacter(text.at(j))).constFirst();
        out.append(sequence.toString(QKeySequence::NativeText));
        i = j + 1;
    }
    return out;
}

} // namespace orv::KeyMapping
