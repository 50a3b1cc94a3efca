/*
 * Prepares outside text for a prompt by chaining the redactor, the grapheme counter and the text
 * folding, with a few string steps of its own.
 */
#include "agent/PromptText.h"

#include "platform/Graphemes.h"
#include "platform/TextFolding.h"
#include "safety/SecretRedactor.h"

#include <QStringList>

namespace orv::PromptText {

using namespace Qt::StringLiterals;

QString fenced(UntrustedContent::Origin origin, const QString &source, const QString &content)
{
    return UntrustedContent{origin, source, content}.promptBlock();
}

QString redactedPrefix(const QString &text, qsizetype count)
{
    return Graphemes::prefix(SecretRedactor::redact(text).text, count);
}

// Control characters and Unicode line breaks each become one space, so "a\nb" gives "a b". The
// loop repeats because one pass over "===" leaves "= ==", and the second gives "= = =".
QString inlineName(const QString &name)
{
    QString out = SecretRedactor::redact(name).text;
    for (QChar &c : out) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    // A block title is "=== ... ===": a name must not be able to end or start one.
    while (out.contains(u"=="))
        out.replace(u"=="_s, u"= ="_s);
    return out;
}

QString lastLines(const QString &text, qsizetype lines)
{
    const QStringList pieces = text.split(u'\n');
    // A final line feed counts as an empty last piece: two lines of "a\nb\n" are "b\n".
    if (pieces.size() <= lines)
        return text;
    return pieces.mid(pieces.size() - lines).join(u'\n');
}

QString folded(const QString &text)
{
    return TextFolding::fold(text);
}

qsizetype length(const QString &text)
{
    return Graphemes::count(text);
}

} // namespace orv::PromptText
