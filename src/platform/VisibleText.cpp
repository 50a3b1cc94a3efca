#include "platform/VisibleText.h"

#include <QChar>

#include <utility>

namespace orv::VisibleText {

namespace {

// A run this long or longer shows as one mark and its count.
constexpr qsizetype kCountedRun = 4;

constexpr char16_t kLineFeedMark = u'\u21B5';
constexpr char16_t kTabMark = u'\u21E5';
constexpr char16_t kSpaceMark = u'\u2423';

// Characters that draw nothing (or only move others) but are not format characters by
// their category: Unicode's Default_Ignorable_Code_Point beyond Cf, and the blank-looking
// fillers that stand in for letters.
bool isIgnorableBeyondFormat(char32_t c)
{
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F)
           || c == 0x2800 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0
           || (c >= 0xE0100 && c <= 0xE01EF);
}

bool isHidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:       // C0, DEL and C1
    case QChar::Other_Format:        // direction controls, zero-width characters, tags, BOM
    case QChar::Other_Surrogate:     // a half of a pair alone
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Separator_Space:     // looks like a word break and is none to a shell
        return c != u' ';
    default:
        return isIgnorableBeyondFormat(c);
    }
}

QString codePointMark(char32_t c)
{
    return QStringLiteral("\u27E8U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0') +
           QChar(u'\u27E9');
}

// The mark of one character; empty for a character shown as it is.
QString markFor(char32_t c)
{
    if (c == u'\n')
        return QString(QChar(kLineFeedMark));
    if (c == u'\t')
        return QString(QChar(kTabMark));
    if (c < 0x20)
        return QString(QChar(char16_t(0x2400 + c))); // the control pictures block
    if (c == 0x7F)
        return QString(QChar(char16_t(0x2421)));
    if (c == u' ')
        return QString(QChar(kSpaceMark));
    if (isHidden(c))
        return codePointMark(c);
    return {};
}

// The code point at `i` and how many UTF-16 units it takes; a lone surrogate stands
// for itself.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype i)
{
    const QChar first = text[i];
    if (first.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(first, text[i + 1]), 2};
    return {first.unicode(), 1};
}

} // namespace

QString shown(QStringView text, Lines lines)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype i = 0;
    while (i < text.size()) {
        const auto [c, width] = codePointAt(text, i);
        const QString mark = markFor(c);
        if (mark.isEmpty()) {
            out.append(text.sliced(i, width));
            i += width;
            continue;
        }
        qsizetype run = 1;
        i += width;
        while (i < text.size() && codePointAt(text, i).first == c) {
            ++run;
            i += width;
        }
        const bool breaks = c == u'\n' && lines == Lines::kept;
        if (c == u' ' && run == 1) {
            out.append(u' ');
        } else if (run >= kCountedRun) {
            out.append(mark);
            out.append(u'\u00D7');
            out.append(QString::number(run));
            if (breaks)
                out.append(u'\n');
        } else {
            for (qsizetype k = 0; k < run; ++k) {
                out.append(mark);
                if (breaks)
                    out.append(u'\n');
            }
        }
    }
    return out;
}

} // namespace orv::VisibleText
