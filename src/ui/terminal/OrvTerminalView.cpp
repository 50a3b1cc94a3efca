#include "ui/terminal/OrvTerminalView.h"

#include "terminal/TerminalScreen.h"
#include "ui/base/OrvTheme.h"
#include "ui/terminal/TerminalGlyphCache.h"
#include "ui/terminal/TerminalKeyMapper.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QVarLengthArray>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orv {

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kBlinkMs{530};
constexpr std::chrono::milliseconds kFrameInterval{16};
constexpr std::chrono::milliseconds kSlowestFrameInterval{100};
constexpr int kFillBand = 48; // pixel rows
constexpr std::chrono::milliseconds kTextBlinkMs{500};

std::optional<MouseButton> mouseButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::MiddleButton: return MouseButton::Middle;
    case Qt::RightButton: return MouseButton::Right;
    default: return std::nullopt;
    }
}

} // namespace


OrvTerminalView::OrvTerminalView(QWidget *parent, TimerSource *timers)
    : QWidget(parent), m_colors(palette()),
      m_blinkTimer(this,
                   [this] {
                       m_blinkOn = !m_blinkOn;
                       update(cursorRect());
                   },
                   timers),
      m_textBlinkTimer(this,
                       [this] {
                           m_textBlinkOn = !m_textBlinkOn;
                           for (int r = 0; r < int(m_blinkRows.size()); ++r) {
                               if (m_blinkRows[size_t(r)])
                                   update(viewRowRect(viewRowOfScreenRow(r)));
                           }
                       },
                       timers),
      m_glyphs(std::make_unique<TerminalGlyphCache>()), m_paintThrottle(kFrameInterval, nullptr, timers),
      m_resizeThrottle(40ms, nullptr, timers)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    setAutoFillBackground(false);

    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setCursor(Qt::ArrowCursor);
    m_scrollBar->setRange(0, 0);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_updatingScrollBar && m_screen)
            setScrollOffset(m_scrollBar->maximum() - value);
    });

    connect(&m_paintThrottle, &CoalescingTimer::triggered, this, &OrvTerminalView::flushPaint);
    connect(&m_resizeThrottle, &CoalescingTimer::triggered, this, &OrvTerminalView::flushResize);
    m_blinkTimer.setInterval(kBlinkMs);
    m_blinkTimer.setRepeating(true);
    m_textBlinkTimer.setInterval(kTextBlinkMs);
    m_textBlinkTimer.setRepeating(true);
    setFontSize(kDefaultFontSize);
}

OrvTerminalView::~OrvTerminalView() = default;

QSize OrvTerminalView::sizeHint() const
{
    return {80 * m_cellWidth + m_scrollBar->sizeHint().width(), 24 * m_cellHeight};
}

void OrvTerminalView::setScreen(TerminalScreen *screen)
{
    for (const auto &c : m_screenConnections)
        disconnect(c);
    m_screenConnections.clear();
    m_screen = screen;
    m_selection.clear();
    m_scrollOffset = 0;
    m_frame = TerminalFrame{};
    m_blinkRows.clear();
    if (screen) {
        // The screen may be fed on another thread: its signals arrive queued.
        m_screenConnections << connect(screen, &TerminalScreen::damaged, this, &OrvTerminalView::onDamaged)
                            << connect(screen, &TerminalScreen::modesChanged, this, &OrvTerminalView::onModesChanged)
                            << connect(screen, &TerminalScreen::bellRang, this, &OrvTerminalView::onBell)
                            << connect(screen, &QObject::destroyed, this, [this] { setScreen(nullptr); });
        onModesChanged();
        m_wantedGrid = QSize();
        requestGridUpdate();
    }
    updateScrollBar();
    invalidateAll();
}

void OrvTerminalView::setFontSize(double points)
{
    if (!(points > 0) || points > 200)
        return;
    m_fontSize = points;
    QFont base = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    base.setStyleHint(QFont::Monospace);
    base.setFixedPitch(true);
    base.setKerning(false);
    base.setPointSizeF(points);
    const QFontMetricsF metrics(base);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('M'));
    m_cellWidth = std::max(1, int(std::ceil(advance)));
    m_cellHeight = std::max(1, int(std::ceil(metrics.height())));
    m_ascent = int(std::round(metrics.ascent()));
    QFont bold = base;
    bold.setBold(true);
    QFont italic = base;
    italic.setItalic(true);
    QFont boldItalic = bold;
    boldItalic.setItalic(true);
    m_variantFonts = {base, bold, italic, boldItalic};
    m_spacedFonts = {};
    m_glyphs->setFonts(m_variantFonts);
    updateGeometry();
    requestGridUpdate();
    invalidateAll();
}

QRect OrvTerminalView::terminalArea() const
{
    return QRect(0, 0, std::max(0, width() - m_scrollBar->width()), height());
}

QSize OrvTerminalView::fittingGrid() const
{
    const QRect area = terminalArea();
    return {std::max(1, area.width() / m_cellWidth), std::max(TerminalScreen::kMinRows, area.height() / m_cellHeight)};
}

