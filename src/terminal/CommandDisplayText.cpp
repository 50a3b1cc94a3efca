/*
 * Works in two passes, and the order matters: colour sequences go first because one such as
 * \033[1;31m holds a ";" at which the second pass would cut an echo line.
 */
#include "terminal/CommandDisplayText.h"

#include "terminal/PlainText.h"

#include <QRegularExpression>
#include <QStringList>

namespace orv {

QString strippingANSICodes(const QString &text)
{
    // The typed form as it stands inside an echo argument, then the real sequence.
    static const QRegularExpression typedSequence(QStringLiteral(R"(\\033\[[0-9;]*[a-zA-Z])"));
    static const QRegularExpression escapedSequence(QStringLiteral(R"(\x1B\[[0-9;]*[a-zA-Z])"));
    static const QRegularExpression literalSequence(QStringLiteral("\x1B\\[[0-9;]*[a-zA-Z]"));
    static const QRegularExpression leadingBinEcho(QStringLiteral(R"(^\s*/bin/echo\s+)"));
    static const QRegularExpression leadingEcho(QStringLiteral(R"(^\s*echo\s+)"));

    QString out = text;
    out.remove(typedSequence);
    out.remove(escapedSequence);
    out.remove(literalSequence);

    if (out.startsWith(QStringLiteral("/bin/echo ")) || out.startsWith(QStringLiteral("echo "))) {
        QStringList texts;
        // Each piece loses its command, one outer quote at either end and any typed "\n": echo
        // "Step 1"; echo "Done\n" becomes Step 1 | Done.
        for (const QString &raw : out.split(u';')) {
            QString piece = PlainText::trimmedOfSpacesAndTabs(raw).toString();
            piece.remove(leadingBinEcho);
            piece.remove(leadingEcho);
            if (piece.startsWith(u'"'))
                piece.remove(0, 1);
            if (piece.endsWith(u'"'))
                piece.chop(1);
            piece.remove(QStringLiteral("\\n"));
            piece = PlainText::trimmedOfSpacesAndTabs(piece).toString();
            if (!piece.isEmpty())
                texts.append(piece);
        }
        const QString joined = texts.join(QStringLiteral(" | "));
        // When no text is left, as with echo "", the line stays as it was, so the result is not
        // blank.
        if (!joined.isEmpty())
            out = joined;
    }
    return PlainText::trimmedOfSpacesAndTabs(out).toString();
}

} // namespace orv
