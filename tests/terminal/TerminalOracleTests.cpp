// Our engine against libvterm, kept as a test-only oracle: the same streams
// (recorded program output, the screen tests' own sequences, random streams of
// well-formed sequences) go to both, and the screens must match where libvterm
// is right. Left out of the streams, because libvterm 0.1.4 is wrong there: REP
// (it hangs), C1 controls sent as UTF-8, characters its Unicode 9 tables measure
// differently from the C library, character sets with DECSC/DECRC (it does not
// restore them) and reverse screen mode (it reverses the cells themselves); the
// few other places where it parts from xterm are named where they are avoided.
#include "terminal/TerminalCharWidth.h"
#include "terminal/TerminalScreen.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <vterm.h>

#include <memory>
#include <cstring>
#include <random>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

class Oracle {
public:
    Oracle(int columns, int rows) : m_vt(vterm_new(rows, columns), &vterm_free)
    {
        vterm_set_utf8(m_vt.get(), 1);
        m_screen = vterm_obtain_screen(m_vt.get());
        vterm_screen_enable_altscreen(m_screen, 1);
        vterm_screen_reset(m_screen, 1);
        vterm_output_set_callback(m_vt.get(), [](const char *, size_t, void *) {}, nullptr);
    }
    void feed(const QByteArray &bytes) { vterm_input_write(m_vt.get(), bytes.constData(), size_t(bytes.size())); }
    CellPosition cursor() const
    {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(m_vt.get()), &pos);
        return {pos.row, pos.col};
    }
    // The row's cells as our engine would describe them.
    std::vector<QString> describeRow(int row, int columns) const
    {
        std::vector<QString> cells;
        for (int c = 0; c < columns; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(m_screen, VTermPos{row, c}, &cell);
            // A narrow character written over the first half of a wide one keeps
            // the wide width in libvterm; xterm makes the second half blank.
            if (cell.width == 2 && cell.chars[0] != 0 && terminalCharWidth(cell.chars[0]) == 1 && c + 1 < columns) {
                cells.push_back(describe(cell).replace(QStringLiteral("|2|"), QStringLiteral("|1|")));
                VTermScreenCell next;
                vterm_screen_get_cell(m_screen, VTermPos{row, c + 1}, &next);
                cells.push_back(blank(colour(next.bg, false)));
                ++c;
                continue;
            }
            // The second half of a wide character whose first half was written
            // over: xterm blanks it (its colour is not worth comparing).
            if (cell.chars[0] == 0xFFFFFFFF && (cells.empty() || !cells.back().contains(QStringLiteral("|2|")))) {
                cells.push_back(QStringLiteral("*"));
                continue;
            }
            cells.push_back(describe(cell));
        }
        return cells;
    }

private:
    static QString describe(const VTermScreenCell &c)
    {
        if (c.chars[0] == 0xFFFFFFFF)
            return QStringLiteral("<tail>");
        QString text;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
            const char32_t ch = c.chars[i];
            text += QString::fromUcs4(&ch, 1);
        }
        if (text.isEmpty())
            return blank(colour(c.bg, false)); // libvterm erases with the whole pen, xterm with its background
        // Half of a wide character whose other half was written over: xterm blanks it.
        if (c.width == 1 && terminalCharWidth(c.chars[0]) == 2)
            return blank(colour(c.bg, false));
        QString attrs;
        if (c.attrs.bold)
            attrs += u'B';
        if (c.attrs.italic)
            attrs += u'I';
        if (c.attrs.underline == VTERM_UNDERLINE_SINGLE)
            attrs += u'U';
        if (c.attrs.reverse)
            attrs += u'R';
        if (c.attrs.strike)
            attrs += u'S';
        return text + u'|' + QString::number(c.width) + u'|' + attrs + u'|' + colour(c.fg, true) + u'|'
               + colour(c.bg, false);
    }

    static QString blank(const QString &background) { return u" |1||d|"_qs + background; }
    static QString colour(const VTermColor &c, bool foreground)
    {
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
            return QStringLiteral("d");
        if (VTERM_COLOR_IS_INDEXED(&c))
            return QString::number(c.indexed.idx);
        return QStringLiteral("#%1%2%3").arg(c.rgb.red, 2, 16, QLatin1Char('0')).arg(c.rgb.green, 2, 16, QLatin1Char('0'))
            .arg(c.rgb.blue, 2, 16, QLatin1Char('0'));
    }
    std::unique_ptr<VTerm, decltype(&vterm_free)> m_vt;
    VTermScreen *m_screen = nullptr;
};