void OrvTerminalView::requestGridUpdate()
{
    // A hidden view has no real size yet; it reports its grid once shown.
    if (!m_screen || !isVisible() || width() <= 0 || height() <= 0)
        return;
    const QSize grid = fittingGrid();
    if (grid == m_wantedGrid)
        return;
    m_wantedGrid = grid;
    m_resizeThrottle.request();
}

void OrvTerminalView::flushResize()
{
    if (m_wantedGrid.isValid())
        Q_EMIT gridResized(m_wantedGrid.width(), m_wantedGrid.height());
}

void OrvTerminalView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    requestGridUpdate();
    if (std::exchange(m_missedFrames, false))
        onDamaged({});
}

void OrvTerminalView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_resizedSincePaint = true;
    const int barWidth = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    requestGridUpdate();
    invalidateAll();
}

// ---- history scrolling --------------------------------------------------------

qint64 OrvTerminalView::topLine() const
{
    // Scrolled back, the view stays on its lines while output pushes the history on.
    return m_scrollOffset > 0 ? m_anchorTop : m_frame.firstVisibleLineNumber;
}

void OrvTerminalView::setScrollOffset(int lines)
{
    if (!m_screen)
        return;
    lines = std::clamp(lines, 0, m_screen->scrollbackLineCount());
    if (lines == m_scrollOffset)
        return;
    m_scrollOffset = lines;
    m_anchorTop = m_screen->firstVisibleLineNumber() - lines;
    updateScrollBar();
    invalidateAll();
}

void OrvTerminalView::scrollHistory(int lines)
{
    setScrollOffset(m_scrollOffset + lines);
}

void OrvTerminalView::scrollToBottom()
{
    setScrollOffset(0);
}

void OrvTerminalView::updateScrollBar()
{
    const int history = m_screen ? m_screen->scrollbackLineCount() : 0;
    m_updatingScrollBar = true;
    m_scrollBar->setRange(0, history);
    m_scrollBar->setPageStep(m_screen ? m_screen->rows() : 1);
    m_scrollBar->setValue(history - m_scrollOffset);
    m_updatingScrollBar = false;
}

// ---- repaint -------------------------------------------------------------------

void OrvTerminalView::invalidateAll()
{
    m_dirty = QRegion(rect());
    m_paintThrottle.request();
}

QRect OrvTerminalView::viewRowRect(int viewRow) const
{
    return QRect(0, viewRow * m_cellHeight, width(), m_cellHeight);
}

int OrvTerminalView::viewRowOfScreenRow(int row) const
{
    return int(m_frame.firstVisibleLineNumber + row - topLine());
}

LineSize OrvTerminalView::lineSizeOfViewRow(int viewRow) const
{
    const qint64 row = topLine() + viewRow - m_frame.firstVisibleLineNumber;
    if (row >= 0 && row < qint64(m_frame.lineSizes.size()))
        return m_frame.lineSizes[size_t(row)];
    if (m_screen && row < 0)
        return m_screen->lineSize(int(row));
    return LineSize::Single;
}

void OrvTerminalView::onDamaged(const QRect &)
{
    if (!m_screen)
        return;
    if (!isVisible()) {
        // A hidden view takes no frames: it catches up in one when it shows.
        m_missedFrames = true;
        return;
    }
    if (m_scrollOffset > 0) {
        // Keep showing the same lines while new output pushes the history on.
        const int offset = int(std::clamp<qint64>(m_screen->firstVisibleLineNumber() - m_anchorTop, 0,
                                                  m_screen->scrollbackLineCount()));
        if (offset != m_scrollOffset) {
            m_scrollOffset = offset;
            m_anchorTop = m_screen->firstVisibleLineNumber() - offset;
        }
    }
    m_paintThrottle.request();
}

