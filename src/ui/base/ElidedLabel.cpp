/*
 * Keeps the full text apart from the text QLabel shows, and computes the second from the first.
 * Changes of text, mode, line limit, width or font lead to refit, which asks fitted for the text
 * and hands it to QLabel only if it differs. fitted wraps the text, and if it takes too many
 * lines, searches for the longest cut that fits by wrapping trial cuts.
 */
#include "ui/base/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QSizePolicy>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace orv {

namespace {

const QChar kEllipsis(0x2026);

// The text broken into the lines it takes at `width`; explicit line feeds break too.
QStringList wrappedLines(const QString &text, const QFont &font, int width)
{
    QString laidOut = text;
    // QTextLayout breaks lines at this separator, not at a line feed. One character replaces one,
    // so the positions it reports are also valid in the original text.
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString piece = text.mid(line.textStart(), line.textLength());
        // The break belongs to the line it ends; left in, it would double when the lines are
        // joined again.
        if (piece.endsWith(u'\n'))
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// Never cut between the halves of a surrogate pair.
qsizetype safeCut(const QString &text, qsizetype at)
{
    // With a two-unit emoji at the start, a cut at 1 becomes 0.
    if (at > 0 && at < text.size() && text[at].isLowSurrogate())
        return at - 1;
    return at;
}

// Keeps about `keep` UTF-16 units around one ellipsis. For "abcdefgh" and 5, the middle mode has
// head 3 and tail 6 and gives "abc…gh"; the left mode gives "…defgh".
QString candidate(const QString &text, qsizetype keep, Qt::TextElideMode mode)
{
    switch (mode) {
    case Qt::ElideLeft: {
        const qsizetype start = safeCut(text, text.size() - keep);
        return kEllipsis + text.mid(start);
    }
    case Qt::ElideRight:
        return text.left(safeCut(text, keep)) + kEllipsis;
    case Qt::ElideMiddle:
    case Qt::ElideNone:
        break;
    }
    const qsizetype head = safeCut(text, (keep + 1) / 2);
    const qsizetype tail = safeCut(text, text.size() - keep / 2);
    return text.left(head) + kEllipsis + text.mid(qMax(tail, head));
}

} // namespace

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The layout may give any width, since the text adapts to the width and not the reverse.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, int maximumLines, QWidget *parent)
    : ElidedLabel(parent)
{
    m_mode = mode;
    m_maximumLines = maximumLines;
    // Comes last, because it fits the text with the mode and limit set above.
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    // Drops the tooltip of the previous text; a caller that wants one sets it after this call.
    setToolTip(QString());
    refit();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    refit();
}

void ElidedLabel::setMaximumLines(int lines)
{
    m_maximumLines = qMax(0, lines);
    refit();
}

QString ElidedLabel::fitted(const QString &text, const QFont &font, int width, Qt::TextElideMode mode,
                            int maximumLines)
{
    // Without any width there is nothing to measure against, so the text stays whole.
    if (width <= 0)
        return text;
    const QStringList lines = wrappedLines(text, font, width);
    if (maximumLines <= 0 || lines.size() <= maximumLines || mode == Qt::ElideNone)
        return lines.join(u'\n');
    // The longest cut that still fits: fewer kept characters never take more lines.
    qsizetype low = 0;
    qsizetype high = text.size();
    QStringList best = wrappedLines(candidate(text, 0, mode), font, width);
    while (low < high) {
        // Rounds up so that low = mid always advances: for 4 and 5 it tries 5, where rounding down
        // would try 4 forever. If 5 of 8 characters fit, the tries are 4, 6 and 5.
        const qsizetype mid = (low + high + 1) / 2;
        const QStringList tried = wrappedLines(candidate(text, mid, mode), font, width);
        if (tried.size() <= maximumLines) {
            low = mid;
            best = tried;
        } else {
            high = mid - 1;
        }
    }
    while (best.size() > maximumLines) // not even the ellipsis fits: keep what shows
        best.removeLast();
    return best.join(u'\n');
}

// A minimum width of 0 lets the layout shrink the label below its current text.
QSize ElidedLabel::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    return {0, hint.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Wrapping depends on the width alone, so the height changes that follow a refit do not start
    // another.
    if (event->size().width() != event->oldSize().width())
        refit();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refit();
}

void ElidedLabel::refit()
{
    const int margins = contentsMargins().left() + contentsMargins().right() + 2 * margin();
    const QString shown = fitted(m_fullText, font(), width() - margins, m_mode, m_maximumLines);
    // Setting the same text again would only cause needless layout work.
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
}

} // namespace orv

#include "moc_ElidedLabel.cpp"
