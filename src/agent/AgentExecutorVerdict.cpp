// The end of an approved run: the verdict of its criteria at three levels, the
// verification marks of its steps, and the closing summary.
#include "agent/AgentRun.h"

#include "agent/VerificationRegistry.h"
#include "models/CriterionResult.h"
#include "models/PlanHarness.h"
#include "models/SuccessCriterion.h"
#include "models/ThreeLevelVerification.h"
#include "platform/Uuid.h"

#include <QHash>

namespace orv {

// Combines two sources: the criteria evaluated against the results, and how the run itself went.
// The first gives the evidence and the unmet list, the second can overrule the status. The three
// levels are then attached, and reconciled() has the last word on the verdict.
PlanVerdict AgentRun::evaluateVerdict()
{
    const QList<SuccessCriterion> criteria = m_plan.successCriteria.value_or(QList<SuccessCriterion>{});
    VerificationContext context(m_tab.currentDirectory, m_results, m_cancel);
    const QList<CriterionResult> criterionResults = VerificationRegistry::evaluate(criteria, context);
    const PlanVerdict base = PlanHarness::verdict(criteria, criterionResults, false);

    bool anyFailed = false;
    for (const StepResult &result : m_results)
        anyFailed = anyFailed || AgentExecutor::isFailed(result);
    LeveledVerdict execution;
    execution.level = VerificationLevel::execution;
    // A failed result weighs more than a stopped run. With a failure the execution level is
    // notMet; a run stopped without a failed result in the list is unknown; otherwise it is met,
    // which includes a run with no results.
    if (anyFailed) {
        execution.outcome = LeveledVerdict::Outcome::notMet;
        execution.detail = QStringLiteral("Um passo terminou em erro.");
    } else if (m_executionStopped) {
        execution.outcome = LeveledVerdict::Outcome::unknown;
        execution.detail = QStringLiteral("A execução não terminou.");
    } else {
        execution.outcome = LeveledVerdict::Outcome::met;
        execution.detail = QStringLiteral("Todos os passos terminaram.");
    }

    PlanVerdict verdict;
    verdict.evidence = base.evidence;
    // A stopped run is failed even if the criteria happen to pass, since later steps did not run.
    // If the base has one unmet criterion, the list then has two entries: that one and the
    // interruption notice.
    if (m_executionStopped) {
        verdict.status = PlanVerdict::Status::failed;
        verdict.unmet = base.unmet;
        verdict.unmet.append(QStringLiteral("Execução interrompida após falha de passo obrigatório."));
    } else {
        verdict.status = base.status;
        verdict.unmet = base.unmet;
    }
    verdict.levels = {execution, ThreeLevelVerification::stateVerdict(criterionResults),
                      ThreeLevelVerification::objectiveVerdict(criterionResults, m_plan.objectiveContract)};
    return verdict.reconciled(m_plan);
}

// Returns updated copies of the steps that criteria speak about, and leaves the plan untouched.
// The path goes from result to criterion by id, then to steps through the criterion's
// sourceStepIds. Steps missing from the returned list keep the status they had.
QList<ExecutionStep> AgentExecutor::applyingVerification(const ExecutionPlan &plan,
                                                         const QList<SuccessCriterion> &criteria,
                                                         const QList<CriterionResult> &results,
                                                         const QSet<QUuid> &executedStepIds)
{
    // With two criteria of one id, the first one counts.
    QHash<QString, const SuccessCriterion *> byId;
    for (const SuccessCriterion &criterion : criteria) {
        if (!byId.contains(criterion.id))
            byId.insert(criterion.id, &criterion);
    }
    QHash<QUuid, QList<const CriterionResult *>> byStep;
    for (const CriterionResult &result : results) {
        // A result whose criterion is not in the list is passed over, as is a step id that does
        // not parse.
        const SuccessCriterion *criterion = byId.value(result.criterionId);
        if (!criterion)
            continue;
        for (const QString &text : criterion->sourceStepIds) {
            if (const auto id = parseUuid(text))
                byStep[*id].append(&result);
        }
    }

    QList<ExecutionStep> updates;
    for (const ExecutionStep &step : plan.steps) {
        const QList<const CriterionResult *> list = byStep.value(step.id);
        if (list.isEmpty())
            continue;
        // Only a step that ran can be proved by a criterion.
        if (!executedStepIds.contains(step.id))
            continue;
        // A criterion may not lift a step out of these four end states. The continue belongs to
        // the loop over the steps, not to the switch, so such a step yields no update at all.
        switch (step.status) {
        case ExecutionStepStatus::failed:
        case ExecutionStepStatus::blocked:
        case ExecutionStepStatus::cancelled:
        case ExecutionStepStatus::skipped: continue;
        default: break;
        }
        bool anyFailed = false;
        // Starting from true is sound because steps without results were left out above; otherwise
        // a step with no criterion would count as verified.
        bool allPassed = true;
        QStringList evidence;
        for (const CriterionResult *result : list) {
            anyFailed = anyFailed || result->verificationStatus == CriterionVerificationStatus::failed;
            allPassed = allPassed && result->verificationStatus == CriterionVerificationStatus::passed;
            for (const ObservedFact &fact : result->evidence)
                evidence.append(fact.summary);
        }
        ExecutionStep update = step;
        // One failed criterion decides, even among passed ones. Passed plus failed gives failed,
        // passed plus any other status gives completedUnverified, and passed alone gives
        // completedVerified. The evidence of all the criteria is kept in each case.
        if (anyFailed) {
            update.status = ExecutionStepStatus::failed;
            update.verification =
                StepVerification{StepVerification::Status::failed, QStringLiteral("Um critério obrigatório falhou."), evidence};
        } else if (!allPassed) {
            update.status = ExecutionStepStatus::completedUnverified;
            update.verification = StepVerification{StepVerification::Status::unverified,
                                                   QStringLiteral("Aguardando confirmação ou evidência adicional."),
                                                   evidence};
        } else {
            update.status = ExecutionStepStatus::completedVerified;
            update.verification = StepVerification{StepVerification::Status::verified,
                                                   QStringLiteral("Critérios objetivos verificados."), evidence};
        }
        updates.append(update);
    }
    return updates;
}

QList<ExecutionStep> AgentExecutor::skippingUnexecutedSteps(const ExecutionPlan &plan,
                                                            const QSet<QUuid> &executedStepIds,
                                                            bool becausePriorStepFailed)
{
    QList<ExecutionStep> skipped;
    // Without an earlier failure, steps that did not run are left as they are, because the
    // explanation given below would not be true for them.
    if (!becausePriorStepFailed)
        return skipped;
    for (const ExecutionStep &step : plan.steps) {
        // If the second of three steps fails and both ids were recorded as executed, the third
        // alone is returned as skipped. Steps of every kind are covered, not just shell commands.
        if (executedStepIds.contains(step.id))
            continue;
        ExecutionStep copy = step;
        copy.status = ExecutionStepStatus::skipped;
        copy.verification = StepVerification{StepVerification::Status::skipped,
                                             QStringLiteral("Não executado porque um passo obrigatório anterior falhou."),
                                             {}};
        skipped.append(copy);
    }
    return skipped;
}

// Settles the step states first, then builds the summary and the rich output, and finally hands
// everything to the callbacks in one posted block.
void AgentRun::closingStage(const PlanVerdict &verdict)
{
    const QList<SuccessCriterion> criteria = m_plan.successCriteria.value_or(QList<SuccessCriterion>{});
    // The plan's steps still have their initial states, so the latest known state replaces them in
    // a copy. applyingVerification needs this: with the old state it could mark a failed step as
    // verified.
    ExecutionPlan current = m_executionPlan;
    for (ExecutionStep &step : current.steps) {
        if (const auto it = m_latest.constFind(step.id); it != m_latest.constEnd())
            step = *it;
    }
    const QList<ExecutionStep> verified =
        AgentExecutor::applyingVerification(current, criteria, verdict.evidence, m_executedStepIds);
    const QList<ExecutionStep> skipped =
        AgentExecutor::skippingUnexecutedSteps(current, m_executedStepIds, m_executionStopped);
    // A step that never ran is part of the run's record too.
    for (const ExecutionStep &step : skipped)
        logStep(step);
    const RichOutputReader &read = m_d.services.readRichOutput;
    const QString summary = AgentExecutor::approvedCompletionSummary(m_plan, verdict, m_request, m_results, read);
    if (m_log)
        m_log->logCompletion(summary);

    std::optional<RichOutput> richOutput = m_plan.richOutput;
    // The plan's own rich output is preferred. If it has nothing material, one is derived from the
    // combined stdout, provided there is data and a reader; if the reader finds nothing, the
    // plan's value stays.
    if (!AgentExecutor::hasMaterialRichOutput(m_plan.richOutput)) {
        const QString combined = AgentExecutor::combinedStdout(m_results);
        if (!AgentExecutor::outputCarriesNoData(combined) && read) {
            if (auto derived = read(combined))
                richOutput = std::move(derived);
        }
    }

    // One posted block keeps the order: step updates first, then the verdict, with completion
    // last, so the receiver of onComplete already has the final states. The values are captured by
    // copy because this method returns without waiting.
    post([cb = m_cb, verified, skipped, verdict, summary, richOutput] {
        for (const ExecutionStep &step : verified) {
            if (cb.onExecutionStepUpdate)
                cb.onExecutionStepUpdate(step);
        }
        for (const ExecutionStep &step : skipped) {
            if (cb.onExecutionStepUpdate)
                cb.onExecutionStepUpdate(step);
        }
        if (cb.onVerdict)
            cb.onVerdict(verdict);
        if (cb.onComplete)
            cb.onComplete(summary, richOutput);
    });
}

} // namespace orv
