#pragma once
// The screen model. A screen's lines live in a ring together with its history:
// a line feed at the bottom hands the top line to the history by moving an
// index, and the history's oldest line lends its cells to the new bottom line.
// Cells are eight bytes: a character (or an interned cluster of a character and
// its combining marks) and an interned style. Each line knows whether it was
// soft-wrapped into the next, so a width change can rewrap the text.
// Internal to the terminal engine; not thread-safe (TerminalScreen locks it).
#include "terminal/TerminalCell.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv {

struct PackedCell {
    static constexpr quint32 kCodeMask = 0x1FFFFF;
    static constexpr quint32 kWide = 1u << 31;     // left half of a wide character
    static constexpr quint32 kWideTail = 1u << 30; // right half: nothing of its own
    static constexpr quint32 kCluster = 1u << 29;  // the code is a cluster index
    static constexpr quint32 kPad = 1u << 28;      // left blank where a wide character did not fit

    quint32 code = 0;
    quint32 style = 0;

    bool hasText() const { return (code & (kCodeMask | kCluster)) != 0; }
    bool isWide() const { return code & kWide; }
    bool isWideTail() const { return code & kWideTail; }
    friend bool operator==(const PackedCell &, const PackedCell &) = default;
};

struct CellStyle {
    quint32 foreground = 0; // packed TerminalColor; 0 is the default colour
    quint32 background = 0;
    quint16 attributes = 0; // CellAttributes
    friend bool operator==(const CellStyle &, const CellStyle &) = default;

    static constexpr quint32 pack(const TerminalColor &c)
    {
        switch (c.kind) {
        case TerminalColor::Kind::Default:
            return 0;
        case TerminalColor::Kind::Palette:
            return (1u << 24) | c.index;
        case TerminalColor::Kind::Rgb:
            return (2u << 24) | (quint32(c.red) << 16) | (quint32(c.green) << 8) | c.blue;
        }
        return 0;
    }
    static TerminalColor unpack(quint32 v);
};

// Styles and character clusters for a whole screen (both buffers and the
// history). A style of default or palette colours (what nearly every program
// uses) is its own id: the colours and attributes packed in the word, so a
// colour change costs no lookup, however many of the 256 x 256 pairs a
// full-screen program goes through. Only a style with an RGB colour is
// interned in a table; its id carries kTableStyle. Table ids and cluster
// indexes stay valid until compacted, which only the owner of every line may do.
class CellTables {
public:
    static constexpr quint32 kDefaultStyle = 0;
    static constexpr quint32 kTableStyle = 1u << 31;
    static constexpr size_t kMaxStyles = 1u << 18;
    static constexpr size_t kMaxClusters = 1u << 16;

    CellTables();

    quint32 intern(const CellStyle &style)
    {
        const quint32 direct = directId(style);
        if (direct != kTableStyle)
            return direct;
        // Inline for the common case of the table: one of the recent ones.
        quint32 &recent = m_recentStyles[recentSlot(style)];
        if (m_styles[recent] == style)
            return kTableStyle | recent;
        return kTableStyle | internMissed(style, recent);
    }
    CellStyle style(quint32 id) const
    {
        if (id & kTableStyle) {
            const quint32 index = id & ~kTableStyle;
            return m_styles[index < m_styles.size() ? index : 0];
        }
        return {unpackColour(id & 0x1FF), unpackColour((id >> 9) & 0x1FF), quint16(id >> 18)};
    }
    // A base character and its marks (at most TerminalCell::kMaxChars).
    quint32 internCluster(std::u32string_view chars);
    // The same for a character and one mark, found without allocating; the last
    // pair without a lookup (text with accents repeats its few pairs).
    quint32 internPair(char32_t base, char32_t mark)
    {
        const quint64 key = (quint64(base) << 32) | mark;
        if (key == m_lastPair)
            return m_lastPairId;
        return internPairMissed(key);
    }
    std::u32string_view cluster(quint32 index) const { return m_clusters[index]; }
    // Time to drop what no line uses any more (see compact()).
    bool isFull() const { return m_styles.size() >= m_styleLimit || m_clusters.size() >= m_clusterLimit; }

    // Keeps only the table styles and clusters that `usedStyles` / `usedClusters`
    // mark (by table index); returns the new table indexes by old one.
    std::pair<std::vector<quint32>, std::vector<quint32>> compact(const std::vector<bool> &usedStyles,
                                                                 const std::vector<bool> &usedClusters);
    size_t styleCount() const { return m_styles.size(); } // the table's
    size_t clusterCount() const { return m_clusters.size(); }

    TerminalCell unpack(PackedCell cell) const;

private:
    static constexpr int kDirectAttributeBits = 10;
    // 0 default, 1 + i palette colour i: nine bits.
    static constexpr quint32 packColour(quint32 packed) { return (packed >> 24) * ((packed & 0xFF) + 1); }
    static constexpr quint32 unpackColour(quint32 code) { return code == 0 ? 0 : (1u << 24) | (code - 1); }
    static constexpr quint32 directId(const CellStyle &s)
    {
        if (((s.foreground | s.background) >> 25) != 0 || (s.attributes >> kDirectAttributeBits) != 0)
            return kTableStyle; // an RGB colour (or an attribute the word has no room for)
        return packColour(s.foreground) | (packColour(s.background) << 9) | (quint32(s.attributes) << 18);
    }
    static_assert(quint32(CellAttribute::Conceal) < (1u << kDirectAttributeBits));

