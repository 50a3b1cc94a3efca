#include "mcp/WhatsAppMessageChunker.h"

#include "platform/GraphemeCursor.h"
#include "platform/Graphemes.h"

#include <algorithm>
#include <vector>

namespace orv::WhatsAppMessageChunker {

namespace {

constexpr qsizetype kPartNumberRoom = 16;
constexpr qsizetype kSmallestBudget = 256;

bool isSpace(QChar c)
{
    return c.isSpace();
}

// Where to cut inside a window, by preference: right after its last blank line, before
// its last line that opens a code fence (unless that is its first line), right after
// its last line break, at its last space; -1 for none. One backward walk over the line
// breaks: most windows hold no blank line, and searching for each pattern in turn read
// them whole twice.
qsizetype cutInWindow(QStringView window)
{
    qsizetype lastBreak = -1;
    qsizetype lastFence = -1;
    for (qsizetype at = window.lastIndexOf(u'\n'); at >= 0; at = at > 0 ? window.lastIndexOf(u'\n', at - 1) : -1) {
        if (at + 1 < window.size() && window[at + 1] == u'\n')
            return at + 2;
        if (lastBreak < 0)
            lastBreak = at;
        if (lastFence < 0 && window.sliced(at).startsWith(u"\n```"))
            lastFence = at;
    }
    if (lastFence > 0)
        return lastFence + 1;
    if (lastBreak >= 0)
        return lastBreak + 1;
    return window.lastIndexOf(u' ');
}

// The pieces as views into text, so that each message is written once. Positions are
// UTF-16 units; the cursor turns character counts into them as far as each cut needs.
std::vector<QStringView> pieces(QStringView text, qsizetype maxChars)
{
    maxChars = std::max<qsizetype>(maxChars, 1);
    GraphemeCursor cursor(text);
    qsizetype limitUnit = cursor.advance(0, maxChars);
    if (limitUnit == text.size())
        return text.isEmpty() ? std::vector<QStringView>{} : std::vector<QStringView>{text};
    std::vector<QStringView> out;
    qsizetype startUnit = 0;
    while (startUnit < text.size()) {
        qsizetype cutUnit;
        if (limitUnit == text.size()) {
            cutUnit = text.size();
        } else {
            const qsizetype at = cutInWindow(text.mid(startUnit, limitUnit - startUnit));
            cutUnit = at >= 0 ? startUnit + at : limitUnit;
            // A cut that lands on the window's start would not move: cut hard instead.
            if (cutUnit <= startUnit)
                cutUnit = limitUnit;
        }
        const QStringView piece = text.mid(startUnit, cutUnit - startUnit).trimmed();
        if (!piece.isEmpty())
            out.push_back(piece);
        while (cutUnit < text.size() && isSpace(text.at(cutUnit)))
            ++cutUnit;
        // The next piece starts at the first character boundary at or after the cut.
        startUnit = cursor.boundaryAtOrAfter(cutUnit);
        if (startUnit < text.size())
            limitUnit = cursor.advance(startUnit, maxChars);
    }
    return out;
}

} // namespace

QStringList splitText(const QString &text, qsizetype maxChars)
{
    const std::vector<QStringView> parts = pieces(text, maxChars);
    if (parts.size() == 1 && parts.front().size() == text.size())
        return {text};
    QStringList out;
    out.reserve(qsizetype(parts.size()));
    for (QStringView part : parts)
        out.append(part.toString());
    return out;
}

QStringList chunks(const QString &fullText, const QString &preamble)
{
    const QStringView body = QStringView(fullText).trimmed();
    if (body.isEmpty()) {
        if (preamble.isEmpty())
            return {};
        return {Graphemes::prefix(preamble, kMessageLimit)};
    }
    const QString head = preamble.isEmpty() ? QString() : preamble + QStringLiteral("\n\n");
    const qsizetype budget =
        std::max(kMessageLimit - kPartNumberRoom - Graphemes::count(head), kSmallestBudget);
    const std::vector<QStringView> parts = pieces(body, budget);
    if (parts.size() < 2) {
        QString message = head;
        if (!parts.empty())
            message.append(parts.front());
        return {message};
    }
    QStringList out;
    out.reserve(qsizetype(parts.size()));
    const QString n = QString::number(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const QString number =
            QLatin1Char('[') + QString::number(i + 1) + QLatin1Char('/') + n + QStringLiteral("]\n");
        QString message;
        message.reserve(head.size() + number.size() + parts[i].size());
        message.append(head).append(number).append(parts[i]);
        out.append(std::move(message));
    }
    return out;
}

} // namespace orv::WhatsAppMessageChunker