void OrvTerminalView::flushPaint()
{
    if (m_screen) {
        const CellPosition oldCursor = m_frame.cursor;
        const int oldCursorViewRow = viewRowOfScreenRow(oldCursor.row);
        const qint64 oldFirst = m_frame.firstVisibleLineNumber;
        const bool oldReverse = m_frame.reverseVideo;
        if (m_screen->updateFrame(m_frame)) {
            if (m_scrollOffset > 0 || oldFirst != m_frame.firstVisibleLineNumber || oldReverse != m_frame.reverseVideo) {
                // The terminal only: the scroll bar beside it repaints itself when it
                // moves, and a repaint of it on every frame of a flood woke the raster
                // engine's thread pool for its tall fills.
                m_dirty = QRegion(terminalArea());
            } else {
                // Only the cells that changed, one more on each side for a glyph
                // that reaches into its neighbour (italics, wide halves).
                for (int r = 0; r < int(m_frame.changed.size()); ++r) {
                    if (!m_frame.changed[size_t(r)])
                        continue;
                    const auto [from, to] = m_frame.changedColumns[size_t(r)];
                    const int left = std::max(0, from - 1) * m_cellWidth;
                    m_dirty += QRect(left, r * m_cellHeight, (std::min(to + 2, m_frame.grid.width()) * m_cellWidth) - left,
                                     m_cellHeight);
                }
                if (!(oldCursor == m_frame.cursor)) {
                    m_dirty += QRect(oldCursor.column * m_cellWidth, oldCursorViewRow * m_cellHeight, 2 * m_cellWidth,
                                     m_cellHeight);
                    m_dirty += cursorRect();
                }
            }
            updateTextBlink();
        }
        // Output grows the history chunk by chunk; the scroll bar follows once a frame.
        updateScrollBar();
    }
    if (m_dirty.isEmpty())
        return;
    // The first frame after a quiet spell (a typed key's echo) is painted and sent to
    // the window system now rather than on the next pass of the event loop; frames of
    // a flood go the usual way, merged with whatever else repaints.
    const bool quiet = !m_sinceFrame.isValid() || m_sinceFrame.elapsed() >= kFrameInterval.count();
    m_sinceFrame.start();
    if (quiet && isVisible() && !m_resizedSincePaint)
        repaint(m_dirty);
    else
        update(m_dirty);
    m_dirty = QRegion();
}

void OrvTerminalView::updateTextBlink()
{
    m_blinkRows.resize(m_frame.rows.size(), false);
    bool any = false;
    for (size_t r = 0; r < m_frame.rows.size(); ++r) {
        if (r < m_frame.changed.size() && m_frame.changed[r]) {
            const auto &cells = m_frame.rows[r];
            m_blinkRows[r] = std::any_of(cells.begin(), cells.end(), [](const TerminalCell &c) {
                return c.attributes.testFlag(CellAttribute::Blink) && !c.isBlank();
            });
        }
        any = any || m_blinkRows[r];
    }
    // Blinking stops, text shown, while the window is not the active one.
    const bool run = any && isActiveWindow();
    if (run && !m_textBlinkTimer.isActive()) {
        m_textBlinkTimer.start();
    } else if (!run && m_textBlinkTimer.isActive()) {
        m_textBlinkTimer.stop();
        if (!m_textBlinkOn) {
            m_textBlinkOn = true;
            invalidateAll();
        }
    }
}

