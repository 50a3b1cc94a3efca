// Runs of approved plans through the executor, with real commands in bash, the real
// guard, run log, timeline and rollback stores, and small stand-ins for the backends
// of the other subsystems.
#include "agent/ExecutorServices.h"
#include "agent/GitActionBackend.h"
#include "agent/TabPrompts.h"
#include "agent/ToolBackends.h"
#include "ExecutorTestSupport.h"
#include "mcp/MCPManager.h"
#include "config/StoreWriter.h"
#include "memory/MemoryStore.h"
#include "ai/ProviderSettings.h"
#include "ai/RouterPromptSource.h"
#include "config/AgentSettings.h"
#include "config/MemorySettings.h"
#include "config/SkillStore.h"
#include "models/AgentInput.h"
#include "platform/Uuid.h"
#include "support/LogCapture.h"
#include "support/fakes/OllamaFake.h"
#include "utils/RollbackStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace orv;
using namespace orv::test;

namespace {

// Whether a process below this one runs the program `name`.
bool runsBelowUs(const QByteArray &name, qint64 pid = 0)
{
    // 0 stands for this process; the recursion passes real process ids, which are never 0.
    const QString self = pid ? QString::number(pid) : u8("self");
    const QDir tasks(u8("/proc/%1/task").arg(self));
    // Linux lists children per thread, so every task has to be read: a command started by a worker
    // thread does not appear under the main thread.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + u8("/children")));
        // A process or thread can end between the listing and this open; it is then simply passed
        // over.
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (child.trimmed().isEmpty())
                continue;
            QFile comm(u8("/proc/%1/comm").arg(QString::fromLatin1(child.trimmed())));
            // comm ends with a newline, hence the trim. The recursion is needed because the wanted
            // program may be a child of a shell and not a direct child of this process.
            if ((comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
                || runsBelowUs(name, child.trimmed().toLongLong()))
                return true;
        }
    }
    return false;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failing ASSERT leaves only this helper; the calling test is marked failed but goes on. The
    // file is closed on return, so a caller can read it at once.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so comparing it with expected content fails
    // instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records what it is asked and answers by script. With `failing` left empty it matches no named
// action, so everything succeeds.
class ScriptedGit final : public GitActionRunning {
public:
    QList<ActionOutcome> execute(const QList<GitAction> &actions, const QString &repository,
                                 const CancellationToken &) override
    {
        QList<ActionOutcome> outcomes;
        for (const GitAction &action : actions) {
            // Noted before the outcome is decided, so an action that fails appears in `ran` as
            // well.
            ran.append(action.type + u8("@") + repository);
            if (noResultFor == action.type)
                return {};
            // The message carries text in the shape of an access token, "ghp_" and 36 letters,
            // which lets a test see whether the executor redacts it.
            outcomes.append({action.type != failing, u8("git ") + action.type + u8(" ghp_") + QString(36, u'a'), std::nullopt});
        }
        return outcomes;
    }
    QStringList ran;
    QString failing;
    QString noResultFor;
};

class ScriptedMCP final : public MCPToolRunning {
public:
    MCPCallOutcome callTool(const MCPToolCall &call, const CancellationToken &) override
    {
        calls.append(call.server + u8(".") + call.tool);
        // The second value is the error flag, true for the tool named in `failing`. The call was
        // recorded before, so failing calls are listed too.
        return {u8("resultado de ") + call.tool, call.tool == failing};
    }
    QStringList calls;
    QString failing;
};

// Sessions write into their owner's lists through a reference, so a test can read the calls after
// the session is gone; the owner has to outlive it.
class ScriptedTools final : public NativeToolRunning {
public:
    class Session final : public NativeToolSession {
    public:
        explicit Session(ScriptedTools &owner) : m_owner(owner) {}
        OrvToolResult execute(const OrvToolCall &call, const CancellationToken &) override
        {
            m_owner.calls.append(call.id + u8(" ") + call.name);
            return {call.id, call.name, u8("feito: ") + call.name, call.name == m_owner.failing};
        }
        std::optional<RollbackOperation> rollbackFor(const QString &callId) const override
        {
            // Offers an undo for the first recorded call alone. Entries read "id name", which is
            // why the call id is compared as a prefix.
            if (m_owner.calls.isEmpty() || !m_owner.calls.first().startsWith(callId))
                return std::nullopt;
            return RollbackOperation::restoreFromBackup(u8("/tmp/x.txt"), u8("/tmp/backup/x.txt"));
        }

    private:
        ScriptedTools &m_owner;
    };
    std::unique_ptr<NativeToolSession> openApproved(const QString &folder, int maxOutputChars) override
    {
        // The entry joins folder and output limit, so one string comparison checks both and the
        // number of sessions opened.
        opened.append(folder + u8(" ") + QString::number(maxOutputChars));
        return std::make_unique<Session>(*this);
    }
    QStringList opened;
    QStringList calls;
    QString failing;
};

class CountingMemory final : public MemoryUpdating {
public:
    int applyUpdates(const QList<MemoryUpdate> &updates) override
    {
        applied += int(updates.size());
        return int(updates.size());
    }
    // Adds up over several runs, so a second run that applies nothing leaves the total unchanged.
    int applied = 0;
};

// Plan prompts as the prompting layer gives them: a system text, then the request.
class TinyPrompts final : public RouterPromptSource {
public:
    QList<ChatMessage> buildMessages(const AgentInput &input) const override
    {
        return {{u8("system"), u8("Responda com um plano JSON.")}, {u8("user"), input.userMessage}};
    }
    QList<ChatMessage> buildMessages(const AgentInput &input, TabMode, const QString &) const override
    {
        return buildMessages(input);
    }
    QList<LLMMessage> buildParts(const AgentInput &, TabMode, const QString &) const override { return {}; }
    QString buildToolCallingSystemPrompt(TabMode) const override { return {}; }
    QString buildToolCallingUserPrompt(const AgentInput &input) const override { return input.userMessage; }
};

QStringList statusesOf(const ExecutionLogStore &log, const QUuid &session)
{
    QStringList out;
    for (const ExecutionStep &step : log.steps(session))
        out.append(step.title + u8("=") + toRaw(step.status));
    // Sorted because callers check which steps have which status and not the log's order; an
    // expected list of several entries has to be sorted too.
    out.sort();
    return out;
}

} // namespace

// ---- a whole approved run

class ApprovedRun : public ExecutorFixture {};

