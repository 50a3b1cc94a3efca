#pragma once
// The timeline tab: every action the agent runs recorded in the execution log, one
// entry per session on the left (newest first, with "Limpar tudo"), and the chosen
// session's steps on the right as cards that open one at a time, with a filter, the
// undo of a reversible file step ("Reverter") and "Copiar detalhes". It follows the
// log live; its own state (selection, filter, open card) starts afresh with every
// construction. Writes to the log only through an undo's mark and a confirmed clear.
// GUI thread.
#include "ui/agent/AgentRunPresentation.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QButtonGroup;
class QLabel;

namespace orv {

class ExecutionLogStore;
class RollbackStore;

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

private:
    void rebuild();
    void rebuildSessions();
    void rebuildSteps();
    QWidget *stepCard(const ExecutionStep &step);

    Services m_services;
    std::optional<QUuid> m_selected;
    AgentRunPresentation::TimelineFilter m_filter = AgentRunPresentation::TimelineFilter::all;
    std::optional<QUuid> m_expanded;
    std::optional<QString> m_rollbackError;
    bool m_rebuildQueued = false;

    QVBoxLayout *m_sessions = nullptr;
    QWidget *m_sessionsEmpty = nullptr;
    QWidget *m_sessionsScroll = nullptr;
    QLabel *m_headerTitle = nullptr;
    QLabel *m_headerCount = nullptr;
    QLabel *m_headerHint = nullptr;
    QWidget *m_filterBar = nullptr;
    QButtonGroup *m_filterButtons = nullptr;
    QVBoxLayout *m_steps = nullptr;
};

} // namespace orv
