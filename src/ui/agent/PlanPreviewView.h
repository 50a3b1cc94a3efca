#pragma once
// The card on which the user decides about a plan waiting for approval: the header with
// the risk the approval decision used and the number of actions, the title and right
// under it the steps with their whole commands, then the amendment banner of a
// re-offered plan and the explanation (scrolling on their own once long), the plan
// checklist, the final note, and the action bar (blocked count, manual-mode notice, "Relatório", "Copiar",
// "Cancelar"/"Fechar", "Executar"). Escape dismisses; Ctrl+Return approves outside
// manual mode. Each focus request flashes an accent border for 1.2 s. GUI thread.
#include "models/AgentPlan.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace orv {

class AgentPlanChecklistView;
class AgentRequestSink;
class AgentSessions;
class TabOperations;

class PlanPreviewView : public QWidget {
    Q_OBJECT
public:
    // The selected tab's approval mode and agent session; the checklist's folder button
    // opens tabs.
    PlanPreviewView(TabOperations &tabs, AgentSessions &agents, AgentRequestSink &sink, QWidget *parent = nullptr);

    // Rebuilds from the active tab's preview; false when there is none to show.
    bool refresh();
    bool isHighlighted() const { return m_highlighted; }
    // The flash of a focus request.
    void flash();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isManual() const;
    void dropChecklist();

    TabOperations &m_tabs;
    AgentSessions &m_agents;
    AgentRequestSink &m_sink;
    QVBoxLayout *m_layout;
    bool m_highlighted = false;
    // Kept across rebuilds while the same plan is shown, so that opened rows stay open.
    QPointer<AgentPlanChecklistView> m_checklist;
    QUuid m_checklistPlanId;
};

} // namespace orv