// Follows one plan through its whole life: the model's answer, freezing, the run, the verdict, the
// timeline and finally the undo. The real router and file backend take part, so the expected texts
// come from them and not from a script.
TEST_F(ApprovedRun, RunsAFrozenPlanFromTheModelEndToEndWithoutAskingTheModelAgain)
{
    writeFile(path(u8("a.txt")), "alpha\n");
    writeFile(path(u8("b.txt")), "beta\n");
    writeFile(path(u8("notes.txt")), "old notes\n");
    // The model answers the request with a plan; that plan is frozen and approved.
    OllamaFake model;
    model.setReplyText(u8(R"({
        "title": "Juntar notas",
        "explanation": "Junto as notas e mostro o resultado.",
        "finalNote": "Pronto.",
        "fileActions": [{"type": "mergetxt", "params": {"files": "[\"a.txt\",\"b.txt\"]", "name": "notes.txt"}}],
        "commands": [{"command": "cat notes.txt", "reason": "mostrar", "expectedRisk": "readOnly"}],
        "successCriteria": [{"id": "conteudo", "description": "tem alpha", "kind": "fileContentMatches",
                             "expected": "notes.txt|alpha"}]
    })"));
    // The fake has to offer the model the tab uses, and the base URL below sends the router's
    // request to the fake.
    model.setModels({tab.model});
    config.set(Settings::ollamaBaseURL, model.baseUrl().toString());
    const ModelRouter router(config, llm, std::make_shared<TinyPrompts>());
    AgentInput input;
    input.userMessage = u8("junte as notas");
    input.provider = ProviderType::ollama;
    input.model = tab.model;
    input.currentDirectory = work();
    const LLMResult<AgentPlan> plan = router.generatePlan(input, CancellationToken());
    ASSERT_TRUE(plan.has_value()) << plan.error().errorDescription().toStdString();
    // The baseline for the same check after the run: if execution asked the model again, the count
    // would rise above 1.
    ASSERT_EQ(model.requestCount(), 1);
    const ApprovedPlanEnvelope envelope = freeze(*plan, u8("junte as notas"));

    // The tools library's file actions, over this test's timeline and backups.
    RollbackStore rollback(base.path() + u8("/rollback"));
    // Only the file backend is replaced; the rest comes from the fixture. It writes its backups to
    // `rollback`, which has to live until the undo at the end.
    ExecutorServices s = services();
    s.files = ToolBackends::fileActions(log, rollback);
    RunRecord record;
    auto executor = std::make_shared<AgentExecutor>(router, s);
    executors.append(executor);
    // What the application does with each step: it replaces the step in the timeline.
    record.onUpdate = [this](const ExecutionStep &step) { log.upsert(step); };
    executor->execute(envelope.userMessage, tab, session, envelope, record.callbacks());
    // The callbacks arrive through this thread's event loop, so it has to keep turning until the
    // run has reported its end. Blocking in waitUntilFinished() first would deliver none of them.
    ASSERT_TRUE(waitFor([&] { return record.ended(); }));
    ASSERT_TRUE(executor->waitUntilFinished(30000));
    EXPECT_FALSE(record.offMainThread);
    // The run asked the model nothing.
    EXPECT_EQ(model.requestCount(), 1);

    ASSERT_TRUE(record.errors.isEmpty()) << record.errors.join(u8("\n")).toStdString();
    // The command ran through the runner and its output reached the step and the terminal.
    ASSERT_EQ(record.steps.size(), 2);
    // Actions that are not shell commands appear under a prefix, here "file:", and the file stage
    // comes before the commands. The cat can therefore show the merged file.
    EXPECT_EQ(record.steps.at(0).command, u8("file:mergetxt"));
    EXPECT_EQ(record.steps.at(1).command, u8("cat notes.txt"));
    EXPECT_EQ(record.steps.at(0).output.stdoutText, u8("Juntos em: notes.txt"));
    // The merge puts a newline between the files: "alpha\n", "\n", "beta\n". That gives the empty
    // line in the middle; trimming removes the last newline.
    EXPECT_EQ(record.steps.at(1).output.stdoutText.trimmed(), u8("alpha\n\nbeta"));
    EXPECT_TRUE(session->getTerminalText(30).contains(u8("▸ agent $ cat notes.txt")));
    // One block for two steps: the file action does not pass through the terminal, so it leaves
    // none.
    ASSERT_EQ(session->blockRecorder()->blocks().size(), 1);
    EXPECT_EQ(session->blockRecorder()->blocks().first().command, u8("cat notes.txt"));

    // The plan was handed over approved, and each step went running, then done.
    ASSERT_EQ(record.plans.size(), 1);
    for (const ExecutionStep &step : record.plans.first().steps) {
        EXPECT_EQ(step.status, ExecutionStepStatus::approved);
        EXPECT_FALSE(step.dryRun);
    }
    ASSERT_EQ(record.roundPlans.size(), 1);
    EXPECT_EQ(record.roundPlans.first().second, 0);

    // The file was backed up: the undo stays on the step the tab holds, and undoing it
    // brings the old content back.
    const QString fileStepTitle = envelope.executionPlan.steps.at(0).title;
    std::optional<RollbackOperation> undo;
    // Later updates of the same step may carry no undo, so the last one that has it is kept.
    for (const ExecutionStep &step : record.updates) {
        if (step.id == envelope.executionPlan.steps.at(0).id && step.rollback)
            undo = step.rollback;
    }
    ASSERT_TRUE(undo.has_value());
    EXPECT_EQ(undo->kind, RollbackOperation::Kind::restoreFromBackup);
    // Shows that the merge replaced the old notes; without this the undo check at the end could
    // pass on a file that was never changed.
    EXPECT_EQ(readFile(path(u8("notes.txt"))), QByteArray("alpha\n\nbeta\n"));

    // Criteria were checked: the model's content criterion and the derived ones passed.
    ASSERT_TRUE(record.verdict.has_value());
    // Three levels are expected, but only the first two are compared.
    ASSERT_EQ(record.verdict->levels.size(), 3);
    EXPECT_EQ(record.verdict->levels.at(0).outcome, LeveledVerdict::Outcome::met);
    EXPECT_EQ(record.verdict->levels.at(1).outcome, LeveledVerdict::Outcome::met);
    for (const CriterionResult &result : record.verdict->evidence) {
        if (result.criterionId == u8("conteudo")) {
            EXPECT_EQ(result.verificationStatus, CriterionVerificationStatus::passed);
        }
    }
    EXPECT_EQ(record.lastUpdate(u8("cat notes.txt"))->status, ExecutionStepStatus::completedVerified);
    ASSERT_TRUE(record.summary.has_value());
    EXPECT_TRUE(record.summary->contains(u8("Junto as notas e mostro o resultado.")));
    EXPECT_TRUE(record.summary->endsWith(u8("Resultado:\nJuntos em: notes.txt\nalpha\n\nbeta")));
    // Verdict then completion, after every step update.
    EXPECT_EQ(record.events.mid(record.events.size() - 2), (QStringList{u8("verdict"), u8("complete")}));

    // The timeline keeps the run's steps, and the undo, after the later status updates.
    log.waitForFiles();
    // Handles what is queued for this thread before the log is read.
    QCoreApplication::processEvents();
    const QUuid runSession = record.plans.first().sessionId;
    // The run gets a session id of its own while the step ids stay those of the envelope, so the
    // lookup below combines the run's session with the envelope's step.
    EXPECT_NE(runSession, envelope.executionPlan.sessionId);
    const auto logged = log.step(runSession, envelope.executionPlan.steps.at(0).id);
    ASSERT_TRUE(logged.has_value());
    EXPECT_TRUE(logged->rollback.has_value());
    QStringList expected{u8("cat notes.txt=completedVerified"), fileStepTitle + u8("=completedVerified")};
    // statusesOf() returns its entries sorted, and where the file step falls depends on the
    // wording of its title.
    expected.sort();
    EXPECT_EQ(statusesOf(log, runSession), expected);

    // Undoing puts the backup back over the merged file, so the content written at the start of
    // the test has to return.
    ASSERT_TRUE(rollback.undo(*undo).has_value());
    EXPECT_EQ(readFile(path(u8("notes.txt"))), QByteArray("old notes\n"));
}

TEST_F(ApprovedRun, TheSamePlanRunTwiceKeepsTwoTimelines)
{
    const ApprovedPlanEnvelope envelope =
        freeze(planFrom(R"({"title": "Eco", "commands": [{"command": "echo oi", "expectedRisk": "readOnly"}]})"));
    RunRecord first, second;
    // Both runs write into the same log. Since their step ids are equal, a shared session id would
    // make the second run overwrite the first one's entry.
    first.onUpdate = second.onUpdate = [this](const ExecutionStep &step) { log.upsert(step); };
    run(first, envelope);
    run(second, envelope);
    const QUuid a = first.plans.first().sessionId, b = second.plans.first().sessionId;
    ASSERT_NE(a, b);
    // Equal step ids are what make the check interesting: only the session tells the two timelines
    // apart.
    EXPECT_EQ(first.plans.first().steps.first().id, second.plans.first().steps.first().id);
    log.waitForFiles();
    QCoreApplication::processEvents();
    EXPECT_EQ(statusesOf(log, a), QStringList{u8("echo oi=completedVerified")});
    EXPECT_EQ(statusesOf(log, b), QStringList{u8("echo oi=completedVerified")});
}

