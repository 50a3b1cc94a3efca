/*
 * Maps cell ids to styles and character clusters, and keeps the lines those cells sit in. The
 * screen is the last m_rows lines of the ring and whatever comes before them is history, so
 * appending a line scrolls the screen without moving cells. A resize moves the lines out, rewraps
 * or cuts them, and hands them to rebuild(), which fills a new ring. Cells hold table indexes, so
 * after compact() the caller must rewrite the ids in its lines through the returned maps before
 * reading them again.
 */
#include "terminal/TerminalBuffer.h"

#include <algorithm>

namespace orv {

// ---- styles and clusters ----------------------------------------------------------

TerminalColor CellStyle::unpack(quint32 v)
{
    // The top byte is the kind and the rest its value: 0x02FF8000 gives rgb(255, 128, 0), and 0
    // falls through to the default colour.
    switch (v >> 24) {
    case 1:
        return TerminalColor::palette(quint8(v));
    case 2:
        return TerminalColor::rgb(quint8(v >> 16), quint8(v >> 8), quint8(v));
    default:
        return {};
    }
}

CellTables::CellTables()
{
    // Entry 0 must exist from the start: the zeroed recent slots point at it, and style() falls
    // back to it for an index outside the table.
    m_styles.push_back(CellStyle{});
    m_styleIds.emplace(CellStyle{}, 0);
}

// `recent` is a reference into m_recentStyles, so both returns also refill the slot and the next
// use of this style matches inline in intern(). The result is a bare table index; the caller adds
// kTableStyle.
quint32 CellTables::internMissed(const CellStyle &style, quint32 &recent)
{
    const auto it = m_styleIds.find(style);
    if (it != m_styleIds.end())
        return recent = it->second;
    const auto id = quint32(m_styles.size());
    m_styles.push_back(style);
    m_styleIds.emplace(style, id);
    return recent = id;
}

quint32 CellTables::internCluster(std::u32string_view chars)
{
    // Longer input is cut before the lookup, so two sequences that differ only after the first
    // kMaxChars characters share one index.
    std::u32string key(chars.substr(0, size_t(TerminalCell::kMaxChars)));
    const auto it = m_clusterIds.find(key);
    if (it != m_clusterIds.end())
        return it->second;
    const auto id = quint32(m_clusters.size());
    m_clusters.push_back(key);
    m_clusterIds.emplace(std::move(key), id);
    return id;
}

quint32 CellTables::internPairMissed(quint64 key)
{
    // The key is set before the lookup, so both returns must store m_lastPairId; otherwise the
    // next equal pair would get the id of another one.
    m_lastPair = key;
    const auto it = m_pairIds.find(key);
    if (it != m_pairIds.end())
        return m_lastPairId = it->second;
    // Undoes the packing of internPair(): 0x0000006500000301 splits into the base U+0065 and the
    // mark U+0301.
    const char32_t chars[2] = {char32_t(key >> 32), char32_t(key)};
    const quint32 id = internCluster(std::u32string_view(chars, 2));
    m_pairIds.emplace(key, id);
    return m_lastPairId = id;
}

// Renumbers the kept entries in their old order. With four styles of which 1 and 3 are marked, the
// style map is {0, 1, 0, 2}. An unmarked entry also maps to 0, which for clusters is a real index,
// so everything still in use has to be marked.
std::pair<std::vector<quint32>, std::vector<quint32>> CellTables::compact(const std::vector<bool> &usedStyles,
                                                                          const std::vector<bool> &usedClusters)
{
    std::vector<quint32> styleMap(m_styles.size(), 0);
    std::vector<CellStyle> styles;
    styles.push_back(CellStyle{});
    m_styleIds.clear();
    m_styleIds.emplace(CellStyle{}, 0);
    for (size_t i = 1; i < m_styles.size(); ++i) {
        if (i < usedStyles.size() && usedStyles[i]) {
            styleMap[i] = quint32(styles.size());
            m_styleIds.emplace(m_styles[i], quint32(styles.size()));
            styles.push_back(m_styles[i]);
        }
    }
    m_styles = std::move(styles);
    // The slots hold old indexes, which could lie past the end of the shorter table when intern()
    // reads m_styles through them.
    m_recentStyles.fill(0);

    std::vector<quint32> clusterMap(m_clusters.size(), 0);
    std::vector<std::u32string> clusters;
    m_clusterIds.clear();
    m_pairIds.clear();
    // Forgets the last pair too, since m_lastPairId is an index from before the renumbering.
    m_lastPair = ~quint64(0);
    for (size_t i = 0; i < m_clusters.size(); ++i) {
        if (i < usedClusters.size() && usedClusters[i]) {
            clusterMap[i] = quint32(clusters.size());
            // The map copies the text as its key here, before the next line moves it out of the
            // old table.
            m_clusterIds.emplace(m_clusters[i], quint32(clusters.size()));
            clusters.push_back(std::move(m_clusters[i]));
        }
    }
    m_clusters = std::move(clusters);
    // When most of it is still in use, wait until it has doubled before looking again.
    m_styleLimit = std::max(kMaxStyles, m_styles.size() * 2);
    // With 50000 clusters kept the next limit is 100000; with 20000 it stays at kMaxClusters,
    // 65536.
    m_clusterLimit = std::max(kMaxClusters, m_clusters.size() * 2);
    return {std::move(styleMap), std::move(clusterMap)};
}

TerminalCell CellTables::unpack(PackedCell cell) const
{
    TerminalCell out;
    const CellStyle s = style(cell.style);
    out.foreground = CellStyle::unpack(s.foreground);
    out.background = CellStyle::unpack(s.background);
    out.attributes = CellAttributes::fromInt(s.attributes);
    // The right half keeps its colours and attributes but has width 0 and no characters, so its
    // code is not looked at.
    if (cell.isWideTail()) {
        out.width = 0;
        return out;
    }
    out.width = cell.isWide() ? 2 : 1;
    const quint32 code = cell.code & PackedCell::kCodeMask;
    if (cell.code & PackedCell::kCluster) {
        // A cluster index outside the table leaves the cell blank instead of reading past the end.
        if (code < m_clusters.size()) {
            const std::u32string &chars = m_clusters[code];
            std::copy_n(chars.begin(), std::min<size_t>(chars.size(), TerminalCell::kMaxChars), out.chars.begin());
        }
    } else {
        out.chars[0] = code;
    }
    return out;
}

// ---- the ring ----------------------------------------------------------------------

TerminalLine &LineRing::append(bool *dropped)
{
    // While the ring grows, new slots go at the end of the vector. That may reallocate it, so
    // references to lines taken earlier do not survive an append.
    if (m_size == m_lines.size() && m_lines.size() < m_capacity) {
        *dropped = false;
        ++m_size;
        return m_lines.emplace_back();
    }
    // Slots freed by dropOldest() in a ring of full size are used again before any line is
    // dropped.
    if (m_size < m_lines.size()) {
        *dropped = false;
        return m_lines[slot(m_size++)];
    }
    *dropped = true;
    // The oldest slot becomes the newest just by advancing m_start, wrapping to 0 after the last
    // slot. The caller must clear or overwrite the line, which still has its old content.
    TerminalLine &reused = m_lines[m_start];
    m_start = m_start + 1 == m_lines.size() ? 0 : m_start + 1;
    return reused;
}

void LineRing::dropOldest(size_t n)
{
    n = std::min(n, m_size);
    if (m_lines.size() < m_capacity) {
        // Still growing: the lines go, so that the next ones are appended in order.
        m_lines.erase(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(n));
        m_size -= n;
        return;
    }
    // At full size the slots stay allocated and only the start moves; append() hands them out
    // again later.
    m_start = slot(n);
    m_size -= n;
}

// ---- one screen --------------------------------------------------------------------

ScreenBuffer::ScreenBuffer(int columns, int rows, int historyLimit)
    : m_ring(size_t(std::max(0, historyLimit) + rows)), m_columns(columns), m_rows(rows),
      m_historyLimit(std::max(0, historyLimit))
{
    bool dropped = false;
    // The ring must never hold fewer than m_rows lines, because row() and historySize() subtract
    // m_rows from its size.
    for (int r = 0; r < rows; ++r)
        m_ring.append(&dropped).clear(columns, PackedCell{});
}

void ScreenBuffer::fill(PackedCell blank)
{
    for (int r = 0; r < m_rows; ++r)
        row(r).clear(m_columns, blank);
}

void ScreenBuffer::rotateUp(int top, int bottom, int n)
{
    // Rows top..bottom turn left by n: three reversals, each a run of swaps of
    // line handles (no cell moves).
    const size_t base = m_ring.size() - size_t(m_rows);
    const auto reverse = [&](int a, int b) {
        while (a < b)
            m_ring.swapLines(base + size_t(a++), base + size_t(b--));
    };
    // For one step, neighbour swaps carry the top line down to the bottom: A B C becomes B A C,
    // then B C A.
    if (n == 1) {
        for (int r = top; r < bottom; ++r)
            m_ring.swapLines(base + size_t(r), base + size_t(r + 1));
        return;
    }
    // With rows A B C D E and n = 2, the reversals give B A C D E, then B A E D C, then C D E A B.
    reverse(top, top + n - 1);
    reverse(top + n, bottom);
    reverse(top, bottom);
}

int ScreenBuffer::scrollUp(int top, int bottom, int n, PackedCell blank, bool toHistory)
{
    const int height = bottom - top + 1;
    // A negative n does nothing, and one above the height blanks the whole region.
    n = std::clamp(n, 0, height);
    if (n == 0)
        return 0;
    // Each append pushes the screen's top line into the history. With a history limit of 0 that
    // line's slot is recycled at once, yet n is still returned: it counts lines that left the
    // screen, not growth of the history.
    if (toHistory && top == 0) {
        for (int k = 0; k < n; ++k) {
            bool dropped = false;
            m_ring.append(&dropped).clear(m_columns, blank);
            // Rows below the region stay where they are: the new line moves up to
            // the region's bottom.
            for (int r = m_rows - 1; r > bottom; --r)
                m_ring.swapLines(m_ring.size() - size_t(m_rows) + size_t(r),
                                 m_ring.size() - size_t(m_rows) + size_t(r - 1));
        }
        return n;
    }
    if (n < height)
        rotateUp(top, bottom, n);
    // After the rotation the lines that scrolled out sit in the last n rows, where their cells are
    // reused for the blanks.
    for (int r = bottom - n + 1; r <= bottom; ++r)
        row(r).clear(m_columns, blank);
    return 0;
}

void ScreenBuffer::scrollDown(int top, int bottom, int n, PackedCell blank)
{
    const int height = bottom - top + 1;
    n = std::clamp(n, 0, height);
    if (n == 0)
        return;
    // Down by n is the same turn as up by height - n: five rows moved down by 2 turn left by 3, A
    // B C D E to D E A B C, and the top two are then blanked.
    if (n < height)
        rotateUp(top, bottom, height - n);
    for (int r = top; r < top + n; ++r)
        row(r).clear(m_columns, blank);
}

// Takes lines oldest first, already `columns` wide and at least `rows` of them, as the last `rows`
// become the screen. The ring is sized from m_historyLimit, so a caller changing the limit sets it
// first.
void ScreenBuffer::rebuild(std::vector<TerminalLine> &&lines, int columns, int rows)
{
    m_columns = columns;
    m_rows = rows;
    m_ring = LineRing(size_t(m_historyLimit + rows));
    // Skips the oldest lines that do not fit: with a limit of 1000 and 24 rows, 1100 lines start
    // at index 76.
    const size_t first = lines.size() > m_ring.capacity() ? lines.size() - m_ring.capacity() : 0;
    bool dropped = false;
    for (size_t i = first; i < lines.size(); ++i)
        m_ring.append(&dropped) = std::move(lines[i]);
}

void ScreenBuffer::setHistoryLimit(int lines)
{
    lines = std::max(0, lines);
    if (lines == m_historyLimit)
        return;
    std::vector<TerminalLine> all;
    all.reserve(m_ring.size());
    const int keepHistory = std::min(historySize(), lines);
    // Starts past the oldest history lines: with 500 in the history and a new limit of 200, the
    // first 300 are left behind.
    for (size_t i = size_t(historySize() - keepHistory); i < m_ring.size(); ++i)
        all.push_back(std::move(m_ring[i]));
    m_historyLimit = lines;
    rebuild(std::move(all), m_columns, m_rows);
}

void ScreenBuffer::clearHistory()
{
    m_ring.dropOldest(size_t(historySize()));
}

namespace {

// Cells of a line that hold something: a character, a wide half, or a style
// that shows (a coloured blank). Pads are never content.
int contentLength(const TerminalLine &line)
{
    int n = int(line.cells.size());
    while (n > 0) {
        const PackedCell &c = line.cells[size_t(n - 1)];
        // Only the trailing run is cut; blanks between characters stay part of the content.
        if ((c.hasText() || c.isWideTail() || c.style != 0) && !(c.code & PackedCell::kPad))
            break;
        --n;
    }
    return n;
}

} // namespace

// Works in three passes: find the rows worth keeping, join each run of soft-wrapped lines and cut
// it at the new width, then choose where the screen starts. Tracked positions go through as
// offsets into the joined line and are written back as rows and columns of the new screen.
int ScreenBuffer::reflow(int columns, int rows, Tracked *tracked, int trackedCount)
{
    const int oldHistory = historySize();
    // Rows kept: up to the last one with text or a tracked position.
    int usedRows = 0;
    for (int r = m_rows - 1; r >= 0; --r) {
        if (contentLength(row(r)) > 0 || row(r).wrapped) {
            usedRows = r + 1;
            break;
        }
    }
    for (int t = 0; t < trackedCount; ++t) {
        if (tracked[t].valid)
            usedRows = std::max(usedRows, std::clamp(tracked[t].row, 0, m_rows - 1) + 1);
    }
    const int total = oldHistory + usedRows;

    struct Mapping {
        qint64 logical = -1; // index of the logical line
        int offset = 0;      // cells into it
        int newLine = -1;
        int newColumn = 0;
    };
    std::vector<Mapping> maps(static_cast<size_t>(trackedCount), Mapping{});
    std::vector<TerminalLine> out;
    out.reserve(size_t(total) + 8);
    std::vector<PackedCell> logical;

    int i = 0;
    while (i < total) {
        // One logical line: physical lines i..j, all but the last soft-wrapped.
        int j = i;
        // The bound keeps a wrapped flag on the last kept line from joining it to rows that are
        // not kept.
        while (j < total - 1 && m_ring[size_t(j)].wrapped)
            ++j;
        logical.clear();
        // A double-size line shows half its cells; it is rewrapped at half the width.
        const LineSize size = m_ring[size_t(i)].size;
        const bool single = size == LineSize::Single;
        const int fit = single ? columns : std::max(1, columns / 2);
        for (int k = i; k <= j; ++k) {
            const TerminalLine &line = m_ring[size_t(k)];
            const int prefix = int(logical.size());
            const int shown = single ? int(line.cells.size()) : int(line.cells.size()) / 2;
            // A line that wraps keeps its trailing blanks, since they are columns inside the text;
            // only the last line of the run is trimmed. Trailing pads go in both cases, so that a
            // wide character pushed to the next line joins its text again.
            int take = k < j ? shown : std::min(shown, contentLength(line));
            while (take > 0 && (line.cells[size_t(take - 1)].code & PackedCell::kPad))
                --take;
            logical.insert(logical.end(), line.cells.begin(), line.cells.begin() + take);
            for (int t = 0; t < trackedCount; ++t) {
                if (tracked[t].valid && tracked[t].row + oldHistory == k) {
                    maps[size_t(t)].logical = i;
                    // Column 5 on the second line of a run whose first gave 80 cells becomes
                    // offset 85.
                    maps[size_t(t)].offset = prefix + std::max(0, tracked[t].column);
                }
            }
        }

        // Rewrap it at the new width.
        const int length = int(logical.size());
        int pos = 0;
        // Runs at least once, so an empty logical line still gives one blank line.
        do {
            TerminalLine line;
            line.cells.assign(size_t(columns), PackedCell{});
            line.size = size;
            const int start = pos;
            int col = 0;
            while (pos < length && col < fit) {
                const PackedCell cell = logical[size_t(pos)];
                if (cell.isWide()) {
                    // In a single column a wide character can never fit; it becomes a blank, or
                    // the loop would not get past it.
                    if (fit < 2) {
                        line.cells[size_t(col++)] = PackedCell{0, cell.style};
                        pos += 2;
                        continue;
                    }
                    // The wide character is left for the next line, as pos does not move. The loop
                    // still advances, because fit is at least 2 here and so a cell was already
                    // placed on this line.
                    if (col == fit - 1) {
                        line.cells[size_t(col)] = PackedCell{PackedCell::kPad, 0};
                        break;
                    }
                    line.cells[size_t(col)] = cell;
                    line.cells[size_t(col + 1)] =
                        pos + 1 < length ? logical[size_t(pos + 1)] : PackedCell{PackedCell::kWideTail, cell.style};
                    col += 2;
                    pos += 2;
                    continue;
                }
                // A right half reached here has no left half before it, because the branch above
                // consumes both together.
                line.cells[size_t(col++)] = cell.isWideTail() ? PackedCell{0, cell.style} : cell;
                ++pos;
            }
            for (int t = 0; t < trackedCount; ++t) {
                Mapping &m = maps[size_t(t)];
                // A position past the text (in the blank after a prompt, say)
                // stays on the logical line's last line, as near as it fits.
                if (m.logical == i && m.newLine < 0 && m.offset >= start && (m.offset < pos || pos >= length)) {
                    m.newLine = int(out.size());
                    // Ten cells rewrapped at 4 start their last line at 8, so offset 9 lands in
                    // column 1, and offset 30, past the text, is held to column 3.
                    m.newColumn = std::min(m.offset - start, fit - 1);
                }
            }
            line.wrapped = pos < length;
            out.push_back(std::move(line));
        } while (pos < length);
        i = j + 1;
    }

    // The screen is the last `rows` lines, moved up if a tracked position would
    // otherwise fall into the history.
    int screenStart = std::max(0, int(out.size()) - rows);
    for (const Mapping &m : maps) {
        if (m.newLine >= 0)
            screenStart = std::min(screenStart, m.newLine);
    }
    // Moving the screen up cuts lines off the bottom: of 30 lines with the screen starting at 4
    // and 24 rows, 28 are kept.
    out.resize(size_t(std::min<qsizetype>(qsizetype(out.size()), qsizetype(screenStart) + rows)));
    while (int(out.size()) < screenStart + rows) {
        TerminalLine blank;
        blank.cells.assign(size_t(columns), PackedCell{});
        out.push_back(std::move(blank));
    }
    for (int t = 0; t < trackedCount; ++t) {
        if (!tracked[t].valid)
            continue;
        const Mapping &m = maps[size_t(t)];
        // A valid position that matched no line goes to the top left corner.
        tracked[t].row = m.newLine >= 0 ? m.newLine - screenStart : 0;
        tracked[t].column = m.newLine >= 0 ? std::min(m.newColumn, columns - 1) : 0;
    }
    // Lines above the screen beyond the limit are dropped by rebuild(), so they are not counted as
    // gained.
    const int newHistory = std::min(screenStart, m_historyLimit);
    rebuild(std::move(out), columns, rows);
    return newHistory - oldHistory;
}

// Keeps screen rows only; the history is not carried over.
void ScreenBuffer::resizeWithoutReflow(int columns, int rows, int keepRow)
{
    std::vector<TerminalLine> lines;
    lines.reserve(size_t(rows));
    // Rows go from the top when the kept row would fall off the bottom, else from the bottom.
    const int dropTop = std::max(0, keepRow - rows + 1);
    for (int r = dropTop; r < m_rows && int(lines.size()) < rows; ++r) {
        TerminalLine line = std::move(row(r));
        // The cut would separate a wide character from its right half, so the left half becomes a
        // blank of the same style.
        if (int(line.cells.size()) > columns && columns > 0 && line.cells[size_t(columns - 1)].isWide())
            line.cells[size_t(columns - 1)] = PackedCell{0, line.cells[size_t(columns - 1)].style};
        line.cells.resize(size_t(columns), PackedCell{});
        lines.push_back(std::move(line));
    }
    while (int(lines.size()) < rows) {
        TerminalLine blank;
        blank.cells.assign(size_t(columns), PackedCell{});
        lines.push_back(std::move(blank));
    }
    const int limit = m_historyLimit;
    // With the limit at 0 the new ring has room for exactly the screen rows; the limit itself is
    // put back afterwards.
    m_historyLimit = 0;
    rebuild(std::move(lines), columns, rows);
    m_historyLimit = limit;
}

} // namespace orv
