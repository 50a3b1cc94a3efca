#pragma once
// The repository list of the remote explorer: one painted row per listed repository
// (tick box, name, private badge, up to three technology chips with a spinner while
// detection runs, description, language, stars, forks, last update, explore and clone
// buttons), only the rows in view. Rows report clicks; they keep no state. Screen
// readers get the rows as a list; a press ticks or unticks one. GUI thread.
#include "git/remote/RemoteRecords.h"
#include "ui/base/PaintedListAccessible.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

namespace orv {

class RepoTechDetector;

class RemoteRepoListView : public QAbstractScrollArea, public PaintedRows {
    Q_OBJECT
public:
    enum class Part { none, select, open, clone };

    explicit RemoteRepoListView(RepoTechDetector &detector, QWidget *parent = nullptr);

    void setRepositories(const QList<RemoteRepository> &repositories, const QSet<QString> &selectedIds);
    const QList<RemoteRepository> &repositories() const { return m_repos; }

    // In viewport coordinates, for the row's tests and tool tips.
    QRect rowRect(int row) const;
    QRect partRect(int row, Part part) const;
    Part partAt(const QPoint &viewportPoint, int *row) const;

    int accessibleRowCount() const override { return int(m_repos.size()); }
    QString accessibleRowText(int row) const override;
    QRect accessibleRowRect(int row) const override { return rowRect(row); }
    int accessibleRowAt(const QPoint &point) const override;
    bool accessibleRowSelected(int row) const override;
    bool accessibleActivateRow(int row) override;
    QWidget *rowsWidget() const override { return viewport(); }

    std::function<void(const RemoteRepository &repo)> onToggleSelect;
    std::function<void(const RemoteRepository &repo)> onOpen;
    std::function<void(const RemoteRepository &repo)> onClone;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void layoutRows();
    void paintRow(QPainter &painter, int row, const QRect &rect) const;
    void updateSpinner();

    RepoTechDetector &m_detector;
    QList<RemoteRepository> m_repos;
    QSet<QString> m_selected;
    QList<int> m_top; // each row's top in content coordinates
    QList<int> m_height;
    int m_contentHeight = 0;
    QTimer m_spin;
    int m_spinStep = 0;
};

} // namespace orv
