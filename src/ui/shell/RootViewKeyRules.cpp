/*
 * Tests one key chord against an ordered list of rules and returns at the first hit, so the order
 * settles chords that two rules could take. Tab switching comes first because its Tab forms work
 * without the command modifier. Past that point a chord without command is dropped, and further
 * down one with option as well. Nothing is kept between calls.
 */
#include "ui/shell/RootViewKeyRules.h"

namespace orv::RootViewKeyRules {

RootShortcut match(const KeyChord &chord)
{
    const bool command = chord.modifiers.testFlag(ChordModifier::command);
    const bool option = chord.modifiers.testFlag(ChordModifier::option);
    const bool control = chord.modifiers.testFlag(ChordModifier::control);
    const bool shift = chord.modifiers.testFlag(ChordModifier::shift);
    const QString &chars = chord.characters;
    const QString lowered = chars.toLower();

    if (command && option && chord.key == Qt::Key_Right)
        return RootShortcut::selectNextTab;
    if (control && !shift && chord.key == Qt::Key_Tab)
        return RootShortcut::selectNextTab;
    if (command && option && chord.key == Qt::Key_Left)
        return RootShortcut::selectPreviousTab;
    if (control && shift && chord.key == Qt::Key_Tab)
        return RootShortcut::selectPreviousTab;
    if (!command)
        return RootShortcut::none;
    // An empty `chars` matches none of the character tests below.
    if (chars == u"p" && !shift)
        return RootShortcut::toggleGlobalSearch;
    // Tested in lower case, so an upper-case K without shift still matches, unlike the exact p
    // above.
    if (lowered == u"k" && !shift)
        return RootShortcut::toggleCommandPalette;
    if (chars == u"l")
        return RootShortcut::focusInputBar;
    if (shift && lowered == u"t")
        return RootShortcut::openTimeline;
    if (shift && lowered == u"k")
        return RootShortcut::openCockpit;
    // The rules above also accept option; those below must not.
    if (option)
        return RootShortcut::none;
    if (chars == u"g")
        return RootShortcut::openGitTab;
    // Shift is not tested, so a plus typed with shift counts too.
    if (chars == u"=" || chars == u"+")
        return RootShortcut::increaseFontSize;
    if (chars == u"-")
        return RootShortcut::decreaseFontSize;
    if (chars == u"0")
        return RootShortcut::resetFontSize;
    return RootShortcut::none;
}

} // namespace orv::RootViewKeyRules