    struct StyleHash {
        size_t operator()(const CellStyle &s) const
        {
            return (size_t(s.foreground) * 0x9E3779B97F4A7C15ull) ^ (size_t(s.background) * 0xC2B2AE3D27D4EB4Full)
                   ^ s.attributes;
        }
    };
    size_t recentSlot(const CellStyle &style) const
    {
        const size_t h = StyleHash{}(style);
        return (h ^ (h >> 29) ^ (h >> 58)) % m_recentStyles.size();
    }
    quint32 internMissed(const CellStyle &style, quint32 &recent);
    quint32 internPairMissed(quint64 key);
    // Index 0 is the default style, never handed out (it is direct), so that an
    // empty slot of the recent ids matches nothing else.
    std::vector<CellStyle> m_styles;
    std::unordered_map<CellStyle, quint32, StyleHash> m_styleIds;
    // Recent table indexes by hash: programs switch among a few pens, line after line.
    std::array<quint32, 512> m_recentStyles{};
    std::vector<std::u32string> m_clusters;
    std::unordered_map<std::u32string, quint32> m_clusterIds;
    std::unordered_map<quint64, quint32> m_pairIds;
    quint64 m_lastPair = ~quint64(0); // no character is that
    quint32 m_lastPairId = 0;
    size_t m_styleLimit = kMaxStyles;
    size_t m_clusterLimit = kMaxClusters;
};

struct TerminalLine {
    std::vector<PackedCell> cells;
    bool wrapped = false; // the text goes on in the next line (soft wrap)
    LineSize size = LineSize::Single;

    void clear(int columns, PackedCell blank)
    {
        // Every scroll blanks a line: a plain memory fill, no allocation when
        // the recycled line already has the width.
        if (cells.size() != size_t(columns))
            cells.resize(size_t(columns));
        if (blank == PackedCell{})
            std::memset(static_cast<void *>(cells.data()), 0, cells.size() * sizeof(PackedCell));
        else
            std::fill(cells.begin(), cells.end(), blank);
        wrapped = false;
        size = LineSize::Single;
    }
};

// Lines oldest first; a full ring reuses its oldest slot for the next line. Slots are
// made as lines come (a tab that never scrolls far holds no empty history slots).
class LineRing {
public:
    explicit LineRing(size_t capacity = 1) : m_capacity(std::max<size_t>(1, capacity)) {}

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    TerminalLine &operator[](size_t i) { return m_lines[slot(i)]; }
    const TerminalLine &operator[](size_t i) const { return m_lines[slot(i)]; }

    // The slot after the last line; when the ring is full it is the oldest
    // line's, which is dropped (returns true then). Its cells are left as they were.
    TerminalLine &append(bool *dropped);
    void dropOldest(size_t n);
    void swapLines(size_t a, size_t b) { std::swap(m_lines[slot(a)], m_lines[slot(b)]); }

private:
    size_t slot(size_t i) const
    {
        size_t k = m_start + i;
        return k >= m_lines.size() ? k - m_lines.size() : k;
    }
    std::vector<TerminalLine> m_lines; // grows to m_capacity; while it grows m_start is 0
    size_t m_capacity;
    size_t m_start = 0;
    size_t m_size = 0;
};

// One screen (the main one with its history, or the alternate one without).
class ScreenBuffer {
public:
    ScreenBuffer(int columns, int rows, int historyLimit);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int historySize() const { return int(m_ring.size()) - m_rows; }
    int historyLimit() const { return m_historyLimit; }

    TerminalLine &row(int r) { return m_ring[m_ring.size() - size_t(m_rows) + size_t(r)]; }
    const TerminalLine &row(int r) const { return m_ring[m_ring.size() - size_t(m_rows) + size_t(r)]; }
    // -historySize() .. rows()-1; -1 is the newest history line.
    const TerminalLine &line(int r) const { return m_ring[size_t(historySize() + r)]; }
    TerminalLine &line(int r) { return m_ring[size_t(historySize() + r)]; }

    // Moves rows top..bottom up by n, blank rows coming in at the bottom. With
    // `toHistory` (and top == 0) the lines leaving go to the history. Returns how
    // many lines left the top of the screen for the history.
    int scrollUp(int top, int bottom, int n, PackedCell blank, bool toHistory);
    void scrollDown(int top, int bottom, int n, PackedCell blank);

    void setHistoryLimit(int lines);
    void clearHistory();

    // Positions a resize keeps on their character (rows are screen rows).
    struct Tracked {
        int row = 0;
        int column = 0;
        bool valid = false;
    };
    // Rewraps soft-wrapped lines to the new width, history included. Blank rows
    // below the last text and below every tracked position are not kept.
    // Returns how many lines the history gained (negative: lost).
    int reflow(int columns, int rows, Tracked *tracked, int trackedCount);
    // Cuts or pads lines to the new size without rewrapping (the alternate screen).
    void resizeWithoutReflow(int columns, int rows, int keepRow);

    void fill(PackedCell blank);

    // For compaction of the shared tables.
    template <typename F>
    void forEachLine(F &&f)
    {
        for (size_t i = 0; i < m_ring.size(); ++i)
            f(m_ring[i]);
    }

private:
    void rotateUp(int top, int bottom, int n);
    void rebuild(std::vector<TerminalLine> &&lines, int columns, int rows);

    LineRing m_ring;
    int m_columns;
    int m_rows;
    int m_historyLimit;
};

} // namespace orv