TEST_F(ApprovedRun, AFailedCommandStopsTheRestWhichIsReportedSkippedBeforeTheVerdict)
{
    // The failure sits between two commands that would succeed, so one run shows a verified, a
    // failed and a skipped step.
    const AgentPlan plan = planFrom(R"({"title": "Três", "commands": [
        {"command": "echo um", "reason": "r1", "expectedRisk": "readOnly"},
        {"command": "ls /nao/existe/mesmo", "reason": "r2", "expectedRisk": "readOnly"},
        {"command": "echo tres", "reason": "r3", "expectedRisk": "readOnly"}]})");
    const ApprovedPlanEnvelope envelope = freeze(plan);
    RunRecord record;
    run(record, envelope);

    // Two results for three commands: a skipped step sends an update but produces no result.
    ASSERT_EQ(record.steps.size(), 2);
    // Any non-zero code will do; the exact number is up to ls.
    EXPECT_NE(record.steps.at(1).output.exitCode, 0);
    ASSERT_TRUE(record.verdict.has_value());
    EXPECT_EQ(record.verdict->status, PlanVerdict::Status::failed);
    EXPECT_EQ(record.verdict->unmet.last(), u8("Execução interrompida após falha de passo obrigatório."));
    EXPECT_EQ(record.verdict->levels.at(0).detail, u8("Um passo terminou em erro."));
    EXPECT_EQ(record.lastUpdate(u8("ls /nao/existe/mesmo"))->status, ExecutionStepStatus::failed);
    const auto third = record.lastUpdate(u8("echo tres"));
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->status, ExecutionStepStatus::skipped);
    EXPECT_EQ(third->verification->detail, u8("Não executado porque um passo obrigatório anterior falhou."));
    // The only update of the third step is the skipped one, sent after the verified ones.
    const qsizetype skippedAt = record.events.indexOf(u8("update:echo tres=skipped"));
    // The skipped step must not pass through running, which would show it as if it had started.
    EXPECT_EQ(record.events.count(u8("update:echo tres=running")), 0);
    EXPECT_LT(skippedAt, record.events.indexOf(u8("verdict")));
    // The first command verified; the failed one keeps its failure.
    EXPECT_EQ(record.lastUpdate(u8("echo um"))->status, ExecutionStepStatus::completedVerified);
    // The skipped step is in the execution log too, not only on the screen.
    log.waitForFiles();
    QCoreApplication::processEvents();
    EXPECT_TRUE(statusesOf(log, third->sessionId).contains(u8("echo tres=skipped")))
        << statusesOf(log, third->sessionId).join(u8(", ")).toStdString();
    // With why it never ran, beside the plan's own reason for it.
    const auto logged = log.step(third->sessionId, third->id);
    ASSERT_TRUE(logged && logged->verification);
    EXPECT_EQ(logged->verification->detail, u8("Não executado porque um passo obrigatório anterior falhou."));
    EXPECT_EQ(logged->detail, u8("r3"));
    // Two openings are accepted; what matters is that the summary does not present the run as a
    // success.
    EXPECT_TRUE(record.summary->startsWith(u8("Falhou na verificação") ) ||
                record.summary->startsWith(u8("Não atingiu")));
}

TEST_F(ApprovedRun, ACommandTheGuardBlocksNeverRunsAndIsShownBlocked)
{
    // The observed entry has to be there: without evidence the harness turns a destructive plan
    // away at intake, and the guard would never be reached.
    const AgentPlan plan = planFrom(R"({"title": "Apagar tudo", "analysis": {"understood": "x", "target": "/",
        "observed": [{"source": "shellOutput", "summary": "visto"}], "risks": []},
        "commands": [{"command": "rm -rf /", "reason": "limpar", "expectedRisk": "high"}]})");
    RunRecord record;
    run(record, freeze(plan));

    // A blocked command still gives a result, so it can be shown; -1 stands in for the exit code
    // because no process ran.
    ASSERT_EQ(record.steps.size(), 1);
    const StepResult &blocked = record.steps.first();
    EXPECT_TRUE(blocked.wasBlocked);
    EXPECT_EQ(blocked.blockReason, StepResult::BlockReason::guard);
    EXPECT_EQ(blocked.risk, RiskLevel::blocked);
    EXPECT_EQ(blocked.output.exitCode, -1);
    EXPECT_TRUE(blocked.output.stderrText.startsWith(u8("BLOQUEADO: ")));
    EXPECT_EQ(record.lastUpdate(u8("rm -rf /"))->status, ExecutionStepStatus::blocked);
    // The terminal and the block recorder both stay without a trace of the command, which shows it
    // was stopped before reaching the shell.
    EXPECT_FALSE(session->getTerminalText(30).contains(u8("agent")));
    EXPECT_TRUE(session->blockRecorder()->blocks().isEmpty());
    ASSERT_TRUE(record.summary.has_value());
    EXPECT_FALSE(record.summary->startsWith(u8("Resposta entregue")));
}

TEST_F(ApprovedRun, ACancelDuringACommandEndsTheRunAsCancelledOnce)
{
    // The second command is there to show that nothing follows a cancel.
    const AgentPlan plan = planFrom(R"({"title": "Esperar", "commands": [
        {"command": "sleep 20", "reason": "esperar", "expectedRisk": "readOnly"},
        {"command": "echo depois", "reason": "x", "expectedRisk": "readOnly"}]})");
    // Copies of the token share one state, so cancelling the copy inside the timer's lambda
    // reaches the run.
    CancellationToken cancel;
    RunRecord record;
    // Cancelled while the command runs: once its sleep is a process below this one.
    QTimer running;
    QObject::connect(&running, &QTimer::timeout, [&running, cancel]() mutable {
        // The status text comes before the process exists, so the timer looks every 10 ms until
        // the sleep is really there. It stops itself first, so the cancel is given once.
        if (runsBelowUs("sleep")) {
            running.stop();
            cancel.cancel();
        }
    });
    // Starts the polling when the first of two commands is announced. The callback runs on the
    // main thread, where the timer lives.
    record.onStatus = [&running](const QString &text) {
        if (text.startsWith(u8("Executando [1/2]")))
            running.start(10);
    };
    // Has to exist before the run, or the cancel message would be logged unseen.
    LogCapture logs;
    run(record, freeze(plan), std::nullopt, cancel);

    // Comparing the whole list checks that the cancel is reported exactly once.
    EXPECT_EQ(record.errors, QStringList{u8("Execução cancelada pelo usuário.")});
    EXPECT_FALSE(record.summary.has_value());
    EXPECT_FALSE(record.verdict.has_value());
    EXPECT_EQ(record.lastUpdate(u8("sleep 20"))->status, ExecutionStepStatus::cancelled);
    // Unlike after a failure, the remaining step gets no update at all, not even a skipped one.
    EXPECT_FALSE(record.lastUpdate(u8("echo depois")).has_value());
    EXPECT_TRUE(logs.contains(u8("ai"), u8("Agent execution cancelled")));
    // A cancel is no crash, so no crash text is written; an executor error does leave one, as the
    // test with another tab's envelope shows.
    EXPECT_FALSE(QFile::exists(crash.filePath()));
}

// Every callback used to hop to the GUI thread and wait there: a GUI thread that was
// busy held the whole run. Now the run goes on and its progress arrives in order.
TEST_F(ApprovedRun, ARunGoesOnWhileTheGuiThreadIsBusyAndItsProgressArrivesInOrder)
{
    // Builds the command list as JSON text, with a comma before every entry but the first.
    QString commands;
    for (int i = 0; i < 5; ++i)
        commands += (i ? u8(",") : QString()) + u8(R"({"command": "echo passo-%1", "reason": "x", "expectedRisk": "readOnly"})").arg(i);
    const AgentPlan plan = planFrom((u8(R"({"title": "Cinco", "commands": [)") + commands + u8("]}")).toUtf8());
    RunRecord record;
    auto executor = makeExecutor(services());
    // execute() returns at once, so this thread can go straight into the blocking wait below.
    executor->execute(u8("cinco passos"), tab, session, freeze(plan), record.callbacks());
    // The GUI thread does not turn its event loop while it waits here.
    EXPECT_TRUE(executor->waitUntilFinished(20000));
    EXPECT_TRUE(record.events.isEmpty()) << "nothing was delivered while the GUI thread was busy";
    // Now the event loop turns and the queued callbacks come in. The checks after this show that
    // none was lost and that they kept their order.
    ASSERT_TRUE(waitFor([&] { return record.ended(); }));
    ASSERT_EQ(record.steps.size(), 5);
    // The numbers in the commands make a swapped or missing step visible.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(record.steps[i].command, u8("echo passo-%1").arg(i));
    EXPECT_EQ(record.events.last(), u8("complete"));
    EXPECT_FALSE(record.offMainThread);
}

