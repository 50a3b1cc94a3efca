/*
 * Keeps a selection as two raw points, where it began and where it is now, and derives from them
 * an ordered range whose end is exclusive. Every begin or extend recomputes that range for the
 * current mode, reading lines through the caller's function only when words are needed. The other
 * queries look at the derived range alone, and the text is read afresh each time it is asked for.
 */
#include "ui/terminal/TerminalSelection.h"

#include <QChar>
#include <QStringView>

#include <algorithm>

namespace orv {

namespace {

enum class CharClass { Blank, Word, Other };

// Looks at the cell's first character only, so combining marks do not change the class.
CharClass classOf(const TerminalCell &cell)
{
    if (cell.isBlank())
        return CharClass::Blank;
    const char32_t c = cell.chars[0];
    if (QChar::isLetterOrNumber(c))
        return CharClass::Word;
    // The bound keeps the cast from cutting a larger code down to a listed one: U+1002D would turn
    // into "-".
    if (c < 0x10000 && QStringView(TerminalSelection::kWordCharacters).contains(QChar(char16_t(c))))
        return CharClass::Word;
    if (c >= 0x80)
        return CharClass::Word; // symbols of other scripts, emoji: part of the word around them
    return CharClass::Other;
}

// A wide character's right half belongs to its left half.
int baseColumn(const std::vector<TerminalCell> &cells, int column)
{
    while (column > 0 && column < int(cells.size()) && cells[size_t(column)].isWideContinuation())
        --column;
    return column;
}

// Returns the first column and the one after the last. Neighbours of the same class are gathered,
// so a double click on a gap takes the whole run of blanks, while other punctuation stands alone.
std::pair<int, int> wordAround(const std::vector<TerminalCell> &cells, int column)
{
    if (cells.empty())
        return {column, column + 1};
    // A click beyond the last cell counts as one on the last cell.
    column = baseColumn(cells, std::clamp(column, 0, int(cells.size()) - 1));
    const CharClass cls = classOf(cells[size_t(column)]);
    const auto width = [&](int c) { return cells[size_t(c)].width == 2 ? 2 : 1; };
    int first = column;
    int last = column + width(column);
    if (cls == CharClass::Other)
        return {first, last};
    while (first > 0) {
        const int prev = baseColumn(cells, first - 1);
        if (classOf(cells[size_t(prev)]) != cls)
            break;
        first = prev;
    }
    while (last < int(cells.size()) && classOf(cells[size_t(last)]) == cls)
        last += width(last);
    // A wide character in the last column would otherwise push the end past the line.
    return {first, std::min(last, int(cells.size()))};
}

} // namespace

void TerminalSelection::begin(SelectionPoint at, SelectionMode mode, const LineReader &read)
{
    m_mode = mode;
    m_anchor = at;
    m_head = at;
    m_active = true;
    update(read);
}

void TerminalSelection::extend(SelectionPoint to, const LineReader &read)
{
    // A drag that arrives after clear must not bring the old anchor back to life.
    if (!m_active)
        return;
    m_head = to;
    update(read);
}

void TerminalSelection::clear()
{
    m_active = false;
    m_start = m_end = {};
}

bool TerminalSelection::isEmpty() const
{
    return !m_active || !(m_start < m_end);
}

bool TerminalSelection::contains(qint64 line, int column) const
{
    if (isEmpty())
        return false;
    const SelectionPoint p{line, column};
    return m_start <= p && p < m_end;
}

void TerminalSelection::update(const LineReader &read)
{
    // Dragging backwards swaps the roles here, while the anchor itself stays put for the next
    // extend.
    const SelectionPoint a = std::min(m_anchor, m_head);
    const SelectionPoint b = std::max(m_anchor, m_head);
    switch (m_mode) {
    case SelectionMode::Character:
        // Points lie between cells: a click without a drag selects nothing.
        m_start = a;
        m_end = b;
        break;
    case SelectionMode::Word:
        // Both ends grow to whole words, so the word first clicked stays selected in whichever
        // direction the drag goes.
        m_start = {a.line, wordAround(read(a.line).cells, a.column).first};
        m_end = {b.line, wordAround(read(b.line).cells, b.column).second};
        break;
    case SelectionMode::Line:
        // Ending at column 0 of the following line takes in the full line without knowing its
        // length.
        m_start = {a.line, 0};
        m_end = {b.line + 1, 0};
        break;
    }
}

QString TerminalSelection::text(const LineReader &read) const
{
    if (isEmpty())
        return {};
    QString out;
    const qint64 lastLine = m_end.column == 0 ? m_end.line - 1 : m_end.line;
    SelectionLine next = read(m_start.line);
    for (qint64 line = m_start.line; line <= lastLine; ++line) {
        // The line read ahead becomes the current one, so each line is fetched once.
        const SelectionLine current = std::move(next);
        if (line < lastLine)
            next = read(line + 1);
        const std::vector<TerminalCell> &cells = current.cells;
        const int size = int(cells.size());
        // A start on the right half of a wide character moves back to take in the whole character.
        const int from = line == m_start.line ? baseColumn(cells, std::min(m_start.column, size)) : 0;
        const int to = line == m_end.line ? std::min(m_end.column, size) : size;
        QString piece;
        for (int c = from; c < to; ++c) {
            if (!cells[size_t(c)].isWideContinuation())
                piece += cells[size_t(c)].text();
        }
        // Blanks are trimmed only when the selection runs to the line's end; those before an
        // earlier end were chosen on purpose.
        const bool reachesEnd = to >= size;
        // Only the screen knows whether a line was wrapped: a line that merely
        // fills every column (ended by CR LF or a cursor move) is a line of its own.
        const bool wraps = line < lastLine && reachesEnd && current.wrapped;
        if (wraps) {
            // A blank left in the last column where a wide character did not fit.
            if (!next.cells.empty() && next.cells.front().width == 2 && !cells.empty() && cells.back().isBlank()
                && piece.endsWith(u' '))
                piece.chop(1);
        } else if (reachesEnd) {
            qsizetype trimmed = piece.size();
            while (trimmed > 0 && piece.at(trimmed - 1) == u' ')
                --trimmed;
            piece.truncate(trimmed);
        }
        out += piece;
        if (line < lastLine && !wraps)
            out += u'\n';
    }
    return out;
}

} // namespace orv
