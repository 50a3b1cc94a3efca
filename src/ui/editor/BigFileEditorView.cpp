/*
 * Paints a large file as rows of fixed height, fetching text for the rows being painted, and edits
 * it one line at a time through a dialog. Rows count from 0 in this view, while the engine and the
 * controller count lines from 1. The vertical scroll bar's value is the top row, and painting,
 * clicks and keys all start from it. Engine events lead to reload, which brings row count, scroll
 * bars and picture back in step. The controller's match signal leads to revealMatch, which may
 * have to wait for the line index.
 */
#include "ui/editor/BigFileEditorView.h"

#include "editor/BigFileEngine.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/editor/TextEditorTabController.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The least time between two reloads caused by indexing progress.
constexpr qint64 kIndexReloadIntervalMs = 100;
constexpr int kCellPadding = 6;

QFont bigFileFont(qreal points)
{
    return scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), points);
}

} // namespace

// The controller is held by reference and must outlive the view; the engine is shared, so the view
// keeps it alive.
BigFileEditorView::BigFileEditorView(TextEditorTabController &controller, std::shared_ptr<BigFileEngine> engine,
                                     QWidget *parent)
    : QAbstractScrollArea(parent), m_controller(controller), m_engine(std::move(engine)),
      m_textFont(bigFileFont(12)), m_numberFont(bigFileFont(11))
{
    setObjectName(u"bigFileEditor"_s);
    viewport()->setObjectName(u"bigFileRows"_s);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // Enough characters to fill the text column whatever their width: the rest of a
    // long line is never laid out.
    const qreal narrowest = std::max<qreal>(1, QFontMetricsF(m_textFont).horizontalAdvance(u'i'));
    // The conversion to int drops a fraction of a character, which the 8 extra more than make up
    // for.
    m_visibleChars = int(kTextWidth / narrowest) + 8;
    m_rows = engineRows();
    m_sinceIndexReload.start();
    updateScrollBars();

    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    // The cases differ in what survives. Replaced or reloaded text drops the match, whose byte
    // offsets belonged to the old content. The end of indexing keeps it and retries a reveal that
    // was waiting.
    connect(m_engine.get(), &EditorBuffer::eventPublished, this, [this](const EditorBufferEvent &event) {
        using Kind = EditorBufferEvent::Kind;
        switch (event.kind) {
        case Kind::textReplaced:
        case Kind::fullReload:
            m_match.reset();
            reload();
            break;
        case Kind::indexingComplete:
            reload();
            if (m_revealPending)
                revealMatch();
            break;
        case Kind::indexingProgress:
            // Progress events that come too soon are skipped. Nothing is lost by that, because
            // indexingComplete reloads regardless of the timer.
            if (m_sinceIndexReload.elapsed() > kIndexReloadIntervalMs) {
                reload();
                m_sinceIndexReload.restart();
            }
            break;
        default:
            break;
        }
    });
    connect(&m_controller, &TextEditorTabController::bigMatchChanged, this, [this] {
        // Set before the attempt, so that a reveal which fails for want of an index stays pending.
        m_revealPending = true;
        revealMatch();
    });
}

qint64 BigFileEditorView::engineRows() const
{
    // Until the lines are counted, the row count is an estimate of 80 bytes per line: 8,000 bytes
    // give 100 rows. It may shrink or grow when the index is done.
    return m_engine->isIndexing() ? std::max<qint64>(0, m_engine->byteSize() / 80) : m_engine->lineCount();
}

// The text of one line for display, empty when the engine knows no range for it. The limit counts
// bytes, not characters, and bounds what is read from a very long line. Carriage returns are
// removed so that CRLF files show no stray character.
QString BigFileEditorView::cellText(qint64 line) const
{
    const std::optional<EditorRange> range = m_engine->lineByteRange(line);
    if (!range)
        return {};
    const bool cut = range->length > kCellByteLimit;
    QString shown = m_engine->text(range->location, range->location + std::min(range->length, kCellByteLimit));
    shown.remove(u'\r');
    if (cut)
        shown += u"…"_s;
    return shown;
}

void BigFileEditorView::reload()
{
    m_rows = engineRows();
    // The count can fall, for instance when an estimate of 100 rows turns out to be 40: current
    // row 70 then becomes 39. With no rows it becomes 0.
    if (m_current >= m_rows)
        m_current = std::max<qint64>(0, m_rows - 1);
    updateScrollBars();
    viewport()->update();
}

int BigFileEditorView::visibleRows() const
{
    // Counts whole rows only. The minimum of 1 keeps the page step and the paging keys working in
    // a tiny viewport.
    return std::max(1, viewport()->height() / kRowHeight);
}

qint64 BigFileEditorView::firstVisibleLine() const
{
    return qint64(verticalScrollBar()->value()) + 1;
}

