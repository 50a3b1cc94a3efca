/*
 * A read-only QTextEdit that sets its own height: changes of text, document size or width end in
 * fit(), which wraps the document to the viewport and fixes the widget to the result. Both scroll
 * bars are off, so lines past the maximum are clipped. Copies pass through
 * createMimeDataFromSelection, which takes out soft wrapping.
 */
#include "ui/quickassist/QuickAssistTextBlock.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/quickassist/SoftWrappedText.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace orv {

QuickAssistTextBlock::QuickAssistTextBlock(const QString &text, qreal points, const QColor &color, int maximumLines,
                                           QWidget *parent)
    : QTextEdit(parent), m_maximumLines(maximumLines)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(scaledFont(font(), points));
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    OrvTheme::setTextColor(this, color);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &QuickAssistTextBlock::fit);
    setBlockText(text);
}

void QuickAssistTextBlock::setBlockText(const QString &text)
{
    if (toPlainText() != text)
        setPlainText(text);
    fit();
}

QMimeData *QuickAssistTextBlock::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    // selectedText() separates paragraphs with U+2029, so those become newlines before the
    // unwrapping.
    data->setText(SoftWrappedText::unwrap(textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n')));
    return data;
}

void QuickAssistTextBlock::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    fit();
}

QSize QuickAssistTextBlock::sizeHint() const
{
    return {QTextEdit::sizeHint().width(), height()};
}

QSize QuickAssistTextBlock::minimumSizeHint() const
{
    return {40, height()};
}

void QuickAssistTextBlock::fit()
{
    document()->setTextWidth(viewport()->width());
    int h = int(std::ceil(document()->size().height()));
    // With a line spacing of 16 and a maximum of 8, a document 200 high is cut to 128.
    if (m_maximumLines > 0)
        h = std::min(h, fontMetrics().lineSpacing() * m_maximumLines);
    h = std::max(h, fontMetrics().lineSpacing());
    // Setting the height brings a resizeEvent and so another fit(); stopping at an equal height
    // ends that loop.
    if (h != height())
        setFixedHeight(h);
}

} // namespace orv

#include "moc_QuickAssistTextBlock.cpp"
