/*
 * Paints a list of patch rows of equal height in a scroll area, without a widget per row. relayout
 * derives the row height, character advance and scroll ranges from the font, rows and margins;
 * painting, hit testing and the accessible rectangles all rely on those numbers, so a change to
 * their inputs must go through it. Mouse, keyboard and context menu work on one selection, held as
 * an anchor and a cursor row. Either may be the larger, and a negative anchor means nothing is
 * picked.
 */
#include "ui/git/GitPatchView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace orv {

GitPatchView::GitPatchView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    PaintedListAccessible::install();
    setAccessibleName(QStringLiteral("Linhas do diff"));
    relayout();
}

// The order matters: the longest line is needed by relayout for the horizontal range, and the
// selection is cleared before accessibility is told, because its indices belong to the old rows.
void GitPatchView::setRows(QList<GitPatchRow> rows)
{
    m_rows = std::move(rows);
    m_longest = 0;
    for (const GitPatchRow &row : std::as_const(m_rows))
        m_longest = std::max(m_longest, row.text.size());
    m_anchor = m_cursor = -1;
    PaintedListAccessible::rowsChanged(this);
    relayout();
    viewport()->update();
}

void GitPatchView::setMetrics(qreal fontPoints, int markWidth, int horizontalPadding, qreal verticalPadding)
{
    m_fontPoints = fontPoints;
    m_markWidth = markWidth;
    m_hPadding = horizontalPadding;
    m_vPadding = verticalPadding;
    relayout();
}

void GitPatchView::setContentMargin(int margin)
{
    m_margin = margin;
    relayout();
}

void GitPatchView::setRowBackgroundFill(const QColor &color)
{
    m_fill = color;
    viewport()->update();
}

// Recomputes sizes and scroll ranges. With a font height of 14 and vertical padding 1, a row is 16
// high; 100 rows and a margin of 8 make 1616, so a viewport 600 high scrolls from 0 to 1016.
// Content that fits gives a range of 0.
void GitPatchView::relayout()
{
    QFont mono = scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), m_fontPoints);
    // The family comes from the system's fixed font, but the size is scaled from this widget's own
    // font. The result is set on the viewport only, so the widget's font remains the base for the
    // next call.
    mono.setPointSizeF(scaledFont(font(), m_fontPoints).pointSizeF());
    viewport()->setFont(mono);
    const QFontMetrics metrics(mono);
    m_rowHeight = metrics.height() + int(std::ceil(2 * m_vPadding));
    // One advance stands for every character, which holds for monospaced text. At least 1, because
    // painting divides by it.
    m_advance = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    const int contentHeight = int(m_rows.size()) * m_rowHeight + 2 * m_margin;
    const int contentWidth = 2 * m_margin + 2 * m_hPadding + m_markWidth + int(m_longest) * m_advance;
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(m_rowHeight);
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(m_advance * 4);
}

void GitPatchView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void GitPatchView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        relayout();
}

// Maps a viewport y to a row. With a scroll of 32, a margin of 8 and rows 16 high, y 10 gives 34 /
// 16 = row 2. Points in the margins or past the end go to the nearest row, so a drag outside still
// selects; only an empty list gives -1.
int GitPatchView::rowAt(int y) const
{
    if (m_rows.isEmpty())
        return -1;
    const int row = (y + verticalScrollBar()->value() - m_margin) / std::max(1, m_rowHeight);
    return std::clamp(row, 0, int(m_rows.size()) - 1);
}

QString GitPatchView::accessibleRowText(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const GitPatchRow &line = m_rows.at(row);
    // A context line with a blank mark is read as its text alone; a "+" mark before "int a;" reads
    // "+ int a;".
    return line.mark.trimmed().isEmpty() ? line.text : line.mark.trimmed() + u' ' + line.text;
}

QRect GitPatchView::accessibleRowRect(int row) const
{
    return QRect(0, m_margin + row * m_rowHeight - verticalScrollBar()->value(), viewport()->width(), m_rowHeight);
}

bool GitPatchView::accessibleRowSelected(int row) const
{
    // Anchor and cursor are put in order first, since a selection can be dragged upwards.
    return m_anchor >= 0 && row >= std::min(m_anchor, m_cursor) && row <= std::max(m_anchor, m_cursor);
}

