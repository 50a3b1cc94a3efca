#pragma once
// The run of one approved plan, private to the executor: the state its stages share
// and the stages themselves. Lives on the run's worker thread; every callback is posted
// to the GUI thread and not waited for, so the run goes on while its progress is shown.
// Only the services that answer on the GUI thread (skills, the WhatsApp check) are
// asked there and waited for.
#include "agent/AgentExecutor.h"
#include "models/ApprovedPlanEnvelope.h"
#include "models/PlanVerdict.h"
#include "models/StepResult.h"
#include "safety/CommandGuard.h"
#include "safety/RiskClassifier.h"
#include "utils/SessionLogger.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace orv {

struct AgentExecutor::Private {
    ExecutorServices services;
    CommandGuard guard_;
    RiskClassifier classifier;

    mutable std::mutex lock;
    mutable std::condition_variable ended;
    bool running = false;
    std::shared_ptr<RunLog> runLog; // guarded by `lock`
    // The run's thread; joined by join(), detached only when the last owner lets go of
    // the executor on that very thread.
    std::thread worker;

    ~Private()
    {
        if (!worker.joinable())
            return;
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
};

// Ends a run: the tab's cancel reached a test.
struct RunCancelled {};
// Ends a run with an error that onError reports.
struct RunFailed {
    ExecutorError error;
};

class AgentRun {
public:
    AgentRun(std::shared_ptr<AgentExecutor> executor, QString userMessage, TerminalTab tab,
             std::shared_ptr<TerminalSession> session, std::optional<ApprovedPlanEnvelope> envelope,
             AgentExecutor::Callbacks callbacks, CancellationToken cancel);

    // The whole run, wrapper included; returns once the last callback has returned.
    void run();

private:
    // The run body, stage by stage; throws RunCancelled or RunFailed.
    void body();
    void assembleContext();
    void intake();
    bool preExecution(); // the MCP outcome: true when an approved MCP call failed
    void round(bool mcpFailed);

    void gitPhase();
    void filePhase();
    QList<StepResult> executeApprovedOrvToolCalls(const QString &workingDirectory,
                                                  const QList<ExecutionStep> &executionSteps);
    QList<StepResult> executeApprovedMCPToolCalls(const QList<ExecutionStep> &executionSteps);
    void commandStage();
    StepResult executeStep(const AgentCommand &command, int index, int totalCommands,
                           const std::optional<ExecutionStep> &executionStep);
    // A failed step's missing program: the suggestion applied, or the user asked.
    CommandOutput handleMissingTool(const QString &line, const CommandOutput &failed);
    CommandOutput runReplacement(const QString &line, const CommandOutput &failed);
    PlanVerdict evaluateVerdict();
    void closingStage(const PlanVerdict &verdict);

    int applyMemoryUpdatesIfNeeded();

    // Helpers.
    // Asks `question` on the GUI thread and waits for the answer, or a cancel.
    template <typename T>
    T askMain(std::function<T()> question);
    // Posts `work` to the GUI thread and returns at once; posts keep their order.
    void post(std::function<void()> work);
    void checkCancelled() const;
    void status(const QString &text);
    void thinking(const std::optional<QString> &phase, const QStringList &details);
    void stepUpdate(const ExecutionStep &step);
    // Records a step of this run in the execution log (the timeline), as it now stands.
    void logStep(ExecutionStep step) const;
    QList<ExecutionStep> stepsOfKind(const std::function<bool(const ExecutionStep &)> &test) const;
    QString workingFolder() const;
    QString shown(const QString &commandLine) const; // the line with its secrets masked

    std::shared_ptr<AgentExecutor> m_executor;
    AgentExecutor::Private &m_d;
    QString m_request;
    TerminalTab m_tab;
    std::shared_ptr<TerminalSession> m_session;
    std::optional<ApprovedPlanEnvelope> m_envelope;
    AgentExecutor::Callbacks m_cb;
    CancellationToken m_cancel;

    // Run-loop state.
    QString m_terminalText;
    std::shared_ptr<RunLog> m_log;
    AgentPlan m_plan;
    ExecutionPlan m_executionPlan;
    QHash<QUuid, ExecutionStep> m_latest; // the last copy of each step sent to the tab
    QList<StepResult> m_results;
    QSet<QUuid> m_executedStepIds;
    bool m_executionStopped = false;
};

// The question owns copies of what it reads and its answer lands in shared state, so a
// run that stops waiting (cancelled) leaves nothing dangling behind on the GUI thread.
template <typename T>
T AgentRun::askMain(std::function<T()> question)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        throw RunCancelled{}; // the application is gone: nobody is left to report to
    if (QThread::currentThread() == app->thread())
        return question();
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> answer = promise->get_future();
    QMetaObject::invokeMethod(
        app,
        [promise, question = std::move(question)] {
            try {
                promise->set_value(question());
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    promise.reset();
    // A cancel stops the wait: the GUI thread may be the one waiting for this run.
    while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        checkCancelled();
    }
    try {
        return answer.get();
    } catch (const std::future_error &) {
        // The GUI thread dropped the call (the application is going away).
        throw RunCancelled{};
    }
}

} // namespace orv
