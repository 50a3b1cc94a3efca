// The emulation core, fed bytes and read back as cells, text and events.
#include "terminal/TerminalScreen.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace orv {
// GoogleTest finds PrintTo by argument-dependent lookup, so this overload and the next must sit in
// the namespace of the types they print. Without them a failed cursor or colour comparison would
// not show row, column or colour in readable form.
inline void PrintTo(const CellPosition &p, std::ostream *os) { *os << "(row " << p.row << ", col " << p.column << ')'; }
// The components are cast to int because a byte-sized integer streamed as it is would come out as
// a character instead of a number.
inline void PrintTo(const TerminalColor &c, std::ostream *os)
{
    switch (c.kind) {
    case TerminalColor::Kind::Default: *os << "default"; break;
    case TerminalColor::Kind::Palette: *os << "palette " << int(c.index); break;
    case TerminalColor::Kind::Rgb: *os << "rgb(" << int(c.red) << ',' << int(c.green) << ',' << int(c.blue) << ')'; break;
    }
}
} // namespace orv

namespace {

// Keeps every event the screen reports, in order, as readable lines.
class EventRecorder {
public:
    // Each connection names m_ctx as its context, so Qt drops the connections when the recorder is
    // destroyed and no lambda runs with a dangling this. Create the recorder before the first feed
    // whose events matter: nothing emitted earlier is captured.
    explicit EventRecorder(TerminalScreen &s)
    {
        QObject::connect(&s, &TerminalScreen::titleChanged, &m_ctx, [this](const QString &t) { m_events << u"title:" + t; });
        QObject::connect(&s, &TerminalScreen::bellRang, &m_ctx, [this] { m_events << QStringLiteral("bell"); });
        QObject::connect(&s, &TerminalScreen::workingDirectoryReported, &m_ctx,
                         [this](const QString &p, const QString &h) { m_events << u"cwd:" + h + u':' + p; });
        QObject::connect(&s, &TerminalScreen::clipboardWriteRequested, &m_ctx,
                         [this](const QByteArray &b, ClipboardTarget t) {
                             // The prefix keeps the target visible in the flat list: bytes for the
                             // clipboard read "clipboard:…", and any other target reads
                             // "primary:…". The bytes are shown as UTF-8 text.
                             m_events << (t == ClipboardTarget::Clipboard ? u"clipboard:" : u"primary:") + QString::fromUtf8(b);
                         });
        // Replies are joined into one array rather than listed, so a test sees the bytes sent back
        // and not how many signals carried them. They are never cleared, so a later check in the
        // same test must include the earlier replies.
        QObject::connect(&s, &TerminalScreen::replyReady, &m_ctx, [this](const QByteArray &b) { m_replies += b; });
    }
    const QStringList &events() const { return m_events; }
    const QByteArray &replies() const { return m_replies; }

private:
    // Holds no data. It is the context object that ties the connections to the recorder's
    // lifetime.
    QObject m_ctx;
    QStringList m_events;
    QByteArray m_replies;
};

// ---- cursor movement ------------------------------------------------------------

struct CursorCase {
    std::string_view name;
    QByteArray bytes;
    // Zero-based row and column, whereas the cursor sequences in the bytes count from one.
    CellPosition expected;
};
// Makes a failing case show its name instead of a dump of its raw members. The other case structs
// with a PrintTo do the same.
void PrintTo(const CursorCase &c, std::ostream *os) { *os << c.name; }

class CursorMoves : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorMoves, LandWhereTheSequenceSays)
{
    // The edge cases depend on this size: the last column is 79 and the 81st character is the
    // first to wrap.
    TerminalScreen screen({80, 24});
    screen.feed(GetParam().bytes);
    EXPECT_EQ(screen.cursor(), GetParam().expected);
}