void GitPatchView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    if (m_fill.isValid())
        painter.fillRect(viewport()->rect(), m_fill);
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    const int width = viewport()->width();
    // Only rows touching the viewport are visited. With top 100, margin 8, rows 16 high and a
    // viewport of 160, first is 92 / 16 = 5 and last is 252 / 16 = 15. An empty list makes last
    // -1, so the loop does not run.
    const int first = std::max(0, (top - m_margin) / std::max(1, m_rowHeight));
    const int last = std::min(int(m_rows.size()) - 1, (top + viewport()->height() - m_margin) / std::max(1, m_rowHeight));
    const int selFirst = std::min(m_anchor, m_cursor);
    const int selLast = std::max(m_anchor, m_cursor);
    const QColor selection = withAlpha(OrvTheme::accent(), 0.25);
    const QFontMetrics metrics(viewport()->font());
    const int baseline = int(std::ceil(m_vPadding)) + metrics.ascent();
    // Only whole text beyond the left edge is skipped: a line of 100k characters must not
    // be laid out in full for every frame.
    const int skipChars = std::max(0, (left - m_margin - m_hPadding - m_markWidth) / m_advance - 1);
    // The one character kept at the left and the three extra here cover cells cut by the edges.
    // With left 700, 28 pixels before the text and an advance of 7, 95 characters are skipped and
    // drawing starts at x -7; a width of 350 then takes 53 characters and reaches 364.
    const int visibleChars = width / m_advance + 3;
    m_lastPainted = 0;
    for (int index = first; index <= last; ++index) {
        const GitPatchRow &row = m_rows.at(index);
        const int y = m_margin + index * m_rowHeight - top;
        const QRect band(0, y, width, m_rowHeight);
        if (row.background.isValid() && row.background.alpha() > 0)
            painter.fillRect(band.adjusted(m_margin, 0, -m_margin, 0), row.background);
        // Painted after the row's tint and before the text. It is translucent, so the tint still
        // shows through, and it spans the full width while the tint stops at the margins.
        if (m_anchor >= 0 && index >= selFirst && index <= selLast)
            painter.fillRect(band, selection);
        const int x = m_margin + m_hPadding - left;
        painter.setPen(withAlpha(row.markForeground.isValid() ? row.markForeground : row.foreground, row.markOpacity));
        painter.drawText(QRect(x, y, m_markWidth, m_rowHeight), Qt::AlignCenter, row.mark);
        painter.setPen(row.foreground);
        const int textX = x + m_markWidth + skipChars * m_advance;
        // mid returns an empty string past the end, so short lines draw nothing once scrolled out
        // to the left.
        painter.drawText(textX, y + baseline, row.text.mid(skipChars, visibleChars));
        ++m_lastPainted;
    }
}

void GitPatchView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const int row = rowAt(int(event->position().y()));
    // Shift moves only the cursor end, growing or shrinking the range around the existing anchor.
    // Without a selection it acts as a plain press.
    if (event->modifiers().testFlag(Qt::ShiftModifier) && m_anchor >= 0)
        m_cursor = row;
    else
        m_anchor = m_cursor = row;
    viewport()->update();
    PaintedListAccessible::selectionChanged(this);
}

void GitPatchView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0)
        return;
    m_cursor = rowAt(int(event->position().y()));
    viewport()->update();
}

// Stores the ends as given, in either order and unchecked; selectedText clamps them when it reads.
void GitPatchView::selectRows(int first, int last)
{
    m_anchor = first;
    m_cursor = last;
    viewport()->update();
}

QString GitPatchView::selectedText() const
{
    // The check for no rows also protects the clamps below, whose upper bound would be -1. Select
    // All on an empty view gets here with anchor 0 and cursor -1.
    if (m_anchor < 0 || m_rows.isEmpty())
        return {};
    const int first = std::clamp(std::min(m_anchor, m_cursor), 0, int(m_rows.size()) - 1);
    const int last = std::clamp(std::max(m_anchor, m_cursor), 0, int(m_rows.size()) - 1);
    QStringList lines;
    for (int index = first; index <= last; ++index)
        lines << m_rows.at(index).text;
    return lines.join(QLatin1Char('\n'));
}

void GitPatchView::copySelection() const
{
    const QString text = selectedText();
    // With nothing picked, the clipboard keeps what it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void GitPatchView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectRows(0, int(m_rows.size()) - 1);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void GitPatchView::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click keeps an existing selection, wherever it lands; otherwise the row under the
    // pointer is picked so that there is something to copy.
    if (m_anchor < 0) {
        const int row = rowAt(event->pos().y());
        selectRows(row, row);
    }
    // Not on the stack: the view can be rebuilt (a diff that reloads) while the menu is open.
    auto *menu = new QMenu(this);
    // popup returns at once, so the menu has to outlive this function: it deletes itself on
    // closing, or goes with the view that is its parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copiar"), this, &GitPatchView::copySelection);
    menu->popup(event->globalPos());
}

} // namespace orv

#include "moc_GitPatchView.cpp"