// A file action that asks for a terminal says so in a typed request, once its step has
// succeeded; the text of its message is only text.
TEST_F(ApprovedRun, AnOpenTerminalActionTravelsAsATypedRequest)
{
    class OpensTerminal final : public FileActionRunning {
    public:
        // Answers with one successful outcome whose message looks like an instruction, beside the
        // typed request that really is one.
        QList<ActionOutcome> execute(const QList<FileAction> &, const QString &directory, const ActionRecorder &,
                                     const CancellationToken &) override
        {
            return {ActionOutcome{true, u8("OPEN_TERMINAL:") + directory,
                                  AgentActionRequest{AgentActionRequest::Kind::openTerminal, directory}}};
        }
    };
    const AgentPlan plan = planFrom(R"({"title": "Terminal", "fileActions": [{"type": "openTerminal", "params": {}}]})");
    ExecutorServices s = services();
    s.files = std::make_shared<OpensTerminal>();
    RunRecord record;
    QList<AgentActionRequest> requests;
    auto executor = makeExecutor(s);
    // A copy of the record's callbacks with one more added, so the record still notices the end of
    // the run.
    AgentExecutor::Callbacks callbacks = record.callbacks();
    callbacks.onAction = [&](const AgentActionRequest &request) { requests.append(request); };
    executor->execute(u8("abra um terminal"), tab, session, freeze(plan), callbacks);
    ASSERT_TRUE(waitFor([&] { return record.ended(); }));
    ASSERT_EQ(requests.size(), 1);
    // The folder is the one the executor passed to the backend, carried by the request and not
    // read out of the message.
    EXPECT_EQ(requests[0].folder, work());
}

TEST_F(ApprovedRun, AnEnvelopeOfAnotherTabFailsBeforeAnythingRunsOrAnyLogStarts)
{
    // If the command ran it would leave a file named x, which the test looks for afterwards.
    const AgentPlan plan = planFrom(R"({"title": "t", "commands": [{"command": "touch x", "expectedRisk": "low"}]})");
    // The envelope is frozen from a snapshot with a foreign tab id, while the run uses the
    // fixture's tab: that difference is the only thing wrong.
    AgentContextSnapshot other = snapshot();
    other.tabId = QUuid::createUuid();
    RunRecord record;
    run(record, freeze(plan, u8("pedido"), other));

    ASSERT_EQ(record.errors.size(), 1);
    EXPECT_EQ(record.errors.first(),
              u8("Erro [ApprovedPlanExecutionError]: O plano aprovado pertence à aba ") + uuidText(other.tabId) +
                  u8(", mas seria executado na aba ") + uuidText(tab.id) + u8("."));
    // The error is the sole event, so no plan, step or status was reported before the refusal.
    EXPECT_EQ(record.events, QStringList{u8("error")});
    EXPECT_FALSE(QFile::exists(path(u8("x"))));
    // An empty folder shows that the tab check comes before a run log is opened.
    EXPECT_TRUE(QDir(base.path() + u8("/logs")).entryList(QDir::Files).isEmpty());
    const auto crashText = crash.loadAndClear();
    ASSERT_TRUE(crashText.has_value());
    EXPECT_TRUE(crashText->contains(u8("AgentExecutor error: Erro [ApprovedPlanExecutionError]")));
}

TEST_F(ApprovedRun, APlanTheHarnessRejectsAtIntakeRunsNothing)
{
    // A destructive action without observed evidence was shown, but may not run.
    const AgentPlan plan = planFrom(R"({"title": "Apagar", "commands": [
        {"command": "rm -rf build", "reason": "limpar", "expectedRisk": "high"}]})");
    RunRecord record;
    run(record, freeze(plan));

    EXPECT_EQ(record.errors, QStringList{u8("Erro [PlanHarnessError]: O plano tentou alterar o sistema sem evidência "
                                           "observada. Faça uma etapa de leitura antes da mutação.")});
    // The plan is refused before it is handed over, so neither a plan nor a step reaches the
    // callbacks.
    EXPECT_TRUE(record.plans.isEmpty());
    EXPECT_TRUE(record.steps.isEmpty());
}

TEST_F(ApprovedRun, WithoutAnEnvelopeNothingRuns)
{
    RunRecord record;
    // Passes no envelope at all; the run has to end with an error and not fall back on making a
    // plan.
    run(record, std::nullopt);
    ASSERT_EQ(record.errors.size(), 1);
    EXPECT_TRUE(record.events == QStringList{u8("error")});
}

TEST_F(ApprovedRun, ContextLinesComeInOrderAndTheFinalPhaseEndsWithTheFrozenMarks)
{
    AgentContextSnapshot snap = snapshot();
    snap.tabMode = u8("git");
    // Three letters but four lines: the empty text after the last newline counts, which gives the
    // "4 linhas" below.
    snap.terminalText = u8("a\nb\nc\n");
    snap.contextExtra = u8("=== ABAS ABERTAS (contexto global) ===\n...");
    const AgentPlan plan = planFrom(R"({"title": "Só texto", "explanation": "Nada a fazer."})");
    ExecutorServices s = services();
    // Answers yes whatever it is asked, which is enough to bring in the WhatsApp line.
    s.pendingWhatsApp = [](const QString &, const QList<ConversationTurn> &, const QString &) { return true; };
    RunRecord record;
    // The last argument configures the executor before the run starts; attachments, notice and the
    // thinking callback are fields of the executor and not part of the services.
    run(record, freeze(plan, u8("explica o projeto"), snap), s, CancellationToken(), [&record](AgentExecutor &e) {
        // 1500 bytes appear as "1,5 kB": units of a thousand and a decimal comma.
        e.fileAttachments = {FileAttachment{u8("a.pdf"), FileAttachment::AttachmentType::pdf, {}, u8("/tmp/a.pdf"), 1500}};
        e.contextNotice = TabPrompts::git().contextNotice; // what the session sets for a git tab
        e.onThinking = [&record](const std::optional<QString> &phase, const QStringList &details) {
            record.thinking.append({phase, details});
        };
    });

    // An ASSERT, because the entries at 2 and 3 are read below and a shorter list would be read
    // past its end.
    ASSERT_GE(record.thinking.size(), 4);
    const auto &approved = record.thinking.at(2);
    EXPECT_EQ(approved.first, u8("Plano aprovado"));
    // The whole list is compared, so both the lines and their order count. The two frozen marks
    // have to come last.
    EXPECT_EQ(approved.second,
              (QStringList{u8("📂 Diretório: ") + work(), u8("🖥️ Terminal: 4 linhas de contexto"),
                           u8("🤖 Provider: Ollama / llama3.2"), u8("📎 Arquivos anexados: a.pdf (1,5 kB)"),
                           u8("💬 WhatsApp pendente: priorizar chatrelay"),
                           u8("🔀 Modo Git: contexto do repositório injetado"),
                           u8("🗂️ Contexto global: outras abas incluídas"), u8("🔒 Snapshot congelado"),
                           u8("🧾 Sem regeneração por LLM")}));
    // Intake clears the thinking display.
    EXPECT_EQ(record.thinking.at(3).first, std::nullopt);
    EXPECT_EQ(record.statuses.first(), u8("Coletando contexto..."));
    EXPECT_TRUE(record.statuses.contains(u8("Plano: Só texto")));
    // The plan has no action to run, so its explanation is the result and the summary opens as a
    // delivered answer.
    EXPECT_TRUE(record.summary->startsWith(u8("Resposta entregue")));
}

// ---- git, file, native-tool and MCP stages

