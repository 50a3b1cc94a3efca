#include "terminal/CommandDisplayText.h"

#include <QRegularExpression>
#include <QStringList>

namespace orv {

namespace {

QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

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
        for (const QString &raw : out.split(u';')) {
            QString piece = trimmedOfSpacesAndTabs(raw);
            piece.remove(leadingBinEcho);
            piece.remove(leadingEcho);
            if (piece.startsWith(u'"'))
                piece.remove(0, 1);
            if (piece.endsWith(u'"'))
                piece.chop(1);
            piece.remove(QStringLiteral("\\n"));
            piece = trimmedOfSpacesAndTabs(piece);
            if (!piece.isEmpty())
                texts.append(piece);
        }
        const QString joined = texts.join(QStringLiteral(" | "));
        if (!joined.isEmpty())
            out = joined;
    }
    return trimmedOfSpacesAndTabs(out);
}

} // namespace orv
