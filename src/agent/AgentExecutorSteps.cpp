// The command stage of an approved run and its shell command step: guard, slow-command
// warning, echo into the tab's terminal, the background run with sudo, the command
// block and the timeline record.
#include "agent/AgentRun.h"

#include "agent/ApprovalDecision.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"
#include "safety/SecretRedactor.h"
#include "terminal/CommandExecutor.h"
#include "terminal/SlowCommandEstimator.h"
#include "terminal/SudoManager.h"
#include "terminal/TerminalSession.h"
#include "utils/ExecutionLogStore.h"

#include <algorithm>
#include <thread>

namespace orv {

namespace {

// CR LF, dim cyan "▸ agent", reset, bold "$", reset, a space.
const QString kEchoPrefix = QStringLiteral("\r\n\x1b[2m\x1b[36m\u25B8 agent\x1b[0m \x1b[1m$\x1b[0m ");

// The label is a short tag for the status line, apart from the longer warning text. With none the
// result is empty and the status line ends at the command.
std::optional<QString> slowLabel(SlowCommandEstimate::Kind kind)
{
    switch (kind) {
    case SlowCommandEstimate::Kind::mayTakeAWhile: return QStringLiteral("PODE DEMORAR");
    case SlowCommandEstimate::Kind::likelySlow: return QStringLiteral("LENTO");
    case SlowCommandEstimate::Kind::verySlow: return QStringLiteral("MUITO LENTO");
    case SlowCommandEstimate::Kind::none: break;
    }
    return std::nullopt;
}

// A result for a command that did not run: blocked by the guard, or cancelled.
StepResult notRunResult(const QString &shownCommand, const QString &reason, StepResult::BlockReason why,
                        const std::optional<QUuid> &stepId)
{
    // Both texts pass through the redactor, because the reason may carry words taken from the
    // command. The kinds found are merged without duplicates and sorted, so the list does not
    // depend on which text held them.
    const SecretRedactor::Result out = SecretRedactor::redact(QString());
    const SecretRedactor::Result err = SecretRedactor::redact(reason);
    QStringList kinds = out.kinds;
    for (const QString &kind : err.kinds) {
        if (!kinds.contains(kind))
            kinds.append(kind);
    }
    std::sort(kinds.begin(), kinds.end());
    StepResult result;
    result.id = QUuid::createUuid();
    result.command = shownCommand;
    result.output.command = shownCommand;
    result.output.stdoutText = out.text;
    result.output.stderrText = err.text;
    // The exit code -1 keeps the result from reading as a success, and commandStage shows it as
    // "exitCode=-1" in the evidence. What kept the command from finishing is told by blockReason,
    // since wasBlocked is true for a guard block and for a cancel alike.
    result.output.exitCode = -1;
    result.output.timedOut = false;
    result.output.redactedSecrets = kinds;
    result.risk = RiskLevel::blocked;
    result.wasBlocked = true;
    result.blockReason = why;
    result.executionStepId = stepId;
    return result;
}

} // namespace

// Takes one command from guard to result and blocks until it is done. The output can be replaced
// twice on the way: first by a retry with a sudo password, then by handleMissingTool. Logging, the
// terminal block and the timeline record come after both, so they describe the last attempt. A
// cancel is checked between these stages and returns early, which leaves out the result log, the
// block, the record and the onStep callback; commandStage then ends the run.
StepResult AgentRun::executeStep(const AgentCommand &command, int index, int totalCommands,
                                 const std::optional<ExecutionStep> &executionStep)
{
    const QString line = command.command;
    const QString shownLine = shown(line);
    // A command beyond the plan's shell steps has no step, and its result then carries no step id.
    const std::optional<QUuid> stepId = executionStep ? std::optional(executionStep->id) : std::nullopt;

    const CommandGuard::GuardResult guard = m_d.guard_.evaluate(line, m_tab.approvalMode);
    if (guard.isBlocked) {
        if (m_log)
            m_log->logBlocked(shownLine, guard.blockReason);
        StepResult blocked =
            notRunResult(shownLine, QStringLiteral("BLOQUEADO: ") + guard.blockReason.value_or(QStringLiteral("Segurança")),
                         StepResult::BlockReason::guard, stepId);
        // The callback and the result are captured by value, so the posted work does not depend on
        // locals of this method, which returns right after.
        post([cb = m_cb.onStep, blocked] {
            if (cb)
                cb(blocked);
        });
        return blocked;
    }
    // The decided risk, as the preview showed it: the model's word may raise it, never lower it.
    const RiskLevel risk = ApprovalDecision::commandRisk(command, guard).risk;
    if (m_log)
        m_log->logStepStart(index, shownLine, risk);

    const SlowCommandEstimate estimate = SlowCommandClassifier::classify(line);
    if (const std::optional<QString> warning = estimate.warningText()) {
        status(*warning + QStringLiteral(" — ") + Graphemes::prefix(shownLine, 60));
        thinking(QStringLiteral("Aviso de comando lento"),
                 {*warning, QStringLiteral("Comando: ") + Graphemes::prefix(shownLine, 80),
                  QStringLiteral("Você pode derrubar a qualquer momento.")});
        // A cancel cuts the pause short; the step goes on all the same.
        const auto until = std::chrono::steady_clock::now() + m_d.services.slowCommandPause;
        while (std::chrono::steady_clock::now() < until && !m_cancel.isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The index counts from 0 and the display from 1: index 1 of 3 commands shows "[2/3]".
    QString statusLine = QStringLiteral("Executando [") + QString::number(index + 1) + QStringLiteral("/") +
                         QString::number(totalCommands) + QStringLiteral("]: ") + shownLine;
    if (const auto label = slowLabel(estimate.kind))
        statusLine += QStringLiteral(" — ") + *label;
    status(statusLine);

    // Shared by the cancel checks below. It also serves when the command has already run, in which
    // case the output gathered so far is dropped in favour of the cancel notice.
    const auto cancelled = [&] {
        return notRunResult(shownLine, QStringLiteral("Cancelado pelo usuário"), StepResult::BlockReason::cancelled,
                            stepId);
    };
    // Checked before the echo, so a command cancelled during the pause does not appear in the
    // terminal as if it had started.
    if (m_cancel.isCancelled())
        return cancelled();

    if (m_session)
        m_session->echoText(kEchoPrefix + shownLine + QStringLiteral("\r\n"));

    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    SudoManager *sudo = m_d.services.sudo;
    const auto savedPassword = [sudo]() -> std::optional<QString> {
        return sudo ? sudo->savedPassword() : std::nullopt;
    };
    // A line for which needsSudo says no starts without a password. If its output still shows a
    // sudo password error, the block further down supplies one and runs the line again.
    const std::optional<QString> firstPassword = CommandExecutor::needsSudo(line) ? savedPassword() : std::nullopt;

    std::shared_ptr<TerminalSession> session = m_session;
    // The callback holds its own shared pointer to the session, which keeps the session alive
    // while the command may still ask something.
    const auto onPrompt = [session, shownLine](const QString &question) {
        if (session && session->interactiveControl())
            session->interactiveControl()->noteWaitingForInput(shownLine, question);
    };
    CommandOutput output =
        m_d.services.runCommand(line, m_tab.currentDirectory, std::nullopt, firstPassword, onPrompt, m_cancel);
    if (m_session) {
        // The command has ended, so a question it left open can no longer be answered and must not
        // stay marked as pending.
        if (m_session->interactiveControl())
            m_session->interactiveControl()->clearPendingInput();
        m_session->echoAgentOutput(output.truncatedOutput(), output.exitCode);
    }
    if (m_cancel.isCancelled())
        return cancelled();

    // Two ways lead to a second run: the saved password, if the setting allows it and the password
    // is not empty, or an answer from the user. There is one retry at most; a second password
    // error is treated like any other failure.
    if (CommandExecutor::isSudoPasswordError(output)) {
        const bool autoAuthorize = m_executor->router.configStore().get(Settings::sudoAutoAuthorize);
        const std::optional<QString> saved = savedPassword();
        if (autoAuthorize && saved && !saved->isEmpty()) {
            status(QStringLiteral("🔓 Sudo auto-autorizado: ") + Graphemes::prefix(shownLine, 50));
            output = m_d.services.runCommand(line, m_tab.currentDirectory, std::nullopt, saved, {}, m_cancel);
        } else {
            status(QStringLiteral("🔐 Senha sudo necessária para: ") + Graphemes::prefix(shownLine, 50));
            SudoPasswordRequest request{shownLine, SudoContinuation()};
            // The tab's cancel answers with a refusal, should the application not.
            const CancellationToken::Registration onCancel =
                m_cancel.onCancel([continuation = request.continuation] { continuation.resume({}); });
            post([cb = m_cb.onSudoNeeded, request] {
                if (cb)
                    cb(request);
                else
                    request.continuation.resume({});
            });
            const SudoPasswordResponse answer = request.continuation.wait();
            // A refusal or an empty password leaves the output of the first run in place, so the
            // step goes on with the original sudo error. A password the user wants kept is stored
            // before the retry, whatever the retry's outcome.
            if (answer.password && !answer.password->isEmpty()) {
                if (answer.save && sudo)
                    (void)sudo->savePassword(*answer.password);
                status(QStringLiteral("Executando com sudo: ") + Graphemes::prefix(shownLine, 50));
                output = m_d.services.runCommand(line, m_tab.currentDirectory, std::nullopt, answer.password, {},
                                                 m_cancel);
            }
        }
    }

    // A cancel while the user was asked, or during the retry, ends the step as cancelled.
    if (m_cancel.isCancelled())
        return cancelled();

    // This comes after the sudo retry, so a missing program is looked for in the output of the
    // last attempt. A successful replacement makes the whole step successful, and the plan goes
    // on.
    if (!output.succeeded())
        output = handleMissingTool(line, output);
    if (m_cancel.isCancelled())
        return cancelled();

    if (m_log)
        m_log->logStepResult(index, shownLine, output, risk);

    if (m_session) {
        post([session = m_session, line, folder = m_tab.currentDirectory, startedAt, exitCode = output.exitCode,
              text = output.truncatedOutput(), runId = m_executor->currentSessionId] {
            if (TerminalBlockRecorder *recorder = session->blockRecorder())
                recorder->recordAgentCommand(line, folder, startedAt, exitCode, text, runId);
        });
    }

    StepResult result;
    result.id = QUuid::createUuid();
    result.command = shownLine;
    result.output = output;
    // The output may come from an alternative or a repeated command. Its command field is set back
    // to the planned line, so the result still matches the plan's step.
    result.output.command = shownLine;
    result.risk = risk;
    result.executionStepId = stepId;

    if (ExecutionLogStore *log = m_d.services.executionLog) {
        const bool ok = output.exitCode == 0;
        ExecutionStep record;
        // The step's own id and session are reused when there is a step, which ties the record to
        // the plan. Without one the record gets a new id and the current session.
        record.id = executionStep ? executionStep->id : QUuid::createUuid();
        record.sessionId = executionStep ? executionStep->sessionId : m_executor->currentSessionId;
        record.tabId = uuidText(m_tab.id);
        record.timestamp = QDateTime::currentDateTimeUtc();
        record.kind = ExecutionStepKind::shellCommand;
        record.title = shownLine;
        record.detail = command.reason;
        record.risk = risk;
        record.dryRun = false;
        // Exit code 0 gives completedUnverified and no more, because the success criteria are
        // evaluated after the last command.
        record.status = ok ? ExecutionStepStatus::completedUnverified : ExecutionStepStatus::failed;
        record.output = output.truncatedOutput();
        if (!ok)
            record.errorMessage = output.stderrText;
        record.userPrompt = m_executor->currentUserPrompt;
        record.verification = StepVerification{
            ok ? StepVerification::Status::unverified : StepVerification::Status::failed,
            ok ? QStringLiteral("Exit code 0; aguardando critérios finais.") : output.stderrText,
            {QStringLiteral("exitCode=") + QString::number(output.exitCode)}};
        log->upsert(record);
    }

    post([cb = m_cb.onStep, result] {
        if (cb)
            cb(result);
    });
    return result;
}

// Runs the plan's commands in order until one fails, then hands over to closingStage in either
// case. A cancel leaves by exception instead, so a cancelled run gets no verdict and no summary
// from here.
void AgentRun::commandStage()
{
    const QList<ExecutionStep> shellSteps =
        stepsOfKind([](const ExecutionStep &s) { return s.kind == ExecutionStepKind::shellCommand; });
    // Read once before the loop. If the run was already stopped on entry, no command starts, yet
    // the verdict and the closing summary are still produced.
    const bool stoppedOnEntry = m_executionStopped;
    const QList<AgentCommand> commands = m_plan.commands;

    for (qsizetype i = 0; i < commands.size(); ++i) {
        checkCancelled();
        if (stoppedOnEntry)
            break;
        // Commands and shell steps are paired by position: the third command belongs to the third
        // shell step, whatever other kinds of step lie between. Changing the order of one list
        // alone would put results on the wrong step. Surplus commands still run, without step
        // updates.
        const std::optional<ExecutionStep> step =
            i < shellSteps.size() ? std::optional(shellSteps.at(i)) : std::nullopt;
        if (step) {
            ExecutionStep running = *step;
            running.dryRun = false;
            running.status = ExecutionStepStatus::running;
            stepUpdate(running);
        }
        const StepResult result = executeStep(commands.at(i), int(i), int(commands.size()), step);
        m_results.append(result);
        if (step) {
            // A step counts as executed once executeStep has returned, even if the guard blocked
            // it. closingStage relies on this set: a blocked step keeps its blocked status there
            // and is not marked as skipped.
            m_executedStepIds.insert(step->id);
            const CommandOutput &out = result.output;
            ExecutionStep update = *step;
            update.dryRun = false;
            // The block reason is tested before the output, because a blocked and a cancelled
            // result both carry exit code -1 and would otherwise show as plain failures.
            if (result.blockReason == StepResult::BlockReason::guard)
                update.status = ExecutionStepStatus::blocked;
            else if (result.blockReason == StepResult::BlockReason::cancelled)
                update.status = ExecutionStepStatus::cancelled;
            else
                update.status = out.succeeded() ? ExecutionStepStatus::completedUnverified : ExecutionStepStatus::failed;
            update.output = out.truncatedOutput();
            const bool ok = out.succeeded() && !result.wasBlocked;
            update.errorMessage = ok ? std::nullopt : std::optional(out.stderrText);
            // The summary falls back to a fixed text when a failed command wrote nothing to
            // stderr. A command that ends with exit code 1 in silence gives that text, with
            // "exitCode=1" as evidence.
            update.verification = StepVerification{
                ok ? StepVerification::Status::unverified : StepVerification::Status::failed,
                ok ? QStringLiteral("O comando terminou com exit code 0; critérios finais ainda serão avaliados.")
                   : (out.stderrText.isEmpty() ? QStringLiteral("O comando não foi concluído.") : out.stderrText),
                {QStringLiteral("exitCode=") + QString::number(out.exitCode)}};
            stepUpdate(update);
        }
        // A cancel while the command ran ends the run as cancelled, not as a failed plan.
        if (result.blockReason == StepResult::BlockReason::cancelled)
            throw RunCancelled{};
        if (AgentExecutor::isFailed(result)) {
            // The flag outlives the loop: evaluateVerdict turns it into a failed status, and
            // closingStage uses it to mark the remaining steps as skipped.
            m_executionStopped = true;
            break;
        }
    }
    closingStage(evaluateVerdict());
}

} // namespace orv