TEST_F(ApprovedRun, GitActionsWithoutARepositoryFailAndStopTheCommands)
{
    const AgentPlan plan = planFrom(R"({"title": "Commit", "gitActions": [{"type": "stage"}, {"type": "commit",
        "params": {"message": "x"}}], "commands": [{"command": "echo fim", "expectedRisk": "readOnly"}]})");
    auto git = std::make_shared<ScriptedGit>();
    ExecutorServices s = services();
    s.git = git;
    RunRecord record;
    run(record, freeze(plan), s);

    // One result for two git actions: the stage action fails and the commit after it is not tried.
    ASSERT_EQ(record.steps.size(), 1);
    EXPECT_EQ(record.steps.first().command, u8("git:stage"));
    EXPECT_EQ(record.steps.first().output.exitCode, 1);
    EXPECT_EQ(record.steps.first().output.stderrText, u8("Ação Git não executada: sem repositório."));
    // No repository was set on the executor, and it refuses before asking the backend, which is
    // why the scripted one recorded nothing.
    EXPECT_TRUE(git->ran.isEmpty());
    EXPECT_EQ(record.verdict->status, PlanVerdict::Status::failed);
    EXPECT_EQ(record.lastUpdate(u8("echo fim"))->status, ExecutionStepStatus::skipped);
    EXPECT_FALSE(record.summary->startsWith(u8("Concluído")));
}

TEST_F(ApprovedRun, GitResultsAreRedactedAndTheFirstFailureStopsTheRest)
{
    // "Stage" keeps its capital on purpose: the checks below expect the type unchanged both at the
    // backend and in the step's command.
    const AgentPlan plan = planFrom(R"({"title": "Git", "analysis": {"understood": "x", "target": "y", "observed": [{"source": "shellOutput", "summary": "visto"}], "risks": []}, "gitActions": [{"type": "Stage"}, {"type": "commit"},
        {"type": "push"}], "commands": [{"command": "echo fim", "expectedRisk": "readOnly"}]})");
    auto git = std::make_shared<ScriptedGit>();
    git->failing = u8("commit");
    ExecutorServices s = services();
    s.git = git;
    RunRecord record;
    // Sets the repository, which the previous test leaves out; only with it does the backend get
    // called.
    run(record, freeze(plan), s, CancellationToken(), [this](AgentExecutor &e) { e.gitRepository = work(); });

    // The push is missing from the list, so the failed commit ended the stage before it.
    EXPECT_EQ(git->ran, (QStringList{u8("Stage@") + work(), u8("commit@") + work()}));
    ASSERT_EQ(record.steps.size(), 2);
    EXPECT_EQ(record.steps.at(0).command, u8("git:Stage"));
    EXPECT_TRUE(record.steps.at(0).output.stderrText.isEmpty());
    // The scripted message contained the token-like text, so its absence here, with one redaction
    // counted, shows that the output was filtered.
    EXPECT_FALSE(record.steps.at(0).output.stdoutText.contains(u8("ghp_")));
    EXPECT_EQ(record.steps.at(0).output.redactedSecrets.size(), 1);
    // A failed action puts its message into both streams, while a successful one leaves stderr
    // empty.
    EXPECT_EQ(record.steps.at(1).output.stdoutText, record.steps.at(1).output.stderrText);
    EXPECT_EQ(record.steps.at(1).output.redactedSecrets.size(), 1);
    EXPECT_EQ(record.lastUpdate(u8("Git: push"))->status, ExecutionStepStatus::skipped);
}

namespace {

QString gitIn(const QString &folder, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(u8("/usr/bin/git"), args);
    // -1 means no time limit, so the exit code is read from a process that has ended.
    process.waitForFinished(-1);
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void and this one returns
    // the output.
    EXPECT_EQ(process.exitCode(), 0) << args.join(u' ').toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// The git step used to hop to the GUI thread and back: with that thread busy, the run's
// worker never got its answer.
TEST(GitActionBackend, RunsOnTheWorkerWhileTheGuiThreadIsBusyThenAsksTheTabsToReload)
{
    QTemporaryDir dir;
    const QString repo = dir.path();
    // Naming the branch keeps the repository independent of the default set on the machine.
    gitIn(repo, {u8("init"), u8("-q"), u8("-b"), u8("main")});
    // The commit needs an author. Setting it in the repository makes the test work on a machine
    // without a global identity and leaves the global settings alone.
    gitIn(repo, {u8("config"), u8("user.name"), u8("Ana")});
    gitIn(repo, {u8("config"), u8("user.email"), u8("ana@example.com")});
    // A machine set to sign commits would otherwise look for a key here.
    gitIn(repo, {u8("config"), u8("commit.gpgsign"), u8("false")});
    writeFile(repo + u8("/a.txt"), "a\n");

    QStringList reloaded;
    QThread *reloadThread = nullptr;
    GitActionBackend backend([&](const QString &folder) {
        reloaded << folder;
        // Remembers the calling thread so that the end of the test can compare it with the
        // application's own.
        reloadThread = QThread::currentThread();
    });
    const QList<GitAction> actions{GitAction{u8("stage"), QMap<QString, QString>{{u8("all"), u8("true")}}, std::nullopt},
                                   GitAction{u8("commit"), QMap<QString, QString>{{u8("message"), u8("primeiro")}}, std::nullopt}};
    QList<ActionOutcome> outcomes;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread worker([&] {
        QList<ActionOutcome> got;
        // One execute() call for each action, hence two reload requests at the end.
        for (const GitAction &action : actions)
            got += backend.execute({action}, repo, CancellationToken());
        // The results and the flag change under the same lock, so whoever sees `finished` also
        // sees the outcomes.
        std::lock_guard lock(mutex);
        outcomes = got;
        finished = true;
        done.notify_all();
    });
    {
        // This thread processes no events until the worker is done.
        std::unique_lock lock(mutex);
        // The predicate covers a worker that finished before the wait began as well as a spurious
        // wake-up. After 60 seconds the test is marked failed but carries on, so the thread can
        // still be joined.
        EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return finished; }));
    }
    // Takes the lock because the worker may still be writing the flag.
    const auto isFinished = [&] {
        std::lock_guard lock(mutex);
        return finished;
    };
    while (!isFinished())
        QCoreApplication::processEvents(); // let a waiting worker go, so the test ends
    // Must come before the first ASSERT below: an early return with the thread still joinable
    // would end the whole program through std::terminate.
    worker.join();

    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_TRUE(outcomes[0].success) << outcomes[0].message.toStdString();
    EXPECT_EQ(outcomes[1].message, u8("Commit: primeiro"));
    EXPECT_EQ(gitIn(repo, {u8("log"), u8("-1"), u8("--format=%s")}), u8("primeiro"));
    EXPECT_TRUE(reloaded.isEmpty()) << "posted to the GUI thread, not called on the worker";
    // Delivers the reload calls waiting for this thread; until here the list was empty.
    QCoreApplication::sendPostedEvents();
    // The folder appears twice, once for each execute() call.
    EXPECT_EQ(reloaded, (QStringList{repo, repo}));
    EXPECT_EQ(reloadThread, QCoreApplication::instance()->thread());
}

TEST_F(ApprovedRun, FileActionsWithoutABackendFailSayingSo)
{
    const AgentPlan plan = planFrom(R"({"title": "Pasta", "fileActions": [{"type": "createFolder",
        "params": {"name": "docs"}}]})");
    RunRecord record;
    run(record, freeze(plan));

    // The missing backend still produces a step result, so the failure is visible with its reason
    // and not silently dropped.
    ASSERT_EQ(record.steps.size(), 1);
    EXPECT_EQ(record.steps.first().output.exitCode, 1);
    EXPECT_EQ(record.steps.first().output.stderrText, UnavailableBackend::fileText());
    EXPECT_EQ(record.verdict->status, PlanVerdict::Status::failed);
    // Checks the disk as well: nothing else may have created the folder in the backend's place.
    EXPECT_FALSE(QDir(path(u8("docs"))).exists());
}

