#include "platform/Graphemes.h"

#include "platform/GraphemeCursor.h"

#include <QTextBoundaryFinder>

namespace orv::Graphemes {

namespace {
// Fast path: text without surrogates or combining candidates has one character per
// UTF-16 unit. Anything outside Latin-1 goes through the boundary finder.
bool isSimple(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x300 || c == u'\r')
            return false;
    }
    return true;
}
} // namespace

qsizetype count(const QString &text)
{
    if (isSimple(text))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

QString prefix(const QString &text, qsizetype n)
{
    if (n <= 0)
        return {};
    // Reads only as far as the n-th character: the head of a long text is asked often.
    return text.left(GraphemeCursor(text).advance(0, n));
}

QString suffix(const QString &text, qsizetype n)
{
    if (n <= 0)
        return {};
    if (isSimple(text))
        return text.right(n);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype seen = 0;
    qsizetype pos = text.size();
    while (seen < n && (pos = finder.toPreviousBoundary()) != -1)
        ++seen;
    return seen < n ? text : text.mid(pos);
}

} // namespace orv::Graphemes
