#include "mcp/WhatsAppMessageChunker.h"

#include "platform/Graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace orv::WhatsAppMessageChunker {

namespace {

constexpr qsizetype kPartNumberRoom = 16;
constexpr qsizetype kSmallestBudget = 256;

// Below U+0300 (no combining marks, surrogates or joiners) and without CR, which
// joins a following LF, every code unit is a character of its own: then no boundary
// table is needed for megabytes of plain text.
bool isPlainText(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; });
}

// UTF-16 offsets of every character boundary, the end included.
std::vector<qsizetype> boundaries(const QString &text)
{
    std::vector<qsizetype> out{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pos;
    while ((pos = finder.toNextBoundary()) != -1) {
        if (pos > 0)
            out.push_back(pos);
    }
    if (out.back() != text.size())
        out.push_back(text.size());
    return out;
}

bool isSpace(QChar c)
{
    return c.isSpace();
}

} // namespace

QStringList splitText(const QString &text, qsizetype maxChars)
{
    const bool plain = isPlainText(text);
    const std::vector<qsizetype> b = plain ? std::vector<qsizetype>{} : boundaries(text);
    const auto unitOf = [&](qsizetype character) { return plain ? character : b[std::size_t(character)]; };
    const qsizetype chars = plain ? text.size() : qsizetype(b.size()) - 1;
    if (chars <= maxChars)
        return text.isEmpty() ? QStringList{} : QStringList{text};
    QStringList pieces;
    qsizetype start = 0; // in characters
    while (start < chars) {
        const qsizetype limit = std::min(start + maxChars, chars);
        qsizetype cutUnit;
        const qsizetype startUnit = unitOf(start);
        const qsizetype limitUnit = unitOf(limit);
        if (limit == chars) {
            cutUnit = text.size();
        } else {
            const QStringView window = QStringView(text).mid(startUnit, limitUnit - startUnit);
            qsizetype at;
            if ((at = window.lastIndexOf(u"\n\n")) >= 0) {
                cutUnit = startUnit + at + 2;
            } else if ((at = window.lastIndexOf(u"\n```")) > 0) {
                cutUnit = startUnit + at + 1;
            } else if ((at = window.lastIndexOf(u'\n')) >= 0) {
                cutUnit = startUnit + at + 1;
            } else if ((at = window.lastIndexOf(u' ')) >= 0) {
                cutUnit = startUnit + at;
            } else {
                cutUnit = limitUnit;
            }
            // A cut that lands on the window's start would not move: cut hard instead.
            if (cutUnit <= startUnit)
                cutUnit = limitUnit;
        }
        const QString piece = text.mid(startUnit, cutUnit - startUnit).trimmed();
        if (!piece.isEmpty())
            pieces.append(piece);
        while (cutUnit < text.size() && isSpace(text.at(cutUnit)))
            ++cutUnit;
        // Back to characters: the first boundary at or after the cut.
        start = plain ? cutUnit : qsizetype(std::lower_bound(b.begin(), b.end(), cutUnit) - b.begin());
    }
    return pieces;
}

QStringList chunks(const QString &fullText, const QString &preamble)
{
    const QString body = fullText.trimmed();
    if (body.isEmpty()) {
        if (preamble.isEmpty())
            return {};
        return {Graphemes::prefix(preamble, kMessageLimit)};
    }
    const QString head = preamble.isEmpty() ? QString() : preamble + QStringLiteral("\n\n");
    const qsizetype budget = std::max(kMessageLimit - kPartNumberRoom - Graphemes::count(head), kSmallestBudget);
    const QStringList parts = splitText(body, budget);
    if (parts.size() < 2)
        return {head + parts.value(0)};
    QStringList out;
    const QString n = QString::number(parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i)
        out.append(head + QLatin1Char('[') + QString::number(i + 1) + QLatin1Char('/') + n + QStringLiteral("]\n") + parts.at(i));
    return out;
}

} // namespace orv::WhatsAppMessageChunker