QString describe(const TerminalCell &c)
{
    if (c.isWideContinuation())
        return QStringLiteral("<tail>");
    QString attrs;
    const bool blank = c.isBlank();
    const CellAttributes a = c.attributes;
    if (a.testFlag(CellAttribute::Bold))
        attrs += u'B';
    if (a.testFlag(CellAttribute::Italic))
        attrs += u'I';
    if (a.testFlag(CellAttribute::Underline))
        attrs += u'U';
    if (a.testFlag(CellAttribute::Inverse))
        attrs += u'R';
    if (a.testFlag(CellAttribute::Strike))
        attrs += u'S';
    const auto colour = [](const TerminalColor &t) {
        switch (t.kind) {
        case TerminalColor::Kind::Default: return QStringLiteral("d");
        case TerminalColor::Kind::Palette: return QString::number(t.index);
        case TerminalColor::Kind::Rgb:
            return QStringLiteral("#%1%2%3").arg(t.red, 2, 16, QLatin1Char('0')).arg(t.green, 2, 16, QLatin1Char('0'))
                .arg(t.blue, 2, 16, QLatin1Char('0'));
        }
        return QString();
    };
    if (blank)
        return u" |1||d|"_qs + colour(c.background);
    return c.text() + u'|' + QString::number(c.width) + u'|' + attrs + u'|' + colour(c.foreground) + u'|'
           + colour(c.background);
}

// The first difference between the two screens, or an empty string.
QString firstDifference(const TerminalScreen &ours, const Oracle &oracle)
{
    for (int r = 0; r < ours.rows(); ++r) {
        const std::vector<TerminalCell> cells = ours.lineCells(r);
        const std::vector<QString> theirRow = oracle.describeRow(r, ours.columns());
        for (int c = 0; c < ours.columns(); ++c) {
            const QString mine = describe(cells[size_t(c)]);
            const QString &theirs = theirRow[size_t(c)];
            // Blanks are compared without their colour: where a wide character
            // was cut by writing over one half, libvterm keeps colours of the
            // broken half that xterm does not. The colour erasing leaves is
            // tested on its own (TerminalScreen.ErasingLeavesTheBackgroundColour).
            if (theirs.startsWith(u" |1||d|") || theirs == u"*") {
                if (!mine.startsWith(u" |1||d|"))
                    return QStringLiteral("row %1 col %2: ours %3, libvterm a blank (row: \"%4\")")
                        .arg(r).arg(c).arg(mine, ours.lineText(r));
                continue;
            }
            if (mine != theirs)
                return QStringLiteral("row %1 col %2: ours %3, libvterm %4 (row: \"%5\")")
                    .arg(r).arg(c).arg(mine, theirs, ours.lineText(r));
        }
    }
    // After a wide character that ends at the right edge, libvterm puts the
    // cursor on its first half, xterm (and we) on the last column.
    const CellPosition mine = ours.cursor();
    const bool wideAtEdge = mine.column == ours.columns() - 1 && oracle.cursor().row == mine.row
                            && oracle.cursor().column == mine.column - 1
                            && ours.cell(mine.row, mine.column - 1).width == 2;
    if (!(mine == oracle.cursor()) && !wideAtEdge)
        return QStringLiteral("cursor: ours %1,%2, libvterm %3,%4")
            .arg(ours.cursor().row).arg(ours.cursor().column).arg(oracle.cursor().row).arg(oracle.cursor().column);
    return {};
}

