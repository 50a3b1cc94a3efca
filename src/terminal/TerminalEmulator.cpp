#include "terminal/TerminalEmulator.h"

#include "terminal/TerminalCharWidth.h"

#include <QUrl>

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv {

namespace {

// The VT100 special graphics set, for 0x5F-0x7E (line drawing and a few symbols).
constexpr char32_t kDecGraphics[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

// The VT52 graphics set for 0x5F-0x7E, as xterm shows it: fractions, scan
// lines and subscripts; what Unicode has no character for is a blank.
constexpr char32_t kVt52Graphics[32] = {
    0x0020, 0x0020, 0x25AE, 0x215F, 0x0020, 0x0020, 0x0020, 0x00B0, 0x00B1, 0x2192, 0x2026,
    0x00F7, 0x2193, 0x23BA, 0x23BA, 0x23BB, 0x23BB, 0x23BC, 0x23BC, 0x23BD, 0x23BD, 0x2080,
    0x2081, 0x2082, 0x2083, 0x2084, 0x2085, 0x2086, 0x2087, 0x2088, 0x2089, 0x00B6,
};

constexpr int kMaxRepeat = 65536;

static_assert(sizeof(PackedCell) == 8 && offsetof(PackedCell, code) == 0, "fillAscii writes cells as two words");

// Printable ASCII into cells of one style. Eight at a time: the bytes widened to
// code words and interleaved with the style word.
void fillAscii(PackedCell *cells, const char *text, int count, quint32 style)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i pen = _mm_set1_epi32(int(style));
    for (; i + 8 <= count; i += 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(text + i));
        const __m128i halves = _mm_unpacklo_epi8(bytes, zero);
        const __m128i low = _mm_unpacklo_epi16(halves, zero);
        const __m128i high = _mm_unpackhi_epi16(halves, zero);
        auto *out = reinterpret_cast<__m128i *>(cells + i);
        _mm_storeu_si128(out, _mm_unpacklo_epi32(low, pen));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(low, pen));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(high, pen));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(high, pen));
    }
#endif
    for (; i < count; ++i)
        cells[i] = PackedCell{quint32(quint8(text[i])), style};
}

using A = CellAttribute;

QString withoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0))
            out += c;
    }
    return out;
}

Charset charsetOf(char final)
{
    switch (final) {
    case '0':
        return Charset::DecGraphics;
    case 'A':
        return Charset::Uk;
    default:
        return Charset::Ascii;
    }
}

} // namespace

TerminalEmulator::TerminalEmulator(int columns, int rows, int scrollbackLines)
    : m_columns(columns), m_rows(rows), m_main(columns, rows, scrollbackLines), m_alt(columns, rows, 0),
      m_screen(&m_main), m_bottom(rows - 1), m_rowDamage(size_t(rows), RowDamage{1, 0, columns - 1})
{
    resetTabs(0);
}

// ---- change tracking -----------------------------------------------------------------

void TerminalEmulator::markRows(int top, int bottom)
{
    for (int r = top; r <= bottom; ++r)
        m_rowDamage[size_t(r)] = {m_generation, 0, m_columns - 1};
    if (m_output.damageTop < 0 || top < m_output.damageTop)
        m_output.damageTop = top;
    m_output.damageBottom = std::max(m_output.damageBottom, bottom);
}

void TerminalEmulator::markAll()
{
    m_allStamp = m_generation;
    m_output.damageTop = 0;
    m_output.damageBottom = m_rows - 1;
}

// ---- pen -------------------------------------------------------------------------------

void TerminalEmulator::setPen(const CellStyle &style)
{
    // A colour change of a full-screen program rarely touches the background, and
    // then the blank that erasing leaves stays as it was.
    const bool sameBackground = style.background == m_pen.style.background;
    m_pen.style = style;
    m_pen.id = m_tables.intern(style);
    if (!sameBackground)
        m_pen.eraseId = eraseStyleOf(style);
}

quint32 TerminalEmulator::eraseStyleOf(const CellStyle &style)
{
    // Erasing paints the background colour only (xterm's background colour erase).
    CellStyle erase;
    erase.background = style.background;
    return m_tables.intern(erase);
}

// ---- printing --------------------------------------------------------------------------

char32_t TerminalEmulator::translate(char32_t c)
{
    int set = m_charsets.gl;
    if (m_charsets.singleShift >= 0) {
        set = m_charsets.singleShift;
        m_charsets.singleShift = -1;
    }
    switch (m_charsets.g[size_t(set)]) {
    case Charset::Ascii:
        return c;
    case Charset::DecGraphics:
        return c >= 0x5F && c <= 0x7E ? kDecGraphics[c - 0x5F] : c;
    case Charset::Uk:
        return c == '#' ? char32_t(0x00A3) : c;
    case Charset::Vt52Graphics:
        return c >= 0x5F && c <= 0x7E ? kVt52Graphics[c - 0x5F] : c;
    }
    return c;
}

void TerminalEmulator::fixWideAt(TerminalLine &l, int column)
{
    // Writing over one half of a wide character leaves the other half blank.
    if (column < 0 || column >= m_columns)
        return;
    PackedCell &c = l.cells[size_t(column)];
    if (c.isWideTail() && column > 0) {
        PackedCell &left = l.cells[size_t(column - 1)];
        left = PackedCell{0, left.style};
        c = PackedCell{0, c.style};
    } else if (c.isWide() && column + 1 < m_columns) {
        PackedCell &right = l.cells[size_t(column + 1)];
        right = PackedCell{0, right.style};
        c = PackedCell{0, c.style};
    }
}

void TerminalEmulator::wrapLine()
{
    line(m_cursor.row).wrapped = true;
    index();
    m_cursor.column = 0;
    m_cursor.pendingWrap = false;
}

