// The executor's entry, the run wrapper and the stages up to the execution round.
#include "agent/AgentExecutor.h"

#include "agent/AgentRun.h"
#include "agent/DryRunSteps.h"
#include "config/ConfigStore.h"
#include "config/MemorySettings.h"
#include "models/PlanHarness.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"
#include "safety/SecretRedactor.h"
#include "safety/SessionSecretValues.h"
#include "terminal/TerminalSession.h"
#include "utils/CrashLog.h"
#include "utils/ExecutionLogStore.h"

#include <QLocale>
#include <QRegularExpression>

#include <thread>

namespace orv {

// Runs one approved plan on a worker thread, from the start call to the last stage of its single
// round. execute() builds an AgentRun, which owns a reference to the executor and reaches the
// shared Private through it; run() calls body(), which fixes the order of the stages. Results
// gather in m_results, the ids of steps that ran in m_executedStepIds and the newest copy of a
// step in m_latest, while the GUI hears of them through post(). A stage ends the run by throwing
// RunFailed or RunCancelled, which run() turns into one onError call. The lock in Private guards
// the running flag and the run log pointer.
AgentExecutor::AgentExecutor(ModelRouter router, ExecutorServices services)
    : router(std::move(router)), d(std::make_shared<Private>())
{
    d->services = std::move(services);
}

AgentExecutor::~AgentExecutor() = default;

void AgentExecutor::execute(const QString &userMessage, const TerminalTab &tab, std::shared_ptr<TerminalSession> session,
                            const std::optional<ApprovedPlanEnvelope> &approvedEnvelope, Callbacks callbacks,
                            CancellationToken cancel)
{
    {
        // Set before the thread exists: waitUntilFinished() called right after execute() would
        // otherwise find the flag false and report an end that has not come.
        std::lock_guard guard(d->lock);
        d->running = true;
    }
    auto run = std::make_shared<AgentRun>(shared_from_this(), userMessage, tab, std::move(session), approvedEnvelope,
                                          std::move(callbacks), std::move(cancel));
    // The thread keeps only the Private alive, never the executor: the owner's last
    // reference may then join it.
    std::weak_ptr<Private> weak = d;
    // The run is released before the flag is cleared, so whoever waits for the end also knows that
    // the run has dropped its reference to the executor.
    d->worker = std::thread([run, weak]() mutable {
        run->run();
        run.reset();
        if (const auto d = weak.lock()) {
            {
                std::lock_guard guard(d->lock);
                d->running = false;
            }
            // Notified once the inner scope has released the lock, so a woken waiter does not
            // block on it again at once.
            d->ended.notify_all();
        }
    });
}

// Gives the worker a limited time to end, then joins or detaches it. After a detach the handle is
// no longer joinable, so a later call returns true at once and says nothing of the old thread.
bool AgentExecutor::join(std::chrono::milliseconds patience)
{
    // A thread cannot join itself, so a call made from the worker is answered without waiting.
    if (!d->worker.joinable() || d->worker.get_id() == std::this_thread::get_id())
        return true;
    if (waitUntilFinished(int(patience.count()))) {
        d->worker.join();
        return true;
    }
    d->worker.detach();
    return false;
}

std::shared_ptr<RunLog> AgentExecutor::runLog() const
{
    std::lock_guard guard(d->lock);
    return d->runLog;
}

// Sleeps until the running flag is false or the time is up and returns the last value of the test.
// The test comes before the first wait, so a run that has already ended answers at once, and 0
// milliseconds merely asks for the state.
bool AgentExecutor::waitUntilFinished(int milliseconds) const
{
    std::unique_lock guard(d->lock);
    return d->ended.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return !d->running; });
}

// One reason is enough: a command that timed out with exit code 0 still counts as failed.
bool AgentExecutor::isFailed(const StepResult &result)
{
    return result.wasBlocked || result.output.exitCode != 0 || result.output.timedOut;
}

