/*
 * Finds line feeds and needle bytes in a block of memory, with one routine per vector width behind
 * two public entry points. Each entry point handles the empty cases, then picks a routine from the
 * requested level and from what the processor supports. A vector routine takes whole blocks while
 * they fit and passes the rest to a narrower one, so results stay in ascending order and no load
 * passes the end of the data.
 */
#include "editor/ByteScan.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORV_BYTESCAN_X86 1
#endif

namespace orv::ByteScan {

namespace {

// The subtraction wraps in eight bits, so one unsigned compare tests both ends of A to Z: 'G' (71)
// gives 6 and becomes 103, while '@' (64) gives 255 and stays.
inline unsigned char foldAscii(unsigned char c)
{
    return c + (unsigned char)((unsigned char)(c - 'A') < 26u) * 32;
}

inline unsigned char upperAscii(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? (unsigned char)(c - 32) : c;
}

// Only the hay is folded, so with Fold an upper-case ASCII letter in the needle can never match.
template <bool Fold>
inline bool sameAt(const unsigned char *h, const unsigned char *n, qint64 m)
{
    if constexpr (!Fold) {
        return std::memcmp(h, n, size_t(m)) == 0;
    } else {
        for (qint64 k = 0; k < m; ++k) {
            if (foldAscii(h[k]) != n[k])
                return false;
        }
        return true;
    }
}

qint64 newlinesPortable(const char *data, qint64 from, qint64 to, qint64 *out)
{
    qint64 count = 0;
    for (qint64 i = from; i < to; ++i) {
        // Stored for every byte and kept only when the count advances; a later offset overwrites
        // the rest. This is why `out` needs a slot per byte scanned, even when few are line feeds.
        out[count] = i;
        count += data[i] == '\n';
    }
    return count;
}

// `i` is the first place to try, which lets the vector searches hand over where their blocks
// ended.
template <bool Fold>
qint64 findPortable(const unsigned char *h, qint64 size, const unsigned char *n, qint64 m, qint64 i = 0)
{
    for (const qint64 last = size - m; i <= last; ++i) {
        if (sameAt<Fold>(h + i, n, m))
            return i;
    }
    return -1;
}

#if defined(ORV_BYTESCAN_X86)

// Every set bit of a match mask becomes one offset; the stores go ahead of the count,
// so a dense mask costs no branch per bit.
inline qint64 spill(quint64 mask, qint64 base, qint64 *out, qint64 count)
{
    while (mask) {
        out[count++] = base + std::countr_zero(mask);
        // Clears the lowest set bit, so offsets come out ascending: mask 0b10010 with base 32
        // gives 33, then 36.
        mask &= mask - 1;
    }
    return count;
}

qint64 newlinesSse2(const char *data, qint64 from, qint64 to, qint64 *out)
{
    const __m128i feed = _mm_set1_epi8('\n');
    qint64 count = 0, i = from;
    for (; i + 16 <= to; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        count = spill(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, feed))), i, out, count);
    }
    return count + newlinesPortable(data, i, to, out + count);
}

// AVX2 is enabled for this function alone, so it may be called only after the processor check.
__attribute__((target("avx2"))) qint64 newlinesAvx2(const char *data, qint64 from, qint64 to, qint64 *out)
{
    const __m256i feed = _mm256_set1_epi8('\n');
    qint64 count = 0, i = from;
    for (; i + 64 <= to; i += 64) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i + 32));
        // The cast to unsigned matters: a match in byte 31 makes the int negative, and widening it
        // directly would set all the upper 32 bits.
        const quint64 lo = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, feed)));
        const quint64 hi = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(y, feed)));
        count = spill(lo | hi << 32, i, out, count);
    }
    return count + newlinesSse2(data, i, to, out + count);
}