TEST_F(ApprovedRun, NativeToolsRunInTheFolderKeepTheirUndoAndAFailureStopsTheCommands)
{
    // The failing tool stands in the middle, which shows in one run that the rest of the batch
    // goes on while the command after it does not.
    const AgentPlan plan = planFrom(R"({"title": "Tools", "orvToolCalls": [{"name": "write_file",
        "arguments": {"path": "x.txt"}}, {"name": "quebrada"}, {"name": "extra"}],
        "commands": [{"command": "echo fim", "expectedRisk": "readOnly"}]})");
    auto tools = std::make_shared<ScriptedTools>();
    tools->failing = u8("quebrada");
    ExecutorServices s = services();
    s.nativeTools = tools;
    RunRecord record;
    run(record, freeze(plan), s);

    // One session serves the whole batch. The entry also shows the folder and the output limit of
    // 4000.
    EXPECT_EQ(tools->opened, QStringList{work() + u8(" 4000")});
    ASSERT_EQ(tools->calls.size(), 3); // a failed call does not stop the batch
    ASSERT_EQ(record.steps.size(), 3);
    EXPECT_EQ(record.steps.at(0).command, u8("orv:write_file"));
    EXPECT_EQ(record.steps.at(1).output.exitCode, 1);
    // The plan gives a relative path, but the step's title carries it resolved against the working
    // folder.
    const auto written = record.lastUpdate(u8("write_file ") + path(u8("x.txt")));
    ASSERT_TRUE(written.has_value());
    // The scripted session offers an undo for its first call, which is this one.
    ASSERT_TRUE(written->rollback.has_value());
    EXPECT_EQ(record.lastUpdate(u8("quebrada"))->verification->detail, u8("A tool nativa retornou erro."));
    EXPECT_EQ(record.lastUpdate(u8("echo fim"))->status, ExecutionStepStatus::skipped);
    // The call id is the step's id.
    EXPECT_TRUE(tools->calls.first().startsWith(uuidText(written->id)));
}

TEST_F(ApprovedRun, AFileTheNativeToolOverwroteCanBeUndoneFromItsStep)
{
    writeFile(path(u8("x.txt")), "antes\n");
    const AgentPlan plan = planFrom(R"({"title": "Escrever", "orvToolCalls": [{"name": "write_file",
        "arguments": {"path": "x.txt", "content": "depois"}}]})");
    // Holds the backup made by the tool and carries out the undo at the end, so it must outlive
    // the run.
    RollbackStore rollback(base.path() + u8("/rollback"));
    ExecutorServices s = services();
    s.nativeTools = ToolBackends::nativeTools(rollback);
    RunRecord record;
    run(record, freeze(plan), s);

    ASSERT_EQ(record.steps.size(), 1);
    EXPECT_EQ(record.steps.first().output.exitCode, 0) << record.steps.first().output.stdoutText.toStdString();
    EXPECT_EQ(readFile(path(u8("x.txt"))), QByteArray("depois"));
    // Writing over a file that exists is a write, and the step names the file.
    const QString title = u8("write_file ") + path(u8("x.txt"));
    // Freezes the plan again to look at the step. The file is still there, so the step is judged
    // as an overwrite.
    const ApprovedPlanEnvelope frozen = freeze(plan);
    ASSERT_EQ(frozen.executionPlan.steps.size(), 1);
    EXPECT_EQ(frozen.executionPlan.steps.first().title, title);
    EXPECT_GE(frozen.executionPlan.steps.first().risk, RiskLevel::medium);
    EXPECT_EQ(frozen.executionPlan.steps.first().affectedPaths, QStringList{path(u8("x.txt"))});
    EXPECT_EQ(record.steps.first().filePath, path(u8("x.txt"))) << "the results card shows the path and its undo";
    std::optional<RollbackOperation> undo;
    for (const ExecutionStep &step : record.updates) {
        // Several updates describe the step; the last one that carries an undo is used.
        if (step.title == title && step.rollback)
            undo = step.rollback;
    }
    ASSERT_TRUE(undo.has_value());
    // The timeline has the step with its undo.
    log.waitForFiles();
    QCoreApplication::processEvents();
    // The plan has a single step, so the last update names both the session and the step to look
    // up.
    const auto logged = log.step(record.updates.last().sessionId, record.updates.last().id);
    ASSERT_TRUE(logged.has_value());
    EXPECT_TRUE(logged->canRollback());
    ASSERT_TRUE(rollback.undo(*undo).has_value());
    // The old text can only come from the backup, since the tool had already replaced it on disk.
    EXPECT_EQ(readFile(path(u8("x.txt"))), QByteArray("antes\n"));
}

// A rename that worked read "Parcialmente concluído": the objective stayed unproved
// although the rename's own criteria had passed.
TEST_F(ApprovedRun, ARenameThatWorkedEndsVerified)
{
    writeFile(path(u8("velho.txt")), "x\n");
    // The analysis names an observed file because the harness asks for evidence before it lets a
    // plan change anything.
    const AgentPlan plan = planFrom(R"({"title": "Renomear", "analysis": {"understood": "x", "target": "velho.txt",
        "observed": [{"source": "shellOutput", "summary": "velho.txt existe"}], "risks": []},
        "fileActions": [{"type": "rename", "params": {"oldName": "velho.txt", "newName": "novo.txt"}}]})");
    RollbackStore rollback(base.path() + u8("/rollback"));
    ExecutorServices s = services();
    s.files = ToolBackends::fileActions(log, rollback);
    RunRecord record;
    // The request names both files, in agreement with the parameters of the file action.
    run(record, freeze(plan, u8("renomeie velho.txt para novo.txt")), s);

    ASSERT_TRUE(record.errors.isEmpty()) << record.errors.join(u8("\n")).toStdString();
    EXPECT_TRUE(QFileInfo::exists(path(u8("novo.txt"))));
    ASSERT_TRUE(record.verdict.has_value());
    // Prints the unmet criteria on failure, which tell what kept the verdict from success.
    EXPECT_EQ(record.verdict->status, PlanVerdict::Status::success) << record.verdict->unmet.join(u8("; ")).toStdString();
}

TEST_F(ApprovedRun, AFailedMCPCallRunsTheOtherCallsButNoActionOfThePlan)
{
    // The second call is marked high risk, so the plan brings an observed entry to get past
    // intake.
    const AgentPlan plan = planFrom(R"({"title": "MCP", "mcpToolCalls": [
        {"server": "files", "tool": "read", "arguments": {}}, {"server": "files", "tool": "write", "arguments": {},
         "expectedRisk": "high"}], "analysis": {"understood": "x", "target": "y",
        "observed": [{"source": "toolResult", "summary": "lido"}], "risks": []},
        "commands": [{"command": "echo fim", "expectedRisk": "readOnly"}]})");
    auto mcp = std::make_shared<ScriptedMCP>();
    mcp->failing = u8("write");
    ExecutorServices s = services();
    s.mcp = mcp;
    RunRecord record;
    run(record, freeze(plan), s);

    // Both calls reach the server in the plan's order; the failure is met at the second one.
    EXPECT_EQ(mcp->calls, (QStringList{u8("files.read"), u8("files.write")}));
    ASSERT_EQ(record.steps.size(), 2);
    EXPECT_EQ(record.steps.at(1).command, u8("mcp:files.write"));
    // The decided risk: no read-only word of the server, raised by the plan's own word.
    EXPECT_EQ(record.steps.at(0).risk, RiskLevel::medium);
    EXPECT_EQ(record.steps.at(1).risk, RiskLevel::high);
    EXPECT_EQ(record.lastUpdate(u8("files.write"))->verification->detail, u8("A MCP tool retornou erro."));
    EXPECT_EQ(record.lastUpdate(u8("echo fim"))->status, ExecutionStepStatus::skipped);
    // The status line of the command would be sent when it starts, so its absence confirms that it
    // was not merely marked skipped.
    EXPECT_FALSE(record.statuses.contains(u8("Executando [1/1]: echo fim")));
}

