/*
 * Checks how key presses become the application's shortcuts, and how those shortcuts are written
 * in menus and help texts. A press is first turned into a chord, which depends on whether a
 * terminal has the focus, and the root view's rules then match that chord to an action. The table
 * tests cover the opposite way, from a chord to the key sequences that trigger it, so both sides
 * must agree on which keys a terminal keeps for its shell. The last test uses real widgets to
 * check that an overlay takes the keyboard focus and returns it.
 */
#include "ui/base/KeyMapping.h"
#include "ui/shell/RootViewKeyRules.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <string>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;
constexpr Qt::KeyboardModifiers kCtrlAltShift = kCtrlAlt | Qt::ShiftModifier;

// One key press and the action it must lead to. The name becomes part of the test's name, so it
// has to be unique and may hold only ASCII letters, digits and underscores.
struct KeyCase {
    std::string name;
    KeyFocus focus;
    int key;
    Qt::KeyboardModifiers modifiers;
    RootShortcut expected;
};

class MainWindowKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MainWindowKeys, AnswerAsTheShortcutTableSays)
{
    const KeyCase &c = GetParam();
    // What the platform delivers: a key press with its Qt key code and modifiers.
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    // The focus matters only in this step. Ctrl+P outside a terminal and Ctrl+Shift+P inside one
    // both end at the global search, while Ctrl+P inside one matches nothing and is left to the
    // shell.
    const KeyChord chord = KeyMapping::chordOf(event.key(), event.modifiers(), c.focus);
    // Compared as integers so that a failure prints readable values; the message adds the chord,
    // which tells a wrong translation from a wrong rule.
    EXPECT_EQ(int(RootViewKeyRules::match(chord)), int(c.expected))
        << "characters \"" << chord.characters.toStdString() << "\", modifiers " << chord.modifiers.toInt();
}

constexpr KeyFocus kOther = KeyFocus::other;
constexpr KeyFocus kTerminal = KeyFocus::terminal;