// m_d is a reference reached through m_executor, so m_executor has to be initialised first and
// stay set for the whole life of the run.
AgentRun::AgentRun(std::shared_ptr<AgentExecutor> executor, QString userMessage, TerminalTab tab,
                   std::shared_ptr<TerminalSession> session, std::optional<ApprovedPlanEnvelope> envelope,
                   AgentExecutor::Callbacks callbacks, CancellationToken cancel)
    : m_executor(std::move(executor)),
      m_d(*m_executor->d),
      m_request(std::move(userMessage)),
      m_tab(std::move(tab)),
      m_session(std::move(session)),
      m_envelope(std::move(envelope)),
      m_cb(std::move(callbacks)),
      m_cancel(std::move(cancel))
{
}

// Turns the ways a run can end into at most one error report; a normal return of body() leaves
// errorText empty and sends nothing from here. An exception that leaves a thread's function ends
// the process, hence the handler for std::exception after the two expected types.
void AgentRun::run()
{
    std::optional<QString> errorText;
    try {
        body();
    } catch (const RunCancelled &) {
        // A cancel is an ordinary end: it goes to neither the run log nor the crash log here, but
        // the caller still gets its onError text.
        qCInfo(OrvLog::ai, "Agent execution cancelled");
        errorText = QStringLiteral("Execução cancelada pelo usuário.");
    } catch (const RunFailed &failure) {
        const QString detail = buildErrorDetail(failure.error);
        qCWarning(OrvLog::ai, "Agent execution failed: %s", qUtf8Printable(detail));
        // Only this run's own log: an error before the log is started is recorded in no log.
        if (m_log)
            m_log->logError(detail);
        if (m_d.services.crashLog)
            m_d.services.crashLog->save(QStringLiteral("AgentExecutor error: ") + detail);
        errorText = detail;
    } catch (const std::exception &e) {
        const QString detail = buildErrorDetail(OtherError{QStringLiteral("exception"), QString::fromUtf8(e.what())});
        qCWarning(OrvLog::ai, "Agent execution failed: %s", qUtf8Printable(detail));
        if (m_log)
            m_log->logError(detail);
        if (m_d.services.crashLog)
            m_d.services.crashLog->save(QStringLiteral("AgentExecutor error: ") + detail);
        errorText = detail;
    }
    if (errorText) {
        try {
            post([cb = m_cb.onError, text = *errorText] {
                if (cb)
                    cb(text);
            });
        } catch (...) {
            // The application is going away; nobody is left to tell.
        }
    }
    // The shell's prompt comes back below what the run echoed.
    if (m_session)
        m_session->restorePromptAfterEcho();
    // The session is a GUI-thread object: let go of it there.
    if (m_session) {
        // The body is empty because the capture does the work: the pointer is released when Qt
        // destroys the queued functor on the application's thread. Moving it leaves the worker
        // without a reference of its own.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [s = std::move(m_session)] {}, Qt::QueuedConnection);
    }
}

// The order matters: intake() needs the session id that assembleContext() creates, preExecution()
// starts the results and executed ids that round() adds to, and its answer decides whether round()
// begins stopped.
void AgentRun::body()
{
    if (!m_envelope) {
        // Every run carries an approved plan; without one nothing may run.
        throw RunFailed{OtherError{QStringLiteral("AgentExecutor"),
                                   QStringLiteral("Nenhum plano aprovado foi entregue à execução.")}};
    }
    assembleContext();
    intake();
    const bool mcpFailed = preExecution();
    round(mcpFailed);
}

// Cancellation is cooperative: the exception unwinds from the calling stage to run(), so callers
// have no return value to test. It takes effect only where a stage calls this.
void AgentRun::checkCancelled() const
{
    if (m_cancel.isCancelled())
        throw RunCancelled{};
}