void OrvTerminalView::onModesChanged()
{
    if (!m_screen)
        return;
    const bool blinking = m_screen->isCursorBlinking() && hasFocus();
    if (blinking && !m_blinkTimer.isActive())
        m_blinkTimer.start();
    else if (!blinking)
        m_blinkTimer.stop();
    m_blinkOn = true;
    // Motion reports without a button need every move.
    const MouseTracking mouse = m_screen->mouseTracking();
    setMouseTracking(mouse == MouseTracking::Move);
    setCursor(mouse == MouseTracking::None ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (m_screen->isAlternateScreen())
        m_scrollOffset = 0;
    updateScrollBar();
    invalidateAll();
}

void OrvTerminalView::onBell()
{
    if (m_lastBell.isValid() && m_lastBell.elapsed() < 200)
        return;
    m_lastBell.start();
    QApplication::beep();
}

std::vector<TerminalCell> OrvTerminalView::cellsOfLine(qint64 line) const
{
    if (!m_screen)
        return {};
    const qint64 row = line - m_screen->firstVisibleLineNumber();
    if (row < -m_screen->scrollbackLineCount() || row >= m_screen->rows())
        return {};
    return m_screen->lineCells(int(row));
}

TerminalSelection::LineReader OrvTerminalView::lineReader() const
{
    return [this](qint64 line) {
        SelectionLine out{cellsOfLine(line), false};
        if (m_screen && !out.cells.empty())
            out.wrapped = m_screen->isLineWrapped(int(line - m_screen->firstVisibleLineNumber()));
        return out;
    };
}

OrvTerminalView::Style OrvTerminalView::styleOf(const TerminalCell &cell, bool selected) const
{
    Style s;
    s.foreground = m_colors.resolveRgb(cell.foreground, true);
    s.background = m_colors.resolveRgb(cell.background, false);
    // The screen keeps cells as the program wrote them; reverse screen mode is
    // applied here, once.
    const bool inverse = cell.attributes.testFlag(CellAttribute::Inverse) != m_frame.reverseVideo;
    if (inverse)
        std::swap(s.foreground, s.background);
    if (cell.attributes.testFlag(CellAttribute::Dim))
        s.foreground = mixColors(QColor::fromRgba(s.foreground), QColor::fromRgba(s.background), 0.45).rgba();
    if (cell.attributes.testFlag(CellAttribute::Conceal)
        || (cell.attributes.testFlag(CellAttribute::Blink) && !m_textBlinkOn))
        s.foreground = s.background;
    if (selected) {
        s.foreground = m_colors.selectionText().rgba();
        s.background = m_colors.selection().rgba();
    }
    // paintEvent has laid the screen's own background (the text colour in
    // reverse screen mode) under every cell; only other colours are filled.
    s.defaultBackground = s.background == (m_frame.reverseVideo ? m_colors.foreground() : m_colors.background()).rgba();
    return s;
}

const QPen &OrvTerminalView::penOf(QRgb colour) const
{
    // A pen made from a colour is a new allocation each time; a full-screen program
    // changes colour every few cells, among a few dozen colours at most.
    PenSlot &slot = m_pens[(colour ^ (colour >> 9) ^ (colour >> 17)) % m_pens.size()];
    if (!slot.used || slot.colour != colour)
        slot = {colour, QPen(QColor::fromRgba(colour)), true};
    return slot.pen;
}

const QFont &OrvTerminalView::fontFor(const TerminalCell &cell) const
{
    return spacedFont(variantOf(cell));
}

const QFont &OrvTerminalView::spacedFont(int variant) const
{
    // Glyphs are placed on the grid one by one; the spacing only matters to text drawn as
    // a string (the input method's preedit, a character no font has a glyph for). Made on
    // first use: each variant's metrics load a font of its own, and most screens never
    // show bold or italic text.
    std::optional<QFont> &spaced = m_spacedFonts[size_t(variant)];
    if (!spaced) {
        QFont f = m_variantFonts[size_t(variant)];
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        const qreal own = QFontMetricsF(f).horizontalAdvance(QLatin1Char('M'));
        f.setLetterSpacing(QFont::AbsoluteSpacing, m_cellWidth - own);
        spaced = f;
    }
    return *spaced;
}

int OrvTerminalView::variantOf(const TerminalCell &cell) const
{
    return (cell.attributes.testFlag(CellAttribute::Bold) ? 1 : 0)
           + (cell.attributes.testFlag(CellAttribute::Italic) ? 2 : 0);
}

void OrvTerminalView::drawLine(QPainter &painter, int viewRow, const std::vector<TerminalCell> &cells, qint64 line,
                               int fromColumn, int toColumn)
{
    const int y = viewRow * m_cellHeight;
    const int columns = std::min({int(cells.size()), terminalArea().width() / m_cellWidth + 1, toColumn + 1});
    const int start = std::clamp(fromColumn, 0, std::max(0, columns));
    const bool anySelected = !m_selection.isEmpty() && line >= m_selection.start().line
                             && line <= m_selection.end().line;

    m_styles.resize(size_t(std::max(0, columns)));
    // Neighbours mostly share a style: it is worked out again only where the
    // colours, the attributes or the selection change.
    bool selectedBefore = false;
    for (int c = start; c < columns; ++c) {
        const TerminalCell &cell = cells[size_t(c)];
        const bool selected = anySelected && m_selection.contains(line, c);
        const TerminalCell *before = c > start ? &cells[size_t(c - 1)] : nullptr;
        if (before && cell.foreground == before->foreground && cell.background == before->background
            && cell.attributes == before->attributes && selected == selectedBefore)
            m_styles[size_t(c)] = m_styles[size_t(c - 1)];
        else
            m_styles[size_t(c)] = styleOf(cell, selected);
        selectedBefore = selected;
    }
    const std::vector<Style> &styles = m_styles;

    // Backgrounds first, in runs, so a wide glyph is not cut by its neighbour's fill.
    // paintEvent has already laid the default background under everything.
    for (int c = start; c < columns;) {
        int end = c + 1;
        while (end < columns && styles[size_t(end)].background == styles[size_t(c)].background
               && styles[size_t(end)].defaultBackground == styles[size_t(c)].defaultBackground)
            ++end;
        if (!styles[size_t(c)].defaultBackground)
            painter.fillRect(QRect(c * m_cellWidth, y, (end - c) * m_cellWidth, m_cellHeight),
                             QColor::fromRgba(styles[size_t(c)].background));
        c = end;
    }

    // Text: the cells of one colour and one font go out as one glyph run, each
    // glyph at its cell's position; a character with combining marks, which
    // needs shaping, is drawn as text on its own.
    const qreal baseline = y + m_ascent;
    // The run's lists are kept from run to run: a glyph run shares them while it is
    // drawn and lets go after, so no run allocates.
    QList<quint32> &glyphs = m_runGlyphs;
    QList<QPointF> &positions = m_runPositions;
    glyphs.clear();
    positions.clear();
    int runFont = -1;
    QRgb runColor = 0;
    const auto flush = [&] {
        if (glyphs.isEmpty())
            return;
        {
            QGlyphRun run;
            run.setRawFont(m_glyphs->rawFont(runFont));
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter.setPen(penOf(runColor));
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        glyphs.clear();
        positions.clear();
    };
    for (int c = start; c < columns; ++c) {
        const TerminalCell &cell = cells[size_t(c)];
        if (cell.isWideContinuation() || cell.isBlank() || (cell.chars[0] == u' ' && cell.chars[1] == 0))
            continue;
        const Style &style = styles[size_t(c)];
        if (style.foreground == style.background)
            continue;
        const auto variant = TerminalGlyphCache::Variant(variantOf(cell));
        const TerminalGlyphCache::Glyph g =
            cell.chars[1] == 0 ? m_glyphs->glyph(cell.chars[0], variant) : TerminalGlyphCache::Glyph{};
        if (g.font < 0) {
            // Shaped once and kept: drawn as text, a cluster was shaped on every paint.
            flush();
            size_t count = 0;
            while (count < cell.chars.size() && cell.chars[count] != 0)
                ++count;
            const QList<QGlyphRun> &runs = m_glyphs->shaped(std::u32string_view(cell.chars.data(), count), variant);
            painter.setPen(penOf(style.foreground));
            for (const QGlyphRun &run : runs)
                painter.drawGlyphRun(QPointF(c * m_cellWidth, baseline), run);
            continue;
        }
        if (g.font != runFont || style.foreground != runColor) {
            flush();
            runFont = g.font;
            runColor = style.foreground;
        }
        glyphs.append(g.index);
        positions.append(QPointF(c * m_cellWidth, baseline));
    }
    flush();

    // Decorations.
    const int underlineY = std::min(y + m_cellHeight - 1, int(baseline) + 2);
    for (int c = start; c < columns; ++c) {
        const TerminalCell &cell = cells[size_t(c)];
        const CellAttributes a = cell.attributes;
        if (!(a & (CellAttribute::Underline | CellAttribute::DoubleUnderline | CellAttribute::CurlyUnderline
                   | CellAttribute::Strike)))
            continue;
        const int x0 = c * m_cellWidth;
        const int x1 = x0 + m_cellWidth * (cell.width == 2 ? 2 : 1);
        painter.setPen(QPen(QColor::fromRgba(styles[size_t(c)].foreground), 1));
        if (a.testFlag(CellAttribute::Underline))
            painter.drawLine(x0, underlineY, x1 - 1, underlineY);
        if (a.testFlag(CellAttribute::DoubleUnderline)) {
            painter.drawLine(x0, underlineY - 2, x1 - 1, underlineY - 2);
            painter.drawLine(x0, underlineY, x1 - 1, underlineY);
        }
        if (a.testFlag(CellAttribute::CurlyUnderline)) {
            QPainterPath wave;
            wave.moveTo(x0, underlineY);
            for (int x = x0; x < x1; x += 4) {
                wave.quadTo(x + 1, underlineY - 2, x + 2, underlineY);
                wave.quadTo(x + 3, underlineY + 2, x + 4, underlineY);
            }
            painter.drawPath(wave);
        }
        if (a.testFlag(CellAttribute::Strike)) {
            const int strikeY = y + m_ascent * 2 / 3;
            painter.drawLine(x0, strikeY, x1 - 1, strikeY);
        }
    }
}

QRect OrvTerminalView::cursorRect() const
{
    if (!m_screen || m_frame.rows.empty())
        return {};
    const CellPosition pos = m_frame.cursor;
    const int viewRow = viewRowOfScreenRow(pos.row);
    bool wide = false;
    if (pos.row >= 0 && pos.row < int(m_frame.rows.size()) && pos.column >= 0
        && pos.column < int(m_frame.rows[size_t(pos.row)].size()))
        wide = m_frame.rows[size_t(pos.row)][size_t(pos.column)].width == 2;
    const int cell = lineSizeOfViewRow(viewRow) == LineSize::Single ? m_cellWidth : 2 * m_cellWidth;
    return QRect(pos.column * cell, viewRow * m_cellHeight, cell * (wide ? 2 : 1), m_cellHeight);
}

void OrvTerminalView::drawCursor(QPainter &painter)
{
    const int viewRow = viewRowOfScreenRow(m_frame.cursor.row);
    if (!m_frame.cursorVisible || viewRow < 0 || viewRow >= m_frame.grid.height())
        return;
    const QRect r = cursorRect();
    const QColor color = m_frame.reverseVideo ? m_colors.background() : m_colors.foreground();
    const QColor under = m_frame.reverseVideo ? m_colors.foreground() : m_colors.background();
    if (!m_preedit.isEmpty()) {
        // Text being composed by the input method sits at the cursor, underlined.
        const QFont &font = spacedFont(0);
        painter.setFont(font);
        const int w = std::max(r.width(), int(QFontMetricsF(font).horizontalAdvance(m_preedit)));
        painter.fillRect(QRect(r.topLeft(), QSize(w, r.height())), under);
        painter.setPen(color);
        painter.drawText(QPointF(r.x(), r.y() + m_ascent), m_preedit);
        painter.drawLine(r.x(), r.bottom(), r.x() + w, r.bottom());
        return;
    }
    if (!hasFocus()) {
        painter.setPen(color);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        return;
    }
    if (!m_blinkOn)
        return;
    switch (m_frame.cursorShape) {
    case CursorShape::Block: {
        painter.fillRect(r, color);
        const TerminalCell &cell = m_frame.rows[size_t(m_frame.cursor.row)][size_t(m_frame.cursor.column)];
        if (!cell.isBlank()) {
            painter.save();
            painter.setClipRect(r, Qt::IntersectClip);
            painter.setFont(fontFor(cell));
            painter.setPen(under);
            // The character under the cursor at its line's size.
            const LineSize size = lineSizeOfViewRow(viewRow);
            painter.translate(r.x(), r.y() - (size == LineSize::DoubleHeightBottom ? m_cellHeight : 0));
            if (size != LineSize::Single)
                painter.scale(2, size == LineSize::DoubleWidth ? 1 : 2);
            painter.drawText(QPointF(0, m_ascent), cell.text());
            painter.restore();
        }
        break;
    }
    case CursorShape::Underline:
        painter.fillRect(QRect(r.x(), r.bottom() - 1, r.width(), 2), color);
        break;
    case CursorShape::Bar:
        painter.fillRect(QRect(r.x(), r.y(), 2, r.height()), color);
        break;
    }
}

void OrvTerminalView::paintEvent(QPaintEvent *event)
{
    QElapsedTimer took;
    took.start();
    m_resizedSincePaint = false;
    // A paint of the whole view (the window's first frame, an expose) shows the screen as
    // it is now: output parsed since the last frame (the first prompt, at start) would
    // otherwise wait for the next one, which a costly first frame spaces far out.
    if (m_screen && QRegion(terminalArea()).subtracted(event->region()).isEmpty()) {
        if (m_screen->updateFrame(m_frame))
            updateTextBlink();
        m_dirty = QRegion();
    }
    paintTerminal(event);
    // Frame pacing: while output floods in, a costly frame (many fallback-font
    // glyphs, a software display) spaces out the next ones, so painting keeps to
    // about a quarter of this thread and leaves the processor to the program and
    // the pty thread. A cheap frame brings the usual rate back at once.
    const auto cost = std::chrono::milliseconds(took.elapsed());
    m_paintThrottle.setInterval(std::clamp(4 * cost, kFrameInterval, kSlowestFrameInterval));
}

void OrvTerminalView::paintTerminal(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = terminalArea();
    // In bands: the raster engine hands a fill of more than about a hundred pixel rows
    // to its thread pool, and waking those threads every frame of a flood costs more
    // than the fill.
    const QColor ground = m_frame.reverseVideo ? m_colors.foreground() : m_colors.background();
    // Only what changed is exposed (a few cells of a cursor-addressed update); the
    // painter is clipped to it, so each row draws just the columns that reach it.
    const QRegion &exposedRegion = event->region();
    for (const QRect &exposed : exposedRegion) {
        for (int y = exposed.top(); y <= exposed.bottom(); y += kFillBand)
            painter.fillRect(QRect(exposed.left(), y, exposed.width(), std::min(kFillBand, exposed.bottom() + 1 - y)),
                             ground);
    }
    if (!m_screen || m_frame.rows.empty())
        return;
    painter.setClipRegion(exposedRegion.intersected(area));
    const int first = std::max(0, event->rect().top() / m_cellHeight);
    const int last = std::min(m_frame.grid.height() - 1, event->rect().bottom() / m_cellHeight);
    const qint64 top = topLine();
    for (int viewRow = first; viewRow <= last; ++viewRow) {
        const QRect reach = exposedRegion.intersected(viewRowRect(viewRow)).boundingRect();
        if (reach.isEmpty())
            continue;
        const int fromColumn = std::max(0, reach.left() / m_cellWidth - 1);
        const int toColumn = reach.right() / m_cellWidth + 1;
        const qint64 line = top + viewRow;
        const qint64 row = line - m_frame.firstVisibleLineNumber;
        const LineSize size = lineSizeOfViewRow(viewRow);
        if (row >= 0 && row < qint64(m_frame.rows.size())) {
            if (size == LineSize::Single)
                drawLine(painter, viewRow, m_frame.rows[size_t(row)], line, fromColumn, toColumn);
            else
                drawSizedLine(painter, viewRow, m_frame.rows[size_t(row)], line, size);
        } else {
            // History: read from the screen, only while scrolled back.
            if (size == LineSize::Single)
                drawLine(painter, viewRow, cellsOfLine(line), line, fromColumn, toColumn);
            else
                drawSizedLine(painter, viewRow, cellsOfLine(line), line, size);
        }
    }
    drawCursor(painter);
}

void OrvTerminalView::drawSizedLine(QPainter &painter, int viewRow, const std::vector<TerminalCell> &cells,
                                    qint64 line, LineSize size)
{
    // The line is drawn as row 0 under a transform: twice as wide, and for a
    // double-height half twice as tall with the other half clipped away.
    painter.save();
    painter.setClipRect(viewRowRect(viewRow).intersected(terminalArea()), Qt::IntersectClip);
    const int top = viewRow * m_cellHeight - (size == LineSize::DoubleHeightBottom ? m_cellHeight : 0);
    painter.translate(0, top);
    painter.scale(2, size == LineSize::DoubleWidth ? 1 : 2);
    // Whole: its cells are twice as wide, so the exposed columns do not map onto them.
    drawLine(painter, 0, cells, line, 0, int(cells.size()));
    painter.restore();
}

void OrvTerminalView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        updateTextBlink();
        // Another window may show the same session (the drop-down terminal): the window
        // the user turns to sizes the pseudo-terminal again.
        if (isActiveWindow()) {
            m_wantedGrid = QSize();
            requestGridUpdate();
        }
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        m_colors = TerminalColors(palette());
        invalidateAll();
    }
    QWidget::changeEvent(event);
}