// An expected none means the root view lets the key go on to the focused widget or to a menu
// command. The key codes are the ones Qt delivers with Shift held: Shift+Tab arrives as
// Key_Backtab, and on a US layout Shift with minus, zero and equals arrives as underscore, right
// parenthesis and plus. A rule that knew only the unshifted codes would miss the font keys in a
// terminal. Cases often come in pairs, one per focus, so a new shortcut needs a row in both
// groups.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, MainWindowKeys,
    ::testing::Values(
        // Outside a terminal Ctrl is ⌘, Alt is ⌥, Meta is ⌃.
        KeyCase{"ctrl_alt_right_selects_next_tab", kOther, Qt::Key_Right, kCtrlAlt, RootShortcut::selectNextTab},
        KeyCase{"ctrl_alt_shift_right_still_selects_next_tab", kOther, Qt::Key_Right, kCtrlAlt | Qt::ShiftModifier,
                RootShortcut::selectNextTab},
        KeyCase{"ctrl_alt_left_selects_previous_tab", kOther, Qt::Key_Left, kCtrlAlt,
                RootShortcut::selectPreviousTab},
        KeyCase{"meta_tab_selects_next_tab", kOther, Qt::Key_Tab, Qt::MetaModifier, RootShortcut::selectNextTab},
        KeyCase{"meta_shift_tab_selects_previous_tab", kOther, Qt::Key_Backtab,
                Qt::MetaModifier | Qt::ShiftModifier, RootShortcut::selectPreviousTab},
        KeyCase{"ctrl_tab_is_not_a_tab_switch", kOther, Qt::Key_Tab, kCtrl, RootShortcut::none},
        KeyCase{"ctrl_p_toggles_global_search", kOther, Qt::Key_P, kCtrl, RootShortcut::toggleGlobalSearch},
        KeyCase{"ctrl_shift_p_goes_to_the_focused_control", kOther, Qt::Key_P, kCtrlShift, RootShortcut::none},
        KeyCase{"ctrl_k_toggles_the_palette", kOther, Qt::Key_K, kCtrl, RootShortcut::toggleCommandPalette},
        KeyCase{"ctrl_shift_k_toggles_the_palette_as_in_a_terminal", kOther, Qt::Key_K, kCtrlShift,
                RootShortcut::toggleCommandPalette},
        KeyCase{"ctrl_alt_shift_k_opens_the_cockpit", kOther, Qt::Key_K, kCtrlAltShift, RootShortcut::openCockpit},
        KeyCase{"ctrl_l_focuses_the_input_bar", kOther, Qt::Key_L, kCtrl, RootShortcut::focusInputBar},
        // Ctrl+Shift+T opened the timeline here and a new terminal in a terminal: it is
        // "Novo Terminal" (a menu command) everywhere now.
        KeyCase{"ctrl_shift_t_is_the_new_tab_command_here_too", kOther, Qt::Key_T, kCtrlShift, RootShortcut::none},
        KeyCase{"ctrl_alt_shift_t_opens_the_timeline", kOther, Qt::Key_T, kCtrlAltShift, RootShortcut::openTimeline},
        KeyCase{"ctrl_g_opens_a_git_tab", kOther, Qt::Key_G, kCtrl, RootShortcut::openGitTab},
        KeyCase{"ctrl_alt_g_goes_on", kOther, Qt::Key_G, kCtrlAlt, RootShortcut::none},
        KeyCase{"ctrl_alt_equals_goes_on", kOther, Qt::Key_Equal, kCtrlAlt, RootShortcut::none},
        KeyCase{"ctrl_equals_enlarges_the_font", kOther, Qt::Key_Equal, kCtrl, RootShortcut::increaseFontSize},
        KeyCase{"ctrl_plus_enlarges_the_font", kOther, Qt::Key_Plus, kCtrlShift, RootShortcut::increaseFontSize},
        KeyCase{"ctrl_minus_shrinks_the_font", kOther, Qt::Key_Minus, kCtrl, RootShortcut::decreaseFontSize},
        KeyCase{"ctrl_zero_resets_the_font", kOther, Qt::Key_0, kCtrl, RootShortcut::resetFontSize},
        KeyCase{"a_plain_letter_goes_on", kOther, Qt::Key_P, Qt::NoModifier, RootShortcut::none},
        KeyCase{"return_goes_on", kOther, Qt::Key_Return, Qt::NoModifier, RootShortcut::none},
        KeyCase{"ctrl_t_is_no_root_shortcut", kOther, Qt::Key_T, kCtrl, RootShortcut::none},
        // In a terminal Ctrl+letter is the shell's and the ⌘ shortcuts answer to Ctrl+Shift.
        KeyCase{"terminal_ctrl_p_stays_with_the_shell", kTerminal, Qt::Key_P, kCtrl, RootShortcut::none},
        KeyCase{"terminal_ctrl_shift_p_toggles_global_search", kTerminal, Qt::Key_P, kCtrlShift,
                RootShortcut::toggleGlobalSearch},
        KeyCase{"terminal_ctrl_k_stays_with_the_shell", kTerminal, Qt::Key_K, kCtrl, RootShortcut::none},
        KeyCase{"terminal_ctrl_shift_k_toggles_the_palette", kTerminal, Qt::Key_K, kCtrlShift,
                RootShortcut::toggleCommandPalette},
        KeyCase{"terminal_ctrl_l_stays_with_the_shell", kTerminal, Qt::Key_L, kCtrl, RootShortcut::none},
        KeyCase{"terminal_ctrl_shift_l_focuses_the_input_bar", kTerminal, Qt::Key_L, kCtrlShift,
                RootShortcut::focusInputBar},
        KeyCase{"terminal_ctrl_shift_t_is_the_new_tab_command", kTerminal, Qt::Key_T, kCtrlShift, RootShortcut::none},
        KeyCase{"terminal_ctrl_alt_shift_t_opens_the_timeline", kTerminal, Qt::Key_T, kCtrlAltShift,
                RootShortcut::openTimeline},
        KeyCase{"terminal_ctrl_alt_shift_k_opens_the_cockpit", kTerminal, Qt::Key_K, kCtrlAltShift,
                RootShortcut::openCockpit},
        KeyCase{"terminal_ctrl_shift_g_opens_a_git_tab", kTerminal, Qt::Key_G, kCtrlShift, RootShortcut::openGitTab},
        KeyCase{"terminal_ctrl_shift_minus_shrinks_the_font", kTerminal, Qt::Key_Underscore, kCtrlShift,
                RootShortcut::decreaseFontSize},
        KeyCase{"terminal_ctrl_shift_zero_resets_the_font", kTerminal, Qt::Key_ParenRight, kCtrlShift,
                RootShortcut::resetFontSize},
        KeyCase{"terminal_ctrl_shift_equals_enlarges_the_font", kTerminal, Qt::Key_Plus, kCtrlShift,
                RootShortcut::increaseFontSize},
        // Only Ctrl+Shift+0 used to restore the size while a terminal had the focus.
        KeyCase{"terminal_ctrl_zero_resets_the_font", kTerminal, Qt::Key_0, kCtrl, RootShortcut::resetFontSize},
        KeyCase{"terminal_ctrl_minus_shrinks_the_font", kTerminal, Qt::Key_Minus, kCtrl, RootShortcut::decreaseFontSize},
        KeyCase{"terminal_ctrl_equals_enlarges_the_font", kTerminal, Qt::Key_Equal, kCtrl,
                RootShortcut::increaseFontSize},
        KeyCase{"terminal_ctrl_keypad_plus_enlarges_the_font", kTerminal, Qt::Key_Plus, kCtrl | Qt::KeypadModifier,
                RootShortcut::increaseFontSize},
        KeyCase{"terminal_ctrl_alt_equals_goes_on", kTerminal, Qt::Key_Equal, kCtrlAlt, RootShortcut::none},
        KeyCase{"terminal_ctrl_nine_stays_with_the_shell", kTerminal, Qt::Key_9, kCtrl, RootShortcut::none},
        KeyCase{"terminal_ctrl_bracket_stays_with_the_shell", kTerminal, Qt::Key_BracketLeft, kCtrl,
                RootShortcut::none},
        KeyCase{"terminal_ctrl_alt_right_stays_with_the_shell", kTerminal, Qt::Key_Right, kCtrlAlt,
                RootShortcut::none},
        KeyCase{"terminal_ctrl_alt_shift_right_selects_next_tab", kTerminal, Qt::Key_Right,
                kCtrlAlt | Qt::ShiftModifier, RootShortcut::selectNextTab},
        KeyCase{"terminal_meta_tab_selects_next_tab", kTerminal, Qt::Key_Tab, Qt::MetaModifier,
                RootShortcut::selectNextTab},
        KeyCase{"terminal_ctrl_tab_stays_with_the_shell", kTerminal, Qt::Key_Tab, kCtrl, RootShortcut::none},
        KeyCase{"terminal_plain_letter_goes_on", kTerminal, Qt::Key_A, Qt::NoModifier, RootShortcut::none}),
    [](const auto &info) { return info.param.name; });

