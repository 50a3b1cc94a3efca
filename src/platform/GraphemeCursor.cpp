#include "platform/GraphemeCursor.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <optional>
#include <vector>

namespace orv {

namespace {

// No combining mark, joiner, surrogate or script with its own cluster rules sits below
// U+0300, and CR is left out because it joins a following LF: between two such units
// the finder always reports a boundary, whatever surrounds them.
bool isPlain(char16_t c)
{
    return c < 0x300 && c != u'\r';
}

} // namespace

struct GraphemeCursor::Private {
    QStringView text;
    // The finder over [windowStart, windowEnd), or none yet.
    std::optional<QTextBoundaryFinder> finder;
    qsizetype windowStart = 0;
    qsizetype windowEnd = 0;
    std::vector<unsigned char> buffer;

    // A place where a stretch may begin or end: the finder over the whole text has a
    // boundary there, its rules carry no state across it (the unit before is plain),
    // and a Latin letter opens a script run of its own with no tailored clusters.
    bool isCutPoint(qsizetype i) const
    {
        const char16_t c = text[i].unicode();
        return isPlain(text[i - 1].unicode()) && c < 0x300 &&
               QChar::script(char32_t(c)) == QChar::Script_Latin;
    }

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
    const qsizetype size = d->text.size();
    qsizetype pos = from;
    while (count > 0 && pos < size) {
        if (isPlain(s[pos])) {
            // Units pos+1 .. end-1 of a plain run are boundaries; look no further than needed.
            const qsizetype stop = std::min(size, pos + count + 1);
            qsizetype end = pos + 1;
            while (end < stop && isPlain(s[end]))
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
    if (isPlain(d->text[pos - 1].unicode()) && isPlain(d->text[pos].unicode()))
        return pos;
    d->placeFinder(pos);
    if (d->finder->isAtBoundary())
        return pos;
    return d->windowStart + d->finder->toNextBoundary();
}

} // namespace orv