// ---- keyboard -------------------------------------------------------------------

bool OrvTerminalView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool alternate = m_screen && m_screen->isAlternateScreen();
        if (TerminalKeyMapper::takesKeyFromShortcuts(key->key(), key->modifiers(), key->text(), alternate)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool OrvTerminalView::focusNextPrevChild(bool)
{
    return false; // Tab belongs to the shell
}

void OrvTerminalView::send(const QByteArray &bytes)
{
    if (!bytes.isEmpty())
        Q_EMIT inputProduced(bytes);
}

void OrvTerminalView::afterInput()
{
    scrollToBottom();
    m_blinkOn = true;
    if (m_blinkTimer.isActive())
        m_blinkTimer.start();
}

void OrvTerminalView::keyPressEvent(QKeyEvent *event)
{
    if (!m_screen) {
        QWidget::keyPressEvent(event);
        return;
    }
    const KeyAction action =
        TerminalKeyMapper::map(event->key(), event->modifiers(), event->text(), m_screen->isAlternateScreen());
    switch (action.kind) {
    case KeyAction::Kind::None:
        QWidget::keyPressEvent(event);
        return;
    case KeyAction::Kind::Copy:
        copySelection();
        break;
    case KeyAction::Kind::Paste:
        pasteClipboard();
        break;
    case KeyAction::Kind::ScrollPage:
        scrollHistory(action.pages * std::max(1, m_screen->rows() - 1));
        break;
    case KeyAction::Kind::Key:
        send(m_screen->encodeKey(action.key, action.modifiers));
        m_selection.clear();
        afterInput();
        break;
    case KeyAction::Kind::Text:
        send(m_screen->encodeText(action.text, action.modifiers));
        m_selection.clear();
        afterInput();
        break;
    }
    event->accept();
}

void OrvTerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_screen && !event->commitString().isEmpty()) {
        send(m_screen->encodeText(event->commitString()));
        afterInput();
    }
    m_preedit = event->preeditString();
    update(cursorRect().adjusted(0, 0, width(), 0));
    event->accept();
}

