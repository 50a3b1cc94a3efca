#pragma once
// The explorer pane's list: a header of sortable columns (name, size, date, kind, and
// the tag dots) and below it one row per shown item, drawn only for the rows in view,
// so a folder of 100 000 entries costs no more than the rows on screen. Rows show the
// selection and the agent's marks; clicks, double clicks, the rubber band, drags,
// drops on folder rows, the context menu and the inline rename field all act through
// the pane (FileExplorerLogic) and its item callbacks. GUI thread.
#include "files/FileItem.h"
#include "ui/explorer/ExplorerItemCallbacks.h"
#include "ui/explorer/ExplorerSelection.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace orv {

class FileExplorerLogic;

class ExplorerListHeader : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerListHeader(FileExplorerLogic &pane, QWidget *parent = nullptr);
    // Room kept at the trailing edge for the list's scroll bar, so the columns line up.
    void setTrailingInset(int inset);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<QRect> cellRects() const;

    FileExplorerLogic &m_pane;
    int m_trailingInset = 0;
};

class ExplorerListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    ExplorerListView(FileExplorerLogic &pane, ExplorerItemCallbacks callbacks, QWidget *parent = nullptr);
    ~ExplorerListView() override;

    void setCallbacks(ExplorerItemCallbacks callbacks) { m_callbacks = std::move(callbacks); }
    FileExplorerLogic &pane() const { return m_pane; }
    int rowHeight() const { return m_rowHeight; }
    const QList<FileItem> &rows() const { return m_rows; }
    // Frames of the rows now laid out, in the visible area's coordinates.
    QHash<QString, QRectF> rowFrames() const;
    std::optional<QRectF> marqueeRect() const { return m_marquee.rect(); }
    QLineEdit *renameField() const { return m_renameField; }
    QLabel *renameError() const { return m_renameError; }
    // The row under a point of the viewport; -1 for none.
    int rowAt(const QPoint &viewportPoint) const;
    // A row's rectangle; the row being renamed is taller while its message shows.
    QRect rowRect(int row) const;
    // The cells of a row's rectangle in header order (name, size, date, kind, tags).
    QList<QRect> cellRects(const QRect &rowRect) const;
    void scrollToRow(int row);
    // Brings the selection's anchor row into view (after a keyboard move).
    void scrollToAnchor();

Q_SIGNALS:
    void scrollBarVisibilityChanged(int width);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void reloadRows();
    void updateScrollRange();
    void placeRenameField();
    void readGitFolders();
    void paintRow(QPainter &p, int row, const QRect &rect);
    // Content coordinates (without the scroll offset).
    int rowTop(int row) const;
    int rowAtContentY(int y) const;

    FileExplorerLogic &m_pane;
    ExplorerItemCallbacks m_callbacks;
    QList<FileItem> m_rows;
    QSet<QString> m_gitFolders;
    quint64 m_gitGeneration = 0;
    int m_rowHeight = 30;

    // Press state: a click, a drag of the row pressed, or a rubber band.
    std::optional<QPoint> m_pressPoint;
    int m_pressRow = -1;
    bool m_dragStarted = false;
    ExplorerMarquee m_marquee;

    QLineEdit *m_renameField = nullptr;
    QLabel *m_renameError = nullptr;
    std::optional<QString> m_renameShownFor;
    // The row under rename and the room its message takes below the field.
    int m_renameRow = -1;
    int m_renameExtra = 0;
    int m_lastScrollBarWidth = -1;
};

} // namespace orv
