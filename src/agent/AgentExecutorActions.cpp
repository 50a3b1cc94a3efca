// The side-effect phases of an approved run: git actions, file actions, native tool
// calls and MCP tool calls, each action as one step with a redacted result.
#include "agent/AgentRun.h"
#include "agent/DryRunSteps.h"

#include "agent/DryRunPlanner.h"
#include "agent/FollowUpRules.h"

#include "platform/Uuid.h"
#include "safety/MCPCallRisk.h"
#include "safety/SecretRedactor.h"
#include "utils/ExecutionLogStore.h"


namespace orv {

namespace UnavailableBackend {
// Carries out the git, file, native tool and MCP actions of an approved plan, one after the other.
// Each phase pairs action i with step i, posts a running copy, calls its backend, turns the answer
// into a StepResult and an outcome copy of the step, keeps that copy in m_latest and posts both.
// The git and file phases append to m_results themselves and stop the round at the first failure,
// while the two tool methods return their results for the caller to append and judge. Where a
// backend is absent, a fixed text becomes a failed outcome, so the step still comes to an end.
QString gitText()
{
    return QStringLiteral("Esta versão do aplicativo ainda não executa ações Git; a ação não foi executada.");
}
QString fileText()
{
    return QStringLiteral("Esta versão do aplicativo ainda não executa ações de arquivo; a ação não foi executada.");
}
QString nativeToolText()
{
    return QStringLiteral("Esta versão do aplicativo ainda não executa tools nativas; a chamada não foi feita.");
}
QString mcpText()
{
    return QStringLiteral("Esta versão do aplicativo ainda não chama MCP tools; a chamada não foi feita.");
}
} // namespace UnavailableBackend

namespace {

const QString kNoRepository = QStringLiteral("Ação Git não executada: sem repositório.");

// A step result for an action that is not a shell command: the outcome text as its
// output, exit code 0 or 1.
StepResult outcomeResult(const QString &command, bool failed, const QString &message, RiskLevel risk,
                         const std::optional<QUuid> &stepId)
{
    // Callers say whether the action failed, while actionStepResult() takes whether it succeeded,
    // hence the negation. Without it a failed action would end as a completed step.
    StepResult result = FollowUpRules::actionStepResult(command, QString(), !failed, message);
    result.risk = risk;
    result.executionStepId = stepId;
    return result;
}

// Works on a copy, so the step in m_executionPlan keeps its approved status.
ExecutionStep runningCopy(ExecutionStep step)
{
    step.dryRun = false;
    step.status = ExecutionStepStatus::running;
    return step;
}

// The outcome of a step from its result; `successDetail` and `failureDetail` (none:
// the redacted text itself) are the verification's detail.
ExecutionStep outcomeCopy(ExecutionStep step, const StepResult &result, const QString &successDetail,
                          const std::optional<QString> &failureDetail)
{
    // Read from the result and not from the backend's message, so that the output, the error and
    // the evidence of the step show the same redacted words.
    const QString text = result.output.stdoutText;
    step.dryRun = false;
    step.output = text;
    // A finished action is still unverified, because the plan's criteria have not been judged yet.
    // An error text left from before is cleared, or a completed step would show it.
    if (result.output.exitCode == 0) {
        step.status = ExecutionStepStatus::completedUnverified;
        step.errorMessage = std::nullopt;
        step.verification = StepVerification{StepVerification::Status::unverified, successDetail, {text}};
    } else {
        step.status = ExecutionStepStatus::failed;
        step.errorMessage = text;
        // Git and file actions pass no failure detail, so their own message is shown; the tool
        // calls pass a fixed sentence, and their message remains in the evidence.
        step.verification = StepVerification{StepVerification::Status::failed, failureDetail.value_or(text), {text}};
    }
    return step;
}

// For a backend that returned an empty list: the step's output is left as it was and the evidence
// stays empty, as there is no result to quote.
ExecutionStep noResultCopy(ExecutionStep step, const QString &text)
{
    step.dryRun = false;
    step.status = ExecutionStepStatus::failed;
    step.errorMessage = text;
    step.verification = StepVerification{StepVerification::Status::failed, text, {}};
    return step;
}

} // namespace

// Stops the round at the first action that fails. With 3 actions and only 2 git steps the third
// still runs, but it has no step to update and its result is given low risk.
void AgentRun::gitPhase()
{
    const QList<GitAction> actions = *m_plan.gitActions;
    const QList<ExecutionStep> steps =
        stepsOfKind([](const ExecutionStep &s) { return s.kind == ExecutionStepKind::gitAction; });
    const std::optional<QString> repository = m_executor->gitRepository;

    for (qsizetype i = 0; i < actions.size(); ++i) {
        const GitAction &action = actions.at(i);
        const std::optional<ExecutionStep> step = i < steps.size() ? std::optional(steps.at(i)) : std::nullopt;
        if (step)
            stepUpdate(runningCopy(*step));

        QList<ActionOutcome> outcomes;
        // The missing repository is tested first, so its text is given even when no git backend
        // exists. Either case yields one failed outcome, which then takes the normal path through
        // result, step update and stop.
        if (!repository)
            outcomes = {ActionOutcome{false, kNoRepository, std::nullopt}};
        else if (!m_d.services.git)
            outcomes = {ActionOutcome{false, UnavailableBackend::gitText(), std::nullopt}};
        else
            outcomes = m_d.services.git->execute({action}, *repository, m_cancel);

        // Must come before first() below, which needs a list that is not empty. No StepResult is
        // added in this case; the failed step and the stopped round are the only traces.
        if (outcomes.isEmpty()) {
            if (step) {
                stepUpdate(noResultCopy(*step, QStringLiteral("Executor Git não retornou resultado.")));
                m_executedStepIds.insert(step->id);
            }
            m_executionStopped = true;
            return;
        }
        // One action was handed over, so the first outcome is taken as the answer to it.
        const ActionOutcome &outcome = outcomes.first();
        const StepResult result =
            outcomeResult(QStringLiteral("git:") + action.type, !outcome.success, outcome.message,
                          step ? step->risk : RiskLevel::low, step ? std::optional(step->id) : std::nullopt);
        m_results.append(result);
        if (step)
            m_executedStepIds.insert(step->id);
        const std::optional<ExecutionStep> update =
            step ? std::optional(outcomeCopy(*step, result,
                                             QStringLiteral("A ação Git terminou, aguardando critério objetivo."),
                                             std::nullopt))
                 : std::nullopt;
        // Stored directly and not through stepUpdate(), which would post a callback of its own;
        // the single lambda below calls onStep first and the step update right after it.
        if (update)
            m_latest.insert(update->id, *update);
        post([onStep = m_cb.onStep, onUpdate = m_cb.onExecutionStepUpdate, result, update] {
            if (onStep)
                onStep(result);
            if (update && onUpdate)
                onUpdate(*update);
        });
        // The result is already posted, so the failed action is still seen. The ids of later
        // actions never enter m_executedStepIds, which marks their steps as not run.
        if (!outcome.success) {
            m_executionStopped = true;
            return;
        }
    }
}

// Follows the pattern of gitPhase(), but its steps are chosen by DryRunPlanner::fileActionSteps(),
// and each action gets a recorder that ties it to the session, tab and step.
void AgentRun::filePhase()
{
    // Read once before the loop, so all file actions of the plan work in the same folder.
    const QString folder = workingFolder();
    const QList<FileAction> actions = *m_plan.fileActions;
    const QList<ExecutionStep> steps = DryRunPlanner::fileActionSteps(m_plan, m_executionPlan.steps);

    for (qsizetype i = 0; i < actions.size(); ++i) {
        const FileAction &action = actions.at(i);
        const std::optional<ExecutionStep> step = i < steps.size() ? std::optional(steps.at(i)) : std::nullopt;
        if (step)
            stepUpdate(runningCopy(*step));

        ActionRecorder recorder;
        // This has to be the session id that the steps carry since intake(): the log is searched
        // below by the step's session id and its own id.
        recorder.sessionId = m_executionPlan.sessionId;
        recorder.tabId = uuidText(m_tab.id);
        recorder.userPrompt = m_request;
        if (step)
            recorder.stepId = step->id;

        QList<ActionOutcome> outcomes;
        if (!m_d.services.files)
            outcomes = {ActionOutcome{false, UnavailableBackend::fileText(), std::nullopt}};
        else
            outcomes = m_d.services.files->execute({action}, folder, recorder, m_cancel);

        if (outcomes.isEmpty()) {
            if (step) {
                stepUpdate(noResultCopy(*step, QStringLiteral("Executor de arquivos não retornou resultado.")));
                m_executedStepIds.insert(step->id);
            }
            m_executionStopped = true;
            return;
        }
        const ActionOutcome &outcome = outcomes.first();
        const StepResult result =
            outcomeResult(QStringLiteral("file:") + action.type, !outcome.success, outcome.message,
                          step ? step->risk : RiskLevel::low, step ? std::optional(step->id) : std::nullopt);
        m_results.append(result);
        if (step)
            m_executedStepIds.insert(step->id);

        std::optional<ExecutionStep> update;
        if (step) {
            update = outcomeCopy(*step, result,
                                 QStringLiteral("A ação de arquivo terminou, aguardando verificação objetiva."),
                                 std::nullopt);
        }
        ExecutionLogStore *log = m_d.services.executionLog;
        // The log is read on its own (the GUI) thread, after the backend's writes that
        // were posted there before this call.
        post([onStep = m_cb.onStep, onUpdate = m_cb.onExecutionStepUpdate, onAction = m_cb.onAction, result,
              update, log, request = outcome.success ? outcome.request : std::nullopt]() mutable {
            // The undo that the file backend wrote for the step stays on the step the tab holds.
            if (update && log && !update->rollback) {
                // Done before onUpdate is called, so the listener receives the step with its
                // rollback in place. The lambda is mutable because it changes its own copy of the
                // update.
                if (const auto logged = log->step(update->sessionId, update->id))
                    update->rollback = logged->rollback;
            }
            if (onStep)
                onStep(result);
            if (update && onUpdate)
                onUpdate(*update);
            // The request is captured only from a successful outcome, so a failed action asks
            // nothing further of the application.
            if (request && onAction)
                onAction(*request);
        });
        if (update)
            m_latest.insert(update->id, *update);
        if (!outcome.success) {
            m_executionStopped = true;
            return;
        }
    }
}

// Calls each tool once and returns the results in call order, leaving m_results alone. An error
// does not end the loop: if call 1 of 3 fails, calls 2 and 3 are still made.
QList<StepResult> AgentRun::executeApprovedOrvToolCalls(const QString &workingDirectory,
                                                        const QList<ExecutionStep> &executionSteps)
{
    QList<StepResult> results;
    if (!m_plan.orvToolCalls || m_plan.orvToolCalls->isEmpty())
        return results;
    const QList<OrvPlanToolCall> calls = *m_plan.orvToolCalls;

    status(QStringLiteral("Executando ") + QString::number(calls.size()) +
           QStringLiteral(" tool(s) nativa(s) aprovada(s)..."));
    QStringList lines;
    for (const OrvPlanToolCall &call : calls)
        lines.append(QStringLiteral("🔧 ") + call.name);
    thinking(QStringLiteral("Tools nativas aprovadas"), lines);

    std::unique_ptr<NativeToolSession> session;
    // Opened once for all calls, because the same session is asked after each call for that call's
    // rollback.
    if (m_d.services.nativeTools)
        session = m_d.services.nativeTools->openApproved(workingDirectory, 4000);

    for (qsizetype i = 0; i < calls.size(); ++i) {
        // Returns what has been done so far instead of throwing, so the caller still records the
        // calls already made.
        if (m_cancel.isCancelled())
            return results;
        const OrvPlanToolCall &planCall = calls.at(i);
        const std::optional<ExecutionStep> step =
            i < executionSteps.size() ? std::optional(executionSteps.at(i)) : std::nullopt;
        if (step)
            stepUpdate(runningCopy(*step));

        // The step's id doubles as the call's id, which links the rollback asked for below to this
        // step. A call without a step gets a fresh id.
        const OrvToolCall call{uuidText(step ? step->id : QUuid::createUuid()), planCall.name, planCall.arguments};
        OrvToolResult answer;
        if (session)
            answer = session->execute(call, m_cancel);
        else
            answer = OrvToolResult{call.id, call.name, UnavailableBackend::nativeToolText(), true};

        // The higher of the two risks is recorded: the step can raise the call's own level but
        // cannot lower it.
        StepResult result = outcomeResult(QStringLiteral("orv:") + planCall.name, answer.isError, answer.content,
                                          step ? std::max(step->risk, planCall.riskLevel()) : planCall.riskLevel(),
                                          step ? std::optional(step->id) : std::nullopt);
        result.filePath = DryRunSteps::toolWritePath(planCall, workingDirectory);
        results.append(result);
        std::optional<ExecutionStep> update;
        if (step) {
            update = outcomeCopy(*step, result,
                                 QStringLiteral("A chamada terminou, aguardando verificação dos critérios."),
                                 QStringLiteral("A tool nativa retornou erro."));
            // What the tool wrote can be undone from the step, and from the timeline.
            if (session)
                update->rollback = session->rollbackFor(call.id);
            m_latest.insert(update->id, *update);
            // Comes after the rollback is set, as the record in the execution log must hold it
            // too.
            logStep(*update);
        }
        post([onStep = m_cb.onStep, onUpdate = m_cb.onExecutionStepUpdate, result, update] {
            if (onStep)
                onStep(result);
            if (update && onUpdate)
                onUpdate(*update);
        });
    }
    return results;
}

// Works like the native tool calls, except that an error of one particular tool ends the loop.
// preExecution() appends the results and hands a failure on to round(), which then skips its
// action phases.
QList<StepResult> AgentRun::executeApprovedMCPToolCalls(const QList<ExecutionStep> &executionSteps)
{
    QList<StepResult> results;
    if (!m_plan.mcpToolCalls || m_plan.mcpToolCalls->isEmpty())
        return results;
    const QList<MCPToolCall> calls = *m_plan.mcpToolCalls;

    status(QStringLiteral("Executando ") + QString::number(calls.size()) + QStringLiteral(" MCP tool(s) aprovadas..."));
    QStringList lines;
    for (const MCPToolCall &call : calls)
        lines.append(QStringLiteral("🔧 ") + call.server + QStringLiteral(".") + call.tool);
    thinking(QStringLiteral("Chamando MCP Tools aprovadas"), lines);

    for (qsizetype i = 0; i < calls.size(); ++i) {
        if (m_cancel.isCancelled())
            return results;
        const MCPToolCall &call = calls.at(i);
        const std::optional<ExecutionStep> step =
            i < executionSteps.size() ? std::optional(executionSteps.at(i)) : std::nullopt;
        if (step)
            stepUpdate(runningCopy(*step));

        MCPCallOutcome answer;
        if (m_d.services.mcp)
            answer = m_d.services.mcp->callTool(call, m_cancel);
        else
            answer = MCPCallOutcome{UnavailableBackend::mcpText(), true};

        // Without a step the risk is assessed from the call itself, where the git and file phases
        // fall back to low.
        const StepResult result =
            outcomeResult(QStringLiteral("mcp:") + call.server + QStringLiteral(".") + call.tool, answer.isError,
                          answer.content, step ? step->risk : MCPCallRisk::assess(call, std::nullopt).risk,
                          step ? std::optional(step->id) : std::nullopt);
        results.append(result);
        std::optional<ExecutionStep> update;
        if (step) {
            update = outcomeCopy(*step, result,
                                 QStringLiteral("A chamada terminou, aguardando verificação dos critérios."),
                                 QStringLiteral("A MCP tool retornou erro."));
            m_latest.insert(update->id, *update);
        }
        post([onStep = m_cb.onStep, onUpdate = m_cb.onExecutionStepUpdate, result, update] {
            if (onStep)
                onStep(result);
            if (update && onUpdate)
                onUpdate(*update);
        });
        // The parts of one WhatsApp message go in order: after a failed part the rest
        // would arrive out of place, so none is sent.
        if (answer.isError && call.tool == QStringLiteral("whatsapp_send_message")) {
            // The index starts at 0 and the text at 1: a failure at index 1 of 3 calls reads as
            // part 2 of 3, the total being all MCP calls of the plan. The failed result was
            // appended above, so the caller still sees the failure.
            status(QStringLiteral("Envio WhatsApp parou na parte ") + QString::number(i + 1) + QStringLiteral(" de ") +
                   QString::number(calls.size()) + QStringLiteral(": ") + answer.content.left(200));
            return results;
        }
    }
    return results;
}

} // namespace orv