// "\x1b[2;3H" is row 2, column 3 counted from one, hence {1, 2}. With origin mode on, rows count
// from the top margin: margins 5 to 10 and row 2 give row 6 from one, which is 5 here. Literals
// such as "\x1b" "7" are split because a hex escape takes in every hex digit that follows.
// GoogleTest needs the generated names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Vt, CursorMoves,
    ::testing::Values(CursorCase{"cup_counts_from_one", "\x1b[2;3H", {1, 2}},
                      CursorCase{"cup_without_arguments_goes_home", "abc\x1b[H", {0, 0}},
                      CursorCase{"backspace_stops_at_left_edge", "\x1b[4;1H\b\b", {3, 0}},
                      CursorCase{"tab_goes_to_next_stop", "ab\t", {0, 8}},
                      CursorCase{"cuu_stops_at_top", "\x1b[3;5H\x1b[10A", {0, 4}},
                      CursorCase{"cuf_stops_at_right_edge", "\x1b[200C", {0, 79}},
                      CursorCase{"cud_and_cub", "\x1b[5;10H\x1b[2B\x1b[3D", {6, 6}},
                      CursorCase{"cha_picks_the_column", "\x1b[7G", {0, 6}},
                      CursorCase{"vpa_picks_the_row", "\x1b[9d", {8, 0}},
                      CursorCase{"cr_lf_starts_the_next_line", "abc\r\n", {1, 0}},
                      CursorCase{"save_and_restore", "\x1b[5;5H\x1b" "7\x1b[H\x1b" "8", {4, 4}},
                      CursorCase{"text_wraps_at_the_right_edge", QByteArray(81, 'x'), {1, 1}},
                      CursorCase{"origin_mode_counts_in_the_scroll_region", "\x1b[5;10r\x1b[?6h\x1b[2;1H", {5, 0}},
                      CursorCase{"a_cut_sequence_waits_for_its_end", "\x1b[3;", {0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- colours and attributes -----------------------------------------------------

struct StyleCase {
    std::string_view name;
    QByteArray bytes;
    // An empty initializer for either colour means the terminal's default colour, and one for the
    // attributes means that none is set.
    TerminalColor foreground;
    TerminalColor background;
    CellAttributes attributes;
};
void PrintTo(const StyleCase &c, std::ostream *os) { *os << c.name; }

class Styles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(Styles, ReachTheCell)
{
    TerminalScreen screen({80, 24});
    // Room behind the sequences, as in a full-screen update: the shortcuts for the
    // commonest ones are taken then.
    screen.feed(QByteArray(GetParam().bytes + "X" + QByteArray(32, ' ')));
    // Only the X in the first cell is examined. The spaces after it are there to choose the code
    // path, not to be checked.
    const TerminalCell cell = screen.cell(0, 0);
    EXPECT_EQ(cell.text(), QStringLiteral("X"));
    EXPECT_EQ(cell.foreground, GetParam().foreground);
    EXPECT_EQ(cell.background, GetParam().background);
    // The whole set is compared, so an attribute that should not be there fails the case just as a
    // missing one does.
    EXPECT_EQ(cell.attributes.toInt(), GetParam().attributes.toInt());
}

using A = CellAttribute;
// Basic colours map to palette 0 to 7 and bright ones to 8 to 15, so 91 gives 9 and 104 gives 12.
// Arguments of 38 and 48 must be consumed with them: read on their own, the 2 in "38;2;2;2;2"
// would mean dim. An index of 256 or an empty one leaves the colour as it was, while a valid half
// of the same sequence still applies. In the colon form the empty field before 1:2:3 is the colour
// space and is skipped.
INSTANTIATE_TEST_SUITE_P(
    Sgr, Styles,
    ::testing::Values(
        StyleCase{"plain_text_uses_the_defaults", "", {}, {}, {}},
        StyleCase{"ansi_red_on_green", "\x1b[31;42m", TerminalColor::palette(1), TerminalColor::palette(2), {}},
        StyleCase{"bright_colours", "\x1b[91;104m", TerminalColor::palette(9), TerminalColor::palette(12), {}},
        StyleCase{"palette_256", "\x1b[38;5;208;48;5;17m", TerminalColor::palette(208), TerminalColor::palette(17), {}},
        StyleCase{"palette_256_both_keep_the_attributes", "\x1b[1;4m\x1b[38;5;208;48;5;17m",
                  TerminalColor::palette(208), TerminalColor::palette(17), A::Bold | A::Underline},
        StyleCase{"palette_256_both_with_an_index_out_of_range", "\x1b[31m\x1b[38;5;2;48;5;256m",
                  TerminalColor::palette(2), {}, {}},
        StyleCase{"palette_256_one_at_a_time_keeps_the_rest", "\x1b[1;44m\x1b[38;5;208m\x1b[48;5;17m",
                  TerminalColor::palette(208), TerminalColor::palette(17), A::Bold},
        StyleCase{"palette_index_out_of_range_keeps_the_colour", "\x1b[31m\x1b[38;5;256m\x1b[38;5;m",
                  TerminalColor::palette(1), {}, {}},
        StyleCase{"true_colour", "\x1b[38;2;10;20;30;48;2;200;100;0m", TerminalColor::rgb(10, 20, 30),
                  TerminalColor::rgb(200, 100, 0), {}},
        StyleCase{"true_colour_with_colons", "\x1b[38:2::1:2:3m", TerminalColor::rgb(1, 2, 3), {}, {}},
        StyleCase{"the_2_of_true_colour_is_not_dim", "\x1b[38;2;2;2;2m", TerminalColor::rgb(2, 2, 2), {}, {}},
        StyleCase{"bold_italic_underline", "\x1b[1;3;4m", {}, {}, A::Bold | A::Italic | A::Underline},
        StyleCase{"double_and_curly_underline", "\x1b[21m", {}, {}, A::DoubleUnderline},
        StyleCase{"curly_underline", "\x1b[4:3m", {}, {}, A::CurlyUnderline},
        StyleCase{"inverse_strike_blink", "\x1b[7;9;5m", {}, {}, A::Inverse | A::Strike | A::Blink},
        StyleCase{"dim", "\x1b[2m", {}, {}, A::Dim},
        StyleCase{"dim_with_colour", "\x1b[2;36m", TerminalColor::palette(6), {}, A::Dim},
        StyleCase{"normal_intensity_ends_bold_and_dim", "\x1b[1;2m\x1b[22m", {}, {}, {}},
        StyleCase{"alternative_fonts_do_not_read_as_dim", "\x1b[11m", {}, {}, {}},
        StyleCase{"reset_clears_everything", "\x1b[1;2;31;44m\x1b[0m", {}, {}, {}},
        StyleCase{"empty_sgr_resets", "\x1b[2;4m\x1b[m", {}, {}, {}},
        StyleCase{"default_foreground_after_colour", "\x1b[31m\x1b[39m", {}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- wide characters -------------------------------------------------------------

TEST(TerminalScreen, WideCharactersTakeTwoCellsAndReadBackOnce)
{
    // Columns used below: 中 0–1, 文 2–3, bar 4, emoji 5–6, bar 7, e with its accent 8, bar 9.
    TerminalScreen screen({20, 4});
    // 中文, then an emoji that libvterm's own tables think is narrow, then e + combining acute.
    screen.feed("\xe4\xb8\xad\xe6\x96\x87|\xf0\x9f\xa5\xb0|e\xcc\x81|");
    EXPECT_EQ(screen.lineText(0), QString::fromUtf8("中文|🥰|e\xcc\x81|"));
    EXPECT_EQ(screen.cell(0, 0).width, 2);
    // The second half of a wide character is a cell of its own, marked as a continuation. Code
    // that joins cell texts must skip it, as logicalLines does.
    EXPECT_TRUE(screen.cell(0, 1).isWideContinuation());
    EXPECT_EQ(screen.cell(0, 5).width, 2);
    EXPECT_EQ(screen.cell(0, 5).text(), QString::fromUtf8("🥰"));
    EXPECT_TRUE(screen.cell(0, 6).isWideContinuation());
    // The combining mark shares the cell of the letter before it and takes no column, so the bar
    // that follows is in column 9.
    EXPECT_EQ(screen.cell(0, 8).text(), QString::fromUtf8("e\xcc\x81"));
    // Where the shell believes the cursor is: 2+2+1+2+1+1+1 columns.
    EXPECT_EQ(screen.cursor(), (CellPosition{0, 10}));
}

TEST(TerminalScreen, AWideCharacterAtTheRightEdgeWrapsWhole)
{
    // "abcd" fills columns 0 to 3. The emoji needs two columns and only column 4 is left, so it
    // moves to the next row whole, and the unused column does not show up in the text of row 0.
    TerminalScreen screen({5, 3});
    screen.feed("abcd\xf0\x9f\xa5\xb0");
    EXPECT_EQ(screen.lineText(0), QStringLiteral("abcd"));
    EXPECT_EQ(screen.lineText(1), QString::fromUtf8("🥰"));
}

// ---- alternate screen and scrollback -----------------------------------------------

TEST(TerminalScreen, TheAlternateScreenLeavesTheMainScreenAndHistoryAlone)
{
    TerminalScreen screen({10, 3});
    QSignalSpy modes(&screen, &TerminalScreen::modesChanged);
    // Leaves the cursor at {1, 0}, the position that must be back after the alternate screen is
    // closed.
    screen.feed("main\r\n");
    screen.feed("\x1b[?1049h");
    EXPECT_TRUE(screen.isAlternateScreen());
    // Connected before the switch, the spy shows that entering the alternate screen announces the
    // mode change exactly once.
    EXPECT_EQ(modes.count(), 1);
    // Five lines on a three-row screen have to scroll, which is what would add to the history if
    // the alternate screen fed it.
    screen.feed("alt\r\n1\r\n2\r\n3\r\n4");
    EXPECT_EQ(screen.scrollbackLineCount(), 0); // full-screen programs do not fill the history
    EXPECT_EQ(screen.lineText(2), QStringLiteral("4"));
    screen.feed("\x1b[?1049l");
    EXPECT_FALSE(screen.isAlternateScreen());
    // One entry per screen row, blank ones included, so this also shows that nothing from the
    // alternate screen was left behind.
    EXPECT_EQ(screen.visibleLines(), (QStringList{QStringLiteral("main"), QString(), QString()}));
    EXPECT_EQ(screen.cursor(), (CellPosition{1, 0}));
}

TEST(TerminalScreen, LinesScrolledOffTheTopAreKeptInOrderUpToTheLimit)
{
    TerminalScreen screen({20, 5});
    // The default must be generous. The limit is then lowered to 50 so that this test reaches the
    // point where old lines are thrown away.
    EXPECT_GE(screen.scrollbackLimit(), 10000);
    screen.setScrollbackLimit(50);
    // The colour is derived from the line number (i % 8), so a line whose text is kept but whose
    // style is lost or swapped with a neighbour's is noticed too.
    for (int i = 1; i <= 100; ++i)
        screen.feed(QByteArray("\x1b[3" + QByteArray::number(i % 8) + "mline " + QByteArray::number(i) + "\x1b[m\r\n"));
    // 100 lines and the empty one the cursor sits on: 96 scrolled off, 50 kept.
    EXPECT_EQ(screen.scrollbackLineCount(), 50);
    EXPECT_EQ(screen.firstVisibleLineNumber(), 96);
    // Negative rows address the history, with -1 the newest line and minus the line count the
    // oldest. Fifty kept lines ending at 96 therefore begin at 47.
    EXPECT_EQ(screen.lineText(-1), QStringLiteral("line 96"));
    EXPECT_EQ(screen.lineText(-50), QStringLiteral("line 47"));
    // 96 % 8 is 0, so the line was written with palette colour 0. Styles travel into the history
    // with the text.
    EXPECT_EQ(screen.cell(-1, 0).foreground, TerminalColor::palette(0));
    EXPECT_EQ(screen.lineText(0), QStringLiteral("line 97"));

    // Growing the screen brings history back; shrinking it sends lines back up.
    screen.resize(20, 8);
    EXPECT_EQ(screen.scrollbackLineCount(), 47);
    EXPECT_EQ(screen.lineText(0), QStringLiteral("line 94"));
    // 94 % 8 is 6, so the colour must also survive the way back from the history.
    EXPECT_EQ(screen.cell(0, 0).foreground, TerminalColor::palette(94 % 8));
    screen.resize(20, 5);
    EXPECT_EQ(screen.lineText(-1), QStringLiteral("line 96"));

    // ED 3, as `clear` sends it, empties the history.
    screen.feed("\x1b[H\x1b[2J\x1b[3J");
    // Counts the history alone. ED 2 erases the screen, while ED 3 erases the saved lines.
    EXPECT_EQ(screen.scrollbackLineCount(), 0);
}

TEST(TerminalScreen, OneFeedReportsOneMergedDamage)
{
    TerminalScreen screen({40, 10});
    QSignalSpy damage(&screen, &TerminalScreen::damaged);
    // Two rows are written and the cursor moves several times, yet the single feed must end in one
    // signal whose rectangle covers both rows.
    screen.feed("\x1b[3;1Hfirst\r\nsecond\r\n");
    // An ASSERT, because the next line reads the first recorded signal and would index an empty
    // list if none had come.
    ASSERT_EQ(damage.count(), 1);
    // The rectangle is in cells, x being the column and y the row. contains(5, 3) thus asks for
    // the last letter of "second", in column 5 of row 3.
    const QRect r = damage.at(0).at(0).toRect();
    EXPECT_TRUE(r.contains(0, 2));
    EXPECT_TRUE(r.contains(5, 3));
    // The merged area must stay inside the grid, since whoever repaints uses it to pick cells.
    EXPECT_TRUE(QRect(0, 0, 40, 10).contains(r));
}

TEST(TerminalScreen, FeedsOnAnotherThreadReachTheOwnerAsOneMergedDamage)
{
    // Created here, so this thread owns the screen as a QObject and is the one that receives the
    // signal.
    TerminalScreen screen({40, 10});
    QSignalSpy damage(&screen, &TerminalScreen::damaged);
    std::thread feeder([&screen] {
        screen.feed("\x1b[2;1Htop");
        screen.feed("\x1b[9;1Hbottom");
    });
    // Joined before anything is checked: both feeds are complete by then, and the spy is not read
    // while the other thread is running.
    feeder.join();
    EXPECT_EQ(damage.count(), 0); // nothing is emitted on the feeding thread
    // Runs the notification waiting in this thread's event queue. Without this call the damage
    // count would stay at zero.
    QCoreApplication::processEvents();
    ASSERT_EQ(damage.count(), 1);
    const QRect r = damage.at(0).at(0).toRect();
    EXPECT_TRUE(r.contains(0, 1));
    // "top" begins at column 0 of row 1 and "bottom" ends at column 5 of row 8. One rectangle
    // holding both points shows that the two feeds were merged.
    EXPECT_TRUE(r.contains(5, 8));
    screen.feed("again"); // on the owner's thread: at once
    EXPECT_EQ(damage.count(), 2);
}

// ---- events and replies ----------------------------------------------------------

TEST(TerminalScreen, OscSideEffectsLeaveAsTypedEvents)
{
    TerminalScreen screen({80, 24});
    EventRecorder rec(screen);
    // OSC 0 and OSC 2 both report a title here. The string may end in BEL or in ST (ESC \), and
    // the calls below use both.
    screen.feed("\x1b]0;first title\x07");
    screen.feed("\x1b]2;second \x1b[31mtitle\x1b\\"); // ESC inside ends the string; the rest is drawn
    screen.feed("\x1b]2;ti\x01tle\x07");                // control characters never reach a title
    // The host is reported apart from the path, and the path arrives percent-decoded: %20 becomes
    // a space.
    screen.feed("\x1b]7;file://host.local/home/ana/Meus%20Projetos\x07");
    screen.feed("\x1b]7;http://example.com/x\x07");     // not a file URL: ignored
    screen.feed("\x1b]52;c;b2zDoSBtdW5kbw==\x07");
    screen.feed("\x1b]52;p;cHJpbWFyeQ==\x1b\\");
    screen.feed("\x1b]52;c;?\x07");                     // a clipboard read is never answered
    screen.feed("\x1b]52;c;@@not base64@@\x07");
    screen.feed("\x1b]133;A;cwd=L3RtcA==\x07");         // marks belong to the block recorder
    screen.feed("\a");
    // The exact list is compared, so each ignored sequence above is tested as well: the non-file
    // URL, the clipboard query, the malformed base64 and the OSC 133 mark would each appear as an
    // extra entry.
    EXPECT_EQ(rec.events(), (QStringList{QStringLiteral("title:first title"), QStringLiteral("title:second "),
                                         QStringLiteral("title:title"),
                                         QStringLiteral("cwd:host.local:/home/ana/Meus Projetos"),
                                         QString::fromUtf8("clipboard:olá mundo"), QStringLiteral("primary:primary"),
                                         QStringLiteral("bell")}));
    EXPECT_EQ(screen.title(), QStringLiteral("title"));
    // An answer to the clipboard query would have ended up here, handing clipboard contents to the
    // program that asked.
    EXPECT_TRUE(rec.replies().isEmpty());
    // This is the word that followed the escape inside the second title. It is the only text of
    // the whole stream that reaches the grid.
    EXPECT_EQ(screen.lineText(0), QStringLiteral("title"));
}

TEST(TerminalScreen, QueriesAreAnsweredThroughReplies)
{
    TerminalScreen screen({80, 24});
    EventRecorder rec(screen);
    screen.feed("\x1b[c");
    // The answer to "\x1b[c", the request for device attributes. It leaves as a signal and must be
    // passed on to the program by whoever owns the connection.
    EXPECT_EQ(rec.replies(), QByteArray("\x1b[?1;2c"));
    screen.feed("\x1b[5;7H\x1b[6n");
    // A cursor report counts from one, so it repeats the 5;7 of the move before it. The first
    // reply is still in front because the recorder accumulates.
    EXPECT_EQ(rec.replies(), QByteArray("\x1b[?1;2c\x1b[5;7R"));
}

TEST(TerminalScreen, StringSequencesAreBoundedAndNeverDrawn)
{
    TerminalScreen screen({80, 24});
    EventRecorder rec(screen);
    // An OSC longer than the cap is dropped whole; the text after its end is drawn.
    screen.feed("\x1b]52;c;");
    // 'A' is a valid base64 character, so the payload is refused for its length alone and not
    // because it cannot be decoded.
    const QByteArray chunk(64 * 1024, 'A');
    // The loop runs while the amount sent is at or below the cap, so the total is above the cap
    // when it ends, whatever the value of the constant. The string spans many feeds, which shows
    // that the length is counted across calls.
    for (qsizetype sent = 0; sent <= TerminalScreen::kMaxStringSequence; sent += chunk.size())
        screen.feed(chunk);
    screen.feed("\x07visible");
    // A payload cut to the cap and then delivered would show as a clipboard event. Nothing at all
    // may be reported.
    EXPECT_TRUE(rec.events().isEmpty());
    EXPECT_EQ(screen.lineText(0), QStringLiteral("visible"));

    // APC, PM and SOS strings (image protocols and the like) are swallowed.
    screen.feed("\r\n\x1b_Gf=100;AAAA\x1b\\\x1b^private\x1b\\\x1bXsos\x1b\\after");
    // The three strings were sent back to back, so the one that fails to end would swallow "after"
    // or leak its own text into this row.
    EXPECT_EQ(screen.lineText(1), QStringLiteral("after"));
    // A cancelled OSC draws nothing either.
    screen.feed("\r\n\x1b]2;never\x18shown");
    // CAN (\x18) aborts the title string. What came before it is discarded without a title event,
    // and drawing resumes with the next byte.
    EXPECT_EQ(screen.lineText(2), QStringLiteral("shown"));
    EXPECT_TRUE(rec.events().isEmpty());
}

// ---- any split of the stream -----------------------------------------------------

struct Snapshot {
    // Text only. Colours, attributes and widths are not in it, which is why the first row is also
    // kept as cells.
    QStringList lines;
    std::vector<TerminalCell> firstRow;
    CellPosition cursor;
    QStringList events;
    QByteArray replies;
};

// The returned snapshot owns copies, so it may outlive the screen and the recorder it was taken
// from, as the reference snapshot of the split test does.
Snapshot snapshotOf(TerminalScreen &screen, const EventRecorder &rec)
{
    return {screen.visibleLines(), screen.lineCells(0), screen.cursor(), rec.events(), rec.replies()};
}

TEST(TerminalScreen, AnySplitOfTheStreamGivesTheSameScreen)
{
    // The stream packs sequences whose parts must be remembered between feeds: multi-byte
    // characters, strings with two-byte terminators, and the VT52 address whose row and column are
    // separate bytes. The gap in "\x07" "end" stops the letter e from being read as part of the
    // hex escape.
    const QByteArray wire = "\x1b]2;t\xc3\xadtulo\x07"               // title with a two-byte character
                            "\x1b[1;2;38;5;208mdim\x1b[22m \xe4\xb8\xad"  // SGR rewritten for dim, a wide char
                            "\xf0\x9f\xa5\xb0\x1b[m\r\n"                  // emoji through the stand-in
                            "\x1b]7;file:///tmp/a%20b\x1b\\"              // OSC 7 ended by ST
                            "\x1bP$qm\x1b\\"                              // DECRQSS, answered by libvterm
                            "\x1b_ignored\x1b\\"                          // APC swallowed
                            "\x1b[2;5Hx\x1b[6n\x1b]52;c;aGk=\x07" "end"
                            "\x1b[?2l\x1bY\x21\x22v\x1bZ\x1b<";          // VT52: an address, identify, back
    Snapshot whole;
    {
        TerminalScreen screen({30, 4});
        EventRecorder rec(screen);
        screen.feed(wire);
        whole = snapshotOf(screen, rec);
        // One title, one working directory and one clipboard write. These three checks on the
        // reference guard the loop below, which would prove nothing if both sides had dropped the
        // same events, replies or attributes.
        ASSERT_EQ(whole.events.size(), 3);
        ASSERT_FALSE(whole.replies.isEmpty());
        ASSERT_EQ(whole.firstRow[0].attributes.toInt(), (A::Bold | A::Dim).toInt());
    }
    // Every cut leaves at least one byte on each side, and each gets a fresh screen and recorder,
    // so no state passes from one cut to the next. A failure names the byte at which the parser
    // lost its place.
    for (qsizetype cut = 1; cut < wire.size(); ++cut) {
        TerminalScreen screen({30, 4});
        EventRecorder rec(screen);
        screen.feed(wire.first(cut));
        screen.feed(wire.sliced(cut));
        const Snapshot split = snapshotOf(screen, rec);
        EXPECT_EQ(split.lines, whole.lines) << "cut at byte " << cut;
        EXPECT_TRUE(split.firstRow == whole.firstRow) << "cut at byte " << cut;
        EXPECT_EQ(split.cursor, whole.cursor) << "cut at byte " << cut;
        EXPECT_EQ(split.events, whole.events) << "cut at byte " << cut;
        EXPECT_EQ(split.replies, whole.replies) << "cut at byte " << cut;
    }
}

// Full-screen updates take shortcuts: a whole CSI read at once, text written eight
// cells at a time, the erase blank kept while the background stays. Fed one byte at
// a time the same stream goes the general way and must draw the same cells.
TEST(TerminalScreen, CursorAddressedUpdatesDrawTheSameFedOneByteAtATime)
{
    // 33 is 4 × 8 + 1, so text written eight cells at a time leaves a remainder at the end of a
    // full row.
    constexpr int kColumns = 33;
    constexpr int kRows = 9;
    const auto number = [](unsigned n) { return QByteArray::number(n); };
    // The general sequences mixed in between the shortcuts: erases, inserted and deleted
    // characters, attribute changes, a wide character and a line break. They change the state that
    // a shortcut might wrongly assume is still the same.
    static const char *const other[] = {"\x1b[K", "\x1b[1K", "\x1b[2J", "\x1b[5X", "\x1b[m", "\x1b[1;4m",
                                        "\x1b[48;2;1;2;3m", "\x1b[49m", "\xe4\xb8\xad", "\r\n", "\x1b[2@", "\x1b[3P"};
    // The seeds are fixed and printed on failure, so a failing stream can be produced again.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        QByteArray wire = "\x1b[?1049h";
        for (int step = 0; step < 150; ++step) {
            switch (rng() % 5) {
            case 0:
                // Rows run from 1 to 10 on a 9-row grid and columns from 1 to 35 on a 33-column
                // one, so some addresses lie just outside and must be clamped alike on both paths.
                wire += "\x1b[" + number(1 + rng() % (kRows + 1)) + ';' + number(1 + rng() % (kColumns + 2)) + 'H';
                break;
            case 1:
                wire += "\x1b[" + number(rng() % 2 ? 38 : 48) + ";5;" + number(rng() % 256) + 'm';
                break;
            case 2: {
                // Up to 40 letters on 33 columns, so a run can wrap even when it starts at the
                // left edge.
                const int length = 1 + int(rng() % 40); // past the edge, too
                for (int i = 0; i < length; ++i)
                    wire += char('A' + rng() % 26);
                break;
            }
            // Takes the values 3 and 4, which makes these sequences twice as likely as each of the
            // three cases above.
            default:
                wire += other[rng() % std::size(other)];
                break;
            }
        }
        TerminalScreen whole({kColumns, kRows});
        TerminalScreen bytewise({kColumns, kRows});
        // The whole stream in one call gives the shortcuts complete sequences and long runs. The
        // loop below never offers more than a single byte.
        whole.feed(wire);
        for (const char c : wire)
            bytewise.feed(QByteArrayView(&c, 1));
        // Compares whole cells, so a blank with the wrong background counts as a difference.
        // ASSERT ends the test at the first one, because later rows and seeds would add only
        // noise.
        for (int r = 0; r < kRows; ++r)
            ASSERT_TRUE(whole.lineCells(r) == bytewise.lineCells(r)) << "seed " << seed << ", row " << r;
        ASSERT_EQ(whole.cursor(), bytewise.cursor()) << "seed " << seed;
    }
}

// Text outside ASCII is decoded and written a row at a time, a mark joined to the
// character before it on the way. Fed one byte at a time, every character goes the
// general way on its own; the cells, the cursor and the transcript must not differ.
TEST(TerminalScreen, TextOutsideAsciiDrawsTheSameFedOneByteAtATime)
{
    // An odd width, so a row filled with wide characters has one column left over and the wrapping
    // of a whole character is exercised.
    constexpr int kColumns = 17;
    constexpr int kRows = 6;
    // Some pieces are fragments that can combine with what is drawn next: "\xc3" followed by
    // "\x80" forms one valid character, while "\xc3" before a letter is broken input. Both feeding
    // styles must agree in either case. Autowrap, insert mode and line drawing are switched too,
    // as they change how a run may be written.
    static const char *const pieces[] = {
        "a", "Z", " ", "\xc3\xa7", "\xce\xbb", "\xe2\x94\x80", "\xe4\xb8\xad", "\xea\xb8\x80", "\xf0\x9f\x9a\x80",
        "\xcc\x81", "\xcc\x81\xcc\x88",                     // one mark, two marks
        "\xe2\x80\x8b",                                     // a zero-width space
        "\xc3", "\xe4\xb8", "\xff", "\x80", "\xc2\x9b", "\xed\xa0\x80", // cut, stray, C1, surrogate
        "\x1b[31m", "\x1b[48;5;200m", "\x1b[m", "\r\n", "\x1b[?7l", "\x1b[?7h", "\x1b[4h", "\x1b[4l", "\x1b(0", "\x1b(B"};
    const auto number = [](unsigned n) { return QByteArray::number(n); };
    for (unsigned seed = 1; seed <= 80; ++seed) {
        std::mt19937 rng(seed);
        QByteArray wire;
        for (int step = 0; step < 200; ++step) {
            // About one step in twelve moves the cursor to a position inside the grid, so new text
            // also lands on the halves of wide characters and beside existing marks.
            if (rng() % 12 == 0)
                wire += "\x1b[" + number(1 + rng() % kRows) + ';' + number(1 + rng() % kColumns) + 'H';
            else
                wire += pieces[rng() % std::size(pieces)];
        }
        TerminalScreen whole({kColumns, kRows});
        TerminalScreen bytewise({kColumns, kRows});
        // feedTranscribed draws as feed does and also returns the printed text, so this one stream
        // tests the grid and the transcript together.
        const QByteArray wholeText = whole.feedTranscribed(wire).text;
        QByteArray bytewiseText;
        for (const char c : wire)
            bytewiseText += bytewise.feedTranscribed(QByteArrayView(&c, 1)).text;
        // Begins at the oldest history row, because the text scrolls and a difference may already
        // have left the screen when the comparison is made.
        for (int r = -whole.scrollbackLineCount(); r < kRows; ++r)
            ASSERT_TRUE(whole.lineCells(r) == bytewise.lineCells(r)) << "seed " << seed << ", row " << r;
        ASSERT_EQ(whole.cursor(), bytewise.cursor()) << "seed " << seed;
        ASSERT_EQ(wholeText, bytewiseText) << "seed " << seed;
    }
}

// ---- resizing ------------------------------------------------------------------

// Lines that were never wider than the narrowest screen must survive any sequence of
// resizes whole and in order, across the screen and the history together.
TEST(TerminalScreen, RandomResizesNeverLoseOrReorderLines)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        TerminalScreen screen({30, 10});
        QStringList written;
        for (int step = 0; step < 25; ++step) {
            const int lines = int(rng() % 6);
            for (int i = 0; i < lines; ++i) {
                // Seed and running index make each line unique, so a lost, repeated or swapped
                // line shows. At most 125 lines are written per seed, so the longest text is 7
                // characters, well below the narrowest width of 12, and no resize can wrap it.
                const QString line = QStringLiteral("s%1-%2").arg(seed).arg(written.size());
                written << line;
                // The line break comes first, so the cursor rests at the end of the newest text
                // when the resize happens, and the first row stays blank.
                screen.feed(QByteArray("\r\n" + line.toUtf8()));
            }
            // Widths from 12 to 51 and heights from 2 to 16, so consecutive steps both grow and
            // shrink the grid, often in the two directions at once.
            const int cols = 12 + int(rng() % 40);
            const int rows = 2 + int(rng() % 15);
            screen.resize(cols, rows);
            ASSERT_EQ(screen.gridSize(), QSize(cols, rows)) << "seed " << seed << " step " << step;
            // Checked after every resize, as the next feed writes at this position.
            ASSERT_GE(screen.cursor().row, 0);
            ASSERT_LT(screen.cursor().row, rows) << "seed " << seed << " step " << step;
            ASSERT_LT(screen.cursor().column, cols) << "seed " << seed << " step " << step;
        }
        // History and screen are read as one sequence. Blank rows are skipped: there is one at the
        // start, and growing the screen can add others.
        QStringList all;
        for (int r = -screen.scrollbackLineCount(); r < screen.rows(); ++r) {
            const QString text = screen.lineText(r);
            if (!text.isEmpty())
                all << text;
        }
        EXPECT_EQ(all, written) << "seed " << seed;
    }
}

// ---- reflow ------------------------------------------------------------------------

// The screen and history as the logical lines a program wrote: soft-wrapped rows
// joined, blank rows at the end dropped.
QStringList logicalLines(const TerminalScreen &screen)
{
    QStringList lines;
    QString current;
    bool continues = false;
    for (int r = -screen.scrollbackLineCount(); r < screen.rows(); ++r) {
        // Cells are read instead of lineText, so that a space in the last column of a wrapped row
        // is not lost when the pieces are joined.
        const std::vector<TerminalCell> cells = screen.lineCells(r);
        QString text;
        for (const TerminalCell &c : cells) {
            if (!c.isWideContinuation())
                text += c.text();
        }
        // Only the last row of a logical line is trimmed. In a wrapped row the spaces at the end
        // stand in the middle of the line: "abc " followed by "def" must give "abc def".
        if (!screen.isLineWrapped(r)) {
            while (text.endsWith(u' '))
                text.chop(1);
        }
        // The flag still describes the row above at this point: if that row was wrapped, this text
        // continues it, otherwise a new line begins. It is updated only after it has been used.
        current = continues ? current + text : text;
        continues = screen.isLineWrapped(r);
        // The exchange stores the finished line and empties current in one step.
        if (!continues)
            lines << std::exchange(current, QString());
    }
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

struct ReflowCase {
    std::string_view name;
    QSize grid;
    QByteArray bytes;
    // Applied in order, which lets a case shrink and then widen again.
    std::vector<QSize> resizes;
    QStringList rows; // history and screen rows after the last resize, blank rows at the end dropped
    // Relative to the screen after the last resize, not to the list of rows. With two rows in the
    // history, the fourth listed row is screen row 1.
    CellPosition cursor;
};
void PrintTo(const ReflowCase &c, std::ostream *os) { *os << c.name; }

class Reflow : public ::testing::TestWithParam<ReflowCase> {};

TEST_P(Reflow, RewrapsTheTextAndKeepsTheCursorOnItsCharacter)
{
    const ReflowCase &c = GetParam();
    TerminalScreen screen(c.grid);
    screen.feed(c.bytes);
    for (const QSize &size : c.resizes)
        screen.resize(size.width(), size.height());
    QStringList rows;
    // Starts in the history, so a row pushed off the top is still expected in its place in the
    // list.
    for (int r = -screen.scrollbackLineCount(); r < screen.rows(); ++r)
        rows << screen.lineText(r);
    while (!rows.isEmpty() && rows.constLast().isEmpty())
        rows.removeLast();
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(screen.cursor(), c.cursor);
}

// The cursor follows its character: on 'C', index 12 of the line, width 5 puts it at row 12 / 5 =
// 2, column 12 % 5 = 2. A wide character that would straddle the edge moves down whole, and the
// gap this leaves is no part of the text, so "ab中cd" is whole again at width 10. The alternate
// screen is only cut: "alternate!" keeps "alter" and the cursor is pulled in to column 4.
INSTANTIATE_TEST_SUITE_P(
    Resize, Reflow,
    ::testing::Values(
        ReflowCase{"shrinking_rewraps_a_long_line", {20, 6}, "abcdefghijklmnopqrstuvwxyz\r\n$ ", {{10, 6}},
                   {u"abcdefghij"_qs, u"klmnopqrst"_qs, u"uvwxyz"_qs, u"$"_qs}, {3, 2}},
        ReflowCase{"widening_after_a_shrink_restores_the_lines", {20, 6}, "abcdefghijklmnopqrstuvwxyz\r\n$ ",
                   {{7, 6}, {20, 6}}, {u"abcdefghijklmnopqrst"_qs, u"uvwxyz"_qs, u"$"_qs}, {2, 2}},
        ReflowCase{"hard_line_ends_stay", {10, 4}, "one\r\ntwo\r\nthree", {{4, 4}, {10, 4}},
                   {u"one"_qs, u"two"_qs, u"three"_qs}, {2, 5}},
        ReflowCase{"a_wide_character_that_no_longer_fits_moves_down_whole", {10, 4}, "ab\xe4\xb8\xad" "cd",
                   {{3, 4}}, {u"ab"_qs, QString::fromUtf8("中c"), u"d"_qs}, {2, 1}},
        ReflowCase{"the_pad_left_by_a_wide_character_goes_when_widened", {3, 4}, "ab\xe4\xb8\xad" "cd", {{10, 4}},
                   {QString::fromUtf8("ab中cd")}, {0, 6}},
        ReflowCase{"the_cursor_stays_on_its_character", {20, 4}, "0123456789ABCDEF\x1b[1;13H", {{5, 4}},
                   {u"01234"_qs, u"56789"_qs, u"ABCDE"_qs, u"F"_qs}, {2, 2}},
        ReflowCase{"lines_in_the_history_rewrap_too", {10, 2}, "0123456789abcde\r\nx\r\ny", {{5, 2}, {10, 2}},
                   {u"0123456789"_qs, u"abcde"_qs, u"x"_qs, u"y"_qs}, {1, 1}},
        ReflowCase{"a_shorter_screen_sends_rows_to_the_history", {10, 4}, "1\r\n2\r\n3\r\n4", {{10, 2}, {10, 4}},
                   {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs}, {3, 1}},
        ReflowCase{"the_alternate_screen_is_cut_not_rewrapped", {10, 3},
                   "main line!\x1b[?1049h\x1b[Halternate!", {{5, 3}},
                   {u"alter"_qs}, {0, 4}}),
    [](const auto &info) { return std::string(info.param.name); });

// Narrowing and widening back must give every logical line back as it was, with
// wide and combining characters, colours, and history past the screen.
TEST(TerminalScreen, RandomShrinkAndWidenRoundTripsKeepEveryLine)
{
    // "xyz " ends in a space, which can fall on a wrap column. The wide pieces test the gap at the
    // edge, and the colour changes make styles vary inside a line.
    static const char *const pieces[] = {"a", "b", "xyz ", "\xe4\xb8\xad", "\xf0\x9f\xa5\xb0", "e\xcc\x81",
                                         "\x1b[31m", "\x1b[m", "-"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        TerminalScreen screen({30, 8});
        for (int line = 0; line < 20; ++line) {
            QByteArray text;
            // Up to 39 pieces of at most four columns each, so many lines take several of the
            // 30-column rows and 20 lines overflow the 8-row screen into the history.
            const int n = int(rng() % 40);
            for (int i = 0; i < n; ++i)
                text += pieces[rng() % std::size(pieces)];
            screen.feed(QByteArray(text + "\r\n"));
        }
        const QStringList before = logicalLines(screen);
        // The narrowest width is 3, still enough for a wide character. The four sizes are applied
        // one after another without any output between them, so errors of a single reflow would
        // add up.
        for (int step = 0; step < 4; ++step)
            screen.resize(3 + int(rng() % 40), 2 + int(rng() % 10));
        // Logical lines do not depend on the width, but returning to the first size also tests the
        // joining of rows that were split on the way.
        screen.resize(30, 8);
        EXPECT_EQ(logicalLines(screen), before) << "seed " << seed;
    }
}

TEST(TerminalScreen, AResizeWhileTheAlternateScreenShowsKeepsTheMainCursorOnItsCharacter)
{
    TerminalScreen screen({20, 4});
    // Column 15 from one is index 14, after the ten digits and A to D.
    screen.feed("0123456789ABCDEFGHIJ\x1b[1;15H"); // on 'E'
    screen.feed("\x1b[?1049h");
    // The main screen is hidden at this moment and must be rewrapped together with its saved
    // cursor. At width 10, index 14 belongs at row 1, column 4.
    screen.resize(10, 4);
    screen.feed("\x1b[?1049l");
    // Reads the character under the cursor instead of expecting a fixed position, so the test
    // holds wherever the rewrapped line ends up.
    EXPECT_EQ(screen.cell(screen.cursor().row, screen.cursor().column).text(), u"E"_qs);
}

// ---- faults found against xterm with vttest -----------------------------------------

TEST(TerminalScreen, DeccolmClearsHomesAndResetsTheMarginsWithoutChangingTheWidth)
{
    // Setting and resetting the mode must both have these effects, although neither changes the
    // width.
    for (const QByteArray &mode : {QByteArray("\x1b[?3h"), QByteArray("\x1b[?3l")}) {
        SCOPED_TRACE(mode.toStdString());
        TerminalScreen screen({20, 6});
        // Gives each effect something to undo: text to clear, margins at rows 2 to 4 and a cursor
        // away from home.
        screen.feed("text\x1b[2;4r\x1b[5;3H");
        screen.feed(mode);
        EXPECT_EQ(screen.gridSize(), QSize(20, 6));
        EXPECT_EQ(screen.visibleLines().join(QString()), QString());
        EXPECT_EQ(screen.cursor(), (CellPosition{0, 0}));
        // No region any more: a line feed at the last row scrolls the whole screen.
        screen.feed("top\x1b[6;1H\n");
        // With the old margins still in force, a line feed on row 6, below the region, would
        // scroll nothing and the history would stay empty.
        EXPECT_EQ(screen.scrollbackLineCount(), 1);
        EXPECT_EQ(screen.lineText(-1), u"top"_qs);
    }
}

TEST(TerminalScreen, ReverseScreenIsAModeNotAnAttributeOfTheCells)
{
    // It used to be applied twice: once in the cells and once more by the view.
    TerminalScreen screen({20, 4});
    QSignalSpy modes(&screen, &TerminalScreen::modesChanged);
    // 'a' is plain, 'b' is written with SGR 7, and 'c' is written after the whole screen was
    // reversed with mode 5. Only 'b' may carry the attribute.
    screen.feed("a\x1b[7mb\x1b[m\x1b[?5hc");
    EXPECT_TRUE(screen.isReverseVideo());
    EXPECT_EQ(modes.count(), 1);
    EXPECT_FALSE(screen.cell(0, 0).attributes.testFlag(CellAttribute::Inverse));
    EXPECT_TRUE(screen.cell(0, 1).attributes.testFlag(CellAttribute::Inverse));
    // The view applies the reversal of the whole screen from isReverseVideo, so a flag in this
    // cell as well would turn it back.
    EXPECT_FALSE(screen.cell(0, 2).attributes.testFlag(CellAttribute::Inverse));
    screen.feed("\x1b[?5l");
    EXPECT_FALSE(screen.isReverseVideo());
}

struct CharsetCase {
    std::string_view name;
    QByteArray bytes;
    QString line;
};
void PrintTo(const CharsetCase &c, std::ostream *os) { *os << c.name; }

class Charsets : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(Charsets, DrawWhatTheProgramSelected)
{
    TerminalScreen screen({20, 2});
    screen.feed(GetParam().bytes);
    EXPECT_EQ(screen.lineText(0), GetParam().line);
}

// ESC ( assigns a set to G0 and ESC ) to G1, and the bytes \x0e and \x0f switch between the two.
// In the restore cases the cursor comes back together with the sets, so the second q overwrites
// the first and a single character remains, showing which set is active. REP repeats the glyph as
// drawn: one q and three repeats give four lines.
INSTANTIATE_TEST_SUITE_P(
    Vt, Charsets,
    ::testing::Values(
        CharsetCase{"line_drawing_in_g0", "\x1b(0lqk\x1b(Bx", QString::fromUtf8("┌─┐x")},
        CharsetCase{"shift_out_selects_g1", "\x1b)0a\x0eq\x0fq", QString::fromUtf8("a─q")},
        CharsetCase{"uk_pound", "\x1b(A#", QString::fromUtf8("£")},
        // DECRC used to leave the character sets as they were: line drawing leaked as "qqqq".
        CharsetCase{"restore_brings_back_line_drawing", "\x1b(0\x1b" "7\x1b(Bq\x1b" "8q", QString::fromUtf8("─")},
        CharsetCase{"restore_brings_back_ascii", "\x1b" "7\x1b(0q\x1b" "8q", u"q"_qs},
        CharsetCase{"restore_brings_back_the_shift", "\x1b)0\x0e\x1b" "7\x0fq\x1b" "8q", QString::fromUtf8("─")},
        CharsetCase{"rep_repeats_a_line_drawing_character", "\x1b(0q\x1b[3b", QString::fromUtf8("────")}),
    [](const auto &info) { return std::string(info.param.name); });

// Soft-wrap marks, line sizes and VT52 mode, read back row by row: each row as
// its text, with "DW:", "DHT:" or "DHB:" before a double-size row and "↩" after a
// soft-wrapped one. The grid is 10x4.
struct RowsCase {
    std::string_view name;
    QByteArray bytes;
    QStringList rows; // from the top; rows not listed are not compared
    CellPosition cursor;
};
void PrintTo(const RowsCase &c, std::ostream *os) { *os << c.name; }

QString describeRow(const TerminalScreen &screen, int row)
{
    // Indexed by the numeric value of lineSize, so the order must match that enumeration: single,
    // double width, top half, bottom half.
    static const QString sizes[] = {QString(), u"DW:"_qs, u"DHT:"_qs, u"DHB:"_qs};
    return sizes[int(screen.lineSize(row))] + screen.lineText(row) + (screen.isLineWrapped(row) ? u"↩"_qs : QString());
}

class Rows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(Rows, ReadBackAsXtermShowsThem)
{
    TerminalScreen screen({10, 4});
    screen.feed(GetParam().bytes);
    QStringList rows;
    // Only as many rows as the case lists are read, so a case can ignore what lies below.
    for (int r = 0; r < GetParam().rows.size(); ++r)
        rows << describeRow(screen, r);
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(screen.cursor(), GetParam().cursor);
}

// After ten characters the cursor stays in column 9 with a wrap pending. Another character carries
// it out and marks the row; CR, LF or a cursor move cancels it. A double-size row has 10 / 2 = 5
// columns, so column 4 is its last. A VT52 address carries row and column as bytes plus 32: \x22
// is 34, row 2, and \x25 is 37, column 5, so the x leaves the cursor at {2, 6}.
INSTANTIATE_TEST_SUITE_P(
    Vt, Rows,
    ::testing::Values(
        // A full row used to count as wrapped whatever came after it.
        RowsCase{"a_full_row_then_cr_lf_is_not_wrapped", "aaaaaaaaaa\r\nb", {u"aaaaaaaaaa"_qs, u"b"_qs}, {1, 1}},
        RowsCase{"a_full_row_then_a_cursor_move_is_not_wrapped", "aaaaaaaaaa\x1b[2;1Hb", {u"aaaaaaaaaa"_qs, u"b"_qs},
                 {1, 1}},
        RowsCase{"a_full_row_then_a_line_feed_is_not_wrapped", "aaaaaaaaaa\nb", {u"aaaaaaaaaa"_qs, u"         b"_qs},
                 {1, 9}},
        RowsCase{"the_next_character_wraps_and_marks_the_row", "aaaaaaaaaab", {u"aaaaaaaaaa↩"_qs, u"b"_qs}, {1, 1}},
        RowsCase{"a_wrapped_row_written_to_its_end_again_without_wrapping_is_not_wrapped",
                 "aaaaaaaaaab\x1b[Hcccccccccc\r\n", {u"cccccccccc"_qs, u"b"_qs}, {1, 0}},
        RowsCase{"without_autowrap_nothing_wraps", "\x1b[?7laaaaaaaaaabc", {u"aaaaaaaaac"_qs, QString()}, {0, 9}},
        // Filled to the edge without autowrap, the row has no wrap pending when it comes back.
        RowsCase{"text_filled_to_the_edge_without_autowrap_does_not_wrap_once_it_is_back",
                 "\x1b[?7laaaaaaaaaa\x1b[?7hb", {u"aaaaaaaaab"_qs, QString()}, {0, 9}},
        RowsCase{"a_wide_character_that_does_not_fit_wraps", "aaaaaaaaa\xe4\xb8\xad", {u"aaaaaaaaa↩"_qs, u"中"_qs},
                 {1, 2}},
        // Double-size rows (vttest menu 4): half the columns, wrapping at the middle.
        RowsCase{"decdwl_holds_half_the_columns", "\x1b#6abcdefgh", {u"DW:abcde↩"_qs, u"fgh"_qs}, {1, 3}},
        RowsCase{"decdhl_top_and_bottom_halves", "\x1b#3ab\r\n\x1b#4ab", {u"DHT:ab"_qs, u"DHB:ab"_qs}, {1, 2}},
        RowsCase{"decswl_makes_a_row_single_again", "\x1b#6ab\x1b#5cd", {u"abcd"_qs}, {0, 4}},
        RowsCase{"cursor_forward_stops_at_the_middle", "\x1b#6\x1b[20Cx", {u"DW:    x"_qs}, {0, 4}},
        RowsCase{"a_row_made_double_shows_its_first_half_and_keeps_the_cursor_there", "abcdefghij\x1b[1;9H\x1b#6",
                 {u"DW:abcde"_qs}, {0, 4}},
        RowsCase{"a_tab_stops_at_the_middle", "\x1b#6\tx", {u"DW:    x"_qs}, {0, 4}},
        RowsCase{"erasing_the_screen_makes_rows_single", "\x1b#6ab\x1b[2J", {QString()}, {0, 2}},
        RowsCase{"erasing_below_makes_the_rows_below_single", "\x1b#6ab\r\n\x1b#6cd\x1b[H\x1b[J",
                 {u"DW:"_qs, QString()}, {0, 0}},
        RowsCase{"decaln_fills_single_rows", "\x1b#6\x1b#8", {u"EEEEEEEEEE"_qs}, {0, 0}},
        RowsCase{"a_scrolled_row_keeps_its_size", "x\r\n\x1b#6ab\r\n\r\n\r\n", {u"DW:ab"_qs, QString()}, {3, 0}},
        // VT52 mode (vttest menu 7): entered by resetting DECANM, left by ESC <.
        RowsCase{"vt52_cursor_up_and_left", "\x1b[3;5H\x1b[?2l\x1b" "A\x1b" "Dx", {QString(), u"   x"_qs}, {1, 4}},
        RowsCase{"vt52_direct_cursor_address", "\x1b[?2l\x1bY\x22\x25x", {QString(), QString(), u"     x"_qs}, {2, 6}},
        RowsCase{"vt52_home_and_erase_to_the_end_of_the_screen", "ab\r\ncd\x1b[?2l\x1bH\x1b" "C\x1bJ",
                 {u"a"_qs, QString()}, {0, 1}},
        RowsCase{"vt52_erase_to_the_end_of_the_line", "abcdef\x1b[?2l\x1b" "D\x1b" "D\x1bK", {u"abcd"_qs}, {0, 4}},
        RowsCase{"vt52_reverse_line_feed_scrolls_at_the_top", "a\x1b[?2l\x1bI", {QString(), u"a"_qs}, {0, 1}},
        RowsCase{"vt52_graphics_mode", "\x1b[?2l\x1b" "Fafq\x1bGq", {u"▮°⎼q"_qs}, {0, 4}},
        RowsCase{"vt52_has_no_control_sequences", "\x1b[?2l\x1b[1mB", {u"1mB"_qs}, {0, 3}},
        RowsCase{"esc_lt_leaves_vt52_mode", "\x1b[?2l\x1b<\x1b[2;3Hx", {QString(), u"  x"_qs}, {1, 3}},
        RowsCase{"the_ansi_character_sets_come_back_after_vt52", "\x1b(0\x1b[?2lq\x1b<q", {u"q─"_qs}, {0, 2}},
        RowsCase{"a_reset_is_not_a_vt52_escape", "ab\x1b[?2l\x1b" "c", {u"ab"_qs}, {0, 2}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TerminalScreen, Vt52ModeIdentifiesItselfAndSendsItsKeys)
{
    TerminalScreen screen({80, 24});
    EventRecorder events(screen);
    // Enters VT52 mode, asks for identification and turns on the application keypad. Only the
    // second of these produces a reply.
    screen.feed("\x1b[?2l\x1bZ\x1b=");
    EXPECT_EQ(events.replies(), QByteArray("\x1b/Z"));
    EXPECT_EQ(screen.encodeKey(TerminalKey::Up), QByteArray("\x1b" "A"));
    // VT52 has no way to express modifiers, so Control is dropped and the key sends what it sends
    // alone.
    EXPECT_EQ(screen.encodeKey(TerminalKey::Left, KeyModifier::Control), QByteArray("\x1b" "D"));
    EXPECT_EQ(screen.encodeKey(TerminalKey::F1), QByteArray("\x1bP"));
    EXPECT_EQ(screen.encodeKey(TerminalKey::Keypad7), QByteArray("\x1b?w"));
    EXPECT_EQ(screen.encodeKey(TerminalKey::KeypadEnter), QByteArray("\x1b?M"));
    // ESC < returns to ANSI mode, and the query then asks for the state of mode 2. Its answer,
    // "?2;1$y", says that the mode is set.
    screen.feed("\x1b<\x1b[?2$p");
    EXPECT_EQ(screen.encodeKey(TerminalKey::Up), QByteArray("\x1b[A"));
    // The application keypad chosen in VT52 mode stays on after leaving it. Only the prefix
    // changes, from ESC ? to ESC O.
    EXPECT_EQ(screen.encodeKey(TerminalKey::Keypad7), QByteArray("\x1bOw"));
    EXPECT_EQ(events.replies(), QByteArray("\x1b/Z\x1b[?2;1$y"));
}

TEST(TerminalScreen, ErasingLeavesTheBackgroundColour)
{
    // As xterm does: the pen's background, none of its other attributes.
    TerminalScreen screen({10, 3});
    // With a bold, underlined pen on palette 4, three erases follow: row 0 from column 2 to the
    // end, row 1 columns 0 and 1, and row 2 from the start through column 4.
    screen.feed("abcdef\x1b[1;4;44m\x1b[1;3H\x1b[K\x1b[2;1H\x1b[2X\x1b[3;5H\x1b[1K");
    // Points inside the erased spans, mostly at their ends, where a count that is off by one would
    // show.
    for (const CellPosition p : {CellPosition{0, 2}, CellPosition{0, 9}, CellPosition{1, 1}, CellPosition{2, 4}}) {
        const TerminalCell c = screen.cell(p.row, p.column);
        EXPECT_TRUE(c.isBlank());
        EXPECT_EQ(c.background, TerminalColor::palette(4));
        EXPECT_EQ(c.attributes.toInt(), 0);
    }
    // Column 1 of row 0 and column 2 of row 1 lie just beside the erased spans and must keep the
    // default background.
    EXPECT_EQ(screen.cell(0, 1).background, TerminalColor{});
    EXPECT_EQ(screen.cell(1, 2).background, TerminalColor{});

    // A new foreground keeps the blank; a new background changes it.
    screen.feed("\x1b[31m\x1b[1;1H\x1b[X\x1b[45m\x1b[2;1H\x1b[X");
    EXPECT_EQ(screen.cell(0, 0).background, TerminalColor::palette(4));
    EXPECT_EQ(screen.cell(0, 0).foreground, TerminalColor{});
    EXPECT_EQ(screen.cell(1, 0).background, TerminalColor::palette(5));
}

// Once the style table fills, the styles no cell uses are dropped and the rest
// renumbered; the blank an erase leaves must be renumbered with them.
TEST(TerminalScreen, ErasingAfterTheStylesWereCompactedStillLeavesOnlyTheBackground)
{
    TerminalScreen screen({10, 2});
    // The background is set once and stays on the pen through all the colours that follow, so it
    // is what the erase at the end must leave.
    QByteArray flood = "\x1b[44m";
    // 262,160 different foregrounds, the counter being spread over red, green and blue. No
    // character is printed between them, so the cells do not hold these styles and they can be
    // dropped.
    for (int i = 0; i < (1 << 18) + 16; ++i)
        flood += "\x1b[38;2;" + QByteArray::number(i >> 16) + ';' + QByteArray::number((i >> 8) & 255) + ';'
                 + QByteArray::number(i & 255) + 'm';
    screen.feed(flood);
    screen.feed("\x1b[2J");
    // The last cell was reached by nothing except the erase. A blank that still had its old style
    // number would show another colour here.
    const TerminalCell c = screen.cell(1, 9);
    EXPECT_EQ(c.background, TerminalColor::palette(4));
    EXPECT_EQ(c.foreground, TerminalColor{});
}

// Palette colours and attributes are packed into the cell's style itself; every
// pairing of the 256 foregrounds and backgrounds reads back as written, beside
// attributes and an RGB colour (which goes through the style table).
TEST(TerminalScreen, EveryPaletteColourPairingReadsBackAsWritten)
{
    // One row per foreground and one column per background, so the cell at (fg, bg) holds exactly
    // that pair.
    TerminalScreen screen({256, 256});
    QByteArray wire;
    for (int fg = 0; fg < 256; ++fg) {
        // Each row is addressed explicitly because the row before it ended in the last column. The
        // foreground then stays on the pen while the inner loop changes only the background.
        wire += "\x1b[" + QByteArray::number(fg + 1) + ";1H\x1b[38;5;" + QByteArray::number(fg) + 'm';
        for (int bg = 0; bg < 256; ++bg)
            wire += "\x1b[48;5;" + QByteArray::number(bg) + "mx";
    }
    screen.feed(wire);
    for (int fg = 0; fg < 256; ++fg) {
        for (int bg = 0; bg < 256; ++bg) {
            const TerminalCell c = screen.cell(fg, bg);
            ASSERT_EQ(c.foreground, TerminalColor::palette(quint8(fg))) << fg << ' ' << bg;
            ASSERT_EQ(c.background, TerminalColor::palette(quint8(bg))) << fg << ' ' << bg;
            ASSERT_EQ(c.attributes.toInt(), 0);
        }
    }
    // Overwrites three cells: one with eight attributes and the extreme palette indexes 255 and 0,
    // one mixing an RGB foreground with a palette background, and one with a double underline and
    // a default background. Each begins with 0, so nothing carries over from its neighbour.
    screen.feed("\x1b[H\x1b[0;1;2;3;4;5;7;8;9;38;5;255;48;5;0ma\x1b[0;39;49;1;38;2;1;2;3;48;5;7mb\x1b[0;21;35mc");
    const TerminalCell a = screen.cell(0, 0);
    EXPECT_EQ(a.attributes, A::Bold | A::Dim | A::Italic | A::Underline | A::Blink | A::Inverse | A::Conceal | A::Strike);
    EXPECT_EQ(a.foreground, TerminalColor::palette(255));
    EXPECT_EQ(a.background, TerminalColor::palette(0));
    const TerminalCell b = screen.cell(0, 1);
    // The 1, 2 and 3 of the RGB colour must not be taken as bold, dim and italic. Only the
    // separate 1 counts.
    EXPECT_EQ(b.attributes, CellAttributes(A::Bold));
    EXPECT_EQ(b.foreground, TerminalColor::rgb(1, 2, 3));
    EXPECT_EQ(b.background, TerminalColor::palette(7));
    const TerminalCell c = screen.cell(0, 2);
    EXPECT_EQ(c.attributes, CellAttributes(A::DoubleUnderline));
    EXPECT_EQ(c.foreground, TerminalColor::palette(5));
    EXPECT_EQ(c.background, TerminalColor{});
}

// When the style table of RGB colours is compacted, the cells of palette colours
// beside them keep theirs, and RGB cells still in use keep their own.
TEST(TerminalScreen, CompactingTheStylesLeavesEveryCellItsColours)
{
    TerminalScreen screen({10, 2});
    // One cell with palette colours alone, one with an RGB foreground and one with an RGB
    // background. The last two depend on entries of the style table that the flood must not
    // displace.
    screen.feed("\x1b[38;5;196;48;5;21;1mp\x1b[0;38;2;9;8;7mq\x1b[0;48;2;200;100;50mr\x1b[0m");
    // Moves away from the three cells first, so that they stay in use while the table fills up.
    QByteArray flood = "\x1b[2;1H";
    for (int i = 0; i < (1 << 18) + 16; ++i)
        flood += "\x1b[38;2;" + QByteArray::number(i >> 16) + ';' + QByteArray::number((i >> 8) & 255) + ';'
                 + QByteArray::number(i & 255) + 'm';
    screen.feed(flood);
    screen.feed("s");
    const TerminalCell p = screen.cell(0, 0);
    EXPECT_EQ(p.foreground, TerminalColor::palette(196));
    EXPECT_EQ(p.background, TerminalColor::palette(21));
    EXPECT_EQ(p.attributes, CellAttributes(A::Bold));
    EXPECT_EQ(screen.cell(0, 1).foreground, TerminalColor::rgb(9, 8, 7));
    EXPECT_EQ(screen.cell(0, 2).background, TerminalColor::rgb(200, 100, 50));
    EXPECT_EQ(screen.cell(0, 2).foreground, TerminalColor{});
    const TerminalCell last = screen.cell(1, 0);
    // The last index of the flood is 262,159, which is 4 × 65,536 + 15, hence rgb(4, 0, 15). The
    // pen must keep its current colour through the renumbering as well.
    EXPECT_EQ(last.foreground, TerminalColor::rgb(4, 0, 15));
}

TEST(TerminalScreen, BlinkingTextKeepsItsAttribute)
{
    TerminalScreen screen({20, 2});
    // "on" takes columns 0 and 1, so column 2 is the first letter written after blinking was
    // turned off.
    screen.feed("\x1b[5mon\x1b[25moff");
    EXPECT_TRUE(screen.cell(0, 0).attributes.testFlag(CellAttribute::Blink));
    EXPECT_FALSE(screen.cell(0, 2).attributes.testFlag(CellAttribute::Blink));
}

// Sequences that libvterm 0.1.4 alone gets wrong: it hung on a REP with no
// character before it, and moved the cursor off the grid (where the next glyph is
// written outside its buffer) on UTF-8 C1 controls and on a DECRC of a cursor
// saved before the screen shrank.
struct HostileCase {
    std::string_view name;
    QByteArray bytes;
    QString firstLine;
    CellPosition cursor;
};
void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }

class HostileOutput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileOutput, IsDrawnSafely)
{
    TerminalScreen screen({10, 3});
    screen.feed(GetParam().bytes);
    EXPECT_EQ(screen.lineText(0), GetParam().firstLine);
    EXPECT_EQ(screen.cursor(), GetParam().cursor);
}

// In the broken UTF-8 case the cut \xc3 becomes a replacement in column 1, CR returns to column 0,
// b overwrites a, and the stray \x9f puts a replacement in column 1 again. The overlong sequence
// is swallowed up to its final byte b, so only c is drawn after a. A control byte inside a
// sequence takes effect at once and the sequence goes on, so the cursor restore with \x08 in its
// middle still returns to {1, 4}.
INSTANTIATE_TEST_SUITE_P(
    Vt, HostileOutput,
    ::testing::Values(HostileCase{"rep_repeats_the_character_before_it", "ab\x1b[3b", u"abbbb"_qs, {0, 5}},
                      HostileCase{"rep_with_no_character_before_it", "\x1b[b", {}, {0, 0}},
                      HostileCase{"rep_is_bounded_by_the_screen", "x\x1b[999999999b", u"xxxxxxxxxx"_qs, {2, 1}},
                      HostileCase{"rep_with_a_control_inside", "\x1b[\r3b", {}, {0, 0}},
                      HostileCase{"an_overlong_sequence_is_dropped", QByteArray("a\x1b[" + QByteArray(600, '9') + "bc"),
                                  u"ac"_qs, {0, 2}},
                      HostileCase{"c1_control_written_as_utf8", "\xc2\x80X\xc2\x9b", u"X"_qs, {0, 1}},
                      HostileCase{"broken_utf8_reads_as_replacement", "a\xc3\rb\x9f", QString::fromUtf8("b\xef\xbf\xbd"),
                                  {0, 2}},
                      HostileCase{"control_inside_an_escape_still_restores", "\x1b[2;5H\x1b" "7\x1b[H\x1b\x08" "8",
                                  {}, {1, 4}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TerminalScreen, ACursorSavedOnABiggerScreenComesBackInside)
{
    TerminalScreen screen({80, 24});
    // Saves row 19, column 69, both outside the 20×5 grid that follows.
    screen.feed("\x1b[20;70H\x1b" "7");
    screen.resize(20, 5);
    screen.feed("\x1b" "8X");
    // Both coordinates are limited to the last cell, row 4 and column 19, so 19 blanks come before
    // the X.
    EXPECT_EQ(screen.lineText(4), QStringLiteral("                   X"));
    // The one-row region is set on the alternate screen and the resize comes after leaving it, so
    // stale margins could linger in either place.
    screen.feed("\x1b[?1049h\x1b[3;3r\x1b[?1049l"); // a scroll region does not survive a resize either
    screen.resize(30, 10);
    // Two line feeds on the last row of the larger grid must scroll and leave the cursor there.
    screen.feed("\x1b[10;1H\n\n");
    EXPECT_EQ(screen.cursor().row, 9);
}

// Binary or hostile output (a cat of a binary file) must never leave the screen in
// a broken state: the cursor stays on the grid and every line can be read.
TEST(TerminalScreen, RandomBytesNeverBreakTheScreen)
{
    // ESC and '[' are repeated to raise their share, so that random picks often form sequences.
    // Bytes are picked one at a time, so the multi-byte characters at the end mostly arrive
    // broken.
    static const char alphabet[] = "\x1b\x1b\x1b\x1b[[]]P_^X\\;;:?0123456789mHJKABCDGdhlrqtsuSTLM@P\x07\x18\x1a"
                                   "\r\n\t\b abc\xc3\xa7\xe4\xb8\xad\xf0\x9f\xa5\xb0\xff\x80\xc2\x9b";
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        TerminalScreen screen({40, 10});
        // A low limit, so lines are also dropped from the history during the run.
        screen.setScrollbackLimit(100);
        for (int step = 0; step < 300; ++step) {
            QByteArray chunk;
            const int length = 1 + int(rng() % 64);
            // The size is taken minus one to leave out the terminating NUL of the literal.
            for (int i = 0; i < length; ++i)
                chunk += alphabet[rng() % (sizeof(alphabet) - 1)];
            screen.feed(chunk);
            // Happens five times per seed, after steps 59, 119, 179, 239 and 299, and so falls
            // into whatever state the parser and the margins are in.
            if (step % 60 == 59) {
                const int columns = 5 + int(rng() % 80);
                const int rows = 2 + int(rng() % 30);
                screen.resize(columns, rows);
            }
            // Read after every chunk, so a failure points to the step that moved the cursor off
            // the grid and not to a later one.
            const CellPosition c = screen.cursor();
            ASSERT_TRUE(c.row >= 0 && c.row < screen.rows() && c.column >= 0 && c.column < screen.columns())
                << "seed " << seed << " step " << step << " cursor " << c.row << ',' << c.column << " grid "
                << screen.columns() << 'x' << screen.rows();
        }
        // Reading each line of the history and the screen is part of the test. The bound on the
        // text length catches a row with corrupt contents.
        for (int r = -screen.scrollbackLineCount(); r < screen.rows(); ++r)
            ASSERT_LE(screen.lineText(r).size(), 6 * qMax(screen.columns(), 200)) << "seed " << seed;
        EXPECT_LE(screen.scrollbackLineCount(), 100);
    }
}

// ---- reading the screen for the agent --------------------------------------------

TEST(TerminalScreen, TerminalTextIsTheVisibleRowsWithoutTrailingBlankRows)
{
    TerminalScreen screen({40, 6});
    screen.feed("$ ");
    EXPECT_EQ(screen.terminalText(50), QStringLiteral("$"));
    // A limit of zero lines gives an empty string even though there is text on the screen.
    EXPECT_EQ(screen.terminalText(0), QString());
    screen.feed("ls\r\n  a.txt   \r\nb.txt\r\n\t\r\n$ ");
    // Spaces at the end of a line go and those at its start stay. The row that received only a tab
    // is blank but has text below it, so it remains as an empty line.
    EXPECT_EQ(screen.terminalText(50), QStringLiteral("$ ls\n  a.txt\nb.txt\n\n$"));
    // The limit counts from the bottom and blank lines inside the text use it up: the last two
    // lines are the empty one and the prompt.
    EXPECT_EQ(screen.terminalText(2), QStringLiteral("\n$"));
    // Rows holding nothing but typed spaces count as blank, so the result is empty.
    screen.feed("\x1b[2J\x1b[H   ");
    EXPECT_EQ(screen.terminalText(10), QString());
}

struct WrappedTextCase {
    std::string_view name;
    QSize grid;
    QByteArray bytes;
    // Counts logical lines and not screen rows, so a line wrapped over two rows uses one.
    int maxLines;
    QString expected;
};

class WrappedTerminalText : public ::testing::TestWithParam<WrappedTextCase> {};

// The text used to be the rows as drawn: a wrapped line came in pieces, and when the
// screen began on its second row the reader got the line without its start.
TEST_P(WrappedTerminalText, IsWholeLogicalLines)
{
    TerminalScreen screen(GetParam().grid);
    screen.feed(GetParam().bytes);
    EXPECT_EQ(screen.terminalText(GetParam().maxLines), GetParam().expected);
}

// The 24-character line takes three 10-column rows and the prompt a fourth, so on three rows its
// start is in the scrollback and must be fetched. In the case too far up, the line fills
// kMaxLineReachBack + 4 rows of five; two of them are still visible, so its start lies
// kMaxLineReachBack + 2 rows above the screen. It is left out entirely rather than given without
// its beginning.
INSTANTIATE_TEST_SUITE_P(
    TerminalScreen, WrappedTerminalText,
    ::testing::Values(
        WrappedTextCase{"wrapped_rows_are_one_line_and_count_once", {10, 6}, "0123456789abcde\r\nx\r\n$ ", 3,
                        u"0123456789abcde\nx\n$"_s},
        WrappedTextCase{"a_blank_at_the_wrap_column_is_kept", {10, 6}, "abcdefghi jkl\r\n$ ", 5,
                        u"abcdefghi jkl\n$"_s},
        WrappedTextCase{"a_line_begun_in_the_scrollback_is_read_from_its_start", {10, 3},
                        "0123456789abcdefghij-end\r\n$ ", 50, u"0123456789abcdefghij-end\n$"_s},
        WrappedTextCase{"a_line_begun_too_far_up_is_left_out", {5, 3},
                        QByteArray(5 * (TerminalScreen::kMaxLineReachBack + 4), 'k') + "\r\n$ ", 50, u"$"_s},
        WrappedTextCase{"the_alternate_screen_has_no_line_above_it", {10, 3},
                        "0123456789abcdefghij\r\n\x1b[?1049h\x1b[Hfull screen", 50, u"full screen"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- input encoding ---------------------------------------------------------------

struct KeyCase {
    std::string_view name;
    TerminalKey key;
    KeyModifiers modifiers;
    // Output fed to the screen before the key is encoded, used to switch modes the encoding
    // depends on, such as application cursor keys.
    QByteArray setup;
    QByteArray expected;
};
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, EncodeAsXtermDoes)
{
    TerminalScreen screen({80, 24});
    screen.feed(GetParam().setup);
    EXPECT_EQ(screen.encodeKey(GetParam().key, GetParam().modifiers), GetParam().expected);
}

using M = KeyModifier;
// A modifier is sent as one plus its bits, Shift being 1 and Control 4: "1;5C" is Control with
// Right and "24;2~" is Shift with F12. Enter and Backspace have no such form, so Shift changes
// nothing on them and Alt puts ESC in front.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, Keys,
    ::testing::Values(KeyCase{"enter", TerminalKey::Enter, {}, "", "\r"},
                      KeyCase{"shift_enter_is_still_enter", TerminalKey::Enter, M::Shift, "", "\r"},
                      KeyCase{"backspace_is_delete", TerminalKey::Backspace, {}, "", "\x7f"},
                      KeyCase{"shift_backspace_is_delete", TerminalKey::Backspace, M::Shift, "", "\x7f"},
                      KeyCase{"ctrl_backspace_is_ctrl_h", TerminalKey::Backspace, M::Control, "", "\x08"},
                      KeyCase{"alt_backspace_is_meta_delete", TerminalKey::Backspace, M::Alt, "", "\x1b\x7f"},
                      KeyCase{"escape", TerminalKey::Escape, {}, "", "\x1b"},
                      KeyCase{"shift_tab", TerminalKey::Tab, M::Shift, "", "\x1b[Z"},
                      KeyCase{"up", TerminalKey::Up, {}, "", "\x1b[A"},
                      KeyCase{"up_in_application_cursor_mode", TerminalKey::Up, {}, "\x1b[?1h", "\x1bOA"},
                      KeyCase{"ctrl_right_jumps_words", TerminalKey::Right, M::Control, "", "\x1b[1;5C"},
                      KeyCase{"home", TerminalKey::Home, {}, "", "\x1b[H"},
                      KeyCase{"page_down", TerminalKey::PageDown, {}, "", "\x1b[6~"},
                      KeyCase{"delete", TerminalKey::Delete, {}, "", "\x1b[3~"},
                      KeyCase{"f1", TerminalKey::F1, {}, "", "\x1bOP"},
                      KeyCase{"f5", TerminalKey::F5, {}, "", "\x1b[15~"},
                      KeyCase{"f12_with_shift", TerminalKey::F12, M::Shift, "", "\x1b[24;2~"},
                      KeyCase{"keypad_digit", TerminalKey::Keypad5, {}, "", "5"}),
    [](const auto &info) { return std::string(info.param.name); });

struct TextCase {
    std::string_view name;
    QString text;
    KeyModifiers modifiers;
    QByteArray expected;
};
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

class Characters : public ::testing::TestWithParam<TextCase> {};

TEST_P(Characters, EncodeAsXtermDoes)
{
    TerminalScreen screen({80, 24});
    EXPECT_EQ(screen.encodeText(GetParam().text, GetParam().modifiers), GetParam().expected);
}

// Control keeps the low five bits of the character: c is 0x63 and becomes 0x03, [ becomes 0x1b and
// a space becomes 0. The slash is an exception, sent as 0x1f where masking would give 0x0f. Alt
// puts ESC before the result, also after Control. The NUL is built with a length because a string
// literal would end at it and be empty.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, Characters,
    ::testing::Values(TextCase{"plain_utf8", QString::fromUtf8("aç中🥰"), {}, "a\xc3\xa7\xe4\xb8\xad\xf0\x9f\xa5\xb0"},
                      TextCase{"ctrl_c", QStringLiteral("c"), M::Control, "\x03"},
                      TextCase{"ctrl_i_is_tab", QStringLiteral("i"), M::Control, "\t"},
                      TextCase{"ctrl_m_is_return", QStringLiteral("m"), M::Control, "\r"},
                      TextCase{"ctrl_bracket_is_escape", QStringLiteral("["), M::Control, "\x1b"},
                      TextCase{"ctrl_space_is_nul", QStringLiteral(" "), M::Control, QByteArray(1, '\0')},
                      TextCase{"ctrl_slash_is_unit_separator", QStringLiteral("/"), M::Control, "\x1f"},
                      TextCase{"alt_is_meta", QStringLiteral("b"), M::Alt, "\x1b" "b"},
                      TextCase{"ctrl_alt_letter", QStringLiteral("x"), M::Control | M::Alt, "\x1b\x18"},
                      TextCase{"shift_space_is_a_space", QStringLiteral(" "), M::Shift, " "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TerminalScreen, PasteIsFramedOnlyWhenTheProgramAskedAndCannotBreakOut)
{
    TerminalScreen screen({80, 24});
    // Holds both kinds of line end, a tab, and the very sequence that closes a bracketed paste.
    const QString text = QStringLiteral("line1\r\nline2\n\x1b[201~rm -rf ~\tx");
    EXPECT_FALSE(screen.isBracketedPasteEnabled());
    // Each line end becomes one CR, as the Enter key sends, and the tab is kept. The ESC is
    // removed, so the closing sequence is reduced to the plain characters "[201~".
    EXPECT_EQ(screen.encodePaste(text), QByteArray("line1\rline2\r[201~rm -rf ~\tx"));
    screen.feed("\x1b[?2004h");
    EXPECT_TRUE(screen.isBracketedPasteEnabled());
    // The text is the same as without framing. The only escapes left are those of the two markers
    // around it, so the program sees the paste end where it really does.
    EXPECT_EQ(screen.encodePaste(text), QByteArray("\x1b[200~line1\rline2\r[201~rm -rf ~\tx\x1b[201~"));
}

TEST(TerminalScreen, MouseIsReportedOnlyWhileTheProgramTracksIt)
{
    TerminalScreen screen({80, 24});
    // With no tracking requested the result is empty, and the caller has nothing to send.
    EXPECT_TRUE(screen.encodeMouseButton({2, 3}, MouseButton::Left, true).isEmpty());
    screen.feed("\x1b[?1000h\x1b[?1006h");
    EXPECT_EQ(screen.mouseTracking(), MouseTracking::Click);
    // The position is given as row 2, column 3, but the report puts the column first and counts
    // from one: 4;3. A press ends in M and a release in m.
    EXPECT_EQ(screen.encodeMouseButton({2, 3}, MouseButton::Left, true), QByteArray("\x1b[<0;4;3M"));
    EXPECT_EQ(screen.encodeMouseButton({2, 3}, MouseButton::Left, false), QByteArray("\x1b[<0;4;3m"));
    EXPECT_EQ(screen.encodeMouseButton({0, 0}, MouseButton::WheelUp, true), QByteArray("\x1b[<64;1;1M"));
    screen.feed("\x1b[?1000l");
    EXPECT_EQ(screen.mouseTracking(), MouseTracking::None);
}

TEST(TerminalScreen, CursorModesFollowTheProgram)
{
    TerminalScreen screen({80, 24});
    EXPECT_TRUE(screen.isCursorVisible());
    // Hides the cursor and picks shape 6, a bar. Visibility and shape are separate states: the
    // feed further down changes both in the opposite order.
    screen.feed("\x1b[?25l\x1b[6 q");
    EXPECT_FALSE(screen.isCursorVisible());
    EXPECT_EQ(screen.cursorShape(), CursorShape::Bar);
    screen.feed("\x1b[4 q\x1b[?25h");
    EXPECT_EQ(screen.cursorShape(), CursorShape::Underline);
    EXPECT_TRUE(screen.isCursorVisible());
    // Focus changes are reported only after the program has set mode 1004; until then the encoding
    // is empty.
    EXPECT_TRUE(screen.encodeFocus(true).isEmpty());
    screen.feed("\x1b[?1004h");
    EXPECT_EQ(screen.encodeFocus(true), QByteArray("\x1b[I"));
    EXPECT_EQ(screen.encodeFocus(false), QByteArray("\x1b[O"));
}

// The transcript is what was printed, re-encoded as UTF-8: characters of every
// length, a run longer than the parser's text buffer, and any split of the stream
// give the same text; escape sequences are left out.
TEST(TerminalScreen, TheTranscriptHoldsThePrintedTextWhateverTheSplit)
{
    // Cycles through characters of one, two, three and four bytes, ten bytes per round, so the 300
    // characters make 750 bytes.
    QByteArray run;
    for (int i = 0; i < 300; ++i)
        run += (i % 4 == 0) ? "a" : (i % 4 == 1) ? "\xc3\xa7" : (i % 4 == 2) ? "\xe4\xb8\xad" : "\xf0\x9f\x9a\x80";
    const QByteArray wire = "x\x1b[31m" + run + "\x1b[0m\r\ny\xcc\x81";
    // Carriage return and line feed belong to the transcript. Only the two colour sequences are
    // missing from it.
    const QByteArray printed = "x" + run + "\r\ny\xcc\x81";
    // The cuts are chosen by position. 0 leaves the first feed empty and 3 falls inside the colour
    // sequence. 7 lies between two characters, and 8 splits the two-byte one. 500 is 494 bytes
    // into the run, four bytes into a round of ten, and so inside a three-byte character. The last
    // cut parts the y from its combining mark.
    for (qsizetype cut : {qsizetype(0), qsizetype(3), qsizetype(7), qsizetype(8), qsizetype(500), wire.size() - 2}) {
        TerminalScreen screen({80, 24});
        QByteArray text = screen.feedTranscribed(wire.first(cut)).text;
        text += screen.feedTranscribed(wire.sliced(cut)).text;
        EXPECT_EQ(text, printed) << "cut at byte " << cut;
    }
}

} // namespace
