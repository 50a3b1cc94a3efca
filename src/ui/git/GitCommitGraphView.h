#pragma once
// The history pane of a git tab: one row per loaded commit (hash, ref badges, subject,
// author, relative date) over the lanes, edges and nodes of the graph. Only the rows in
// view and the edges that cross them are painted, so the cost of a frame does not grow
// with the history. A click selects a commit, a row near the end asks for the next
// page, and each row's menu runs the commit's operations; revert and hard reset ask
// first. Screen readers get the rows as a list, each row's texts in the order drawn.
// GUI thread.
#include "git/GitRecords.h"
#include "ui/base/PaintedListAccessible.h"
#include "ui/git/GitGraphLogic.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <optional>

namespace orv {

class GitHistoryModel;
class GitRefsModel;
struct GitMenuEntry;

class GitCommitGraphView : public QAbstractScrollArea, public PaintedRows {
    Q_OBJECT
public:
    // The history it draws; the refs name the current branch and run the rows' menus.
    explicit GitCommitGraphView(GitHistoryModel *history, GitRefsModel *refs = nullptr, QWidget *parent = nullptr);

    const GitGraphLogic::Metrics &metrics() const { return m_metrics; }
    qreal graphWidth() const;
    const QList<GitCommit> &rows() const { return m_rows; }
    // The rows, edges and lane count drawn; the history's after each of its changes.
    void setHistory(QList<GitCommit> rows, QList<GitGraphLine> lines, qint64 maxLaneCount);
    // The rows and edges the last frame drew.
    int lastPaintedRows() const { return m_paintedRows; }
    int lastPaintedEdges() const { return m_paintedEdges; }
    QRect rowRect(int row) const;
    // The commit menu's entries for a row, and what choosing one does.
    void choose(int row, const GitMenuEntry &entry);
    const std::optional<GitGraphLogic::DangerousAction> &confirmAction() const { return m_confirmAction; }
    // Answers the "Ação Destrutiva" question as its buttons do.
    void answerConfirm(bool confirmed);
    // The question is asked in a box; tests answer it through answerConfirm instead.
    void setAsksInDialog(bool asks) { m_asksInDialog = asks; }

    int accessibleRowCount() const override { return int(m_rows.size()); }
    QString accessibleRowText(int row) const override;
    QRect accessibleRowRect(int row) const override { return rowRect(row); }
    int accessibleRowAt(const QPoint &point) const override { return rowAt(point.y()); }
    bool accessibleRowSelected(int row) const override;
    int accessibleCurrentRow() const override;
    bool accessibleActivateRow(int row) override;
    QWidget *rowsWidget() const override { return viewport(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void reload();
    void relayout();
    void askMore();
    int rowAt(int y) const;

    QPointer<GitHistoryModel> m_history;
    QPointer<GitRefsModel> m_refs;
    GitGraphLogic::Metrics m_metrics;
    QList<GitCommit> m_rows;
    QList<GitGraphLine> m_lines;
    qint64 m_maxLaneCount = 0;
    std::optional<GitGraphLogic::DangerousAction> m_confirmAction;
    bool m_asksInDialog = true;
    int m_paintedRows = 0;
    int m_paintedEdges = 0;
    struct Tip {
        QRect rect;
        QString text;
    };
    QList<Tip> m_tips;
};

} // namespace orv
