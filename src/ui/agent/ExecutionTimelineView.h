#pragma once
// The timeline tab: every action the agent runs recorded in the execution log, one
// entry per session on the left (newest first, with "Limpar tudo"), and the chosen
// session's steps on the right as cards that open one at a time, with a filter, the
// undo of a reversible file step ("Reverter") and "Copiar detalhes". Both lists are
// item models drawn by delegates; an open card's details are its only widgets. It
// follows the log live, row by row; its own state (selection, filter, open card)
// starts afresh with every construction. Writes to the log only through an undo's
// mark and a confirmed clear. GUI thread.
#include "ui/agent/AgentRunPresentation.h"

#include <QModelIndex>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QListView;

namespace orv {

class ExecutionLogStore;
class RollbackStore;
class TimelineSessionListModel;
class TimelineStepListModel;

class ExecutionTimelineView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        ExecutionLogStore &log;
        const RollbackStore &rollback;
        // Asks whether to clear (title, message); none: a modal question box.
        std::function<bool(const QString &, const QString &)> confirm;
        // Shows a failed undo (title, message); none: a modal warning box.
        std::function<void(const QString &, const QString &)> showError;
    };

    explicit ExecutionTimelineView(Services services, QWidget *parent = nullptr);
    ~ExecutionTimelineView() override;

    std::optional<QUuid> selectedSessionId() const { return m_selected; }
    void selectSession(const QUuid &sessionId);
    AgentRunPresentation::TimelineFilter filter() const { return m_filter; }
    void setFilter(AgentRunPresentation::TimelineFilter filter);
    std::optional<QUuid> expandedStepId() const { return m_expanded; }
    // Opens the step's card (closing any other), or closes it when it is the open one.
    void toggleStep(const QUuid &stepId);
    // Undoes the step's recorded change and marks it reverted; a failure is shown.
    void revert(const QUuid &sessionId, const QUuid &stepId);
    void confirmAndClear();
    std::optional<QString> lastRollbackError() const { return m_rollbackError; }

    const TimelineSessionListModel &sessions() const { return *m_sessionRows; }
    const TimelineStepListModel &steps() const { return *m_stepRows; }
    QListView *sessionList() const { return m_sessionList; }
    QListView *stepList() const { return m_stepList; }
    // Where a step card's "Reverter" is drawn, in the step list's viewport; empty
    // without one.
    QRect revertRect(const QUuid &stepId) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reload();
    void reloadSteps();
    void syncDetails();

    Services m_services;
    std::optional<QUuid> m_selected;
    AgentRunPresentation::TimelineFilter m_filter = AgentRunPresentation::TimelineFilter::all;
    std::optional<QUuid> m_expanded;
    std::optional<QString> m_rollbackError;
    bool m_reloadQueued = false;

    TimelineSessionListModel *m_sessionRows = nullptr;
    TimelineStepListModel *m_stepRows = nullptr;
    class SessionDelegate;
    class StepDelegate;
    StepDelegate *m_stepDelegate = nullptr;
    QWidget *m_sessionsEmpty = nullptr;
    QListView *m_sessionList = nullptr;
    QLabel *m_headerTitle = nullptr;
    QLabel *m_headerCount = nullptr;
    QLabel *m_headerHint = nullptr;
    QWidget *m_filterBar = nullptr;
    QButtonGroup *m_filterButtons = nullptr;
    QListView *m_stepList = nullptr;
    QLabel *m_noSteps = nullptr;
};

} // namespace orv