// A command shortcut gets two sequences, plain Ctrl and Ctrl+Shift, because a terminal keeps
// Ctrl+letter for the shell. Where both forms come out the same, the list holds the sequence once,
// as a repeated one would be of no use to the action.
TEST(KeyMappingTable, CommandShortcutsAlsoAnswerToCtrlShiftForTerminals)
{
    EXPECT_EQ(KeyMapping::sequencesFor(ChordModifier::command, Qt::Key_T),
              (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+T")), QKeySequence(QStringLiteral("Ctrl+Shift+T"))}));
    // With ⇧ already in the chord a terminal gets the same keys.
    EXPECT_EQ(KeyMapping::sequencesFor(ChordModifier::command | ChordModifier::shift, Qt::Key_E),
              (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+E"))}));
    // A chord without ⌘ has no terminal form. ⌃ is written as Meta because Ctrl already stands for
    // ⌘.
    EXPECT_EQ(KeyMapping::sequencesFor(ChordModifier::control, Qt::Key_Tab),
              (QList<QKeySequence>{QKeySequence(QStringLiteral("Meta+Tab"))}));
    // ⌘⇧T would share Ctrl+Shift+T with ⌘T's terminal form.
    EXPECT_EQ(KeyMapping::sequencesFor(ChordModifier::command | ChordModifier::shift, Qt::Key_T),
              (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Alt+Shift+T"))}));
}

// A menu shows only an action's first key, and Ctrl+W/T/Q, Ctrl+1 and Ctrl+, shown there
// went to the shell while a terminal had the focus.
TEST(KeyMappingTable, MenusShowTheKeyThatWorksWithEveryFocusFirst)
{
    // Each row gives a chord and the full list of its sequences in order. For most ⌘ keys the
    // Ctrl+Shift form comes first, since it works with and without a terminal in focus. The font
    // keys are the exception: they answer to plain Ctrl in a terminal as well, so the shorter form
    // leads. A chord with ⇧ has one form only.
    const struct {
        const char *name;
        ChordModifiers modifiers;
        int key;
        const char *keys; // as QKeySequence writes them, first the one the menu shows
    } cases[] = {
        {"letter", ChordModifier::command, Qt::Key_W, "Ctrl+Shift+W, Ctrl+W"},
        {"quit", ChordModifier::command, Qt::Key_Q, "Ctrl+Shift+Q, Ctrl+Q"},
        {"digit", ChordModifier::command, Qt::Key_3, "Ctrl+Shift+3, Ctrl+3"},
        {"settings comma", ChordModifier::command, Qt::Key_Comma, "Ctrl+Shift+,, Ctrl+,"},
        {"shift already in the chord", ChordModifier::command | ChordModifier::shift, Qt::Key_BracketRight,
         "Ctrl+Shift+]"},
        {"paired letter with shift", ChordModifier::command | ChordModifier::shift, Qt::Key_T, "Ctrl+Alt+Shift+T"},
        {"font keys answer to Ctrl everywhere: plus", ChordModifier::command, Qt::Key_Plus, "Ctrl++, Ctrl+Shift++"},
        {"font keys answer to Ctrl everywhere: minus", ChordModifier::command, Qt::Key_Minus, "Ctrl+-, Ctrl+Shift+-"},
        {"font keys answer to Ctrl everywhere: zero", ChordModifier::command, Qt::Key_0, "Ctrl+0, Ctrl+Shift+0"},
        {"no command", ChordModifier::control, Qt::Key_Tab, "Meta+Tab"},
    };
    for (const auto &c : cases) {
        // Names the row in a failure, as all of them share the same check.
        SCOPED_TRACE(c.name);
        QStringList written;
        // The portable format spells keys the same on every platform and in every language, so the
        // table can hold fixed text. In the comma row the first of two commas in a row is the key
        // and the second is the separator.
        for (const QKeySequence &sequence : KeyMapping::menuSequencesFor(c.modifiers, c.key))
            written << sequence.toString(QKeySequence::PortableText);
        EXPECT_EQ(written.join(u", "), QString::fromLatin1(c.keys));
    }
    // The same list can be asked for with a shortcut written in symbols. It must be modifiers
    // followed by exactly one key: a lone ⌘ has none and ⌘WX has two, so both give an empty list
    // instead of a guess.
    EXPECT_EQ(KeyMapping::menuSequences(QStringLiteral("⌘W")), KeyMapping::menuSequencesFor(ChordModifier::command, Qt::Key_W));
    EXPECT_TRUE(KeyMapping::menuSequences(QStringLiteral("⌘")).isEmpty());
    EXPECT_TRUE(KeyMapping::menuSequences(QStringLiteral("⌘WX")).isEmpty());
}

// Only a modifier group followed by a key is rewritten; the words around it, a text without
// symbols and a ⌘ standing alone stay as they are. ⌘⇧K becomes Ctrl+Alt+Shift+K because
// Ctrl+Shift+K already toggles the palette in a terminal, while ⌘⇧E has no such clash and keeps
// Ctrl+Shift+E.
TEST(KeyMappingTable, HelpTextsNameTheKeysOfThisKeyboard)
{
    const struct {
        // UTF-16 literals, because the symbols and accented letters lie outside ASCII.
        const char16_t *written; // as the help texts write it, with ⌘ ⌥ ⌃ ⇧
        const char16_t *native;
    } cases[] = {
        {u"Busca Global (⌘P)", u"Busca Global (Ctrl+P)"},
        {u"Cockpit multi-repo (⌘⇧K)", u"Cockpit multi-repo (Ctrl+Alt+Shift+K)"},
        {u"Novo Explorer (⌘⇧E)", u"Novo Explorer (Ctrl+Shift+E)"},
        {u"Configurações (⌘,)", u"Configurações (Ctrl+,)"},
        {u"Próxima (⌘⌥→)", u"Próxima (Ctrl+Alt+→)"},
        {u"Screenshot do App", u"Screenshot do App"},
        {u"só ⌘ sozinho", u"só ⌘ sozinho"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.written).toStdString());
        EXPECT_EQ(KeyMapping::nativeShortcutText(QString::fromUtf16(c.written)), QString::fromUtf16(c.native));
    }
}

} // namespace

#include "ui/shell/WhatsNewOverlay.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

// The release-notes card is modal: typing while it shows must not reach the field under
// it, and closing it gives the keyboard back.
TEST(WhatsNewOverlayKeys, TakesTheKeyboardAndGivesItBack)
{
    QWidget window;
    window.resize(900, 600);
    // The field and the overlay are children of the window, which deletes them when it goes out of
    // scope; neither may be deleted here.
    auto *field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only while its window is active. Without this wait the focus
    // checks below could fail for reasons that have nothing to do with the overlay.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    auto *overlay = new WhatsNewOverlay([] {}, &window);
    overlay->show();
    // Showing the overlay has to move the focus at once, with no event processing in between.
    EXPECT_FALSE(field->hasFocus());
    // The keys go to whichever widget has the focus, as real typing would. Sent to the overlay
    // directly, they would prove nothing about the field.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    EXPECT_TRUE(field->text().isEmpty());
    // Hiding alone must bring the focus back to the field that had it before; the callback given
    // to the overlay does nothing.
    overlay->hide();
    EXPECT_TRUE(field->hasFocus());
}
