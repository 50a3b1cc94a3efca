// The terminal view's rules, without a window: selection, keys, wheel, coalescing.
#include "terminal/TerminalScreen.h"
#include "ui/terminal/CoalescingTimer.h"
#include "ui/terminal/TerminalKeyMapper.h"
#include "ui/terminal/TerminalSelection.h"
#include "ui/terminal/TerminalWheelRules.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "support/ManualTimerSource.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace std::chrono_literals;

namespace {

// A screen fed with text, read through its line numbers as the view reads it.
struct ScreenLines {
    // The default grid of 20 columns and 4 rows is small enough for the cases to fill or wrap a
    // line with short strings.
    explicit ScreenLines(QByteArray bytes, QSize grid = {20, 4}) : screen(grid) { screen.feed(bytes); }
    // The returned function captures this object, so it must not be used after the ScreenLines is
    // gone. It reads the screen at call time, and therefore sees output fed after it was made.
    TerminalSelection::LineReader reader()
    {
        return [this](qint64 line) {
            // Turns an absolute line number into a row relative to the first visible line; history
            // rows come out negative. With 4 rows and 3 history lines, rows -3 to 3 are valid, and
            // anything outside gives an empty line instead of an out-of-range read.
            const qint64 row = line - screen.firstVisibleLineNumber();
            if (row < -screen.scrollbackLineCount() || row >= screen.rows())
                return SelectionLine{};
            return SelectionLine{screen.lineCells(int(row)), screen.isLineWrapped(int(row))};
        };
    }
    TerminalScreen screen;
};

// ---- selection ------------------------------------------------------------------

struct SelectionCase {
    std::string_view name;
    QByteArray screenBytes;
    SelectionMode mode;
    SelectionPoint from;
    SelectionPoint to;
    QString expected;
};
// Lets the test runner print the case's name in a failure instead of a dump of its bytes.
void PrintTo(const SelectionCase &c, std::ostream *os) { *os << c.name; }

class Selections : public ::testing::TestWithParam<SelectionCase> {};

// Follows the calls of a mouse gesture: begin() on the press, extend() on the move, then text()
// for the copy. A click without a drag is the case where both points are equal.
TEST_P(Selections, CopyTheTextAPersonMarked)
{
    ScreenLines lines(GetParam().screenBytes);
    TerminalSelection selection;
    selection.begin(GetParam().from, GetParam().mode, lines.reader());
    selection.extend(GetParam().to, lines.reader());
    EXPECT_EQ(selection.text(lines.reader()), GetParam().expected);
}

// The end column is exclusive: 0 to 5 of "hello world" gives "hello". A wide character takes two
// columns, so in the word case column 3 is the right half of the first one, and touching half
// selects the whole. A newline is added between lines unless the first one wrapped: 20 letters and
// "bbb" join, but the same letters followed by CR LF do not. After 19 letters a wide character
// doesn't fit in the last column and moves down; the cell left over must not be copied as a blank.
INSTANTIATE_TEST_SUITE_P(
    Selection, Selections,
    ::testing::Values(
        SelectionCase{"drag_within_a_line", "hello world", SelectionMode::Character, {0, 0}, {0, 5}, u"hello"_qs},
        SelectionCase{"drag_backwards", "hello world", SelectionMode::Character, {0, 11}, {0, 6}, u"world"_qs},
        SelectionCase{"a_click_without_drag_selects_nothing", "hello", SelectionMode::Character, {0, 2}, {0, 2}, {}},
        SelectionCase{"across_lines_trims_trailing_blanks", "one   \r\ntwo", SelectionMode::Character, {0, 0},
                      {1, 3}, u"one\ntwo"_qs},
        SelectionCase{"double_click_takes_a_whole_path", "ls /usr/local/bin; x", SelectionMode::Word, {0, 8},
                      {0, 8}, u"/usr/local/bin"_qs},
        SelectionCase{"double_click_on_punctuation_takes_it_alone", "a(b)", SelectionMode::Word, {0, 1}, {0, 1},
                      u"("_qs},
        SelectionCase{"double_click_and_drag_extends_by_words", "alpha beta gamma", SelectionMode::Word, {0, 2},
                      {0, 8}, u"alpha beta"_qs},
        SelectionCase{"word_with_wide_characters", "x \xe4\xb8\xad\xe6\x96\x87 y", SelectionMode::Word, {0, 3},
                      {0, 3}, QString::fromUtf8("中文")},
        SelectionCase{"starting_on_the_right_half_of_a_wide_character", "\xe4\xb8\xad\xe6\x96\x87",
                      SelectionMode::Character, {0, 1}, {0, 4}, QString::fromUtf8("中文")},
        SelectionCase{"triple_click_takes_lines", "first\r\nsecond\r\nthird", SelectionMode::Line, {0, 3}, {1, 0},
                      u"first\nsecond"_qs},
        SelectionCase{"a_full_line_wraps_into_the_next", "aaaaaaaaaaaaaaaaaaaabbb", SelectionMode::Line, {0, 0},
                      {1, 0}, u"aaaaaaaaaaaaaaaaaaaabbb"_qs},
        // A line that merely filled every column used to be joined to the next.
        SelectionCase{"a_full_line_ended_by_crlf_stays_a_line", "aaaaaaaaaaaaaaaaaaaa\r\nbbb", SelectionMode::Line,
                      {0, 0}, {1, 0}, u"aaaaaaaaaaaaaaaaaaaa\nbbb"_qs},
        SelectionCase{"a_full_line_left_by_a_cursor_move_stays_a_line", "aaaaaaaaaaaaaaaaaaaa\x1b[2;1Hbbb",
                      SelectionMode::Line, {0, 0}, {1, 0}, u"aaaaaaaaaaaaaaaaaaaa\nbbb"_qs},
        SelectionCase{"blanks_at_a_wrap_are_part_of_the_text", "aaaaaaaaaaaaaaaaaaa bbb", SelectionMode::Line,
                      {0, 0}, {1, 0}, u"aaaaaaaaaaaaaaaaaaa bbb"_qs},
        SelectionCase{"a_wide_character_that_did_not_fit_joins_without_a_blank",
                      "aaaaaaaaaaaaaaaaaaa\xe4\xb8\xad", SelectionMode::Line, {0, 0}, {1, 0},
                      QString::fromUtf8("aaaaaaaaaaaaaaaaaaa中")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TerminalSelection, StaysOnItsTextWhileOutputScrolls)
{
    ScreenLines lines("keep me\r\n", {20, 3});
    TerminalSelection selection;
    // Taken before scrolling. It keeps naming the same text later, whereas a row number would then
    // point to different output.
    const qint64 line = lines.screen.firstVisibleLineNumber();
    selection.begin({line, 0}, SelectionMode::Character, lines.reader());
    selection.extend({line, 4}, lines.reader());
    // Four more lines and the cursor's line make six in a grid of three, so the selected line
    // moves into the history and is read through a negative row.
    lines.screen.feed("1\r\n2\r\n3\r\n4\r\n");
    EXPECT_EQ(selection.text(lines.reader()), u"keep"_qs);
    EXPECT_TRUE(selection.contains(line, 0));
    // Column 4 is the exclusive end of the selection, so it is already outside.
    EXPECT_FALSE(selection.contains(line, 4));
}

// ---- keys -------------------------------------------------------------------------

struct KeyMapCase {
    std::string_view name;
    int key;
    Qt::KeyboardModifiers modifiers;
    // The text Qt delivers with the key event, which for a control combination can be a control
    // character.
    QString text;
    // True while a full-screen program is showing; it decides who gets keys such as Shift+PageUp.
    bool alternateScreen;
    KeyAction::Kind kind;
    // Compared for the kind Key alone; the other cases leave it at its default.
    TerminalKey terminalKey;
    QString expectedText;
    KeyModifiers expectedModifiers;
};
void PrintTo(const KeyMapCase &c, std::ostream *os) { *os << c.name; }

class KeyMapping : public ::testing::TestWithParam<KeyMapCase> {};

// Which result fields count depends on the kind, so key, text and modifiers are compared only
// where the kind uses them.
TEST_P(KeyMapping, DecidesWhoGetsTheKey)
{
    const KeyMapCase &c = GetParam();
    const KeyAction action = TerminalKeyMapper::map(c.key, c.modifiers, c.text, c.alternateScreen);
    EXPECT_EQ(int(action.kind), int(c.kind));
    if (c.kind == KeyAction::Kind::Key) {
        EXPECT_EQ(int(action.key), int(c.terminalKey));
    }
    if (c.kind == KeyAction::Kind::Text) {
        EXPECT_EQ(action.text, c.expectedText);
    }
    if (c.kind == KeyAction::Kind::Key || c.kind == KeyAction::Kind::Text) {
        EXPECT_EQ(action.modifiers.toInt(), c.expectedModifiers.toInt());
    }
    // The shortcut question must agree with map(): a key the terminal acts on is claimed before
    // the application's shortcuts see it, and one mapped to None is left to them. If the two
    // differed, a key could be lost or handled in the wrong place.
    EXPECT_EQ(TerminalKeyMapper::takesKeyFromShortcuts(c.key, c.modifiers, c.text, c.alternateScreen),
              c.kind != KeyAction::Kind::None);
}

using K = KeyAction::Kind;
using M = KeyModifier;
constexpr auto NoMod = Qt::NoModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;
// Ctrl+C arrives with the text \x03 but must come out as "c" plus Control, leaving the encoding to
// a later step. Ctrl+Shift is split: C and V copy and paste, while T stays with the application.
// Backtab is turned into Tab with Shift. The keypad flag selects separate keys, so 7 becomes
// Keypad7 and not text. Shift+PageUp scrolls the history, except on the alternate screen, where
// the program receives it.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapping,
    ::testing::Values(
        KeyMapCase{"a_letter_types_itself", Qt::Key_A, NoMod, u"a"_qs, false, K::Text, {}, u"a"_qs, {}},
        KeyMapCase{"shift_letter_types_the_capital", Qt::Key_A, Shift, u"A"_qs, false, K::Text, {}, u"A"_qs, {}},
        KeyMapCase{"ctrl_letter_belongs_to_the_shell", Qt::Key_C, Ctrl, u"\x03"_qs, false, K::Text, {}, u"c"_qs, M::Control},
        KeyMapCase{"ctrl_shift_c_copies", Qt::Key_C, Ctrl | Shift, {}, false, K::Copy, {}, {}, {}},
        KeyMapCase{"ctrl_shift_v_pastes", Qt::Key_V, Ctrl | Shift, {}, false, K::Paste, {}, {}, {}},
        KeyMapCase{"other_ctrl_shift_keys_are_the_applications", Qt::Key_T, Ctrl | Shift, {}, false, K::None, {}, {}, {}},
        KeyMapCase{"alt_letter_is_meta", Qt::Key_B, Alt, u"b"_qs, false, K::Text, {}, u"b"_qs, M::Alt},
        KeyMapCase{"ctrl_bracket", Qt::Key_BracketLeft, Ctrl, u"\x1b"_qs, false, K::Text, {}, u"["_qs, M::Control},
        KeyMapCase{"composed_character", Qt::Key_Ccedilla, NoMod, u"ç"_qs, false, K::Text, {}, u"ç"_qs, {}},
        KeyMapCase{"enter", Qt::Key_Return, NoMod, u"\r"_qs, false, K::Key, TerminalKey::Enter, {}, {}},
        KeyMapCase{"backtab_is_shift_tab", Qt::Key_Backtab, Shift, {}, false, K::Key, TerminalKey::Tab, {}, M::Shift},
        KeyMapCase{"ctrl_arrow_keeps_its_modifier", Qt::Key_Left, Ctrl, {}, false, K::Key, TerminalKey::Left, {}, M::Control},
        KeyMapCase{"function_key", Qt::Key_F10, NoMod, {}, false, K::Key, TerminalKey::F10, {}, {}},
        KeyMapCase{"keypad_digit", Qt::Key_7, Qt::KeypadModifier, u"7"_qs, false, K::Key, TerminalKey::Keypad7, {}, {}},
        KeyMapCase{"keypad_enter", Qt::Key_Enter, Qt::KeypadModifier, u"\r"_qs, false, K::Key, TerminalKey::KeypadEnter, {}, {}},
        KeyMapCase{"shift_page_up_scrolls_the_history", Qt::Key_PageUp, Shift, {}, false, K::ScrollPage, {}, {}, {}},
        KeyMapCase{"shift_page_up_goes_to_a_full_screen_program", Qt::Key_PageUp, Shift, {}, true, K::Key,
                   TerminalKey::PageUp, {}, M::Shift},
        KeyMapCase{"a_modifier_alone_does_nothing", Qt::Key_Shift, Shift, {}, false, K::None, {}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- wheel ------------------------------------------------------------------------

TEST(TerminalWheelRules, TheWheelGoesWhereTheProgramWantsIt)
{
    struct Case {
        const char *name;
        bool tracking;
        bool alternate;
        bool shift;
        WheelAction::Kind kind;
        // Expected for one notch away from the user; the opposite notch must give the same number
        // with a minus sign.
        int lines;
    };
    // One notch moves three lines of history or sends three arrow keys, but gives a mouse-tracking
    // program a single wheel event. Shift takes the wheel back from such a program and scrolls the
    // history.
    const Case cases[] = {
        {"history_in_a_shell", false, false, false, WheelAction::Kind::ScrollHistory, 3},
        {"wheel_events_to_a_program_that_tracks_the_mouse", true, true, false, WheelAction::Kind::MouseWheel, 1},
        {"shift_keeps_the_history", true, false, true, WheelAction::Kind::ScrollHistory, 3},
        {"arrows_to_a_full_screen_program", false, true, false, WheelAction::Kind::ArrowKeys, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, because the rules carry unfinished steps from one call to the next.
        TerminalWheelRules rules;
        // 120 is Qt's angle value for one notch of an ordinary wheel. The second argument is a
        // pixel distance, zero here, and 16 is the line height in pixels.
        const WheelAction a = rules.map(120, 0, 16, c.tracking, c.alternate, c.shift);
        EXPECT_EQ(int(a.kind), int(c.kind));
        EXPECT_EQ(a.lines, c.lines);
        EXPECT_EQ(rules.map(-120, 0, 16, c.tracking, c.alternate, c.shift).lines, -c.lines);
    }
}

TEST(TerminalWheelRules, SmallStepsAddUpToWholeLines)
{
    TerminalWheelRules rules;
    // Ten steps of 8 px make 80 px, which is five lines of 16 px. A single step is half a line, so
    // rounding each call by itself would give 0 or 10.
    int lines = 0;
    for (int i = 0; i < 10; ++i) // a touchpad: 10 x 8 px with 16 px lines
        lines += rules.map(0, 8, 16, false, false, false).lines;
    EXPECT_EQ(lines, 5);
    // Eight steps of 15 add up to 120, one full notch, and a tracking program gets one event for
    // it. The pixel steps above came out even, so no remainder is carried into this part.
    int events = 0;
    for (int i = 0; i < 8; ++i) // a free-spinning wheel: eighths of a notch
        events += rules.map(15, 0, 16, true, false, false).lines;
    EXPECT_EQ(events, 1);
}

// ---- coalescing -------------------------------------------------------------------

TEST(CoalescingTimer, ABurstGivesOneImmediateAndOneTrailingFiring)
{
    // The test moves this clock by hand, so the limits can be checked to the millisecond without
    // real waiting.
    test::ManualTimerSource timers;
    CoalescingTimer timer(30ms, nullptr, &timers);
    QSignalSpy fired(&timer, &CoalescingTimer::triggered);
    // The first request fires at once; the other 19 merge into one firing that is still to come.
    for (int i = 0; i < 20; ++i)
        timer.request();
    EXPECT_EQ(fired.count(), 1);
    EXPECT_TRUE(timer.isPending());
    // 29 ms is just short of the spacing and must not fire; one more millisecond reaches 30 and
    // does.
    timers.advance(29ms);
    EXPECT_EQ(fired.count(), 1);
    timers.advance(1ms);
    EXPECT_EQ(fired.count(), 2);
    // The trailing firing answers the whole burst and does not schedule another one, so a quiet
    // timer stays idle.
    timers.advance(100ms);
    EXPECT_EQ(fired.count(), 2);
    EXPECT_FALSE(timer.isPending());
}

TEST(CoalescingTimer, AStretchedSpacingHoldsABurstButNotTheFirstRequestAfterQuiet)
{
    test::ManualTimerSource timers;
    CoalescingTimer timer(20ms, nullptr, &timers);
    // Stretches the spacing to 400 ms while the base of 20 ms from the constructor still decides
    // what counts as quiet.
    timer.setInterval(400ms); // as after a costly frame
    QSignalSpy fired(&timer, &CoalescingTimer::triggered);
    timer.request();
    timer.request();
    EXPECT_EQ(fired.count(), 1);
    // 100 ms is far beyond the base interval but within the stretched one, so the second request
    // is still held. It fires when the total reaches 400 ms.
    timers.advance(100ms);
    EXPECT_EQ(fired.count(), 1); // the burst waits for the stretched spacing
    timers.advance(300ms);
    EXPECT_EQ(fired.count(), 2);
    // 60 ms is more than the base of 20 ms though much less than 400 ms. If the stretched spacing
    // applied here too, the next request would be delayed and typing would feel slow.
    timers.advance(60ms);        // quiet for longer than the base interval
    timer.request();             // a keystroke's echo: drawn at once
    EXPECT_EQ(fired.count(), 3);
}

} // namespace