// Candidates are the places where the needle's first and last bytes both stand (either
// case when folding), a vector of places a step; only those are compared in full.
template <bool Fold>
qint64 findSse2(const unsigned char *h, qint64 size, const unsigned char *n, qint64 m)
{
    const qint64 last = size - m;
    const __m128i f1 = _mm_set1_epi8(char(n[0])), f2 = _mm_set1_epi8(char(upperAscii(n[0])));
    const __m128i l1 = _mm_set1_epi8(char(n[m - 1])), l2 = _mm_set1_epi8(char(upperAscii(n[m - 1])));
    qint64 i = 0;
    // Places i … i + 15 may all start a match: the second load ends at i + 15 + m − 1 ≤ size − 1.
    for (; i + 15 <= last; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + m - 1));
        __m128i first = _mm_cmpeq_epi8(x, f1), lastByte = _mm_cmpeq_epi8(y, l1);
        if constexpr (Fold) {
            first = _mm_or_si128(first, _mm_cmpeq_epi8(x, f2));
            lastByte = _mm_or_si128(lastByte, _mm_cmpeq_epi8(y, l2));
        }
        // Bits are taken from the lowest up, so the first full match is also the earliest one in
        // the hay.
        for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(first, lastByte))); mask; mask &= mask - 1) {
            const qint64 at = i + std::countr_zero(mask);
            if (sameAt<Fold>(h + at, n, m))
                return at;
        }
    }
    return findPortable<Fold>(h, size, n, m, i);
}

template <bool Fold>
__attribute__((target("avx2"))) qint64 findAvx2(const unsigned char *h, qint64 size, const unsigned char *n, qint64 m)
{
    const qint64 last = size - m;
    const __m256i f1 = _mm256_set1_epi8(char(n[0])), f2 = _mm256_set1_epi8(char(upperAscii(n[0])));
    const __m256i l1 = _mm256_set1_epi8(char(n[m - 1])), l2 = _mm256_set1_epi8(char(upperAscii(n[m - 1])));
    qint64 i = 0;
    // With size 100 and m 5, `last` is 95: blocks start at 0, 32 and 64, and the portable search
    // gets 96 and ends at once. With size 99 the block at 64 no longer fits, so places 64 to 94 go
    // to the portable search.
    for (; i + 31 <= last; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h + i + m - 1));
        __m256i first = _mm256_cmpeq_epi8(x, f1), lastByte = _mm256_cmpeq_epi8(y, l1);
        if constexpr (Fold) {
            first = _mm256_or_si256(first, _mm256_cmpeq_epi8(x, f2));
            lastByte = _mm256_or_si256(lastByte, _mm256_cmpeq_epi8(y, l2));
        }
        for (unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(first, lastByte))); mask; mask &= mask - 1) {
            const qint64 at = i + std::countr_zero(mask);
            if (sameAt<Fold>(h + at, n, m))
                return at;
        }
    }
    return findPortable<Fold>(h, size, n, m, i);
}

#endif

} // namespace

Level best()
{
#if defined(ORV_BYTESCAN_X86)
    // The processor is asked once; later calls reuse the answer. SSE2 is the floor on x86.
    static const Level level = __builtin_cpu_supports("avx2") ? Level::avx2 : Level::sse2;
    return level;
#else
    return Level::portable;
#endif
}

bool supports(Level level)
{
    // Relies on Level being declared from narrowest to widest.
    return int(level) <= int(best());
}

qint64 newlines(const char *data, qint64 from, qint64 to, qint64 *out, Level level)
{
    if (from >= to)
        return 0;
#if defined(ORV_BYTESCAN_X86)
    if (level == Level::avx2 && supports(Level::avx2))
        return newlinesAvx2(data, from, to, out);
    // An AVX2 request on a processor without it lands here too.
    if (level != Level::portable)
        return newlinesSse2(data, from, to, out);
#else
    Q_UNUSED(level);
#endif
    return newlinesPortable(data, from, to, out);
}

qint64 find(const char *hay, qint64 size, const char *needle, qint64 m, bool fold, Level level)
{
    // An empty needle finds nothing; the vector searches read n[0] and n[m - 1], so m must be at
    // least 1.
    if (m < 1 || size < m)
        return -1;
    const auto *h = reinterpret_cast<const unsigned char *>(hay);
    const auto *n = reinterpret_cast<const unsigned char *>(needle);
#if defined(ORV_BYTESCAN_X86)
    if (level == Level::avx2 && supports(Level::avx2))
        return fold ? findAvx2<true>(h, size, n, m) : findAvx2<false>(h, size, n, m);
    if (level != Level::portable)
        return fold ? findSse2<true>(h, size, n, m) : findSse2<false>(h, size, n, m);
#else
    Q_UNUSED(level);
#endif
    return fold ? findPortable<true>(h, size, n, m) : findPortable<false>(h, size, n, m);
}

} // namespace orv::ByteScan
