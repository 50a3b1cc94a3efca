#include "platform/GraphemeCursor.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <bitset>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv {

namespace {

// Scripts that the finder cuts by syllable rules of its own over a whole run of the
// script, the spaces and signs inside it included; Hangul and Lao letters join their
// neighbours by the general rules.
bool hasOwnClusterRules(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
    case QChar::Script_Hangul: return true;
    default: return false;
    }
}

// Every UTF-16 unit sorted once. A simple unit is a character of its own next to
// another simple unit, whatever surrounds the two: units below U+0300 but CR (no
// combining mark, joiner, surrogate or syllable rule lives there; CR joins a following
// LF), and letters of scripts without syllable rules (never marks, prepended or
// spacing signs, jamo or joiners). Such a letter also opens a script run of its own:
// after a simple unit it is a place where the finder starts afresh.
struct UnitTable {
    std::bitset<0x10000> simple;
    std::bitset<0x10000> opensRun;
    UnitTable()
    {
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const QChar::Script script = QChar::script(c);
            if (c < 0x300) {
                simple[c] = c != u'\r';
                opensRun[c] = script == QChar::Script_Latin;
                continue;
            }
            const QChar::Category category = QChar::category(c);
            const bool letter = category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
            if (letter && script > QChar::Script_Common && !hasOwnClusterRules(script)) {
                simple[c] = true;
                opensRun[c] = true;
            }
        }
    }
};

const UnitTable &units()
{
    static const UnitTable table;
    return table;
}

// Steps over whole blocks of eight plain units (the bulk of most texts) with a vector
// test, stopping before the block where the plain run ends or before stop.
qsizetype skipPlainBlocks(const char16_t *s, qsizetype from, qsizetype stop)
{
#if defined(__SSE2__)
    // Unsigned below 0x300 as a signed compare of the units with their top bit flipped.
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    const __m128i bound = _mm_set1_epi16(short(0x8300));
    const __m128i cr = _mm_set1_epi16(u'\r');
    while (from + 8 <= stop) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + from));
        const __m128i below = _mm_cmplt_epi16(_mm_xor_si128(units, flip), bound);
        const __m128i plain = _mm_andnot_si128(_mm_cmpeq_epi16(units, cr), below);
        if (_mm_movemask_epi8(plain) != 0xFFFF)
            break;
        from += 8;
    }
#else
    Q_UNUSED(s);
    Q_UNUSED(stop);
#endif
    return from;
}

} // namespace

struct GraphemeCursor::Private {
    QStringView text;
    // The finder over [windowStart, windowEnd), or none yet.
    std::optional<QTextBoundaryFinder> finder;
    qsizetype windowStart = 0;
    qsizetype windowEnd = 0;
    std::vector<unsigned char> buffer;

    const UnitTable &table = units();

    bool isSimple(qsizetype i) const { return table.simple[text[i].unicode()]; }
    // A place where a stretch may begin or end: the finder over the whole text has a
    // boundary there, its rules carry no state across it, and a script run without
    // syllable rules starts or goes on there.
    bool isCutPoint(qsizetype i) const { return isSimple(i - 1) && table.opensRun[text[i].unicode()]; }

    void openWindowAround(qsizetype pos)
    {
        qsizetype start = pos;
        while (start > 0 && !isCutPoint(start))
            --start;
        qsizetype end = pos + 1;
        while (end < text.size() && !isCutPoint(end))
            ++end;
        finder.reset();
        const qsizetype need = end - start + 1;
        if (qsizetype(buffer.size()) < need)
            buffer.resize(std::size_t(need));
        finder.emplace(QTextBoundaryFinder::Grapheme, text.sliced(start, end - start), buffer.data(),
                       qsizetype(buffer.size()));
        windowStart = start;
        windowEnd = end;
    }

    void placeFinder(qsizetype pos)
    {
        if (!finder || pos < windowStart || pos >= windowEnd)
            openWindowAround(pos);
        finder->setPosition(pos - windowStart);
    }

    // The next boundary after pos < size, read from the finder.
    qsizetype nextFromFinder(qsizetype pos)
    {
        placeFinder(pos);
        return windowStart + finder->toNextBoundary();
    }
};

GraphemeCursor::GraphemeCursor(QStringView text) : d(std::make_unique<Private>())
{
    d->text = text;
}

GraphemeCursor::~GraphemeCursor() = default;

qsizetype GraphemeCursor::advance(qsizetype from, qsizetype count)
{
    const char16_t *s = d->text.utf16();
    const std::bitset<0x10000> &simple = d->table.simple;
    const qsizetype size = d->text.size();
    qsizetype pos = from;
    while (count > 0 && pos < size) {
        if (simple[s[pos]]) {
            // Units pos+1 .. end-1 of a simple run are boundaries; look no further than needed.
            const qsizetype stop = count < size - pos ? pos + count + 1 : size;
            qsizetype end = pos + 1;
            end = skipPlainBlocks(s, end, stop);
            while (end < stop && simple[s[end]])
                ++end;
            const qsizetype steps = std::min(count, end - 1 - pos);
            pos += steps;
            count -= steps;
            if (count == 0)
                break;
            if (end == size) {
                pos = size;
                break;
            }
        }
        pos = d->nextFromFinder(pos);
        --count;
    }
    return pos;
}

qsizetype GraphemeCursor::boundaryAtOrAfter(qsizetype pos)
{
    if (pos <= 0)
        return 0;
    if (pos >= d->text.size())
        return d->text.size();
    if (d->isSimple(pos - 1) && d->isSimple(pos))
        return pos;
    d->placeFinder(pos);
    if (d->finder->isAtBoundary())
        return pos;
    return d->windowStart + d->finder->toNextBoundary();
}

} // namespace orv