void TerminalEmulator::printAscii(const char *text, qsizetype n)
{
    if (m_charsets.g[size_t(m_charsets.gl)] != Charset::Ascii || m_charsets.singleShift >= 0 || m_insertMode) {
        for (qsizetype i = 0; i < n; ++i)
            putChar(translate(char32_t(quint8(text[i]))));
        return;
    }
    // The hot path: plain text goes straight into the line's cells.
    while (n > 0) {
        if (m_cursor.pendingWrap) {
            if (m_autowrap)
                wrapLine();
            else
                m_cursor.pendingWrap = false;
        }
        TerminalLine &l = line(m_cursor.row);
        if (l.size != LineSize::Single) {
            // Half as many columns: the general path, character by character.
            for (qsizetype i = 0; i < n; ++i)
                putChar(char32_t(quint8(text[i])));
            return;
        }
        int col = m_cursor.column;
        if (!m_autowrap && col + n > m_columns) {
            // Without autowrap everything past the edge lands on the last column.
            const qsizetype fit = m_columns - col;
            if (fit > 1) {
                printAscii(text, fit - 1);
                col = m_cursor.column;
            }
            fixWideAt(l, m_columns - 1);
            l.cells[size_t(m_columns - 1)] = PackedCell{quint32(quint8(text[n - 1])), m_pen.id};
            m_lastPrinted = quint8(text[n - 1]);
            m_lastRow = m_cursor.row;
            m_lastColumn = m_columns - 1;
            m_cursor.column = m_columns - 1;
            markSpan(m_cursor.row, m_columns - 2, m_columns - 1);
            return;
        }
        const int count = int(std::min<qsizetype>(n, m_columns - col));
        PackedCell *cells = l.cells.data() + col;
        constexpr quint32 kHalves = PackedCell::kWide | PackedCell::kWideTail;
        if ((cells[0].code | cells[count - 1].code) & kHalves) {
            fixWideAt(l, col);
            fixWideAt(l, col + count - 1);
        }
        fillAscii(cells, text, count, m_pen.id);
        m_lastPrinted = quint8(text[count - 1]);
        m_lastRow = m_cursor.row;
        m_lastColumn = col + count - 1;
        // One more on each side: a wide character cut by the text loses its other half.
        markSpan(m_cursor.row, col - 1, col + count);
        col += count;
        text += count;
        n -= count;
        if (col >= m_columns) {
            // Wrapped only if the next character actually goes on to the next line;
            // without autowrap it lands on this last column, even once autowrap is back.
            l.wrapped = false;
            m_cursor.column = m_columns - 1;
            m_cursor.pendingWrap = m_autowrap;
        } else {
            m_cursor.column = col;
        }
    }
}

void TerminalEmulator::print(const char32_t *text, qsizetype n)
{
    if (m_charsets.g[size_t(m_charsets.gl)] != Charset::Ascii || m_charsets.singleShift >= 0 || m_insertMode) {
        for (qsizetype i = 0; i < n; ++i)
            putChar(text[i] < 0x80 ? translate(text[i]) : text[i]);
        return;
    }
    // The hot path for text outside ASCII: putChar without what only a character
    // set or insert mode needs, a row's worth at a time with the row, the column
    // and the pen in locals. The columns written are marked once a row (one more
    // on each side, for a wide character cut in two).
    constexpr quint32 kHalves = PackedCell::kWide | PackedCell::kWideTail;
    qsizetype i = 0;
    while (i < n) {
        char32_t c = text[i];
        int width = widthOf(c);
        if (width == 0) {
            combine(c);
            ++i;
            continue;
        }
        if (width == 2 && m_columns < 2)
            width = 1;
        if (m_cursor.pendingWrap) {
            if (m_autowrap)
                wrapLine();
            else
                m_cursor.pendingWrap = false;
        }
        TerminalLine &l = line(m_cursor.row);
        if ((width == 2 && m_cursor.column == m_columns - 1) || l.size != LineSize::Single) {
            putChar(c);
            ++i;
            continue;
        }
        PackedCell *const cells = l.cells.data();
        const quint32 pen = m_pen.id;
        const int from = m_cursor.column;
        int col = from;
        int lastColumn = col;
        char32_t last = c;
        // c fits at col here: width 1, or width 2 with a column to spare.
        for (;;) {
            // Narrow and wide alike without a branch on the width (text mixes them at
            // random): a narrow character writes its cell twice.
            const int tail = col + width - 1;
            if ((cells[col].code | cells[tail].code) & kHalves) {
                fixWideAt(l, col);
                fixWideAt(l, tail);
            }
            const PackedCell head{width == 2 ? c | PackedCell::kWide : c, pen};
            cells[col] = head;
            cells[tail] = width == 2 ? PackedCell{PackedCell::kWideTail, pen} : head;
            last = c;
            lastColumn = col;
            col += width;
            // The marks that follow join it (the first one here; more go the long way).
            bool stop = false;
            for (;;) {
                if (++i == n) {
                    stop = true;
                    break;
                }
                c = text[i];
                width = widthOf(c);
                if (width != 0)
                    break;
                PackedCell &joined = cells[lastColumn];
                if ((joined.code & PackedCell::kCluster) || m_tables.clusterCount() >= PackedCell::kCodeMask) {
                    stop = true;
                    break;
                }
                joined.code = (joined.code & PackedCell::kWide) | PackedCell::kCluster
                              | m_tables.internPair(joined.code & PackedCell::kCodeMask, c);
            }
            // A wide character at the last column does not fit: the long way.
            if (stop || col >= m_columns || (width == 2 && col == m_columns - 1))
                break;
        }
        m_lastPrinted = last;
        m_lastRow = m_cursor.row;
        m_lastColumn = lastColumn;
        markSpan(m_cursor.row, from - 1, col);
        if (col >= m_columns) {
            l.wrapped = false;
            m_cursor.column = m_columns - 1;
            m_cursor.pendingWrap = m_autowrap;
        } else {
            m_cursor.column = col;
        }
    }
}

void TerminalEmulator::combine(char32_t mark)
{
    // A mark joins the character just written; after anything else it has
    // nothing to join and is dropped.
    if (m_lastPrinted == 0 || m_lastRow >= m_rows || m_lastColumn >= m_columns)
        return;
    const int col = m_lastColumn;
    TerminalLine &l = line(m_lastRow);
    PackedCell &cell = l.cells[size_t(col)];
    if (!cell.hasText() || m_tables.clusterCount() >= PackedCell::kCodeMask)
        return;
    const quint32 code = cell.code & PackedCell::kCodeMask;
    quint32 cluster = 0;
    if (cell.code & PackedCell::kCluster) {
        std::u32string chars(m_tables.cluster(code));
        if (int(chars.size()) >= TerminalCell::kMaxChars)
            return;
        chars.push_back(mark);
        cluster = m_tables.internCluster(chars);
    } else {
        cluster = m_tables.internPair(code, mark); // the common case: one mark
    }
    cell.code = (cell.code & PackedCell::kWide) | PackedCell::kCluster | cluster;
    markSpan(m_lastRow, col, col + 1);
}