QByteArray readFixture(const char *name)
{
    QFile f(QStringLiteral(ORV_TERMINAL_TEST_DATA "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TEST(TerminalOracle, RecordedProgramsDrawTheSameScreens)
{
    for (const char *name : {"vim.bin", "less.bin", "htop.bin", "shell.bin"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = readFixture(name);
        TerminalScreen ours({80, 24});
        Oracle oracle(80, 24);
        // A line at a time (libvterm loses a character cut between two writes),
        // compared after each.
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype newline = bytes.indexOf('\n', at);
            const QByteArray piece = bytes.mid(at, newline < 0 ? -1 : newline + 1 - at);
            at += piece.size();
            ours.feed(piece);
            oracle.feed(piece);
            const QString difference = firstDifference(ours, oracle);
            ASSERT_TRUE(difference.isEmpty()) << "after byte " << at << ": " << difference.toStdString();
        }
    }
}

TEST(TerminalOracle, RandomStreamsOfSequencesDrawTheSameScreens)
{
    // Well-formed pieces: text of every width, controls, cursor motion, erasing,
    // inserting and deleting, scroll regions, modes, colours.
    static const char *const text[] = {"abc", "hello world ", "a\xc3\xa7\xc3\xa3o", "\xe4\xb8\xad\xe6\x96\x87",
                                       "e\xcc\x81", "0123456789", "\xe2\x94\x80\xe2\x94\x82", "x"};
    static const char *const fixed[] = {
        "\r", "\n", "\r\n", "\b", "\t", "\x1b[H", "\x1b[J", "\x1b[1J", "\x1b[2J", "\x1b[K", "\x1b[1K", "\x1b[2K",
        "\x1b" "7", "\x1b" "8", "\x1b" "D", "\x1b" "M", "\x1b" "E", "\x1b" "H", "\x1b[g", "\x1b[3g", "\x1b[I", "\x1b[Z",
        "\x1b[?7l", "\x1b[?7h", "\x1b[?6h", "\x1b[?6l", "\x1b[4h", "\x1b[4l", "\x1b[?1049h", "\x1b[?1049l", "\x1b[r",
        "\x1b[m", "\x1b[1m", "\x1b[3m", "\x1b[4m", "\x1b[7m", "\x1b[9m", "\x1b[22m", "\x1b[24m", "\x1b[27m",
        "\x1b[31m", "\x1b[42m", "\x1b[93;104m", "\x1b[39m", "\x1b[49m", "\x1b[38;5;208m", "\x1b[48;2;1;2;3m",
    };
    static const char counted[] = "ABCDEFGdLMPSTX@`ae";
    constexpr int kColumns = 20;
    constexpr int kRows = 8;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        TerminalScreen ours({kColumns, kRows});
        Oracle oracle(kColumns, kRows);
        // What DECRC restores when nothing was saved differs between terminals.
        QByteArray stream = "\x1b" "7";
        ours.feed(stream);
        oracle.feed(stream);
        bool region = false;
        bool noWrap = false;
        bool insert = false;
        bool origin = false;
        bool savedOrigin = false;
        bool penChanged = false;
        bool alternate = false;
        for (int step = 0; step < 120; ++step) {
            QByteArray piece;
            switch (rng() % 4) {
            case 0:
                piece = text[rng() % std::size(text)];
                // Without autowrap libvterm moves a wide character that meets the
                // edge to the next line, and in insert mode it makes room for one
                // column of it; xterm keeps it on the last columns, and makes room for two.
                if ((noWrap || insert) && piece.startsWith("\xe4"))
                    continue;
                break;
            case 1:
                piece = fixed[rng() % std::size(fixed)];
                // libvterm's DECRC leaves origin mode and the colours as they are,
                // and holds the cursor inside the scroll region in origin mode;
                // DEC's restores all three as saved.
                if ((piece == "\x1b" "8" || piece == "\x1b[?1049l") && (origin || savedOrigin || penChanged))
                    continue;
                // libvterm keeps one saved cursor for both screens, xterm one each.
                if ((piece == "\x1b" "7" || piece == "\x1b" "8") && alternate)
                    continue;
                break;
            case 2: {
                const char op = counted[rng() % (sizeof(counted) - 1)];
                // Inside a scroll region libvterm ignores ICH and DCH on rows outside
                // it, and lets CUU and CUD cross its margins; xterm does neither.
                if (region && std::strchr("@PABeEF", op))
                    continue;
                piece = "\x1b[" + QByteArray::number(int(rng() % 12)) + op;
                // IL and DL send the cursor to the first column on a VT and in
                // xterm; libvterm leaves it. A CR puts both there.
                if (op == 'L' || op == 'M')
                    piece += '\r';
                break;
            }
            default:
                if (rng() % 2)
                    piece = "\x1b[" + QByteArray::number(1 + int(rng() % (kRows + 2))) + ';'
                            + QByteArray::number(1 + int(rng() % (kColumns + 2))) + 'H';
                else {
                    // A valid region (what an invalid one does is not settled between terminals).
                    const int top = 1 + int(rng() % (kRows - 1));
                    const int bottom = top + 1 + int(rng() % (kRows - top));
                    piece = "\x1b[" + QByteArray::number(top) + ';' + QByteArray::number(bottom) + 'r';
                    region = top > 1 || bottom < kRows;
                }
                break;
            }
            if (piece == "\x1b[r")
                region = false;
            if (piece.startsWith("\x1b[?7"))
                noWrap = piece.startsWith("\x1b[?7l");
            if (piece == "\x1b[4l" || piece == "\x1b[4h")
                insert = piece == "\x1b[4h";
            if (piece == "\x1b[?6l" || piece == "\x1b[?6h")
                origin = piece == "\x1b[?6h";
            if (piece == "\x1b" "7") {
                savedOrigin = origin;
                penChanged = false;
            }
            if (piece.endsWith('m'))
                penChanged = true;
            if (piece == "\x1b[?1049h" || piece == "\x1b[?1049l")
                alternate = piece == "\x1b[?1049h";
            // After a wide character that ends at the right edge, libvterm keeps
            // the cursor on its first half, xterm (and we) on the last column;
            // a CR puts both in one place again.
            if (piece.startsWith("\xe4"))
                piece += '\r';
            // Whether turning autowrap off drops a wrap already pending is not
            // settled between terminals either.
            if (piece == "\x1b[?7l")
                piece += '\r';
            stream += piece;
            ours.feed(piece);
            oracle.feed(piece);
            const QString difference = firstDifference(ours, oracle);
            ASSERT_TRUE(difference.isEmpty())
                << "seed " << seed << " step " << step << ": " << difference.toStdString() << "\nstream: "
                << stream.toPercentEncoding(" ", "").toStdString();
        }
    }
}

} // namespace
