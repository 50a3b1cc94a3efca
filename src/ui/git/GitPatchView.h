#pragma once
// A patch shown line by line: a dim mark column, the line's text in its colour on its
// row tint, no wrapping, scrolled both ways. Only the rows in view are painted, so a
// patch of any length costs the same per frame. Lines are picked with the mouse (a
// press and a drag pick whole lines) and copied with Ctrl+C or the context menu.
// GUI thread.
#include "ui/base/PaintedListAccessible.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QString>

namespace orv {

struct GitPatchRow {
    QString mark;
    QString text;
    QColor foreground;
    QColor background; // invalid or transparent: none
    qreal markOpacity = 0.7;
    QColor markForeground; // invalid: the line's colour
};

class GitPatchView : public QAbstractScrollArea, public PaintedRows {
    Q_OBJECT
public:
    explicit GitPatchView(QWidget *parent = nullptr);

    void setRows(QList<GitPatchRow> rows);
    const QList<GitPatchRow> &rows() const { return m_rows; }
    // Text size in points of the 13-point base; the mark column's width in points.
    void setMetrics(qreal fontPoints, int markWidth, int horizontalPadding, qreal verticalPadding);
    void setContentMargin(int margin);
    void setRowBackgroundFill(const QColor &color);

    int rowHeight() const { return m_rowHeight; }
    // The rows the last paint drew, for tests and the bench.
    int lastPaintedRowCount() const { return m_lastPainted; }
    // The picked lines' texts, one per line; empty when none is picked.
    QString selectedText() const;
    void selectRows(int first, int last);
    void copySelection() const;

    // Screen readers get the lines as a list: the mark, then the text.
    int accessibleRowCount() const override { return int(m_rows.size()); }
    QString accessibleRowText(int row) const override;
    QRect accessibleRowRect(int row) const override;
    int accessibleRowAt(const QPoint &point) const override { return rowAt(point.y()); }
    bool accessibleRowSelected(int row) const override;
    int accessibleCurrentRow() const override { return m_cursor; }
    QWidget *rowsWidget() const override { return viewport(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    int rowAt(int y) const;

    QList<GitPatchRow> m_rows;
    qsizetype m_longest = 0;
    qreal m_fontPoints = 11;
    int m_markWidth = 16;
    int m_hPadding = 4;
    qreal m_vPadding = 1;
    int m_margin = 8;
    int m_rowHeight = 16;
    int m_advance = 7;
    QColor m_fill;
    int m_anchor = -1;
    int m_cursor = -1;
    int m_lastPainted = 0;
};

} // namespace orv