TEST_F(ApprovedRun, MemoryUpdatesFollowTheSettingsAndASkillWithoutAStoreIsNotClaimedSaved)
{
    // Three updates share one step, while the skill has its own. The spaces around the skill's
    // name are there to show how the title treats them.
    const AgentPlan plan = planFrom(R"({"title": "Lembrar", "memoryUpdates": [
        {"action": "add", "content": "a"}, {"action": "add", "content": "b"}, {"action": "add", "content": "c"}],
        "skillCreation": {"name": "  Deploy ", "instruction": "faça {{alvo}}"}})");
    auto memory = std::make_shared<CountingMemory>();
    ExecutorServices s = services();
    s.memory = memory;
    RunRecord record;
    run(record, freeze(plan), s);

    EXPECT_EQ(memory->applied, 3);
    QStringList memoryDetails;
    // The step is updated several times, so the details are collected from every update and not
    // just the last.
    for (const ExecutionStep &step : record.updates) {
        if (step.title == u8("Atualizar memória do agente") && step.verification)
            memoryDetails.append(step.verification->detail.value_or(QString()));
    }
    EXPECT_TRUE(memoryDetails.contains(u8("3 atualização(ões) aplicada(s).")));
    // Waited for, since this status need not have arrived when the run reports its end.
    EXPECT_TRUE(waitFor([&] { return record.statuses.contains(u8("🧠 3 memória(s) atualizada(s)")); }));
    // The title uses the name as the plan wrote it: one space after the colon plus the two leading
    // ones make three.
    const auto skill = record.lastUpdate(u8("Criar skill:   Deploy "));
    ASSERT_TRUE(skill.has_value());
    // No skill store is among the services, so the step has to fail instead of claiming a saved
    // skill.
    EXPECT_EQ(skill->status, ExecutionStepStatus::failed);

    // Switched off: the step is skipped and nothing is applied.
    config.set(Settings::memoryAutoCapture, false);
    RunRecord off;
    run(off, freeze(plan), s);
    // The total is still that of the first run, so the second one applied nothing.
    EXPECT_EQ(memory->applied, 3);
    EXPECT_EQ(off.lastUpdate(u8("Atualizar memória do agente"))->status, ExecutionStepStatus::skipped);
}

TEST_F(ApprovedRun, APlansSkillReachesTheSkillStoreByTheCreationRule)
{
    // The parameter is written once without and once with inner spaces; both must lead to the same
    // name.
    const AgentPlan plan = planFrom(R"({"title": "Skill", "commands": [],
        "skillCreation": {"name": "  Deploy ", "instruction": "faça {{alvo}} e {{ alvo }}"}})");
    SkillStore skills(base.path() + u8("/skills"), persistence.writer());
    ExecutorServices s = services();
    s.skills = ToolBackends::skills(skills);
    RunRecord record;
    run(record, freeze(plan), s);

    // Found in lower case although the plan wrote "  Deploy ", so spaces and case do not get in
    // the way.
    const auto stored = skills.find(u8("deploy"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->instruction, u8("faça {{alvo}} e {{ alvo }}"));
    // A single entry for two placeholders: inner spaces are ignored and duplicates dropped.
    EXPECT_EQ(stored->parameters, QStringList{u8("alvo")});
    // The plan names no icon, so this is the one filled in on creation.
    EXPECT_EQ(stored->icon, u8("bolt.fill"));
    EXPECT_EQ(record.lastUpdate(u8("Criar skill:   Deploy "))->status, ExecutionStepStatus::completedUnverified);
}

TEST_F(ApprovedRun, TheApplicationsMemoryStoreAndMCPManagerServeTheRun)
{
    const AgentPlan plan = planFrom(R"({"title": "Lembrar e ler", "memoryUpdates": [
        {"action": "add", "content": "usa zsh"}, {"action": "add", "content": "prefere vim"}],
        "mcpToolCalls": [{"server": "files", "tool": "read", "arguments": {}}], "analysis": {"understood": "x",
        "target": "y", "observed": [{"source": "toolResult", "summary": "lido"}], "risks": []}})");
    // Declared before the memory store, which takes it as an argument, so it is destroyed after
    // the store.
    StoreWriter writer;
    MemoryStore memories(base.path() + u8("/memory"), writer);
    // No server is started for this manager, so the call has to come back with an error.
    MCPManager manager(secrets);
    ExecutorServices s = services();
    s.memory = ToolBackends::memories(memories);
    s.mcp = ToolBackends::mcpCalls(manager);
    RunRecord record;
    run(record, freeze(plan), s);

    // The size is an ASSERT because the second entry is read next.
    ASSERT_EQ(memories.memories().size(), 2);
    EXPECT_EQ(memories.memories().at(1).content, u8("prefere vim"));
    // No server of that name runs: the manager's own answer fails the call.
    ASSERT_EQ(record.steps.size(), 1);
    EXPECT_EQ(record.steps.at(0).command, u8("mcp:files.read"));
    EXPECT_EQ(record.steps.at(0).output.exitCode, 1);
    // The error text of an MCP call arrives on stdout; it is the exit code of 1 that marks the
    // failure.
    EXPECT_EQ(record.steps.at(0).output.stdoutText, u8("Servidor MCP 'files' não está conectado."));
}

// ---- sudo

class SudoRun : public ExecutorFixture {
protected:
    // A runner that plays sudo: it wants "certa" and records what it was given.
    ExecutorServices sudoServices()
    {
        ExecutorServices s = services();
        // Takes the place of the real command runner, so no sudo is started and nothing is
        // installed.
        s.runCommand = [this](const QString &command, const std::optional<QString> &, std::optional<double>,
                              const std::optional<QString> &password, const std::function<void(const QString &)> &,
                              const CancellationToken &) {
            passwords.append(password.value_or(u8("<none>")));
            CommandOutput out;
            out.command = command;
            // An absent password compares unequal and lands in the refusing branch, like a wrong
            // one.
            if (password == u8("certa")) {
                out.exitCode = 0;
                out.stdoutText = u8("instalado");
            } else {
                out.exitCode = 1;
                // The wording of sudo itself, by which the executor can tell a missing password
                // from another failure.
                out.stderrText = u8("sudo: a password is required");
            }
            return out;
        };
        return s;
    }

    AgentPlan sudoPlan() const
    {
        return planFrom(R"({"title": "Instalar", "analysis": {"understood": "x", "target": "y", "observed": [{"source": "shellOutput", "summary": "visto"}], "risks": []}, "commands": [{"command": "sudo apt-get install -y jq",
            "reason": "instalar", "expectedRisk": "medium"}]})");
    }

    // One entry per attempt, in order. The fixture is made anew for each test, so it starts empty.
    QStringList passwords;
};

TEST_F(SudoRun, AnAnsweredPasswordIsUsedForTheRetryStoredWhenAskedAndShownNowhere)
{
    RunRecord record;
    record.answerSudo = [](const SudoPasswordRequest &request) {
        QTimer::singleShot(0, [request] { request.continuation.resume({u8("certa"), true}); }); // later, not in the call
    };
    run(record, freeze(sudoPlan()), sudoServices());

    // The first attempt goes without a password and the second with the answer; there is no third.
    EXPECT_EQ(passwords, (QStringList{u8("<none>"), u8("certa")}));
    ASSERT_EQ(record.sudoRequests.size(), 1);
    EXPECT_EQ(record.steps.first().output.exitCode, 0);
    // The `true` in the answer asks for storing, and the saved password is what proves it.
    EXPECT_EQ(sudo.savedPassword(), u8("certa"));
    EXPECT_TRUE(record.statuses.contains(u8("🔐 Senha sudo necessária para: sudo apt-get install -y jq")));
    // The events and the run log are both searched, because the password must appear neither on
    // the screen nor on disk.
    EXPECT_FALSE(record.events.join(u8("\n")).contains(u8("certa")));
    EXPECT_FALSE(logger.currentLogText().value_or(QString()).contains(u8("certa")));
}

TEST_F(SudoRun, AutoAuthorizeRetriesWithTheSavedPasswordWithoutAsking)
{
    // The saved password is wrong on purpose: a right one would succeed at the first attempt and
    // show no retry.
    ASSERT_TRUE(sudo.savePassword(u8("errada")).has_value());
    config.set(Settings::sudoAutoAuthorize, true);
    RunRecord record;
    run(record, freeze(sudoPlan()), sudoServices());

    // The saved password is used from the start and tried once more after the refusal. With
    // auto-authorize on, the run then ends with the failure and asks nobody.
    EXPECT_EQ(passwords, (QStringList{u8("errada"), u8("errada")}));
    EXPECT_TRUE(record.sudoRequests.isEmpty());
    EXPECT_EQ(record.steps.first().output.exitCode, 1);
}

