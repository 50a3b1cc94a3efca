/*
 * Rewrites a chosen text line by line, each function returning a new string and keeping no state
 * between calls. cleaned builds on plainText, so its space handling sees typographic characters
 * already replaced. cleaned, unwrapped and asMarkdownList split at LF and trim each line with the
 * same helper, so they agree on what counts as a blank line.
 */
#include "tools/TextTransforms.h"

#include <QRegularExpression>
#include <QStringList>

namespace orv::TextTransforms {

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(const QString &line)
{
    // The two bounds close in without copying; on an all-blank line they meet, and the slice is
    // empty.
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isHorizontalSpace(line.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(line.at(end - 1)))
        --end;
    return line.sliced(begin, end - begin);
}

} // namespace

QString plainText(const QString &text)
{
    QString out = text;
    out.replace(QChar(0x00A0), u' ');
    out.remove(QChar(0x200B));
    out.replace(QChar(0x201C), u'"');
    out.replace(QChar(0x201D), u'"');
    out.replace(QChar(0x2018), u'\'');
    out.replace(QChar(0x2019), u'\'');
    out.replace(QChar(0x2013), u'-');
    out.replace(QChar(0x2014), u'-');
    return out;
}

QString cleaned(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("[ \\t]+"));
    QString plain = plainText(text);
    // This must come before the split, or every line would keep a CR and a blank one would not
    // test as empty.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList kept;
    for (QString line : plain.split(u'\n')) {
        line = trimmedHorizontally(line.replace(spaces, QStringLiteral(" ")));
        // A blank line is dropped only after another kept blank one: "a\n\n\nb" gives a, "", b.
        if (line.isEmpty() && !kept.isEmpty() && kept.constLast().isEmpty())
            continue;
        kept.append(line);
    }
    // One leading and one trailing blank line can still be in the list; the final trim removes
    // them.
    return kept.join(u'\n').trimmed();
}

QString unwrapped(const QString &text)
{
    QStringList paragraphs;
    QString paragraph;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = trimmedHorizontally(raw);
        if (line.isEmpty()) {
            if (!paragraph.isEmpty()) {
                paragraphs.append(paragraph);
                paragraph.clear();
            }
        } else {
            paragraph = paragraph.isEmpty() ? line : paragraph + u' ' + line;
        }
    }
    // The last paragraph has no blank line after it to close it.
    if (!paragraph.isEmpty())
        paragraphs.append(paragraph);
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString asMarkdownList(const QString &text)
{
    QStringList lines;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = trimmedHorizontally(raw);
        if (line.isEmpty())
            lines.append(QString());
        else if (line.startsWith(QStringLiteral("- ")) || line.startsWith(QStringLiteral("* ")))
            lines.append(line);
        else
            lines.append(QStringLiteral("- ") + line);
    }
    return lines.join(u'\n');
}

} // namespace orv::TextTransforms