QVariant OrvTerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImFont:
        return spacedFont(0);
    case Qt::ImHints:
        return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return 0;
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
        return QString();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void OrvTerminalView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_screen) {
        send(m_screen->encodeFocus(true));
        onModesChanged();
    }
    update(cursorRect());
}

void OrvTerminalView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_blinkTimer.stop();
    m_blinkOn = true;
    if (m_screen)
        send(m_screen->encodeFocus(false));
    update(cursorRect());
}

// ---- clipboard ------------------------------------------------------------------

QString OrvTerminalView::selectedText() const
{
    return m_selection.text(lineReader());
}

void OrvTerminalView::selectAll()
{
    if (!m_screen)
        return;
    const qint64 first = m_screen->firstVisibleLineNumber() - m_screen->scrollbackLineCount();
    m_selection.begin({first, 0}, SelectionMode::Line, lineReader());
    m_selection.extend({m_screen->firstVisibleLineNumber() + m_screen->rows() - 1, 0}, lineReader());
    invalidateAll();
}

void OrvTerminalView::copySelection()
{
    if (m_selection.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Clipboard);
}

void OrvTerminalView::pasteClipboard()
{
    if (!m_screen)
        return;
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return;
    send(m_screen->encodePaste(text));
    afterInput();
}

void OrvTerminalView::pastePrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_screen || !clipboard->supportsSelection())
        return;
    const QString text = clipboard->text(QClipboard::Selection);
    if (text.isEmpty())
        return;
    send(m_screen->encodePaste(text));
    afterInput();
}