// Queues the work on the application object's thread and returns without waiting; Qt delivers
// events posted by one thread to one receiver in order, which keeps the callbacks in sequence. The
// work may run after the AgentRun is gone, so lambdas must capture values and not this. Without an
// application object the work is dropped.
void AgentRun::post(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void AgentRun::status(const QString &text)
{
    post([cb = m_cb.onStatus, text] {
        if (cb)
            cb(text);
    });
}

void AgentRun::thinking(const std::optional<QString> &phase, const QStringList &details)
{
    if (!m_executor->onThinking)
        return;
    post([cb = m_executor->onThinking, phase, details] { cb(phase, details); });
}

// Stores the copy before posting it, so the worker's view of a step does not depend on the GUI
// having handled the callback. A later update with the same id replaces the earlier one.
void AgentRun::stepUpdate(const ExecutionStep &step)
{
    m_latest.insert(step.id, step);
    post([cb = m_cb.onExecutionStepUpdate, step] {
        if (cb)
            cb(step);
    });
}

// Takes the step by value because the masked texts, tab id and time belong to the record alone;
// the caller's step keeps its own.
void AgentRun::logStep(ExecutionStep step) const
{
    ExecutionLogStore *log = m_d.services.executionLog;
    if (!log)
        return;
    step.dryRun = false;
    // The frozen plan's texts were masked when it was made, before this run's lines were known.
    step.title = shown(step.title);
    step.detail = shown(step.detail);
    step.output = shown(step.output);
    step.tabId = uuidText(m_tab.id);
    step.timestamp = QDateTime::currentDateTimeUtc();
    step.userPrompt = m_executor->currentUserPrompt;
    log->upsert(step);
}

// Keeps the order of the execution plan. Callers pair the returned steps by index with a list of
// actions, so a step too many or too few here shifts which action reports on which step.
QList<ExecutionStep> AgentRun::stepsOfKind(const std::function<bool(const ExecutionStep &)> &test) const
{
    QList<ExecutionStep> steps;
    for (const ExecutionStep &step : m_executionPlan.steps) {
        if (test(step))
            steps.append(step);
    }
    return steps;
}

// Once assembleContext() has run, the explorer folder holds the snapshot's directory, so the
// actions work in the folder the plan was approved for.
QString AgentRun::workingFolder() const
{
    return m_executor->fileExplorerDirectory.value_or(m_tab.currentDirectory);
}

// The masked text is for logs and records; a command line that is to be run must be taken from the
// plan itself.
QString AgentRun::shown(const QString &commandLine) const
{
    return redactSecrets(commandLine, m_d.services.sessionSecrets).text;
}

// Replaces what execute() was given by what the envelope froze: request, folder, mode, editor
// file, terminal text and extra context. If the tab has moved to another folder since the
// approval, the run still uses the approved one.
void AgentRun::assembleContext()
{
    const AgentContextSnapshot &snapshot = m_envelope->contextSnapshot;
    m_request = m_envelope->userMessage;
    // Tested before the tab's fields are overwritten: a plan of another tab must not run in this
    // tab's session.
    if (snapshot.tabId != m_tab.id)
        throw RunFailed{ApprovedPlanExecutionError{snapshot.tabId, m_tab.id}};

    m_tab.currentDirectory = snapshot.currentDirectory;
    // A stored mode that cannot be read gives no value, and the tab then keeps the mode it had.
    if (const auto mode = fromRaw<TabMode>(snapshot.tabMode))
        m_tab.tabMode = *mode;
    m_tab.editorFilePath = snapshot.editorFilePath;
    m_terminalText = snapshot.terminalText;
    m_executor->contextExtra = snapshot.contextExtra;
    m_executor->fileExplorerDirectory = snapshot.currentDirectory;
    m_executor->currentSessionId = QUuid::createUuid();
    m_executor->currentUserPrompt = m_request;

    SessionLogger *logger = m_d.services.logger;
    if (logger) {
        m_log = logger->startSession(m_request, displayName(m_tab.provider), m_tab.model);
        {
            // runLog() may read this pointer from another thread while the run is on, so it is
            // published under the lock.
            std::lock_guard guard(m_d.lock);
            m_d.runLog = m_log;
        }
        qCInfo(OrvLog::ai, "Session log: %s", qUtf8Printable(m_log->fileName()));
    }

    status(QStringLiteral("Coletando contexto..."));
    thinking(QStringLiteral("Coletando contexto"), {QStringLiteral("Lendo terminal...")});

    QStringList details{QStringLiteral("📂 Diretório: ") + m_tab.currentDirectory};
    if (!m_terminalText.isEmpty()) {
        // Lines are the breaks plus one: a text with two breaks is reported as 3 lines, even if
        // nothing follows the last break. Empty text is excluded above, or it would count as 1.
        const qsizetype lines = m_terminalText.count(QLatin1Char('\n')) + 1;
        details.append(QStringLiteral("🖥️ Terminal: ") + QString::number(lines) +
                       QStringLiteral(" linhas de contexto"));
    }
    details.append(QStringLiteral("🤖 Provider: ") + displayName(m_tab.provider) + QStringLiteral(" / ") +
                   m_tab.model);
    thinking(QStringLiteral("Montando prompt"), details);

    if (!m_executor->fileAttachments.isEmpty()) {
        QStringList files;
        // SI units go by thousands and the Brazilian locale writes a decimal comma, so 1500 bytes
        // are shown as 1,5 kB.
        for (const FileAttachment &file : m_executor->fileAttachments)
            files.append(file.fileName + QStringLiteral(" (") + QLocale(QLocale::Portuguese, QLocale::Brazil).formattedDataSize(file.fileSize, 1, QLocale::DataSizeSIFormat) +
                         QStringLiteral(")"));
        details.append(QStringLiteral("📎 Arquivos anexados: ") + files.join(QStringLiteral(", ")));
    }
    if (m_d.services.pendingWhatsApp) {
        const bool pending = askMain<bool>([check = m_d.services.pendingWhatsApp, request = m_request,
                                            turns = m_executor->priorTurns, extra = m_executor->contextExtra] {
            return check(request, turns, extra);
        });
        if (pending)
            details.append(QStringLiteral("💬 WhatsApp pendente: priorizar chatrelay"));
    }
    if (!m_executor->contextNotice.isEmpty())
        details.append(m_executor->contextNotice);
    // The heading is searched for as literal text, so this notice depends on the writer of
    // contextExtra keeping exactly these words.
    if (m_executor->contextExtra.contains(QStringLiteral("ABAS ABERTAS")))
        details.append(QStringLiteral("🗂️ Contexto global: outras abas incluídas"));

    checkCancelled();
    status(QStringLiteral("Executando plano aprovado..."));
    thinking(QStringLiteral("Plano aprovado"),
             details + QStringList{QStringLiteral("🔒 Snapshot congelado"), QStringLiteral("🧾 Sem regeneração por LLM")});
}

// Takes the plan from the envelope and validates it again before any of it is carried out; a plan
// that does not pass ends the run with RunFailed. After that the later stages work from m_plan and
// m_executionPlan.
void AgentRun::intake()
{
    m_results.clear();
    m_plan = m_envelope->plan;
    const RiskClassifier &classifier = m_d.classifier;
    const auto valid =
        PlanHarness::validatePreview(m_plan, [&classifier](const QString &line) { return classifier.classify(line); });
    if (!valid)
        throw RunFailed{valid.error()};
    if (m_log) {
        // The decided risks, as the frozen execution plan holds them for the commands.
        QList<RiskLevel> decided;
        for (const ExecutionStep &step : m_envelope->executionPlan.steps) {
            if (step.kind == ExecutionStepKind::shellCommand)
                decided.append(step.risk);
        }
        // Masking is done on a copy, for m_plan must keep the real command lines for execution.
        AgentPlan logged = m_plan;
        for (AgentCommand &command : logged.commands)
            command.command = shown(command.command);
        m_log->logPlan(logged, decided);
    }

    // The run names its own records: the same plan run again keeps a timeline of its own.
    m_executionPlan = m_envelope->executionPlan;
    m_executionPlan.sessionId = m_executor->currentSessionId;
    // The steps start as approved whatever status the frozen plan held, and lose the dry-run mark
    // because they are now carried out for real.
    for (ExecutionStep &step : m_executionPlan.steps) {
        step.sessionId = m_executor->currentSessionId;
        step.dryRun = false;
        step.status = ExecutionStepStatus::approved;
    }
    post([cb = m_cb.onExecutionPlanUpdate, plan = m_executionPlan] {
        if (cb)
            cb(plan);
    });
    if (m_executor->onStreaming || m_executor->onThinking) {
        post([streaming = m_executor->onStreaming, thinking = m_executor->onThinking] {
            if (streaming)
                streaming(std::nullopt);
            if (thinking)
                thinking(std::nullopt, {});
        });
    }
}

// Returns how many updates were applied, or 0 when there are none, a setting is off or no memory
// service exists. The caller cannot tell these cases apart, so its step text names the setting
// only as a possible cause.
int AgentRun::applyMemoryUpdatesIfNeeded()
{
    if (!m_plan.memoryUpdates || m_plan.memoryUpdates->isEmpty())
        return 0;
    ConfigStore &config = m_executor->router.configStore();
    if (!config.get(Settings::memoryAutoCapture) || !config.get(Settings::memoryEnabled))
        return 0;
    if (!m_d.services.memory)
        return 0;
    const int applied = m_d.services.memory->applyUpdates(*m_plan.memoryUpdates);
    if (applied < 1)
        return 0;
    qCInfo(OrvLog::ai, "Memory auto-capture: %d update(s) applied", applied);
    post([cb = m_cb.onStatus, applied] {
        if (cb)
            cb(QStringLiteral("🧠 ") + QString::number(applied) + QStringLiteral(" memória(s) atualizada(s)"));
    });
    return applied;
}

// Returns true only when an MCP call failed; a skipped memory step or a failed skill step does not
// stop the round.
bool AgentRun::preExecution()
{
    m_executedStepIds.clear();

    // Memory updates: the planner puts their step first, as the first tool-call step.
    std::optional<ExecutionStep> memoryStep;
    // Native tool calls carry the same step kind, so the search may only run when the plan has
    // memory updates and must stop at the first match.
    if (m_plan.memoryUpdates && !m_plan.memoryUpdates->isEmpty()) {
        for (const ExecutionStep &step : m_executionPlan.steps) {
            if (step.kind == ExecutionStepKind::toolCall) {
                memoryStep = step;
                break;
            }
        }
    }
    if (!memoryStep) {
        applyMemoryUpdatesIfNeeded();
    } else {
        ExecutionStep copy = *memoryStep;
        copy.dryRun = false;
        copy.status = ExecutionStepStatus::running;
        stepUpdate(copy);
        const int applied = applyMemoryUpdatesIfNeeded();
        if (applied >= 1) {
            copy.status = ExecutionStepStatus::completedUnverified;
            copy.verification = StepVerification{StepVerification::Status::unverified,
                                                 QString::number(applied) +
                                                     QStringLiteral(" atualização(ões) aplicada(s)."),
                                                 {}};
        } else {
            copy.status = ExecutionStepStatus::skipped;
            copy.verification = StepVerification{
                StepVerification::Status::skipped,
                QStringLiteral("Nenhuma atualização aplicada; memória automática pode estar desativada."),
                {}};
        }
        stepUpdate(copy);
        // Recorded on the skipped path too, so the step is not later taken for one that was never
        // reached.
        m_executedStepIds.insert(copy.id);
    }

    if (m_plan.hasSkillCreation()) {
        std::optional<ExecutionStep> skillStep;
        for (const ExecutionStep &step : m_executionPlan.steps) {
            if (step.kind == ExecutionStepKind::skillCreation) {
                skillStep = step;
                break;
            }
        }
        // Without a skill step this copy is neither posted nor recorded, but the skill is still
        // created.
        ExecutionStep copy;
        if (skillStep) {
            copy = *skillStep;
            copy.dryRun = false;
            copy.status = ExecutionStepStatus::running;
            stepUpdate(copy);
        }
        const SkillCreation &creation = *m_plan.skillCreation;
        const Skill skill = Skill::create(creation.name, creation.instruction,
                                          creation.icon.value_or(QString::fromLatin1(Skill::kDefaultIcon)));
        bool stored = false;
        if (m_d.services.skills)
            stored = askMain<bool>([skills = m_d.services.skills, skill] { return skills->add(skill); });
        if (stored)
            qCInfo(OrvLog::ai, "Skill created via AI: %s", qUtf8Printable(creation.name));
        else
            qCWarning(OrvLog::ai, "Skill could not be stored: %s", qUtf8Printable(creation.name));
        if (skillStep) {
            if (stored) {
                copy.status = ExecutionStepStatus::completedUnverified;
                copy.verification = StepVerification{StepVerification::Status::unverified,
                                                     QStringLiteral("Skill persistida; confirmação final pendente."),
                                                     {}};
            } else {
                // No skill store in this build: the step must not claim it was saved.
                const QString reason = QStringLiteral("A skill não pôde ser salva.");
                copy.status = ExecutionStepStatus::failed;
                copy.errorMessage = reason;
                copy.verification = StepVerification{StepVerification::Status::failed, reason, {}};
            }
            stepUpdate(copy);
            m_executedStepIds.insert(copy.id);
        }
    }

    if (!m_plan.hasMCPToolCalls())
        return false;
    const QList<StepResult> mcp =
        executeApprovedMCPToolCalls(stepsOfKind([](const ExecutionStep &s) { return s.kind == ExecutionStepKind::mcpToolCall; }));
    bool failed = false;
    // The call method returns its results without touching m_results, so they are appended here,
    // once. With the outcomes good, failed, good the flag ends true.
    for (const StepResult &result : mcp) {
        m_results.append(result);
        if (result.executionStepId)
            m_executedStepIds.insert(*result.executionStepId);
        failed = failed || AgentExecutor::isFailed(result);
    }
    return failed;
}

// Goes through git, files, native tools and commands. The git and file phases append their results
// and set m_executionStopped themselves, while the native tool calls return a list that is judged
// here.
void AgentRun::round(bool mcpFailed)
{
    post([cb = m_cb.onPlanUpdate, plan = m_plan] {
        if (cb)
            cb(plan, 0);
    });
    status(QStringLiteral("Plano: ") + m_plan.title);
    m_executionStopped = mcpFailed;

    if (!m_executionStopped && m_plan.hasGitActions()) {
        checkCancelled();
        status(QStringLiteral("Executando ") + QString::number(m_plan.gitActions->size()) +
               QStringLiteral(" ação(ões) Git..."));
        gitPhase();
    }
    if (!m_executionStopped && m_plan.hasFileActions()) {
        checkCancelled();
        status(QStringLiteral("Executando ") + QString::number(m_plan.fileActions->size()) +
               QStringLiteral(" ação(ões) de arquivo..."));
        filePhase();
    }
    if (!m_executionStopped && m_plan.hasOrvToolCalls()) {
        QSet<QString> names;
        for (const OrvPlanToolCall &call : *m_plan.orvToolCalls)
            names.insert(call.name);
        // The memory step is a toolCall too, so steps are kept by tool name; otherwise it could
        // take index 0 and shift every call to the wrong step.
        const QList<StepResult> results = executeApprovedOrvToolCalls(
            workingFolder(), stepsOfKind([&names](const ExecutionStep &s) {
                return s.kind == ExecutionStepKind::toolCall && names.contains(DryRunSteps::toolName(s));
            }));
        bool failed = false;
        for (const StepResult &result : results) {
            m_results.append(result);
            if (result.executionStepId)
                m_executedStepIds.insert(*result.executionStepId);
            failed = failed || AgentExecutor::isFailed(result);
        }
        // By now the remaining tool calls have been made as well; a failed one stops only what
        // comes after this phase.
        if (failed)
            m_executionStopped = true;
    }

    if (m_plan.hasNoWork()) {
        closingStage(evaluateVerdict());
        return;
    }
    // The tool loops answer a cancel by returning early, so it becomes an exception here, before
    // any command starts.
    checkCancelled();
    commandStage();
}

} // namespace orv
