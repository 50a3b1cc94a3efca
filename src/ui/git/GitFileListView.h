#pragma once
// One staging list: a row per changed file (change-kind icon, name, path; the selection
// fill or the hover fill; a diff button under the pointer), built only for the rows in
// view. A click reports its Shift and Ctrl keys, a double click and the menu's
// "Stage/Unstage" act on the row's file, and a drag carries the row's payload (and the
// file, to other applications). Screen readers get the rows as a list (change, name,
// folder). GUI thread.
#include "git/GitRecords.h"
#include "ui/base/PaintedListAccessible.h"
#include "ui/git/GitStagingLogic.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QSet>

#include <functional>

namespace orv {

class GitFileListView : public QAbstractScrollArea, public PaintedRows {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const GitFileStatus &file, qsizetype index, GitStagingLogic::ClickModifiers)> onTap;
        std::function<void(const GitFileStatus &file)> onDoubleTap;
        std::function<void(const GitFileStatus &file)> onViewDiff;
        // The list's stage-selected (or unstage-selected) action.
        std::function<void()> onSelectionAction;
    };

    GitFileListView(bool isStaged, Callbacks callbacks, QWidget *parent = nullptr);

    void setFiles(const QList<GitFileStatus> &files);
    void setSelection(const QSet<QString> &selected);
    void setRepoPath(const QString &repoPath);
    const QList<GitFileStatus> &files() const { return m_files; }

    int rowHeight() const { return m_rowHeight; }
    QRect rowRect(qsizetype index) const;
    QRect diffButtonRect(qsizetype index) const;
    qsizetype hoveredRow() const { return m_hovered; }
    void setHoveredRow(qsizetype row);
    // The context menu's entries for a row, as shown.
    QStringList menuTitles(qsizetype index) const;
    // What a drag of the row carries.
    QMimeData *dragData(qsizetype index) const;
    int lastPaintedRowCount() const { return m_lastPainted; }

    int accessibleRowCount() const override { return int(m_files.size()); }
    QString accessibleRowText(int row) const override;
    QRect accessibleRowRect(int row) const override { return rowRect(row); }
    int accessibleRowAt(const QPoint &point) const override { return int(rowAt(point)); }
    bool accessibleRowSelected(int row) const override;
    bool accessibleActivateRow(int row) override;
    QWidget *rowsWidget() const override { return viewport(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    qsizetype rowAt(const QPoint &point) const;
    void relayout();

    bool m_isStaged = false;
    Callbacks m_callbacks;
    QList<GitFileStatus> m_files;
    QSet<QString> m_selected;
    QString m_repoPath;
    int m_rowHeight = 22;
    qsizetype m_hovered = -1;
    qsizetype m_pressed = -1;
    QPoint m_pressPoint;
    bool m_dragging = false;
    int m_lastPainted = 0;
};

} // namespace orv
