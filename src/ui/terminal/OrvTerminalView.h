#pragma once
// The terminal widget: paints a TerminalScreen and turns keys, input-method
// text, pastes, the mouse and the wheel into bytes for the program
// (inputProduced). It keeps its own history scroll position and selection.
// It knows the screen only; whoever attaches it (TerminalViewHost) sends its
// bytes and grid size on. GUI thread.
//
// Painting reads a TerminalFrame, brought up to date at most once a frame
// interval (at once after a quiet spell): only the rows that changed are copied
// out of the screen, whichever thread feeds it. Runs of cells in one style are
// drawn as one glyph run from a glyph cache.
#include "platform/DelayTimer.h"
#include "terminal/TerminalCell.h"
#include "terminal/TerminalScreen.h"
#include "terminal/TerminalSettings.h"
#include "ui/terminal/CoalescingTimer.h"
#include "ui/terminal/TerminalColors.h"
#include "ui/terminal/TerminalSelection.h"
#include "ui/terminal/TerminalWheelRules.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPen>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QScrollBar;

namespace orv {

class TerminalGlyphCache;
class TimerSource;

class OrvTerminalView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultFontSize = Settings::kDefaultTerminalFontSize;

    // `timers`: where the blinks and the frame and resize spacing take their time; the
    // system's when none.
    explicit OrvTerminalView(QWidget *parent = nullptr, TimerSource *timers = nullptr);
    ~OrvTerminalView() override;

    // Shows this screen (nullptr shows nothing). The view does not own it.
    void setScreen(TerminalScreen *screen);
    TerminalScreen *screen() const { return m_screen; }

    double fontSize() const { return m_fontSize; }
    QFont terminalFont() const { return spacedFont(0); }
    QSize cellSize() const { return {m_cellWidth, m_cellHeight}; }
    // The colour behind text that sets none; hosts paint their margins with it.
    QColor defaultBackground() const { return m_colors.background(); }
    // Columns x rows that fit the widget as it is now.
    QSize fittingGrid() const;

    int scrollOffset() const { return m_scrollOffset; }
    void scrollToBottom();
    void scrollHistory(int lines); // positive: back

    bool hasSelection() const { return !m_selection.isEmpty(); }
    QString selectedText() const;
    void selectAll();

    QSize sizeHint() const override;
    // What the last paint drew from (or the next will).
    const TerminalFrame &frame() const { return m_frame; }

public Q_SLOTS:
    void setFontSize(double points);
    void copySelection();
    void pasteClipboard();
    void pastePrimarySelection();

Q_SIGNALS:
    // Bytes for the program: keys, text, pastes, mouse reports, focus reports.
    void inputProduced(const QByteArray &bytes);
    // The grid that fits the widget changed; bursts during a drag are coalesced.
    void gridResized(int columns, int rows);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Style {
        QRgb foreground = 0;
        QRgb background = 0;
        bool defaultBackground = true;
    };
    struct PenSlot {
        QRgb colour = 0;
        QPen pen;
        bool used = false;
    };

    void onDamaged(const QRect &cells);
    void onModesChanged();
    void onBell();
    void flushPaint();
    void flushResize();
    void requestGridUpdate();
    void send(const QByteArray &bytes);
    void afterInput();
    void updateScrollBar();
    void setScrollOffset(int lines);
    void invalidateAll();
    QRect terminalArea() const;
    qint64 topLine() const;
    std::vector<TerminalCell> cellsOfLine(qint64 line) const;
    TerminalSelection::LineReader lineReader() const;
    CellPosition cellAt(QPointF pos) const;
    SelectionPoint selectionPointAt(QPointF pos, bool betweenCells) const;
    void pressAt(QMouseEvent *event, int clicks);
    bool programTakesMouse(Qt::KeyboardModifiers modifiers) const;
    QRect cursorRect() const;
    Style styleOf(const TerminalCell &cell, bool selected) const;
    const QPen &penOf(QRgb colour) const;
    // Columns fromColumn..toColumn of a line (the painter's clip holds the rest).
    void drawLine(QPainter &painter, int viewRow, const std::vector<TerminalCell> &cells, qint64 line, int fromColumn,
                  int toColumn);
    void drawCursor(QPainter &painter);
    void paintTerminal(QPaintEvent *event);
    const QFont &fontFor(const TerminalCell &cell) const;
    const QFont &spacedFont(int variant) const;
    int variantOf(const TerminalCell &cell) const;
    QRect viewRowRect(int viewRow) const;
    // How a row of the view is drawn (a double-size line takes two cell widths per column).
    LineSize lineSizeOfViewRow(int viewRow) const;
    // Draws one line at its size: a double-width line twice as wide, a double-height
    // line's half twice as wide and tall, within its own row.
    void drawSizedLine(QPainter &painter, int viewRow, const std::vector<TerminalCell> &cells, qint64 line,
                       LineSize size);
    int viewRowOfScreenRow(int row) const;
    void updateTextBlink();

    QPointer<TerminalScreen> m_screen;
    QList<QMetaObject::Connection> m_screenConnections;
    QScrollBar *m_scrollBar = nullptr;
    bool m_updatingScrollBar = false;

    double m_fontSize = kDefaultFontSize;
    std::array<QFont, 4> m_variantFonts; // regular, bold, italic, bold italic (variantOf)
    mutable std::array<std::optional<QFont>, 4> m_spacedFonts; // spaced to the cell, by variant
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
    TerminalColors m_colors;

    int m_scrollOffset = 0;
    qint64 m_anchorTop = 0; // first shown line while scrolled back

    TerminalSelection m_selection;
    bool m_selecting = false;
    int m_clickCount = 0;
    QElapsedTimer m_lastClick;
    QPointF m_lastClickPos;
    bool m_mouseReported = false; // the press went to the program, so the release does too

    TerminalWheelRules m_wheel;
    QString m_preedit;
    bool m_blinkOn = true;
    DelayTimer m_blinkTimer;
    // Text with the blink attribute: shown and hidden in turn while the window is active.
    bool m_textBlinkOn = true;
    DelayTimer m_textBlinkTimer;
    std::vector<bool> m_blinkRows;
    QElapsedTimer m_lastBell;

    QSize m_wantedGrid;
    QRegion m_dirty;
    bool m_missedFrames = false; // output came while hidden
    // Not painted since its size last changed (or ever): the window paints it on its
    // own pass, so damage is not painted ahead of it.
    bool m_resizedSincePaint = true;
    QElapsedTimer m_sinceFrame;
    TerminalFrame m_frame;
    std::unique_ptr<TerminalGlyphCache> m_glyphs;
    std::vector<Style> m_styles; // per cell of the line being drawn
    mutable std::array<PenSlot, 64> m_pens;
    QList<quint32> m_runGlyphs; // the glyph run being gathered
    QList<QPointF> m_runPositions;
    CoalescingTimer m_paintThrottle;
    CoalescingTimer m_resizeThrottle;
};

} // namespace orv