void TerminalEmulator::putChar(char32_t c)
{
    int width = c < 0x80 ? 1 : terminalCharWidth(c);
    if (width == 0) {
        combine(c);
        return;
    }
    if (width == 2 && m_columns < 2)
        width = 1;
    if (m_cursor.pendingWrap) {
        if (m_autowrap)
            wrapLine();
        else
            m_cursor.pendingWrap = false;
    }
    int edge = rightEdge(line(m_cursor.row));
    if (width == 2 && edge < 2)
        width = 1;
    if (width == 2 && m_cursor.column == edge - 1) {
        if (m_autowrap) {
            // It does not fit: the last column stays blank and the character starts the next line.
            // What was in that column stays; a blank there is marked, so that a
            // reflow does not take it for text.
            PackedCell &last = line(m_cursor.row).cells[size_t(m_cursor.column)];
            if (!last.hasText() && !last.isWideTail())
                last.code |= PackedCell::kPad;
            wrapLine();
            edge = rightEdge(line(m_cursor.row));
        } else {
            m_cursor.column = edge - 2;
        }
    }
    if (m_insertMode)
        insertCells(width);
    TerminalLine &l = line(m_cursor.row);
    // Past the shown half of a double-width line (a cursor put there by an
    // absolute move) the character is kept out of sight.
    const int col = std::min(m_cursor.column, m_columns - width);
    fixWideAt(l, col);
    if (width == 2) {
        fixWideAt(l, col + 1);
        l.cells[size_t(col)] = PackedCell{c | PackedCell::kWide, m_pen.id};
        l.cells[size_t(col + 1)] = PackedCell{PackedCell::kWideTail, m_pen.id};
    } else {
        l.cells[size_t(col)] = PackedCell{c, m_pen.id};
    }
    m_lastPrinted = c;
    m_lastRow = m_cursor.row;
    m_lastColumn = col;
    // A double-size row is drawn whole, so it is marked whole.
    if (m_insertMode || l.size != LineSize::Single)
        markRow(m_cursor.row);
    else
        markSpan(m_cursor.row, col - 1, col + width);
    if (col + width >= edge) {
        l.wrapped = false;
        m_cursor.column = std::max(col + width, edge) - 1;
        m_cursor.pendingWrap = m_autowrap;
    } else {
        m_cursor.column = col + width;
    }
}

