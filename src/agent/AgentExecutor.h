#pragma once
// The engine of one agent run: it carries out one frozen approved plan of one tab, in
// exactly one round, and makes no model request of its own. The application creates
// one executor per approved plan (std::make_shared), fills in its context fields and
// calls execute() once; the run goes on in a worker thread of its own and reports
// only through the callbacks, each posted to the GUI thread in order and never waited
// for. Only a question to the user (the sudo password) suspends the run, on a one-shot
// continuation that a cancel answers. Cancelling the token given to execute() cancels
// the run at its next test, reported once as onError("Execução cancelada pelo
// usuário."). The run's thread is joined by join() or when the executor goes.
//
// The stages, in order: context (the snapshot must belong to the tab), plan intake
// (validated once more, every step approved), memory updates, skill and MCP calls,
// then git actions, file actions, native tool calls and shell commands (the first
// failure stops the rest), the verdict of the plan's criteria, and the summary.
#include "agent/ExecutorErrors.h"
#include "agent/ExecutorRecords.h"
#include "agent/ExecutorServices.h"
#include "ai/ModelRouter.h"
#include "models/ConversationTurn.h"
#include "models/ExecutionPlan.h"
#include "models/FileAttachment.h"
#include "models/PriorRequest.h"
#include "models/TerminalTab.h"
#include "platform/Cancellation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class AgentRun;
class RunLog;
class TerminalSession;
struct ApprovedPlanEnvelope;
struct PlanVerdict;
struct StepResult;
struct SuccessCriterion;
struct CriterionResult;

class AgentExecutor : public std::enable_shared_from_this<AgentExecutor> {
public:
    // The callbacks of one run, all called on the GUI thread, in the order the run
    // posted them.
    struct Callbacks {
        std::function<void(const QString &status)> onStatus;
        std::function<void(const StepResult &)> onStep;
        std::function<void(const AgentPlan &, int round)> onPlanUpdate;
        std::function<void(const QString &summary, const std::optional<RichOutput> &)> onComplete;
        std::function<void(const QString &error)> onError;
        std::function<void(const ToolInstallRequest &)> onToolMissing;
        std::function<void(const SudoPasswordRequest &)> onSudoNeeded;
        std::function<void(const ExecutionPlan &)> onExecutionPlanUpdate;
        std::function<void(const ExecutionStep &)> onExecutionStepUpdate;
        std::function<void(const PlanVerdict &)> onVerdict;
        // A typed request of a step that succeeded (open a terminal in a folder).
        std::function<void(const AgentActionRequest &)> onAction;
    };

    AgentExecutor(ModelRouter router, ExecutorServices services);
    ~AgentExecutor();
    AgentExecutor(const AgentExecutor &) = delete;
    AgentExecutor &operator=(const AgentExecutor &) = delete;

    // Context fields: written by the caller before execute(), afterwards by the run only.
    ModelRouter router;  // held; an approved run makes no model request
    int maxSteps = 40;   // declared; an approved run has no step limit
    int maxRounds = 12;  // declared; an approved run has exactly one round
    std::function<void(const std::optional<QString> &phase, const QStringList &details)> onThinking;
    std::function<void(const std::optional<QString> &text)> onStreaming;
    std::function<DryRunDecision(const ExecutionPlan &)> onDryRunRequest; // never called by an approved run
    QList<FileAttachment> fileAttachments;
    QString contextExtra;
    QString mcpToolsContext;
    // The repository the git actions work on; without one every git action fails
    // ("sem repositório").
    std::optional<QString> gitRepository;
    // The folder of file actions and native tools, in place of the tab's folder.
    std::optional<QString> fileExplorerDirectory;
    QList<ConversationTurn> priorTurns;
    QList<PriorRequest> priorRequests;
    // What the progress says of the tab's context in the request (TabPrompt::contextNotice).
    QString contextNotice;
    QUuid currentSessionId = QUuid::createUuid();
    QString currentUserPrompt;

    // Starts the run and returns at once. `session` is the tab's terminal (the focused
    // pane's in a mosaic), into which commands are echoed; a run without an envelope
    // fails at once. The executor must be owned by a std::shared_ptr.
    void execute(const QString &userMessage, const TerminalTab &tab, std::shared_ptr<TerminalSession> session,
                 const std::optional<ApprovedPlanEnvelope> &approvedEnvelope, Callbacks callbacks,
                 CancellationToken cancel = CancellationToken());

    // Blocks until the run has ended (its last callback returned) or the time is up;
    // true when it has ended or was never started. Not on the GUI thread while the
    // run still needs it.
    bool waitUntilFinished(int milliseconds) const;
    // Waits at most `patience` for the run's thread to end (after a cancel, at its next
    // test) and joins it; past that the thread is let go to end on its own (a child
    // program slow to die) and false comes back. The run never waits for the GUI thread
    // once cancelled, so joining there cannot deadlock.
    bool join(std::chrono::milliseconds patience);
    // The run log the last run opened, once it has (none without a logger). Any thread;
    // its owner may go on writing to it after the run (the end of a follow-up chain).
    std::shared_ptr<RunLog> runLog() const;

    // The verification marks that criterion results give the steps that ran: the
    // updated copies, in plan order; steps that did not run, or ended failed,
    // blocked, cancelled or skipped, are left out. Pure.
    static QList<ExecutionStep> applyingVerification(const ExecutionPlan &plan, const QList<SuccessCriterion> &criteria,
                                                     const QList<CriterionResult> &results,
                                                     const QSet<QUuid> &executedStepIds);
    // Copies, marked skipped, of the steps that never ran because an earlier one
    // failed; empty when nothing failed. Pure.
    static QList<ExecutionStep> skippingUnexecutedSteps(const ExecutionPlan &plan, const QSet<QUuid> &executedStepIds,
                                                        bool becausePriorStepFailed);

    // Judging a run's output and writing its summary. Pure; any thread.
    static QString combinedStdout(const QList<StepResult> &results);
    static bool outputCarriesNoData(const QString &output);
    static bool isSilentSuccess(const QList<StepResult> &results);
    static bool hasMaterialRichOutput(const std::optional<RichOutput> &richOutput);
    // Whether a request asks for an explanation, asks whether earlier work is done,
    // or only acknowledges.
    struct RequestKinds {
        std::function<bool(const QString &)> isInformational;
        std::function<bool(const QString &)> isStatusFollowUp;
        std::function<bool(const QString &)> isShortAcknowledgment;
        static RequestKinds standard();
    };
    static QString completionPrefix(const PlanVerdict &verdict, const AgentPlan &plan, const QString &userMessage,
                                    const RequestKinds &kinds = RequestKinds::standard());
    static QString approvedCompletionSummary(const AgentPlan &plan, const PlanVerdict &verdict,
                                             const QString &userMessage, const QList<StepResult> &results,
                                             const RichOutputReader &readRichOutput = {},
                                             const RequestKinds &kinds = RequestKinds::standard());

    // Plans that only promise, claim work they never did, admit it is unfinished or
    // refer to results they never produced. Pure; any thread.
    static bool isPromiseExplanation(const QString &text);
    static bool isFakeCompletion(const AgentPlan &plan);
    static bool isStalledIncompleteWork(const AgentPlan &plan);
    static bool hasDanglingExecutionReference(const AgentPlan &plan);

    // A failed step result: blocked, a non-zero exit code or a time-out.
    static bool isFailed(const StepResult &result);

private:
    friend class AgentRun;
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace orv