// ---- mouse ----------------------------------------------------------------------

CellPosition OrvTerminalView::cellAt(QPointF pos) const
{
    const int rows = m_screen ? m_screen->rows() : 1;
    const int cols = m_screen ? m_screen->columns() : 1;
    const int viewRow = std::clamp(int(pos.y()) / m_cellHeight, 0, rows - 1);
    const int cell = lineSizeOfViewRow(viewRow) == LineSize::Single ? m_cellWidth : 2 * m_cellWidth;
    return {std::clamp(viewRow - m_scrollOffset, 0, rows - 1), std::clamp(int(pos.x()) / cell, 0, cols - 1)};
}

SelectionPoint OrvTerminalView::selectionPointAt(QPointF pos, bool betweenCells) const
{
    const int rows = m_screen ? m_screen->rows() : 1;
    const int cols = m_screen ? m_screen->columns() : 1;
    const int viewRow = std::clamp(int(std::floor(pos.y() / m_cellHeight)), 0, rows - 1);
    const int cell = lineSizeOfViewRow(viewRow) == LineSize::Single ? m_cellWidth : 2 * m_cellWidth;
    const double x = pos.x() / cell;
    const int column = betweenCells ? std::clamp(int(std::lround(x)), 0, cols) : std::clamp(int(x), 0, cols - 1);
    return {topLine() + viewRow, column};
}