void BigFileEditorView::updateScrollBars()
{
    const int page = visibleRows();
    // The range ends where the last page is full: 1,000 rows with 40 visible scroll up to 960. The
    // scroll bar holds an int, hence the cap below.
    const qint64 top = std::max<qint64>(0, m_rows - page);
    verticalScrollBar()->setRange(0, int(std::min<qint64>(top, std::numeric_limits<int>::max())));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    const int width = kNumberWidth + kTextWidth;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
}

void BigFileEditorView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Makes a 0-based row current and reports it to the controller as a 1-based line at column 1. Rows
// out of range are clamped, so the key handler can pass -1 or one past the end. With `reveal` the
// view scrolls just as far as needed.
void BigFileEditorView::setCurrent(qint64 row, bool reveal)
{
    if (m_rows <= 0)
        return;
    row = std::clamp<qint64>(row, 0, m_rows - 1);
    m_current = row;
    if (reveal) {
        const qint64 top = verticalScrollBar()->value();
        const int page = visibleRows();
        // With top 100 and 20 visible rows, row 120 is the first one below the screen; scrolling
        // to 101 makes it the last one shown. Row 95 becomes the top row.
        if (row < top)
            verticalScrollBar()->setValue(int(row));
        else if (row >= top + page)
            verticalScrollBar()->setValue(int(row - page + 1));
    }
    m_controller.setCaret(int(std::min<qint64>(row + 1, std::numeric_limits<int>::max())), 1);
    viewport()->update();
}

void BigFileEditorView::selectLine(qint64 line)
{
    setCurrent(line - 1, true);
}

// Scrolls to the controller's match and records it for paintRow. It is called when the match
// changes and again after indexing if the line was not known the first time.
void BigFileEditorView::revealMatch()
{
    const std::optional<EditorRange> match = m_controller.bigMatch();
    if (!match) {
        m_revealPending = false;
        return;
    }
    // A match found before the index is in place waits for it to know its line.
    const std::optional<qint64> line = m_engine->lineOfOffset(match->location);
    // Leaves m_revealPending set, which is what makes the indexingComplete handler call again.
    if (!line)
        return;
    m_revealPending = false;
    m_match = match;
    m_matchLine = *line;
    m_rows = engineRows();
    updateScrollBars();
    m_current = std::clamp<qint64>(*line - 1, 0, std::max<qint64>(0, m_rows - 1));
    // The match's row in the middle of the screen.
    verticalScrollBar()->setValue(int(std::max<qint64>(0, m_current - visibleRows() / 2)));
    int column = 1;
    // The column counts characters, not bytes: seven UTF-16 units between the line's start and the
    // match give column 8.
    if (const auto range = m_engine->lineByteRange(*line))
        column = int(m_engine->text(range->location, match->location).size()) + 1;
    m_controller.setCaret(int(std::min<qint64>(*line, std::numeric_limits<int>::max())), column);
    viewport()->update();
}

void BigFileEditorView::paintRow(QPainter &painter, qint64 row, int y)
{
    // Number and text shift left with horizontal scrolling, while the highlight of the current row
    // always spans the viewport.
    const int x0 = -horizontalScrollBar()->value();
    const qint64 line = row + 1;
    if (row == m_current)
        painter.fillRect(QRect(0, y, viewport()->width(), kRowHeight), OrvTheme::accentDim());

    painter.setFont(m_numberFont);
    painter.setPen(withAlpha(OrvTheme::textSecondary(), 0.6));
    painter.drawText(QRect(x0, y, kNumberWidth - kCellPadding, kRowHeight), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(line));

    const QString text = cellText(line);
    if (row == verticalScrollBar()->value())
        m_painted.text = !text.isEmpty();
    if (text.isEmpty())
        return;
    const QRect textRect(x0 + kNumberWidth + kCellPadding, y, kTextWidth - 2 * kCellPadding, kRowHeight);
    painter.save();
    // Keeps a long line inside the text column; m_visibleChars alone may let through more than
    // fits.
    painter.setClipRect(textRect.intersected(viewport()->rect()));
    painter.setFont(m_textFont);
    const QString shown = text.left(m_visibleChars);
    if (m_match && line == m_matchLine) {
        if (const auto range = m_engine->lineByteRange(line)) {
            // The highlight is placed by measuring the text before the match and the match itself.
            // Carriage returns go here as well, because the painted text has none and the widths
            // must agree with it.
            QString before = m_engine->text(range->location, m_match->location);
            QString inside = m_engine->text(m_match->location, m_match->end());
            before.remove(u'\r');
            inside.remove(u'\r');
            const QFontMetricsF metrics(m_textFont);
            const qreal left = metrics.horizontalAdvance(before);
            // At least 2 pixels, so an empty or very narrow match can still be seen.
            const qreal width = std::max<qreal>(2, metrics.horizontalAdvance(inside));
            painter.fillRect(QRectF(textRect.left() + left, y + 1, width, kRowHeight - 2),
                             withAlpha(OrvTheme::orange(), 0.45));
        }
    }
    painter.setPen(OrvTheme::textPrimary());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

void BigFileEditorView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), OrvTheme::surface());
    const qint64 top = verticalScrollBar()->value();
    // One row more than fits whole, to cover the part of a row at the bottom edge.
    const int page = visibleRows() + 1;
    // m_painted describes the latest frame and is reset before its rows are drawn; just the frame
    // counter runs on.
    m_painted.firstLine = top + 1;
    m_painted.rows = 0;
    m_painted.text = false;
    m_painted.matchLine = 0;
    for (int i = 0; i < page && top + i < m_rows; ++i) {
        paintRow(painter, top + i, i * kRowHeight);
        ++m_painted.rows;
        if (m_match && top + i + 1 == m_matchLine)
            m_painted.matchLine = m_matchLine;
    }
    ++m_painted.frames;
}

