/*
 * Keeps sorted offsets in blocks and answers lookups by two steps: find the block by binary
 * search, then the place inside it. No block is ever empty, because first() and lastValue() read
 * its ends without a check. m_ends and m_total are derived from the blocks, so each method that
 * changes the blocks finishes with rebuildCounts().
 */
#include "editor/NewlineIndex.h"

#include <algorithm>

namespace orv {

// Writes the pending shift into the offsets, after which stored and real values agree.
void NewlineIndex::Block::materialise()
{
    if (shift == 0)
        return;
    for (qint64 &o : offsets)
        o += shift;
    shift = 0;
}

void NewlineIndex::assign(std::vector<qint64> offsets)
{
    m_blocks.clear();
    for (size_t i = 0; i < offsets.size(); i += kBlock) {
        Block b;
        // 10000 offsets become blocks of 4096, 4096 and 1808.
        b.offsets.assign(offsets.begin() + qsizetype(i), offsets.begin() + qsizetype(std::min(offsets.size(), i + kBlock)));
        m_blocks.push_back(std::move(b));
    }
    rebuildCounts();
}

void NewlineIndex::assign(Collector &&collected)
{
    m_blocks = std::move(collected.m_blocks);
    rebuildCounts();
}

void NewlineIndex::clear()
{
    m_blocks.clear();
    rebuildCounts();
}

void NewlineIndex::rebuildCounts()
{
    m_ends.resize(m_blocks.size());
    qint64 total = 0;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        total += qint64(m_blocks[i].offsets.size());
        m_ends[i] = total;
    }
    m_total = total;
}

qint64 NewlineIndex::at(qint64 k) const
{
    // An end count is one past the block's last index, hence the strict search: with ends 4096 and
    // 8192, k = 4096 falls in the second block at index 0.
    const auto it = std::upper_bound(m_ends.begin(), m_ends.end(), k);
    const size_t block = size_t(it - m_ends.begin());
    const qint64 before = block == 0 ? 0 : m_ends[block - 1];
    const Block &b = m_blocks[block];
    return b.offsets[size_t(k - before)] + b.shift;
}

qint64 NewlineIndex::countBelow(qint64 offset) const
{
    // The first block whose last offset is at or past `offset`, then within it.
    const auto block = std::partition_point(m_blocks.begin(), m_blocks.end(),
                                            [offset](const Block &b) { return b.lastValue() < offset; });
    if (block == m_blocks.end())
        return m_total;
    const size_t i = size_t(block - m_blocks.begin());
    const qint64 before = i == 0 ? 0 : m_ends[i - 1];
    // Taking the shift off the target once saves adding it to every stored offset.
    const auto inside = std::lower_bound(block->offsets.begin(), block->offsets.end(), offset - block->shift);
    return before + qint64(inside - block->offsets.begin());
}

std::vector<qint64> NewlineIndex::toVector() const
{
    std::vector<qint64> out;
    out.reserve(size_t(m_total));
    for (const Block &b : m_blocks)
        for (qint64 o : b.offsets)
            out.push_back(o + b.shift);
    return out;
}

// For offsets 10, 20, 30, a call with start 15, end 25, inserted 17 and delta -2 leaves 10, 17,
// 28.
void NewlineIndex::replace(qint64 start, qint64 end, const std::vector<qint64> &inserted, qint64 delta)
{
    // First block that holds an offset at or after `start`.
    size_t first = 0;
    {
        size_t lo = 0, hi = m_blocks.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (m_blocks[mid].lastValue() < start)
                lo = mid + 1;
            else
                hi = mid;
        }
        first = lo;
    }
    if (first == m_blocks.size()) {
        // Everything lies before the edit: the new offsets go at the end.
        if (!inserted.empty()) {
            // The block may grow past kBlock here; lookups rely on m_ends, not on a fixed block
            // size.
            if (m_blocks.empty() || m_blocks.back().offsets.size() >= kBlock)
                m_blocks.push_back(Block{});
            Block &b = m_blocks.back();
            for (qint64 o : inserted)
                b.offsets.push_back(o - b.shift);
        }
        rebuildCounts();
        return;
    }
    // Blocks that hold offsets inside [start, end) are rewritten; those wholly at or
    // after `end` only shift.
    size_t last = first;
    // `last` begins at `first`, so one block is rewritten even for a pure insertion.
    while (last + 1 < m_blocks.size() && m_blocks[last + 1].first() < end)
        ++last;
    std::vector<qint64> merged;
    for (size_t i = first; i <= last; ++i)
        m_blocks[i].materialise();
    {
        // Only this block can hold offsets below `start`: earlier blocks lie wholly below it, and
        // later ones follow this block's last offset, which does not.
        const Block &b = m_blocks[first];
        for (qint64 o : b.offsets) {
            if (o >= start)
                break;
            merged.push_back(o);
        }
    }
    merged.insert(merged.end(), inserted.begin(), inserted.end());
    for (size_t i = first; i <= last; ++i)
        for (qint64 o : m_blocks[i].offsets)
            if (o >= end)
                merged.push_back(o + delta);
    // Later blocks keep their stored offsets and only note the move.
    for (size_t i = last + 1; i < m_blocks.size(); ++i)
        m_blocks[i].shift += delta;
    std::vector<Block> replacement;
    // An overfull result is split again, and an empty one yields no block at all.
    for (size_t i = 0; i < merged.size(); i += kBlock) {
        Block b;
        b.offsets.assign(merged.begin() + qsizetype(i), merged.begin() + qsizetype(std::min(merged.size(), i + kBlock)));
        replacement.push_back(std::move(b));
    }
    m_blocks.erase(m_blocks.begin() + qsizetype(first), m_blocks.begin() + qsizetype(last + 1));
    m_blocks.insert(m_blocks.begin() + qsizetype(first), std::make_move_iterator(replacement.begin()),
                    std::make_move_iterator(replacement.end()));
    rebuildCounts();
}

} // namespace orv