void TerminalEmulator::repeat(int n)
{
    if (m_lastPrinted == 0)
        return;
    n = std::clamp(n, 1, std::min(m_columns * m_rows, kMaxRepeat));
    const char32_t c = m_lastPrinted;
    if (c >= 0x20 && c < 0x7F && m_charsets.g[size_t(m_charsets.gl)] == Charset::Ascii) {
        char buffer[256];
        std::fill(std::begin(buffer), std::end(buffer), char(c));
        while (n > 0) {
            const int chunk = std::min(n, int(sizeof buffer));
            printAscii(buffer, chunk);
            n -= chunk;
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        putChar(c);
}

// ---- cursor motion ---------------------------------------------------------------------

void TerminalEmulator::index()
{
    if (m_cursor.row == m_bottom) {
        const bool toHistory = onMainScreen() && m_top == 0;
        const int pushed = buffer().scrollUp(m_top, m_bottom, 1, blank(), toHistory);
        if (pushed > 0) {
            m_linesAbove += pushed;
            m_output.historyChanged = true;
        }
        if (m_top == 0 && m_bottom == m_rows - 1)
            markAll();
        else
            markRows(m_top, m_bottom);
    } else if (m_cursor.row < m_rows - 1) {
        ++m_cursor.row;
    }
}

void TerminalEmulator::reverseIndex()
{
    if (m_cursor.row == m_top) {
        buffer().scrollDown(m_top, m_bottom, 1, blank());
        markRows(m_top, m_bottom);
    } else if (m_cursor.row > 0) {
        --m_cursor.row;
    }
}

void TerminalEmulator::newLine()
{
    index();
    if (m_newLineMode)
        m_cursor.column = 0;
    m_cursor.pendingWrap = false;
}

void TerminalEmulator::carriageReturn()
{
    m_cursor.column = 0;
    m_cursor.pendingWrap = false;
}

void TerminalEmulator::moveToOrigin(int row, int column)
{
    // In origin mode rows count from the top margin and stay inside the region.
    if (m_originMode)
        moveTo(std::clamp(row + m_top, m_top, m_bottom), column);
    else
        moveTo(row, column);
}

void TerminalEmulator::resetTabs(int from)
{
    m_tabs.resize(size_t(m_columns), false);
    for (int c = from; c < m_columns; ++c)
        m_tabs[size_t(c)] = c > 0 && c % 8 == 0;
}

void TerminalEmulator::tab(int count)
{
    int col = m_cursor.column;
    const int last = rightEdge(line(m_cursor.row)) - 1;
    while (count-- > 0 && col < last) {
        ++col;
        while (col < last && !m_tabs[size_t(col)])
            ++col;
    }
    // At the last column a tab goes nowhere, and a wrap still pending stays so.
    if (col != m_cursor.column)
        m_cursor.pendingWrap = false;
    m_cursor.column = col;
}

void TerminalEmulator::backTab(int count)
{
    int col = m_cursor.column;
    while (count-- > 0 && col > 0) {
        --col;
        while (col > 0 && !m_tabs[size_t(col)])
            --col;
    }
    m_cursor.column = col;
    m_cursor.pendingWrap = false;
}

// ---- erase, insert, delete ------------------------------------------------------------

void TerminalEmulator::eraseCells(int row, int from, int to)
{
    from = std::clamp(from, 0, m_columns);
    to = std::clamp(to, 0, m_columns);
    if (from >= to)
        return;
    TerminalLine &l = line(row);
    fixWideAt(l, from);
    fixWideAt(l, to - 1);
    std::fill(l.cells.begin() + from, l.cells.begin() + to, blank());
    markSpan(row, from - 1, to);
}

void TerminalEmulator::eraseInDisplay(int mode)
{
    // Erasing moves no cursor: a wrap pending at the right edge stays pending.
    switch (mode) {
    // Lines erased whole become single-size again, as on a VT100.
    case 0:
        eraseInLine(0);
        for (int r = m_cursor.row + 1; r < m_rows; ++r)
            eraseWholeLine(r);
        break;
    case 1:
        for (int r = 0; r < m_cursor.row; ++r)
            eraseWholeLine(r);
        eraseInLine(1);
        break;
    case 2:
        for (int r = 0; r < m_rows; ++r)
            eraseWholeLine(r);
        break;
    case 3:
        // xterm: the saved lines go, the screen stays.
        if (onMainScreen() && m_main.historySize() > 0) {
            m_main.clearHistory();
            m_output.historyChanged = true;
            markAll();
        }
        break;
    default:
        break;
    }
}

void TerminalEmulator::eraseWholeLine(int row)
{
    eraseCells(row, 0, m_columns);
    TerminalLine &l = line(row);
    l.wrapped = false;
    l.size = LineSize::Single;
}

void TerminalEmulator::setLineSize(LineSize size)
{
    TerminalLine &l = line(m_cursor.row);
    if (l.size == size)
        return;
    // The cells past the middle stay, out of sight, as xterm keeps them; the
    // cursor does not stay there.
    l.size = size;
    const int last = rightEdge(l) - 1;
    if (m_cursor.column > last) {
        m_cursor.column = last;
        m_cursor.pendingWrap = false;
    }
    markRow(m_cursor.row);
}

void TerminalEmulator::eraseInLine(int mode)
{
    switch (mode) {
    case 0:
        eraseCells(m_cursor.row, m_cursor.column, m_columns);
        line(m_cursor.row).wrapped = false;
        break;
    case 1:
        eraseCells(m_cursor.row, 0, m_cursor.column + 1);
        break;
    case 2:
        eraseCells(m_cursor.row, 0, m_columns);
        line(m_cursor.row).wrapped = false;
        break;
    default:
        break;
    }
}

void TerminalEmulator::insertCells(int n)
{
    TerminalLine &l = line(m_cursor.row);
    const int col = m_cursor.column;
    n = std::clamp(n, 1, m_columns - col);
    if (l.cells[size_t(col)].isWideTail())
        fixWideAt(l, col); // a wide character split by the insertion goes
    if (n < m_columns - col)
        fixWideAt(l, m_columns - n); // and so does one cut at the right edge
    std::move_backward(l.cells.begin() + col, l.cells.end() - n, l.cells.end());
    std::fill(l.cells.begin() + col, l.cells.begin() + col + n, blank());
    l.wrapped = false;
    m_cursor.pendingWrap = false;
    markRow(m_cursor.row);
}

void TerminalEmulator::deleteCells(int n)
{
    TerminalLine &l = line(m_cursor.row);
    const int col = m_cursor.column;
    n = std::clamp(n, 1, m_columns - col);
    fixWideAt(l, col);
    fixWideAt(l, col + n - 1);
    std::move(l.cells.begin() + col + n, l.cells.end(), l.cells.begin() + col);
    std::fill(l.cells.end() - n, l.cells.end(), blank());
    l.wrapped = false;
    m_cursor.pendingWrap = false;
    markRow(m_cursor.row);
}

void TerminalEmulator::insertLines(int n)
{
    if (m_cursor.row < m_top || m_cursor.row > m_bottom)
        return;
    buffer().scrollDown(m_cursor.row, m_bottom, std::max(1, n), blank());
    markRows(m_cursor.row, m_bottom);
    m_cursor.column = 0;
    m_cursor.pendingWrap = false;
}

void TerminalEmulator::deleteLines(int n)
{
    if (m_cursor.row < m_top || m_cursor.row > m_bottom)
        return;
    buffer().scrollUp(m_cursor.row, m_bottom, std::max(1, n), blank(), false);
    markRows(m_cursor.row, m_bottom);
    m_cursor.column = 0;
    m_cursor.pendingWrap = false;
}

void TerminalEmulator::scrollUp(int n)
{
    const bool toHistory = onMainScreen() && m_top == 0;
    const int pushed = buffer().scrollUp(m_top, m_bottom, std::max(1, n), blank(), toHistory);
    if (pushed > 0) {
        m_linesAbove += pushed;
        m_output.historyChanged = true;
    }
    markRows(m_top, m_bottom);
}

void TerminalEmulator::scrollDown(int n)
{
    buffer().scrollDown(m_top, m_bottom, std::max(1, n), blank());
    markRows(m_top, m_bottom);
}

// ---- controls and escapes --------------------------------------------------------------

void TerminalEmulator::execute(quint8 control)
{
    switch (control) {
    case 0x07:
        m_output.bell = true;
        break;
    case 0x08:
        if (m_cursor.column > 0)
            --m_cursor.column;
        m_cursor.pendingWrap = false;
        break;
    case 0x09:
        tab(1);
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        newLine();
        break;
    case 0x0D:
        carriageReturn();
        break;
    case 0x0E:
        m_charsets.gl = 1;
        break;
    case 0x0F:
        m_charsets.gl = 0;
        break;
    default:
        break;
    }
    m_lastPrinted = 0;
}

void TerminalEmulator::escDispatch(const VtSequence &s)
{
    m_lastPrinted = 0;
    if (m_vt52) {
        vt52Escape(s);
        return;
    }
    const char i = s.intermediate();
    if (i == 0) {
        switch (s.final) {
        case '7':
            saveCursor();
            break;
        case '8':
            restoreCursor();
            break;
        case 'D':
            index();
            m_cursor.pendingWrap = false;
            break;
        case 'E':
            index();
            carriageReturn();
            break;
        case 'H':
            m_tabs[size_t(m_cursor.column)] = true;
            break;
        case 'M':
            reverseIndex();
            m_cursor.pendingWrap = false;
            break;
        case 'N':
            m_charsets.singleShift = 2;
            break;
        case 'O':
            m_charsets.singleShift = 3;
            break;
        case 'c':
            fullReset();
            break;
        case '=':
            m_applicationKeypad = true;
            break;
        case '>':
            m_applicationKeypad = false;
            break;
        default:
            break;
        }
        return;
    }
    switch (i) {
    case '(':
    case ')':
    case '*':
    case '+':
        m_charsets.g[size_t(i - '(')] = charsetOf(s.final);
        break;
    case '#':
        switch (s.final) {
        case '3':
            setLineSize(LineSize::DoubleHeightTop);
            break;
        case '4':
            setLineSize(LineSize::DoubleHeightBottom);
            break;
        case '5':
            setLineSize(LineSize::Single);
            break;
        case '6':
            setLineSize(LineSize::DoubleWidth);
            break;
        case '8':
            alignmentTest();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void TerminalEmulator::setVt52(bool on)
{
    if (on == m_vt52)
        return;
    // As xterm does: VT52 mode starts with the plain character set, and the ANSI
    // character sets come back as they were when it ends.
    if (on) {
        m_ansiCharsets = m_charsets;
        m_charsets = CharsetState{};
    } else {
        m_charsets = m_ansiCharsets;
    }
    m_vt52 = on;
}

void TerminalEmulator::vt52Escape(const VtSequence &s)
{
    // VT100 User Guide, "VT52 Compatible Mode"; xterm ctlseqs, "VT52 Mode". Any
    // other escape is ignored, ESC c and ESC [ included.
    switch (s.final) {
    case 'A':
        m_cursor.row = std::max(m_cursor.row >= m_top ? m_top : 0, m_cursor.row - 1);
        m_cursor.pendingWrap = false;
        break;
    case 'B':
        m_cursor.row = std::min(m_cursor.row <= m_bottom ? m_bottom : m_rows - 1, m_cursor.row + 1);
        m_cursor.pendingWrap = false;
        break;
    case 'C':
        m_cursor.column = std::max(m_cursor.column, std::min(rightEdge(line(m_cursor.row)) - 1, m_cursor.column + 1));
        m_cursor.pendingWrap = false;
        break;
    case 'D':
        m_cursor.column = std::max(0, m_cursor.column - 1);
        m_cursor.pendingWrap = false;
        break;
    case 'F':
        m_charsets.g[0] = Charset::Vt52Graphics;
        break;
    case 'G':
        m_charsets.g[0] = Charset::Ascii;
        break;
    case 'H':
        moveTo(0, 0);
        break;
    case 'I':
        reverseIndex();
        m_cursor.pendingWrap = false;
        break;
    case 'J':
        eraseInDisplay(0);
        break;
    case 'K':
        eraseInLine(0);
        break;
    case 'Y':
        moveTo(s.param(0, 0), s.param(1, 0));
        break;
    case 'Z':
        reply("\x1b/Z"); // "I am a VT52"
        break;
    case '=':
        m_applicationKeypad = true;
        break;
    case '>':
        m_applicationKeypad = false;
        break;
    case '<':
        setVt52(false);
        break;
    default:
        break;
    }
}

void TerminalEmulator::saveCursor()
{
    SavedCursor &saved = onMainScreen() ? m_savedMain : m_savedAlt;
    saved.cursor = m_cursor;
    saved.style = m_pen.style;
    saved.originMode = m_originMode;
    saved.autowrap = m_autowrap;
    saved.charsets = m_charsets;
    saved.valid = true;
}

void TerminalEmulator::restoreCursor()
{
    const SavedCursor &saved = onMainScreen() ? m_savedMain : m_savedAlt;
    if (!saved.valid) {
        // Nothing saved: home, the default pen and character sets, as xterm does.
        setPen(CellStyle{});
        m_charsets = CharsetState{};
        m_originMode = false;
        moveTo(0, 0);
        return;
    }
    setPen(saved.style);
    m_originMode = saved.originMode;
    m_autowrap = saved.autowrap;
    m_charsets = saved.charsets;
    // A cursor saved on a bigger screen comes back inside this one.
    moveTo(saved.cursor.row, saved.cursor.column);
    m_cursor.pendingWrap = saved.cursor.pendingWrap && saved.cursor.column == m_cursor.column && m_autowrap;
}

void TerminalEmulator::alignmentTest()
{
    // DECALN: the screen fills with E, the margins and the cursor go home.
    setMargins(0, m_rows - 1);
    const PackedCell e{'E', CellTables::kDefaultStyle};
    for (int r = 0; r < m_rows; ++r) {
        TerminalLine &l = line(r);
        std::fill(l.cells.begin(), l.cells.end(), e);
        l.wrapped = false;
        l.size = LineSize::Single;
    }
    markAll();
    moveTo(0, 0);
}

void TerminalEmulator::setMargins(int top, int bottom)
{
    m_top = top;
    m_bottom = bottom;
}

void TerminalEmulator::softReset()
{
    m_modes.cursorVisible = true;
    m_insertMode = false;
    m_originMode = false;
    m_autowrap = true;
    m_applicationCursorKeys = false;
    m_applicationKeypad = false;
    setMargins(0, m_rows - 1);
    setPen(CellStyle{});
    m_charsets = CharsetState{};
    m_savedMain = SavedCursor{};
    m_savedAlt = SavedCursor{};
    m_cursor.pendingWrap = false;
}

void TerminalEmulator::fullReset()
{
    if (!onMainScreen())
        switchScreen(false, false, false);
    setVt52(false);
    softReset();
    m_modes = TerminalModes{};
    m_newLineMode = false;
    m_bracketedPaste = false;
    m_focusEvents = false;
    m_mouseX10 = false;
    m_mouseEncoding = MouseEncoding::X10;
    resetTabs(0);
    m_main.fill(PackedCell{});
    moveTo(0, 0);
    markAll();
}

// ---- CSI ---------------------------------------------------------------------------------

void TerminalEmulator::csiMarkedDispatch(const VtSequence &s)
{
    const char final = s.final;
    const char i = s.intermediate();
    if (s.leader == '?') {
        switch (i == 0 ? final : 0) {
        case 'h':
        case 'l':
            for (int k = 0; k < std::max(1, s.paramCount); ++k)
                setPrivateMode(s.param(k, 0), final == 'h');
            return;
        case 'J':
            eraseInDisplay(s.param(0, 0));
            return;
        case 'K':
            eraseInLine(s.param(0, 0));
            return;
        case 'n':
            deviceStatus(s);
            return;
        default:
            break;
        }
        if (i == '$' && final == 'p')
            requestMode(s);
        return;
    }
    if (s.leader == '>') {
        if (final == 'c' && i == 0 && s.param(0, 0) == 0)
            reply("\x1b[>0;100;0c");
        return;
    }
    if (s.leader != 0)
        return;

    if (i == ' ') {
        if (final == 'q') {
            // DECSCUSR: 0-1 blinking block, 2 block, 3-4 underline, 5-6 bar.
            const int shape = s.param(0, 0);
            if (shape <= 6) {
                m_modes.cursorShape = shape <= 2 ? CursorShape::Block : shape <= 4 ? CursorShape::Underline : CursorShape::Bar;
                m_modes.cursorBlink = shape == 0 || shape % 2 == 1;
            }
        }
        return;
    }
    if (i == '!') {
        if (final == 'p')
            softReset();
        return;
    }
}

void TerminalEmulator::csiDispatch(const VtSequence &s)
{
    const char final = s.final;
    if (final != 'b')
        m_lastPrinted = 0;
    // Private markers and intermediates are rare; what full-screen programs send
    // all the time (moves, erases, colours) goes straight to the switch.
    if (s.leader != 0 || s.intermediateCount != 0) [[unlikely]] {
        csiMarkedDispatch(s);
        return;
    }
    const auto count = [&s](int i) { return std::max(1, s.param(i, 1)); };

    switch (final) {
    case '@':
        insertCells(count(0));
        break;
    case 'A':
        m_cursor.row = std::max(m_cursor.row >= m_top ? m_top : 0, m_cursor.row - count(0));
        m_cursor.pendingWrap = false;
        break;
    case 'B':
    case 'e':
        m_cursor.row = std::min(m_cursor.row <= m_bottom ? m_bottom : m_rows - 1, m_cursor.row + count(0));
        m_cursor.pendingWrap = false;
        break;
    case 'C':
    case 'a':
        m_cursor.column = std::max(m_cursor.column, std::min(rightEdge(line(m_cursor.row)) - 1, m_cursor.column + count(0)));
        m_cursor.pendingWrap = false;
        break;
    case 'D':
        m_cursor.column = std::max(0, m_cursor.column - count(0));
        m_cursor.pendingWrap = false;
        break;
    case 'E':
        m_cursor.row = std::min(m_cursor.row <= m_bottom ? m_bottom : m_rows - 1, m_cursor.row + count(0));
        carriageReturn();
        break;
    case 'F':
        m_cursor.row = std::max(m_cursor.row >= m_top ? m_top : 0, m_cursor.row - count(0));
        carriageReturn();
        break;
    case 'G':
    case '`':
        moveTo(m_cursor.row, count(0) - 1);
        break;
    case 'H':
    case 'f':
        moveToOrigin(count(0) - 1, count(1) - 1);
        break;
    case 'I':
        tab(count(0));
        break;
    case 'J':
        eraseInDisplay(s.param(0, 0));
        break;
    case 'K':
        eraseInLine(s.param(0, 0));
        break;
    case 'L':
        insertLines(count(0));
        break;
    case 'M':
        deleteLines(count(0));
        break;
    case 'P':
        deleteCells(count(0));
        break;
    case 'S':
        scrollUp(count(0));
        break;
    case 'T':
        if (s.paramCount <= 1)
            scrollDown(count(0));
        break;
    case 'X':
        eraseCells(m_cursor.row, m_cursor.column, m_cursor.column + count(0));
        break;
    case 'Z':
        backTab(count(0));
        break;
    case 'b':
        repeat(count(0));
        break;
    case 'c':
        if (s.param(0, 0) == 0)
            reply("\x1b[?1;2c");
        break;
    case 'd':
        moveToOrigin(count(0) - 1, m_cursor.column);
        break;
    case 'g':
        if (s.param(0, 0) == 0)
            m_tabs[size_t(m_cursor.column)] = false;
        else if (s.param(0, 0) == 3)
            std::fill(m_tabs.begin(), m_tabs.end(), false);
        break;
    case 'h':
    case 'l':
        setMode(s, final == 'h');
        break;
    case 'm':
        selectGraphicRendition(s);
        break;
    case 'n':
        deviceStatus(s);
        break;
    case 'r': {
        const int top = count(0) - 1;
        const int bottom = s.param(1, 0) > 0 ? std::min(s.param(1, 0), m_rows) - 1 : m_rows - 1;
        if (top < bottom) {
            setMargins(top, bottom);
            moveToOrigin(0, 0);
        }
        break;
    }
    case 's':
        saveCursor();
        break;
    case 'u':
        restoreCursor();
        break;
    default:
        break;
    }
}

void TerminalEmulator::setMode(const VtSequence &s, bool on)
{
    for (int k = 0; k < std::max(1, s.paramCount); ++k) {
        switch (s.param(k, 0)) {
        case 4:
            m_insertMode = on;
            break;
        case 20:
            m_newLineMode = on;
            break;
        default:
            break;
        }
    }
}

void TerminalEmulator::setPrivateMode(int mode, bool on)
{
    switch (mode) {
    case 1:
        m_applicationCursorKeys = on;
        break;
    case 2:
        // DECANM: reset enters VT52 mode, which only its own ESC < leaves.
        if (!on)
            setVt52(true);
        break;
    case 3:
        // DECCOLM. The window decides the width here, so the column count stays;
        // the rest of the switch happens as on a VT: margins reset, screen
        // cleared, cursor home.
        setMargins(0, m_rows - 1);
        eraseInDisplay(2);
        moveTo(0, 0);
        break;
    case 5:
        if (m_modes.reverseVideo != on) {
            m_modes.reverseVideo = on;
            markAll();
        }
        break;
    case 6:
        m_originMode = on;
        moveToOrigin(0, 0);
        break;
    case 7:
        m_autowrap = on;
        if (!on)
            m_cursor.pendingWrap = false;
        break;
    case 9:
        m_mouseX10 = on;
        m_modes.mouse = on ? MouseTracking::Click : MouseTracking::None;
        break;
    case 12:
        m_modes.cursorBlink = on;
        break;
    case 25:
        m_modes.cursorVisible = on;
        break;
    case 47:
        switchScreen(on, false, false);
        break;
    case 1047:
        switchScreen(on, !on, false);
        break;
    case 1048:
        if (on)
            saveCursor();
        else
            restoreCursor();
        break;
    case 1049:
        switchScreen(on, on, true);
        break;
    case 1000:
        m_mouseX10 = false;
        m_modes.mouse = on ? MouseTracking::Click : MouseTracking::None;
        break;
    case 1002:
        m_mouseX10 = false;
        m_modes.mouse = on ? MouseTracking::Drag : MouseTracking::None;
        break;
    case 1003:
        m_mouseX10 = false;
        m_modes.mouse = on ? MouseTracking::Move : MouseTracking::None;
        break;
    case 1004:
        m_focusEvents = on;
        break;
    case 1005:
        m_mouseEncoding = on ? MouseEncoding::Utf8 : MouseEncoding::X10;
        break;
    case 1006:
        m_mouseEncoding = on ? MouseEncoding::Sgr : MouseEncoding::X10;
        break;
    case 1015:
        m_mouseEncoding = on ? MouseEncoding::Urxvt : MouseEncoding::X10;
        break;
    case 2004:
        m_bracketedPaste = on;
        break;
    default:
        break;
    }
}

void TerminalEmulator::switchScreen(bool alternate, bool clear, bool saveRestore)
{
    // 1049 saves and restores the cursor even when the screen does not change, as xterm does.
    if (alternate && saveRestore)
        saveCursor();
    const bool change = alternate == onMainScreen();
    if (alternate) {
        m_screen = &m_alt;
        if (clear)
            m_alt.fill(blank());
    } else {
        if (clear && !onMainScreen())
            m_alt.fill(blank());
        m_screen = &m_main;
    }
    if (!alternate && saveRestore)
        restoreCursor();
    m_modes.alternateScreen = alternate;
    m_cursor.pendingWrap = false;
    if (change || clear) {
        markAll();
        m_output.historyChanged = true;
    }
}

void TerminalEmulator::selectGraphicRendition(const VtSequence &s)
{
    CellStyle st = m_pen.style;
    // What full-screen programs send most: one colour of the 256 on its own, or a
    // foreground and a background of them together.
    if (s.paramCount == 3 && s.subParams == 0 && s.params[1] == 5 && unsigned(s.params[2]) <= 255
        && (s.params[0] == 38 || s.params[0] == 48)) {
        (s.params[0] == 38 ? st.foreground : st.background) =
            CellStyle::pack(TerminalColor::palette(quint8(s.params[2])));
        if (!(st == m_pen.style))
            setPen(st);
        return;
    }
    if (s.paramCount == 6 && s.subParams == 0 && s.params[0] == 38 && s.params[1] == 5 && s.params[3] == 48
        && s.params[4] == 5 && unsigned(s.params[2]) <= 255 && unsigned(s.params[5]) <= 255) {
        st.foreground = CellStyle::pack(TerminalColor::palette(quint8(s.params[2])));
        st.background = CellStyle::pack(TerminalColor::palette(quint8(s.params[5])));
        if (!(st == m_pen.style))
            setPen(st);
        return;
    }
    quint16 &a = st.attributes;
    const auto setUnderline = [&a](quint16 kind) {
        a &= ~quint16(A::Underline | A::DoubleUnderline | A::CurlyUnderline);
        a |= kind;
    };
    const int n = std::max(1, s.paramCount);
    quint32 underlineColour = 0; // read so its numbers are not taken for attributes
    for (int k = 0; k < n; ++k) {
        const int p = s.param(k, 0);
        // An extended colour: "38;5;n", "38;2;r;g;b", or the colon forms
        // "38:5:n", "38:2:r:g:b" and "38:2::r:g:b" (with a colour space id).
        // One place reads all three (foreground, background, underline), so it
        // is inlined into the loop.
        const auto extendedColour = [&](quint32 &target) {
            int end = k + 1;
            const bool colon = s.isSubParam(k + 1);
            if (colon)
                while (end < s.paramCount && s.isSubParam(end))
                    ++end;
            const int mode = s.param(k + 1, -1);
            if (mode == 5) {
                const int index = s.param(k + 2, -1);
                if (index >= 0 && index <= 255)
                    target = CellStyle::pack(TerminalColor::palette(quint8(index)));
                k = colon ? end - 1 : k + 2;
            } else if (mode == 2) {
                int first = k + 2;
                if (colon && end - k >= 6)
                    first = k + 3; // the colour space id
                const int r = s.param(first, 0), g = s.param(first + 1, 0), b = s.param(first + 2, 0);
                target = CellStyle::pack(TerminalColor::rgb(quint8(std::min(r, 255)), quint8(std::min(g, 255)),
                                                            quint8(std::min(b, 255))));
                k = colon ? end - 1 : first + 2;
            } else {
                k = colon ? end - 1 : k + 1;
            }
        };
        if (s.isSubParam(k))
            continue; // a sub-parameter of something not understood
        switch (p) {
        case 0:
            st = CellStyle{};
            break;
        case 1:
            a |= quint16(A::Bold);
            break;
        case 2:
            a |= quint16(A::Dim);
            break;
        case 3:
            a |= quint16(A::Italic);
            break;
        case 4:
            if (s.isSubParam(k + 1)) {
                const int style = s.param(++k, 1);
                setUnderline(style == 0   ? 0
                             : style == 2 ? quint16(A::DoubleUnderline)
                             : style == 3 ? quint16(A::CurlyUnderline)
                                          : quint16(A::Underline));
                while (s.isSubParam(k + 1))
                    ++k;
            } else {
                setUnderline(quint16(A::Underline));
            }
            break;
        case 5:
        case 6:
            a |= quint16(A::Blink);
            break;
        case 7:
            a |= quint16(A::Inverse);
            break;
        case 8:
            a |= quint16(A::Conceal);
            break;
        case 9:
            a |= quint16(A::Strike);
            break;
        case 21:
            setUnderline(quint16(A::DoubleUnderline));
            break;
        case 22:
            a &= ~quint16(A::Bold | A::Dim);
            break;
        case 23:
            a &= ~quint16(A::Italic);
            break;
        case 24:
            setUnderline(0);
            break;
        case 25:
            a &= ~quint16(A::Blink);
            break;
        case 27:
            a &= ~quint16(A::Inverse);
            break;
        case 28:
            a &= ~quint16(A::Conceal);
            break;
        case 29:
            a &= ~quint16(A::Strike);
            break;
        case 38:
        case 48:
        case 58:
            extendedColour(p == 38 ? st.foreground : p == 48 ? st.background : underlineColour);
            break;
        case 39:
            st.foreground = 0;
            break;
        case 49:
            st.background = 0;
            break;
        default:
            if (p >= 30 && p <= 37)
                st.foreground = CellStyle::pack(TerminalColor::palette(quint8(p - 30)));
            else if (p >= 40 && p <= 47)
                st.background = CellStyle::pack(TerminalColor::palette(quint8(p - 40)));
            else if (p >= 90 && p <= 97)
                st.foreground = CellStyle::pack(TerminalColor::palette(quint8(p - 90 + 8)));
            else if (p >= 100 && p <= 107)
                st.background = CellStyle::pack(TerminalColor::palette(quint8(p - 100 + 8)));
            break;
        }
    }
    if (!(st == m_pen.style))
        setPen(st);
}

// ---- reports -----------------------------------------------------------------------------

void TerminalEmulator::deviceStatus(const VtSequence &s)
{
    const int what = s.param(0, 0);
    const int row = m_originMode ? m_cursor.row - m_top + 1 : m_cursor.row + 1;
    const QByteArray position = QByteArray::number(row) + ';' + QByteArray::number(m_cursor.column + 1);
    if (s.leader == '?') {
        if (what == 6)
            reply("\x1b[?" + position + 'R');
        else if (what == 5)
            reply("\x1b[?0n");
        return;
    }
    if (what == 5)
        reply("\x1b[0n");
    else if (what == 6)
        reply("\x1b[" + position + 'R');
}

void TerminalEmulator::requestMode(const VtSequence &s)
{
    // DECRQM for DEC private modes: 1 set, 2 reset, 0 not recognised.
    const int mode = s.param(0, 0);
    int state = 0;
    const auto set = [&state](bool on) { state = on ? 1 : 2; };
    switch (mode) {
    case 1: set(m_applicationCursorKeys); break;
    case 2: set(!m_vt52); break;
    case 5: set(m_modes.reverseVideo); break;
    case 6: set(m_originMode); break;
    case 7: set(m_autowrap); break;
    case 9: set(m_mouseX10); break;
    case 12: set(m_modes.cursorBlink); break;
    case 25: set(m_modes.cursorVisible); break;
    case 47:
    case 1047:
    case 1049: set(m_modes.alternateScreen); break;
    case 1000: set(m_modes.mouse == MouseTracking::Click && !m_mouseX10); break;
    case 1002: set(m_modes.mouse == MouseTracking::Drag); break;
    case 1003: set(m_modes.mouse == MouseTracking::Move); break;
    case 1004: set(m_focusEvents); break;
    case 1005: set(m_mouseEncoding == MouseEncoding::Utf8); break;
    case 1006: set(m_mouseEncoding == MouseEncoding::Sgr); break;
    case 1015: set(m_mouseEncoding == MouseEncoding::Urxvt); break;
    case 2004: set(m_bracketedPaste); break;
    default: break;
    }
    reply("\x1b[?" + QByteArray::number(mode) + ';' + QByteArray::number(state) + "$y");
}

QByteArray TerminalEmulator::sgrReport() const
{
    QByteArray out = "0";
    const quint16 a = m_pen.style.attributes;
    const auto add = [&out](const QByteArray &p) { out += ';' + p; };
    if (a & quint16(A::Bold)) add("1");
    if (a & quint16(A::Dim)) add("2");
    if (a & quint16(A::Italic)) add("3");
    if (a & quint16(A::Underline)) add("4");
    if (a & quint16(A::CurlyUnderline)) add("4:3");
    if (a & quint16(A::Blink)) add("5");
    if (a & quint16(A::Inverse)) add("7");
    if (a & quint16(A::Conceal)) add("8");
    if (a & quint16(A::Strike)) add("9");
    if (a & quint16(A::DoubleUnderline)) add("21");
    const auto colour = [&add](quint32 packed, int base, int bright, int extended) {
        const TerminalColor c = CellStyle::unpack(packed);
        if (c.kind == TerminalColor::Kind::Palette && c.index < 8)
            add(QByteArray::number(base + c.index));
        else if (c.kind == TerminalColor::Kind::Palette && c.index < 16)
            add(QByteArray::number(bright + c.index - 8));
        else if (c.kind == TerminalColor::Kind::Palette)
            add(QByteArray::number(extended) + ":5:" + QByteArray::number(c.index));
        else if (c.kind == TerminalColor::Kind::Rgb)
            add(QByteArray::number(extended) + ":2::" + QByteArray::number(c.red) + ':' + QByteArray::number(c.green)
                + ':' + QByteArray::number(c.blue));
    };
    colour(m_pen.style.foreground, 30, 90, 38);
    colour(m_pen.style.background, 40, 100, 48);
    return out;
}

void TerminalEmulator::requestStatusString(QByteArrayView request)
{
    // DECRQSS: the settings a program may ask back.
    QByteArray value;
    if (request == "m")
        value = sgrReport() + 'm';
    else if (request == "r")
        value = QByteArray::number(m_top + 1) + ';' + QByteArray::number(m_bottom + 1) + 'r';
    else if (request == " q") {
        const int base = m_modes.cursorShape == CursorShape::Block ? 1 : m_modes.cursorShape == CursorShape::Underline ? 3 : 5;
        value = QByteArray::number(base + (m_modes.cursorBlink ? 0 : 1)) + " q";
    } else if (request == "\"q")
        value = "0\"q";
    else if (request == "s")
        value = "1;" + QByteArray::number(m_columns) + 's';
    if (value.isEmpty())
        reply("\x1bP0$r\x1b\\");
    else
        reply("\x1bP1$r" + value + "\x1b\\");
}

void TerminalEmulator::dcsDispatch(const VtSequence &s, QByteArrayView payload)
{
    m_lastPrinted = 0;
    if (s.leader == 0 && s.intermediate() == '$' && s.final == 'q')
        requestStatusString(payload);
}

void TerminalEmulator::oscDispatch(QByteArrayView payload)
{
    m_lastPrinted = 0;
    const qsizetype semi = payload.indexOf(';');
    const QByteArrayView command = semi < 0 ? payload : payload.first(semi);
    const QByteArrayView rest = semi < 0 ? QByteArrayView() : payload.sliced(semi + 1);

    if (command == "0" || command == "2") {
        const QString title = withoutControls(QString::fromUtf8(rest));
        if (title != m_title) {
            m_title = title;
            m_output.events.push_back({TerminalEvent::Kind::Title, title, {}, {}, {}});
        }
    } else if (command == "7") {
        const QUrl url(QString::fromUtf8(rest), QUrl::StrictMode);
        if (url.isValid() && url.scheme() == u"file") {
            const QString path = url.path(QUrl::FullyDecoded);
            if (!path.isEmpty())
                m_output.events.push_back({TerminalEvent::Kind::WorkingDirectory, path, url.host(), {}, {}});
        }
    } else if (command == "52") {
        const qsizetype sep = rest.indexOf(';');
        if (sep < 0)
            return;
        const QByteArrayView selection = rest.first(sep);
        const QByteArrayView data = rest.sliced(sep + 1);
        if (data == "?")
            return; // reading the clipboard is never offered to a program
        auto decoded = QByteArray::fromBase64Encoding(data.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return;
        const bool primary = !selection.isEmpty() && !selection.contains('c') && !selection.contains('s')
                             && selection.contains('p');
        m_output.events.push_back({TerminalEvent::Kind::Clipboard, {}, {}, std::move(*decoded),
                                   primary ? ClipboardTarget::PrimarySelection : ClipboardTarget::Clipboard});
    }
    // Anything else (OSC 133 marks, hyperlinks, colour queries) is not the screen's business.
}

// ---- size and upkeep ------------------------------------------------------------------------

void TerminalEmulator::resize(int columns, int rows)
{
    if (columns == m_columns && rows == m_rows)
        return;
    const bool onMain = onMainScreen();
    // Where the main screen's cursor is (while the alternate screen shows, the
    // one saved on the way there), and its saved cursor, stay on their characters.
    ScreenBuffer::Tracked tracked[2];
    if (onMain) {
        tracked[0] = {m_cursor.row, m_cursor.column + (m_cursor.pendingWrap ? 1 : 0), true};
    }
    if (m_savedMain.valid)
        tracked[1] = {m_savedMain.cursor.row, m_savedMain.cursor.column, true};
    const int historyDelta = m_main.reflow(columns, rows, tracked, 2);
    m_linesAbove = std::max<qint64>(0, m_linesAbove + historyDelta);
    if (onMain) {
        m_cursor.row = tracked[0].row;
        m_cursor.column = tracked[0].column;
    }
    if (m_savedMain.valid) {
        m_savedMain.cursor.row = tracked[1].row;
        m_savedMain.cursor.column = tracked[1].column;
        m_savedMain.cursor.pendingWrap = false;
    }
    const int keep = onMain ? 0 : m_cursor.row;
    m_alt.resizeWithoutReflow(columns, rows, keep);
    if (!onMain)
        m_cursor.row -= std::max(0, keep - rows + 1);

    m_columns = columns;
    m_rows = rows;
    m_cursor.row = std::clamp(m_cursor.row, 0, rows - 1);
    m_cursor.column = std::clamp(m_cursor.column, 0, columns - 1);
    m_cursor.pendingWrap = false;
    // As xterm does, a resize resets the scroll region; programs that use one set
    // it again when they redraw for the new size.
    setMargins(0, rows - 1);
    const int oldTabs = int(m_tabs.size());
    resetTabs(std::min(oldTabs, columns));
    m_rowDamage.assign(size_t(rows), RowDamage{m_generation, 0, columns - 1});
    ++m_layoutStamp;
    markAll();
    m_output.historyChanged = true;
}

void TerminalEmulator::setScrollbackLimit(int lines)
{
    m_main.setHistoryLimit(lines);
    m_output.historyChanged = true;
}

void TerminalEmulator::clearScrollback()
{
    m_main.clearHistory();
    m_output.historyChanged = true;
}

void TerminalEmulator::maintain()
{
    if (!m_tables.isFull())
        return;
    // Table styles and clusters no line uses any more are dropped and the rest renumbered.
    std::vector<bool> styles(m_tables.styleCount(), false);
    std::vector<bool> clusters(m_tables.clusterCount(), false);
    constexpr quint32 kTable = CellTables::kTableStyle;
    const auto mark = [&](TerminalLine &l) {
        for (const PackedCell &c : l.cells) {
            if ((c.style & kTable) && (c.style & ~kTable) < styles.size())
                styles[c.style & ~kTable] = true;
            if (c.code & PackedCell::kCluster)
                clusters[c.code & PackedCell::kCodeMask] = true;
        }
    };
    m_main.forEachLine(mark);
    m_alt.forEachLine(mark);
    const auto [styleMap, clusterMap] = m_tables.compact(styles, clusters);
    const auto remap = [&, &styleMap = styleMap, &clusterMap = clusterMap](TerminalLine &l) {
        for (PackedCell &c : l.cells) {
            if ((c.style & kTable) && (c.style & ~kTable) < styleMap.size())
                c.style = kTable | styleMap[c.style & ~kTable];
            if (c.code & PackedCell::kCluster)
                c.code = (c.code & ~PackedCell::kCodeMask) | clusterMap[c.code & PackedCell::kCodeMask];
        }
    };
    m_main.forEachLine(remap);
    m_alt.forEachLine(remap);
    // Every id was renumbered, the pen's too.
    m_pen.id = m_tables.intern(m_pen.style);
    m_pen.eraseId = eraseStyleOf(m_pen.style);
    markAll();
}

} // namespace orv
