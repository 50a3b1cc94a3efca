#pragma once
// The compact picture of one agent run: the progress summary, the model's understanding
// of the request and the success criteria (both only with details shown), one row per
// execution step, and the verdict card with its verification levels. It owns no run
// state: the embedder passes new inputs whenever they change. Its own state is the set
// of opened step rows, kept across new inputs for as long as the view lives. A step row
// opens on a click when it has something to show; "Ir para pasta" opens an explorer tab
// on the folder of a finished step's first affected path. GUI thread.
#include "models/ExecutionPlan.h"
#include "models/PlanAnalysis.h"
#include "models/PlanVerdict.h"
#include "models/SuccessCriterion.h"
#include "safety/CommandGuard.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace orv {

class TabOperations;

class AgentPlanChecklistView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ExecutionPlan executionPlan;
        std::optional<PlanAnalysis> analysis;
        QList<SuccessCriterion> criteria;
        std::optional<PlanVerdict> verdict;
        bool showsDetails = true;
        // False where the embedder lists the steps itself (the plan preview).
        bool showsSteps = true;
        // The guard's answers for the plan's commands, in order, when the embedder has
        // them: the shell steps' risk badges then show what the approval decision weighed.
        QList<CommandGuard::GuardResult> guardResults;
    };

    AgentPlanChecklistView(TabOperations &tabs, Inputs inputs, QWidget *parent = nullptr);
    ~AgentPlanChecklistView() override;

    // Shows new inputs; opened rows stay open.
    void setInputs(Inputs inputs);
    // One step of the plan changed: its row and the summary are drawn again, in place.
    void updateStep(const ExecutionStep &step);
    const QSet<QUuid> &expandedStepIds() const { return m_expandedStepIds; }

private:
    void rebuild();
    QWidget *makeSummary();
    QWidget *stepRow(const ExecutionStep &step, qsizetype index, RiskLevel badgeRisk);
    void toggle(const ExecutionStep &step);

    TabOperations &m_tabs;
    Inputs m_inputs;
    QSet<QUuid> m_expandedStepIds;
    QVBoxLayout *m_layout;
    QWidget *m_summary = nullptr;
    QVBoxLayout *m_stepList = nullptr;
};

} // namespace orv