TEST_F(SudoRun, ARefusalKeepsTheFirstOutputAndACancelAnswersAPendingQuestion)
{
    RunRecord refused;
    // Answers inside the callback itself. No password means refusal, and the `true` beside it must
    // then store nothing.
    refused.answerSudo = [](const SudoPasswordRequest &request) { request.continuation.resume({std::nullopt, true}); };
    run(refused, freeze(sudoPlan()), sudoServices());
    // The refusal leads to no second attempt, so the output of the first one remains the step's
    // result.
    EXPECT_EQ(passwords, QStringList{u8("<none>")});
    EXPECT_EQ(refused.steps.first().output.stderrText, u8("sudo: a password is required"));
    EXPECT_FALSE(sudo.savedPassword().has_value());

    // Nobody answers; the tab's cancel does, and the run ends as cancelled.
    CancellationToken cancel;
    RunRecord pending;
    pending.answerSudo = [cancel](const SudoPasswordRequest &) {
        QTimer::singleShot(0, [cancel]() mutable { cancel.cancel(); }); // once the question waits
    };
    run(pending, freeze(sudoPlan()), sudoServices(), cancel);
    // Without the cancel the question would stay open; the run ends as cancelled and not as a
    // failed command.
    EXPECT_EQ(pending.errors, QStringList{u8("Execução cancelada pelo usuário.")});
}

// ---- a missing program

class MissingToolRun : public ExecutorFixture {
protected:
    // A shell without wget: it says so the way bash does; every other line succeeds.
    ExecutorServices missingServices(std::chrono::milliseconds wait = std::chrono::milliseconds(90000))
    {
        ExecutorServices s = services();
        // How long a question about a missing tool may stay open; tests shorten it when nobody is
        // going to answer.
        s.toolInstallWait = wait;
        s.runCommand = [this](const QString &command, const std::optional<QString> &, std::optional<double>,
                              const std::optional<QString> &, const std::function<void(const QString &)> &,
                              const CancellationToken &) {
            ran.append(command);
            CommandOutput out;
            out.command = command;
            // Decided by the start of the command line, so a replacement that begins with another
            // program succeeds. 127 is the shell's code for a command it cannot find.
            if (command.startsWith(u8("wget"))) {
                out.exitCode = 127;
                out.stderrText = u8("bash: line 1: wget: command not found");
            } else {
                out.exitCode = 0;
                out.stdoutText = u8("baixado");
            }
            return out;
        };
        return s;
    }

    AgentPlan wgetPlan() const
    {
        return planFrom(R"({"title": "Baixar", "commands": [{"command": "wget https://example.org/a.txt",
            "reason": "baixar", "expectedRisk": "low"}]})");
    }

    // One entry per command handed to the runner, which lets a test count retries.
    QStringList ran;
};

TEST_F(MissingToolRun, TheStepAsksAndRunsTheChosenAnswer)
{
    struct Case {
        const char *name;
        std::optional<ToolInstallResponse> answer; // none: nobody answers
        int commandsRun;
        int exitCode;
    };
    // Skipping and not answering have to end alike: one command run and its 127 kept. Only the
    // alternative leads to a second command and exit code 0.
    const Case cases[] = {
        {"alternative", ToolInstallResponse::useAlternative, 2, 0},
        {"skip", ToolInstallResponse::skip, 1, 127},
        {"no answer", std::nullopt, 1, 127},
    };
    // Only the unanswered case waits out the question; an answer must never race the wait.
    const auto waitFor = [](const Case &c) {
        return c.answer ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(300);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and would otherwise carry over the commands of the case
        // before.
        ran.clear();
        RunRecord record;
        record.answerTool = [answer = c.answer](const ToolInstallRequest &request) {
            // Without an answer nothing is scheduled, and the request runs out after the short
            // wait of 300 ms.
            if (answer)
                QTimer::singleShot(0, [request, a = *answer] { request.resolver->resolve(a); }); // later, not in the call
        };
        run(record, freeze(wgetPlan()), missingServices(waitFor(c)));

        ASSERT_EQ(record.toolRequests.size(), 1);
        EXPECT_EQ(record.toolRequests.first().missingTool.toolName, u8("wget"));
        EXPECT_EQ(record.toolRequests.first().missingTool.failedCommand, u8("wget https://example.org/a.txt"));
        ASSERT_EQ(ran.size(), c.commandsRun) << ran.join(u8(" | ")).toStdString();
        if (c.commandsRun == 2) {
            // The replacement for wget is a curl line that follows redirects, as wget does by
            // default.
            EXPECT_TRUE(ran.last().startsWith(u8("curl -L"))) << ran.last().toStdString();
        }
        // The second attempt replaces the result of the first: the step is reported once, with the
        // exit code of the last command run.
        ASSERT_EQ(record.steps.size(), 1);
        EXPECT_EQ(record.steps.first().output.exitCode, c.exitCode);
    }
}

TEST_F(MissingToolRun, ACancelAnswersAPendingQuestion)
{
    CancellationToken cancel;
    RunRecord record;
    record.answerTool = [cancel](const ToolInstallRequest &) {
        QTimer::singleShot(0, [cancel]() mutable { cancel.cancel(); }); // once the question waits
    };
    // Uses the long default wait of 90 seconds, so it is the cancel that ends the question and not
    // the timeout.
    run(record, freeze(wgetPlan()), missingServices(), cancel);
    EXPECT_EQ(record.errors, QStringList{u8("Execução cancelada pelo usuário.")});
    // A cancel must not be taken for an answer that runs something else.
    EXPECT_EQ(ran.size(), 1);
}

// ---- runs side by side

TEST_F(ApprovedRun, TwoTabsRunAtOnceEachReportingOnlyToItsOwnCallbacks)
{
    // A copy with a new id is enough for a second tab; it also needs its own terminal session, so
    // the two outputs can be told apart.
    TerminalTab second = tab;
    second.id = QUuid::createUuid();
    auto secondSession = std::make_shared<TerminalSession>(second.id, work(), std::nullopt, shellServices());
    const AgentPlan planA = planFrom(R"({"title": "A", "commands": [{"command": "echo aaa", "expectedRisk": "readOnly"}]})");
    const AgentPlan planB = planFrom(R"({"title": "B", "commands": [{"command": "echo bbb", "expectedRisk": "readOnly"}]})");
    AgentContextSnapshot snapB = snapshot();
    // The envelope has to carry the second tab's id, or the executor would refuse it as belonging
    // to another tab.
    snapB.tabId = second.id;
    const ApprovedPlanEnvelope envelopeA = freeze(planA);
    const ApprovedPlanEnvelope envelopeB = freeze(planB, u8("b"), snapB);

    RunRecord a, b;
    auto first = makeExecutor(services());
    auto other = makeExecutor(services());
    first->execute(envelopeA.userMessage, tab, session, envelopeA, a.callbacks());
    other->execute(envelopeB.userMessage, second, secondSession, envelopeB, b.callbacks());
    // execute() returns before any callback.
    EXPECT_TRUE(a.events.isEmpty());
    // One loop serves both runs, whose callbacks arrive on this same thread in whatever order they
    // finish.
    ASSERT_TRUE(waitFor([&] { return a.ended() && b.ended(); }));
    EXPECT_EQ(a.steps.size(), 1);
    EXPECT_EQ(b.steps.size(), 1);
    EXPECT_EQ(a.steps.first().output.stdoutText.trimmed(), u8("aaa"));
    EXPECT_EQ(b.steps.first().output.stdoutText.trimmed(), u8("bbb"));
    // Each terminal is checked for the second command: present in its own tab and absent from the
    // other.
    EXPECT_TRUE(secondSession->getTerminalText(30).contains(u8("echo bbb")));
    EXPECT_FALSE(session->getTerminalText(30).contains(u8("echo bbb")));
    // Each run writes only into its own run log.
    (void)logger.currentLogText(); // waits for the queued writes
    int logs = 0;
    for (const QFileInfo &info : QDir(logger.logDirectory()).entryInfoList(QDir::Files)) {
        const QByteArray text = readFile(info.filePath());
        SCOPED_TRACE(info.fileName().toStdString());
        // Two booleans differ only when exactly one is true, so a log that contains both commands
        // fails, and so does one that contains neither.
        EXPECT_NE(text.contains("echo aaa"), text.contains("echo bbb"));
        ++logs;
    }
    // Two files for two runs. Without this count the loop above would pass on an empty folder.
    EXPECT_EQ(logs, 2);
}