void BigFileEditorView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    // A click below the last row yields a row beyond the count and is ignored. The row clicked is
    // already on screen, so setCurrent is told not to scroll.
    const qint64 row = verticalScrollBar()->value() + qint64(event->position().y()) / kRowHeight;
    if (row < m_rows)
        setCurrent(row, false);
}

void BigFileEditorView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Makes the row under the pointer current first, since editSelectedLine works on m_current.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        editSelectedLine();
}

void BigFileEditorView::keyPressEvent(QKeyEvent *event)
{
    const int page = visibleRows();
    switch (event->key()) {
    case Qt::Key_Up: setCurrent(m_current - 1, true); break;
    case Qt::Key_Down: setCurrent(m_current + 1, true); break;
    case Qt::Key_PageUp:
        // Scrolling first moves the screen along with the row. With 20 visible rows, top 100 and
        // current row 105 become 80 and 85, and setCurrent then has nothing left to scroll.
        verticalScrollBar()->setValue(verticalScrollBar()->value() - page);
        setCurrent(m_current - page, true);
        break;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        setCurrent(m_current + page, true);
        break;
    case Qt::Key_Home:
        // Without Ctrl the key goes to the base class; the same holds for End.
        if (!(event->modifiers() & Qt::ControlModifier))
            return QAbstractScrollArea::keyPressEvent(event);
        setCurrent(0, true);
        break;
    case Qt::Key_End:
        if (!(event->modifiers() & Qt::ControlModifier))
            return QAbstractScrollArea::keyPressEvent(event);
        setCurrent(m_rows - 1, true);
        break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
}

void BigFileEditorView::replaceLine(qint64 number, const QString &text)
{
    // Looks the range up by line number at the moment of saving, because the buffer may have
    // changed while the dialog was open. A line that no longer exists ends the edit without a
    // message.
    const std::optional<EditorRange> range = m_engine->lineByteRange(number);
    if (!range)
        return;
    // A refused replacement is reported to the controller, and the view is left as it was.
    if (const auto replaced = m_engine->replaceRange(*range, text, m_engine->undoStack()); !replaced) {
        m_controller.noteError(replaced.error());
        return;
    }
    reload();
}

void BigFileEditorView::editSelectedLine()
{
    if (m_rows <= 0)
        return;
    // Row numbers rest on an estimate while indexing runs, so a row cannot yet be tied to a line.
    if (m_engine->isIndexing()) {
        // Read-only until every line is known.
        m_controller.noteError(BigFileEngine::editsWaitForIndexText());
        return;
    }
    // Fixed before the dialog opens: exec runs its own event loop, in which m_current can still
    // change. Title and replacement therefore refer to the same line.
    const qint64 number = m_current + 1;
    QDialog dialog(this);
    dialog.setObjectName(u"bigFileLineDialog"_s);
    dialog.setWindowTitle(u"Editar linha "_s + QString::number(number));
    auto *v = new QVBoxLayout(&dialog);
    auto *title = new QLabel(u"Editar linha "_s + QString::number(number), &dialog);
    title->setFont(scaledFont(title->font(), 13, QFont::Bold));
    v->addWidget(title);
    v->addWidget(new QLabel(u"Edição linha-a-linha (V1). Use o prompt da IA para refactors maiores."_s, &dialog));
    auto *text = new QPlainTextEdit(m_engine->line(number).value_or(QString()), &dialog);
    text->setObjectName(u"bigFileLineText"_s);
    text->setFont(bigFileFont(12));
    text->setFixedSize(600, 100);
    v->addWidget(text);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(u"Salvar"_s, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(u"Cancelar"_s, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    v->addWidget(buttons);
    if (dialog.exec() == QDialog::Accepted)
        replaceLine(number, text->toPlainText());
}

} // namespace orv

#include "moc_BigFileEditorView.cpp"
