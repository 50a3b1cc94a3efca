#pragma once
// Ascending document offsets of line feeds, in blocks whose later part shifts lazily,
// so that an edit costs one block plus one add per block instead of a copy of every
// offset of a large file.
#include <QtGlobal>

#include <algorithm>
#include <iterator>
#include <vector>

namespace orv {

class NewlineIndex {
    struct Block {
        std::vector<qint64> offsets; // stored minus `shift`
        qint64 shift = 0;
        qint64 first() const { return offsets.front() + shift; }
        qint64 lastValue() const { return offsets.back() + shift; }
        void materialise();
    };
    static constexpr size_t kBlock = 4096;

public:
    // Offsets gathered in ascending order (on any thread) straight into blocks, so that
    // a whole file's index is taken over without a copy.
    class Collector {
    public:
        void push(qint64 offset)
        {
            if (m_blocks.empty() || m_blocks.back().offsets.size() == kBlock) {
                m_blocks.emplace_back();
                m_blocks.back().offsets.reserve(kBlock);
            }
            m_blocks.back().offsets.push_back(offset);
        }
        void push(const qint64 *offsets, size_t count)
        {
            while (count > 0) {
                if (m_blocks.empty() || m_blocks.back().offsets.size() == kBlock) {
                    m_blocks.emplace_back();
                    m_blocks.back().offsets.reserve(kBlock);
                }
                std::vector<qint64> &block = m_blocks.back().offsets;
                const size_t n = std::min(count, kBlock - block.size());
                block.insert(block.end(), offsets, offsets + n);
                offsets += n;
                count -= n;
            }
        }
        // Gives back the room the last block reserved beyond its offsets.
        void shrinkLast()
        {
            if (!m_blocks.empty())
                m_blocks.back().offsets.shrink_to_fit();
        }
        // The offsets another collector gathered after these.
        void append(Collector &&later)
        {
            m_blocks.insert(m_blocks.end(), std::make_move_iterator(later.m_blocks.begin()),
                            std::make_move_iterator(later.m_blocks.end()));
            later.m_blocks.clear();
        }

    private:
        friend class NewlineIndex;
        std::vector<Block> m_blocks;
    };

    void assign(std::vector<qint64> offsets);
    void assign(Collector &&collected);
    void clear();
    qint64 count() const { return m_total; }
    bool isEmpty() const { return m_total == 0; }
    // The k-th offset, 0-based; k < count().
    qint64 at(qint64 k) const;
    qint64 last() const { return at(m_total - 1); }
    // How many offsets lie below `offset`.
    qint64 countBelow(qint64 offset) const;
    // Offsets below `start` stay, those in [start, end) go, `inserted` (ascending, all
    // in [start, start + delta + (end − start))) come in, those at or above `end` move
    // by `delta`.
    void replace(qint64 start, qint64 end, const std::vector<qint64> &inserted, qint64 delta);
    std::vector<qint64> toVector() const;

private:
    void rebuildCounts();
    std::vector<Block> m_blocks;
    std::vector<qint64> m_ends; // cumulative counts, one per block
    qint64 m_total = 0;
};

} // namespace orv
