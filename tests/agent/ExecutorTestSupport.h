/*
 * A test builds a plan from JSON, freezes it into an envelope and hands it to the fixture's run(),
 * which starts an executor with the callbacks of a RunRecord and pumps the event loop until a
 * summary or an error arrives. The callbacks write straight into that record, so it has to stay in
 * place until the run is over. The services given to an executor are raw pointers to the fixture's
 * members, which is why TearDown waits for the executors before those members are destroyed.
 */
#pragma once
// What the executor's tests share: a run's own stores in a temporary folder, a tab
// with a real (unstarted) terminal session, plans frozen into envelopes, and the
// callbacks of a run recorded in the order they came.
#include "agent/AgentExecutor.h"
#include "agent/DryRunPlanner.h"
#include "ai/LLMSession.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "models/ApprovedPlanEnvelope.h"
#include "models/PlanVerdict.h"
#include "models/StepResult.h"
#include "platform/Uuid.h"
#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"
#include "terminal/CommandExecutor.h"
#include "terminal/SudoManager.h"
#include "terminal/TerminalSession.h"
#include "utils/CrashLog.h"
#include "utils/ExecutionLogStore.h"
#include "utils/SessionLogger.h"

#include "PromptTestSupport.h" // u8()

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orv::test {

inline AgentPlan planFrom(const QByteArray &json)
{
    // Text that is not valid JSON arrives here as an empty object, since object() of a null
    // document is empty.
    auto plan = AgentPlan::fromJson(QJsonDocument::fromJson(json).object());
    EXPECT_TRUE(plan.has_value()) << json.toStdString();
    // EXPECT records the failure but does not stop, so a rejected plan still needs a value to
    // return.
    return plan ? *plan : AgentPlan{};
}

inline bool waitFor(const std::function<bool()> &done, int milliseconds = 30000)
{
    // qWaitFor keeps processing events while it waits, so callbacks posted to this thread can be
    // delivered; a blocking wait would hold them up until the timeout. Returns false when the time
    // runs out.
    return QTest::qWaitFor(done, milliseconds);
}

// Everything a run reported, in order. Every callback checks it came on the GUI thread.
struct RunRecord {
    // Also receives "sudo:<command>", "tool:<name>" and "plan". A round's AgentPlan leaves no
    // event; it goes to roundPlans only.
    QStringList events; // "status:...", "step:...", "update:<title>=<status>", "verdict", "complete", "error"
    QStringList statuses;
    QList<StepResult> steps;
    QList<ExecutionStep> updates;
    QList<ExecutionPlan> plans;
    QList<std::pair<AgentPlan, int>> roundPlans;
    std::optional<PlanVerdict> verdict;
    std::optional<QString> summary;
    std::optional<RichOutput> richOutput;
    QStringList errors;
    QList<SudoPasswordRequest> sudoRequests;
    QList<ToolInstallRequest> toolRequests;
    // Called inside the callback, after the request was recorded. Left empty, the request is
    // recorded and nobody answers it from here; answerSudo works the same way.
    std::function<void(const ToolInstallRequest &)> answerTool;
    QList<std::pair<std::optional<QString>, QStringList>> thinking;
    // Once set it stays set, so a single stray callback fails the check at the end of run().
    bool offMainThread = false;
    std::function<void(const SudoPasswordRequest &)> answerSudo;
    std::function<void(const QString &)> onStatus;
    std::function<void(const ExecutionStep &)> onUpdate;

    // A summary with empty text still ends the run, because only its presence is tested.
    bool ended() const { return summary.has_value() || !errors.isEmpty(); }

    void checkThread()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offMainThread = true;
    }

    // The lambdas capture this record by address: it must not be moved, copied in place of the
    // original, or destroyed while the executor can still report.
    AgentExecutor::Callbacks callbacks()
    {
        AgentExecutor::Callbacks cb;
        cb.onStatus = [this](const QString &text) {
            checkThread();
            statuses.append(text);
            events.append(u8("status:") + text);
            // The hook runs last, so it finds the new status already in statuses and events when
            // it acts on the run.
            if (onStatus)
                onStatus(text);
        };
        cb.onStep = [this](const StepResult &r) {
            checkThread();
            steps.append(r);
            events.append(u8("step:") + r.command);
        };
        cb.onPlanUpdate = [this](const AgentPlan &plan, int round) {
            checkThread();
            roundPlans.append({plan, round});
        };
        cb.onComplete = [this](const QString &text, const std::optional<RichOutput> &rich) {
            checkThread();
            summary = text;
            richOutput = rich;
            events.append(u8("complete"));
        };
        cb.onError = [this](const QString &text) {
            checkThread();
            errors.append(text);
            events.append(u8("error"));
        };
        cb.onSudoNeeded = [this](const SudoPasswordRequest &request) {
            checkThread();
            sudoRequests.append(request);
            events.append(u8("sudo:") + request.command);
            if (answerSudo)
                answerSudo(request);
        };
        cb.onToolMissing = [this](const ToolInstallRequest &request) {
            checkThread();
            toolRequests.append(request);
            events.append(u8("tool:") + request.missingTool.toolName);
            if (answerTool)
                answerTool(request);
        };
        cb.onExecutionPlanUpdate = [this](const ExecutionPlan &plan) {
            checkThread();
            plans.append(plan);
            events.append(u8("plan"));
        };
        cb.onExecutionStepUpdate = [this](const ExecutionStep &step) {
            checkThread();
            updates.append(step);
            events.append(u8("update:") + step.title + u8("=") + toRaw(step.status));
            if (onUpdate)
                onUpdate(step);
        };
        cb.onVerdict = [this](const PlanVerdict &v) {
            checkThread();
            verdict = v;
            events.append(u8("verdict"));
        };
        return cb;
    }

    // The last update of the step with this title.
    std::optional<ExecutionStep> lastUpdate(const QString &title) const
    {
        // A step is reported once per status change, so the search goes backwards to find its
        // newest state. Steps that share a title are not told apart, and an unknown title gives
        // nullopt.
        for (auto it = updates.crbegin(); it != updates.crend(); ++it) {
            if (it->title == title)
                return *it;
        }
        return std::nullopt;
    }
};

