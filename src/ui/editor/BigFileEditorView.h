#pragma once
// A big file as rows of lines (number, text), painted only for the rows on screen: the
// view keeps nothing per line, so a file of millions of lines costs what one screen
// does. While the engine indexes, an estimate of byte size / 80 rows (the head of the
// file reads at once), refreshed at most every 0.1 s; afterwards the line count. A row
// shows at most the first 8,192 bytes of its line. Double-clicking a row edits that
// line in a dialog; the current row is the controller's caret; a find's match is shown
// and marked in its row. GUI thread.
#include "editor/EditorTypes.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>

#include <memory>
#include <optional>

namespace orv {

class BigFileEngine;
class TextEditorTabController;

class BigFileEditorView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr qint64 kCellByteLimit = 8192;
    static constexpr int kRowHeight = 18;
    static constexpr int kNumberWidth = 60;
    static constexpr int kTextWidth = 1200;

    BigFileEditorView(TextEditorTabController &controller, std::shared_ptr<BigFileEngine> engine,
                      QWidget *parent = nullptr);

    // Rows the view has: the estimate while indexing, then the line count.
    qint64 rowCount() const { return m_rows; }
    // The text line `line`'s row shows (carriage returns removed, "…" after a cut).
    QString cellText(qint64 line) const;
    // Takes the engine's row count and repaints.
    void reload();
    // The current row as a 1-based line (1 when there is none yet).
    qint64 currentLine() const { return m_current + 1; }
    void selectLine(qint64 line);
    // The first row on screen, 1-based.
    qint64 firstVisibleLine() const;
    int visibleRows() const;

    // What the last painted frame held: its first line, how many rows, whether the
    // first of them had text, and the line of the marked match (0 for none).
    struct Painted {
        qint64 firstLine = 0;
        int rows = 0;
        bool text = false;
        qint64 matchLine = 0;
        int frames = 0;
    };
    const Painted &lastPainted() const { return m_painted; }

    // Replaces line `number` through the engine (the new text may split it) and reloads.
    void replaceLine(qint64 number, const QString &text);
    // The double click: a dialog with the line's text; "Salvar" replaces it.
    void editSelectedLine();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    qint64 engineRows() const;
    void updateScrollBars();
    void setCurrent(qint64 row, bool reveal);
    // Moves to the controller's match once its line is known (after the index).
    void revealMatch();
    void paintRow(QPainter &painter, qint64 row, int y);

    TextEditorTabController &m_controller;
    std::shared_ptr<BigFileEngine> m_engine;
    qint64 m_rows = 0;
    qint64 m_current = 0;
    bool m_revealPending = false;
    std::optional<EditorRange> m_match;
    qint64 m_matchLine = 0;
    QElapsedTimer m_sinceIndexReload;
    Painted m_painted;
    QFont m_textFont;
    QFont m_numberFont;
    int m_visibleChars = 0;
};

} // namespace orv
