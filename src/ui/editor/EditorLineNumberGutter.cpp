/*
 * Paints line numbers beside the text by walking the view's text blocks from the first shown one
 * to the bottom of the viewport. Positions are taken from the view's layout at each paint, so no
 * scroll offset is stored here. The numbers drawn are also kept in m_drawn, which every paint
 * starts afresh.
 */
#include "ui/editor/EditorLineNumberGutter.h"

#include "ui/base/OrvTheme.h"
#include "ui/editor/SmallFileEditorView.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

namespace orv {

EditorLineNumberGutter::EditorLineNumberGutter(OrvEditorTextView *textView) : QWidget(textView), m_textView(textView)
{
    setObjectName(QStringLiteral("editorGutter"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal EditorLineNumberGutter::numberPointSize(qreal textPointSize)
{
    // Text of 13 points gives numbers of 12; text of 10.5 gives 10, since 9.5 is under the floor.
    return std::max(textPointSize - 1, 10.0);
}

void EditorLineNumberGutter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor window = palette().color(QPalette::Window);
    p.fillRect(rect(), mixColors(window, palette().color(QPalette::WindowText), 0.04));
    p.fillRect(QRectF(width() - 1, 0, 1, height()), withAlpha(OrvTheme::border(), 0.5));
    m_drawn.clear();
    if (!m_textView)
        return;
    OrvEditorTextView *view = m_textView.data();
    QFont font = view->font();
    // pointSizeF() is -1 for a font sized in pixels; 13 stands in then, so the numbers come out at
    // 12 points.
    font.setPointSizeF(numberPointSize(font.pointSizeF() > 0 ? font.pointSizeF() : 13));
    p.setFont(font);
    p.setPen(withAlpha(OrvTheme::textSecondary(), 0.6));
    const QFontMetricsF metrics(font);
    // Block positions are relative to the viewport, while painting is relative to the gutter; this
    // difference converts one to the other.
    const qreal viewportTop = view->viewport()->geometry().top() - geometry().top();
    const qreal bottom = view->viewport()->height();

    QTextBlock block = view->firstShownBlock();
    const QPointF offset = view->contentOrigin();
    while (block.isValid()) {
        const QRectF box = view->blockGeometry(block).translated(offset);
        if (box.top() > bottom)
            break;
        // A hidden block is skipped but still counts in blockNumber(), so the numbers after it
        // don't shift.
        if (block.isVisible()) {
            const QString number = QString::number(block.blockNumber() + 1);
            const qreal textWidth = metrics.horizontalAdvance(number);
            // On the line's first row only: a number on every wrapped row reads as many lines.
            const QTextLayout *layout = block.layout();
            const QTextLine line = layout && layout->lineCount() > 0 ? layout->lineAt(0) : QTextLine();
            const qreal top = box.top() + (line.isValid() ? line.y() : 0);
            const qreal h = line.isValid() ? line.height() : box.height();
            // When a wrapped line's first row has scrolled off the top, its number is left out
            // even if later rows still show.
            if (top + h >= 0) {
                const QRectF cell(width() - textWidth - 8, viewportTop + top + (h - metrics.height()) / 2,
                                  textWidth, metrics.height());
                p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, number);
                m_drawn << block.blockNumber() + 1;
            }
        }
        block = block.next();
    }
}

} // namespace orv

#include "moc_EditorLineNumberGutter.cpp"