bool OrvTerminalView::programTakesMouse(Qt::KeyboardModifiers modifiers) const
{
    // Shift keeps the mouse for selecting, as in xterm.
    return m_screen && m_screen->mouseTracking() != MouseTracking::None && !modifiers.testFlag(Qt::ShiftModifier);
}

void OrvTerminalView::pressAt(QMouseEvent *event, int clicks)
{
    if (!m_screen)
        return;
    if (programTakesMouse(event->modifiers())) {
        if (const auto button = mouseButtonOf(event->button())) {
            m_mouseReported = true;
            send(m_screen->encodeMouseButton(cellAt(event->position()), *button, true,
                                             TerminalKeyMapper::modifiersOf(event->modifiers())));
        }
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        pastePrimarySelection();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_clickCount = clicks;
    const SelectionMode mode = clicks >= 3 ? SelectionMode::Line
                               : clicks == 2 ? SelectionMode::Word
                                             : SelectionMode::Character;
    m_selection.begin(selectionPointAt(event->position(), mode == SelectionMode::Character), mode, lineReader());
    m_selecting = true;
    invalidateAll();
}

void OrvTerminalView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    // A third press soon after a double click selects the line.
    int clicks = 1;
    if (m_clickCount == 2 && m_lastClick.isValid() && m_lastClick.elapsed() < QApplication::doubleClickInterval()
        && (event->position() - m_lastClickPos).manhattanLength() < 4)
        clicks = 3;
    m_lastClick.start();
    m_lastClickPos = event->position();
    pressAt(event, clicks);
}

void OrvTerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_lastClick.start();
    m_lastClickPos = event->position();
    pressAt(event, 2);
}

void OrvTerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_screen)
        return;
    if (m_mouseReported || programTakesMouse(event->modifiers())) {
        if (m_screen->mouseTracking() == MouseTracking::Move
            || (m_screen->mouseTracking() == MouseTracking::Drag && event->buttons() != Qt::NoButton))
            send(m_screen->encodeMouseMove(cellAt(event->position()),
                                           TerminalKeyMapper::modifiersOf(event->modifiers())));
        return;
    }
    if (!m_selecting)
        return;
    // Dragging past the top or bottom edge scrolls the history along.
    if (event->position().y() < 0)
        scrollHistory(1);
    else if (event->position().y() > height())
        scrollHistory(-1);
    m_selection.extend(selectionPointAt(event->position(), m_selection.mode() == SelectionMode::Character),
                       lineReader());
    invalidateAll();
}

void OrvTerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_screen)
        return;
    if (m_mouseReported) {
        if (const auto button = mouseButtonOf(event->button()))
            send(m_screen->encodeMouseButton(cellAt(event->position()), *button, false,
                                             TerminalKeyMapper::modifiersOf(event->modifiers())));
        if (event->buttons() == Qt::NoButton)
            m_mouseReported = false;
        return;
    }
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    // On X11 a selection is also the primary selection, for middle-click pasting.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_selection.isEmpty() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void OrvTerminalView::wheelEvent(QWheelEvent *event)
{
    if (!m_screen)
        return;
    const WheelAction action =
        m_wheel.map(event->angleDelta().y(), event->pixelDelta().y(), m_cellHeight,
                    m_screen->mouseTracking() != MouseTracking::None, m_screen->isAlternateScreen(),
                    event->modifiers().testFlag(Qt::ShiftModifier));
    const int count = std::abs(action.lines);
    switch (action.kind) {
    case WheelAction::Kind::None:
        break;
    case WheelAction::Kind::ScrollHistory:
        scrollHistory(action.lines);
        break;
    case WheelAction::Kind::MouseWheel: {
        const MouseButton button = action.lines > 0 ? MouseButton::WheelUp : MouseButton::WheelDown;
        // Each call also reports a move first when the pointer changed cell, so the
        // notches are encoded one by one rather than copied.
        const CellPosition cell = cellAt(event->position());
        const KeyModifiers modifiers = TerminalKeyMapper::modifiersOf(event->modifiers());
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += m_screen->encodeMouseButton(cell, button, true, modifiers);
        send(bytes);
        break;
    }
    case WheelAction::Kind::ArrowKeys: {
        const TerminalKey key = action.lines > 0 ? TerminalKey::Up : TerminalKey::Down;
        send(m_screen->encodeKey(key).repeated(count));
        break;
    }
    }
    event->accept();
}

} // namespace orv

#include "moc_OrvTerminalView.cpp"