// A run's stores, settings and tab in a temporary folder.
class ExecutorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(base.isValid());
        ASSERT_TRUE(QDir().mkpath(work()));
        tab.id = QUuid::createUuid();
        tab.title = u8("Terminal");
        tab.currentDirectory = work();
        tab.provider = ProviderType::ollama;
        tab.model = u8("llama3.2");
        tab.approvalMode = ApprovalMode::autoAll;
        session = std::make_shared<TerminalSession>(tab.id, work(), std::nullopt, shellServices());
    }

    void TearDown() override
    {
        // Executors go first: they use the fixture's stores through raw pointers and may still be
        // adding to the execution log, whose pending files are waited for afterwards.
        for (const auto &executor : executors)
            EXPECT_TRUE(executor->waitUntilFinished(30000));
        log.waitForFiles();
    }

    QString work() const { return base.path() + u8("/work"); }
    QString path(const QString &name) const { return work() + u8("/") + name; }

    // Returns a fresh copy on each call, so a test can replace one service, such as runCommand,
    // and pass the result to run(). The pointers remain valid only as long as the fixture.
    ExecutorServices services()
    {
        ExecutorServices s;
        s.logger = &logger;
        s.crashLog = &crash;
        s.executionLog = &log;
        s.sudo = &sudo;
        // Commands really run, in a real shell environment; a test that must not touch the machine
        // has to put its own function here.
        s.runCommand = [](const QString &command, const std::optional<QString> &folder, std::optional<double> timeout,
                          const std::optional<QString> &password, const std::function<void(const QString &)> &prompt,
                          const CancellationToken &cancel) {
            return CommandExecutor::run(command, folder, timeout, password, prompt, cancel);
        };
        // With no pause, tests do not sit through the delay meant for slow commands.
        s.slowCommandPause = std::chrono::milliseconds(0);
        return s;
    }

    AgentContextSnapshot snapshot() const
    {
        AgentContextSnapshot snap;
        snap.tabId = tab.id;
        snap.tabMode = toRaw(tab.tabMode);
        snap.currentDirectory = work();
        return snap;
    }

    ApprovedPlanEnvelope freeze(const AgentPlan &plan, const QString &request = u8("faça o pedido"),
                                std::optional<AgentContextSnapshot> snap = std::nullopt)
    {
        // Each call takes a new id and the current time, so freezing the same plan twice gives two
        // distinct envelopes.
        auto envelope = ApprovedPlanEnvelope::freeze(QUuid::createUuid(), QDateTime::currentDateTimeUtc(), request, plan,
                                                     snap.value_or(snapshot()), std::nullopt, VerificationFreezing());
        EXPECT_TRUE(envelope.has_value());
        return *envelope;
    }

    std::shared_ptr<AgentExecutor> makeExecutor(ExecutorServices s)
    {
        auto executor = std::make_shared<AgentExecutor>(ModelRouter(config, llm), std::move(s));
        // Keeping a reference here lets TearDown wait for the executor even when the test has
        // dropped its own.
        executors.append(executor);
        return executor;
    }

    // Runs the envelope to its end and returns what the run reported.
    void run(RunRecord &record, const std::optional<ApprovedPlanEnvelope> &envelope,
             std::optional<ExecutorServices> s = std::nullopt, CancellationToken cancel = CancellationToken(),
             const std::function<void(AgentExecutor &)> &prepare = {})
    {
        auto executor = makeExecutor(s.value_or(services()));
        // The last chance to adjust the executor before it starts.
        if (prepare)
            prepare(*executor);
        executor->execute(envelope ? envelope->userMessage : u8("pedido"), tab, session, envelope, record.callbacks(),
                          cancel);
        // On a timeout the events so far are printed. ASSERT only returns from run(), so the
        // calling test goes on after it.
        ASSERT_TRUE(waitFor([&] { return record.ended(); })) << record.events.join(u8("\n")).toStdString();
        // The summary can arrive before the executor has wound up, hence a second wait.
        ASSERT_TRUE(executor->waitUntilFinished(30000));
        // Delivers callbacks still queued, while the record they write to is certain to exist and
        // before the thread flag is read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(record.offMainThread);
    }

    // The shells' services: the integration installed in the temporary folder.
    TerminalSession::Services shellServices() const
    {
        return {nullptr, nullptr, {}, base.path() + u8("/shell-integration")};
    }

    // Declaration order matters from here on: persistence needs base and writer, config needs
    // persistence and secrets, and log needs persistence. Destruction runs backwards, so the
    // folder is removed after everything that writes into it.
    QTemporaryDir base;
    StoreWriter writer;
    OrvPersistence persistence{base.path() + u8("/config"), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    LLMSession llm{LLMSession::Configuration{}};
    SudoManager sudo{secrets};
    SessionLogger logger{base.path() + u8("/logs")};
    CrashLog crash{base.path()};
    ExecutionLogStore log{base.path() + u8("/execution_log/sessions"), persistence.writer()};
    TerminalTab tab;
    std::shared_ptr<TerminalSession> session;
    QList<std::shared_ptr<AgentExecutor>> executors;
};

} // namespace orv::test
