#include "app/AgentOrchestrator.h"

#include "agent/AgentExecutor.h"
#include "agent/AgentModelRouter.h"
#include "agent/AgentScratchStore.h"
#include "agent/ApprovalDecision.h"
#include "agent/BrowserAgent.h"
#include "agent/BrowserAgentLoop.h"
#include "agent/CapabilityScenarioCatalog.h"
#include "agent/DryRunPlanner.h"
#include "agent/FollowUpRules.h"
#include "agent/GlobalContextBuilder.h"
#include "agent/PlanPreviewGenerator.h"
#include "agent/PlanTemplate.h"
#include "agent/ProfessionalScenarioRouter.h"
#include "agent/PromptBuilder.h"
#include "agent/PromptEnvironment.h"
#include "agent/RequestContext.h"
#include "agent/SessionSummarizer.h"
#include "agent/SuggestedCommandExtractor.h"
#include "ai/ContextEstimator.h"
#include "ai/ModelCapabilities.h"
#include "app/AppState.h"
#include "app/TabAgentState.h"
#include "app/TabAgentStates.h"
#include "app/TabListState.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/McpSettings.h"
#include "mcp/MCPManager.h"
#include "memory/MemoryStore.h"
#include "models/AgentContextSnapshot.h"
#include "models/AgentInput.h"
#include "models/AgentFileMutation.h"
#include "models/ContextDriftDetector.h"
#include "models/MosaicContextBuilder.h"
#include "models/PlanHarness.h"
#include "platform/Graphemes.h"
#include "safety/RiskClassifier.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <future>

Q_LOGGING_CATEGORY(lcOrchestration, "orv.agent.orchestration", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSafety, "orv.safety", QtWarningMsg)

namespace orv {

namespace {

using RunOrchestration::QueueMovePosition;

constexpr int kTerminalLines = 50;
constexpr int kFollowUpTerminalLines = 30;
constexpr int kFailedBlocks = 2;

bool modeTakesRequests(TabMode mode)
{
    return mode != TabMode::settings && mode != TabMode::cockpit && mode != TabMode::timeline
        && mode != TabMode::remoteRepos;
}

QStringList targetPaths(const TabAgentState &state, const TerminalTab &tab)
{
    QStringList paths = state.explorerSelectionPaths;
    for (const FileAttachment &attachment : state.fileAttachments)
        paths.append(attachment.originalPath);
    if (tab.editorFilePath)
        paths.append(*tab.editorFilePath);
    paths.removeDuplicates();
    paths.sort();
    return paths;
}

PlanPreviewGenerator::Checks standardChecks()
{
    PlanPreviewGenerator::Checks checks;
    checks.enrich = [](const AgentPlan &plan, const QString &objective, const QString &directory) {
        const VerificationFreezing freezing;
        const ExecutionPlan steps = freezing.buildPlan(plan, QUuid::createUuid(), QString(), objective, directory);
        return freezing.enrich(plan, steps, directory, objective);
    };
    checks.classify = [](const QString &line) { return RiskClassifier().classify(line); };
    checks.isPromiseExplanation = &AgentExecutor::isPromiseExplanation;
    checks.isFakeCompletion = &AgentExecutor::isFakeCompletion;
    checks.isStalledIncompleteWork = &AgentExecutor::isStalledIncompleteWork;
    checks.hasDanglingExecutionReference = &AgentExecutor::hasDanglingExecutionReference;
    checks.hasSuggestedCommand = [](const QString &prose) {
        return SuggestedCommandExtractor::extract(prose).has_value();
    };
    return checks;
}

std::optional<SuggestedCommand> suggestedFrom(const PlanPreviewGenerator::Error &error)
{
    const auto *failure = std::get_if<PlanPreviewGenerator::Failure>(&error);
    if (!failure || !failure->lastPlan)
        return std::nullopt;
    const AgentPlan &plan = *failure->lastPlan;
    const auto command = SuggestedCommandExtractor::extract(
        QStringList{plan.title, plan.explanation, plan.finalNote}.join(QLatin1Char('\n')));
    if (!command)
        return std::nullopt;
    return SuggestedCommand{*command, SuggestedCommand::Origin::modelProse};
}

AgentHistoryEntry historyEntry(const QString &request, const QList<StepResult> &results, const QString &summary,
                               const TerminalTab &tab)
{
    AgentHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.timestamp = QDateTime::currentDateTimeUtc();
    entry.userInput = request;
    entry.summary = summary;
    entry.tabId = tab.id;
    entry.tabTitle = tab.title;
    for (const StepResult &r : results) {
        entry.commands.append(r.command);
        entry.stepOutputs.append({r.command, Graphemes::prefix(r.output.stdoutText, 2000),
                                  Graphemes::prefix(r.output.stderrText, 1000), r.output.exitCode, toRaw(r.risk)});
    }
    return entry;
}

} // namespace

// What one tab's run keeps while it goes: the executor (alive until its last
// callback), the request, the tab as handed over and the envelope.
struct RunContext {
    std::shared_ptr<AgentExecutor> executor;
    QString request;
    TerminalTab tab;
    ApprovedPlanEnvelope envelope;
    quint64 ticket = 0; // the run's own; callbacks of a superseded run are ignored
};

// A plan generation's answer, carried back to the GUI thread.
struct AgentOrchestrator::GeneratedPlan {
    TerminalTab tab;
    QString text;      // the request as typed (put back into the queue after a failure)
    AgentInput input;  // what the model was asked
    AgentContextSnapshot snapshot;
    std::optional<QString> amendingObjective;
    std::expected<AgentPlan, PlanPreviewGenerator::Error> result = std::unexpected(
        PlanPreviewGenerator::Error(PlanPreviewGenerator::Failure{}));
    int continueAttempts = 0; // follow-ups: the counter after this answer
};

struct AgentOrchestrator::Private {
    Private(AppState &a, Services s) : app(a), services(std::move(s)) {}
    AppState &app;
    Services services;
    PromptEnvironment environment = PromptEnvironment::standard();
    QHash<QUuid, RunContext> runs;
    // A ticket per tab, raised whenever a generation or run starts or the tab is
    // cancelled: an answer carrying an older ticket is stale and dropped.
    QHash<QUuid, quint64> tickets;
    // Tabs whose follow-up request is being generated.
    QSet<QUuid> followUpsInFlight;
    int generationsInFlight = 0;
    std::function<void(DryRunDecision)> dryRunAnswer;
    // The page drivers the embedded browser attached, by tab.
    QHash<QUuid, std::weak_ptr<BrowserAgent>> browserAgents;
    // The browser-agent request of a tab, with its own ticket: callbacks of a replaced
    // loop are ignored.
    struct BrowserRun {
        std::shared_ptr<BrowserAgentLoop> loop;
        quint64 ticket = 0;
    };
    QHash<QUuid, BrowserRun> browserRuns;
    quint64 browserTickets = 0;
    // The tab whose browser action waits in the dry-run slot for the user's answer.
    std::optional<QUuid> browserApprovalTab;

    ModelRouter router() const
    {
        return services.router ? services.router() : makeAgentModelRouter(app.configStore(), environment);
    }
    quint64 nextTicket(const QUuid &tabId) { return ++tickets[tabId]; }
    bool isCurrent(const QUuid &tabId, quint64 ticket) const { return tickets.value(tabId) == ticket; }
};

AgentOrchestrator::AgentOrchestrator(AppState &app, Services services, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(app, std::move(services)))
{
}

AgentOrchestrator::~AgentOrchestrator()
{
    // A run waiting on the dry-run slot must not wait for ever.
    if (d->dryRunAnswer)
        std::exchange(d->dryRunAnswer, {})(DryRunDecision::cancel);
    for (const RunContext &run : std::as_const(d->runs)) {
        if (const auto state = d->app.agents().find(run.tab.id))
            state->cancel();
    }
    for (auto it = d->browserRuns.cbegin(); it != d->browserRuns.cend(); ++it) {
        if (const auto state = d->app.agents().find(it.key()))
            state->cancel();
    }
    for (const RunContext &run : std::as_const(d->runs))
        run.executor->waitUntilFinished(5000);
}

void AgentOrchestrator::setServices(Services services)
{
    d->services = std::move(services);
}

void AgentOrchestrator::refresh()
{
    d->app.notifyTabStateChanged();
}

// ---- Queue ------------------------------------------------------------------------------

void AgentOrchestrator::submitOrEnqueue(const QString &text, const QList<FileAttachment> &attachments)
{
    const auto id = d->app.activeTabId();
    if (!id)
        return;
    submitOrEnqueue(*id, text, attachments);
}

void AgentOrchestrator::startRoutine(const std::function<QString(const QString &folder)> &renderPrompt)
{
    const auto active = d->app.activeTab();
    if (!active || !modeTakesRequests(active->tabMode)) {
        for (const TerminalTab &tab : d->app.tabs()) {
            if (modeTakesRequests(tab.tabMode)) {
                d->app.selectTab(tab.id);
                break;
            }
        }
    }
    const auto chosen = d->app.activeTab();
    const QString folder = chosen ? chosen->currentDirectory : d->app.configStore().get(Settings::defaultDirectory);
    submitOrEnqueue(renderPrompt(folder));
}

void AgentOrchestrator::submitOrEnqueue(const QUuid &tabId, const QString &text,
                                        const QList<FileAttachment> &attachments)
{
    const std::optional<TerminalTab> tab = d->app.tabList().tab(tabId);
    if (!tab)
        return;
    const auto state = d->app.agents().ensure(tabId);
    if (!state->isAgentRunning && !state->isShowingPlanPreview) {
        startAgentExecution(*tab, text, attachments);
        return;
    }
    state->enqueue(QueuedMessage{QUuid::createUuid(), text, attachments});
    refresh();
}

void AgentOrchestrator::removeQueued(const QUuid &id, const QUuid &tabId)
{
    const auto state = d->app.agents().ensure(tabId);
    state->queue.removeIf([&](const QueuedMessage &m) { return m.id == id; });
    refresh();
}

void AgentOrchestrator::updateQueued(const QUuid &id, const QUuid &tabId, const QString &text)
{
    const auto state = d->app.agents().find(tabId);
    if (!state)
        return;
    for (QueuedMessage &message : state->queue) {
        if (message.id == id) {
            message.text = text;
            refresh();
            return;
        }
    }
}

void AgentOrchestrator::moveQueued(const QUuid &id, const QUuid &relativeTo, QueueMovePosition position,
                                   const QUuid &tabId)
{
    const auto state = d->app.agents().find(tabId);
    if (state && RunOrchestration::moveQueued(state->queue, id, relativeTo, position))
        refresh();
}

void AgentOrchestrator::pauseQueue(const QUuid &tabId, const QString &reason)
{
    const auto state = d->app.agents().find(tabId);
    if (!state || state->queue.isEmpty())
        return;
    state->queuePaused = true;
    state->queuePauseReason = reason;
}

void AgentOrchestrator::resumeQueue(const QUuid &tabId)
{
    const auto state = d->app.agents().ensure(tabId);
    state->queuePaused = false;
    state->queuePauseReason.reset();
    refresh();
    advanceQueueIfPossible(tabId);
}

void AgentOrchestrator::discardQueue(const QUuid &tabId)
{
    d->app.agents().ensure(tabId)->clearQueue();
    refresh();
}

void AgentOrchestrator::advanceQueueIfPossible(const QUuid &tabId)
{
    const auto state = d->app.agents().find(tabId);
    if (!state || state->isAgentRunning || state->isShowingPlanPreview || state->queuePaused || state->queue.isEmpty())
        return;
    const std::optional<TerminalTab> tab = d->app.tabList().tab(tabId);
    if (!tab)
        return;
    const std::optional<QueuedMessage> next = state->dequeueNext();
    if (!next)
        return;
    refresh();
    state->fileAttachments = next->attachments;
    routeAgentExecution(next->text, *tab);
}

void AgentOrchestrator::reconcileQueueAfterSuccess(const QString &userMessage, const QUuid &tabId)
{
    const auto state = d->app.agents().find(tabId);
    if (!state || !state->queuePaused || !RunOrchestration::headMatches(state->queue, userMessage))
        return;
    state->queue.removeFirst();
    state->queuePaused = false;
    state->queuePauseReason.reset();
    refresh();
}

void AgentOrchestrator::startAgentExecution(const TerminalTab &tab, const QString &text,
                                            const QList<FileAttachment> &attachments)
{
    if (!modeTakesRequests(tab.tabMode))
        return;
    const auto state = d->app.agents().ensure(tab.id);
    state->runningUserMessage = text;
    // Attachments are not sent on the browser agent's road.
    if (!state->browserURL || !browserAgentFor(tab))
        state->fileAttachments = attachments;
    routeAgentExecution(text, tab);
}

void AgentOrchestrator::routeAgentExecution(const QString &text, const TerminalTab &tab)
{
    if (d->app.agents().ensure(tab.id)->browserURL) {
        if (auto driver = browserAgentFor(tab)) {
            executeBrowserAgent(text, tab, std::move(driver));
            return;
        }
        // No page driver for the tab's page: it plans its requests like any other tab,
        // so it is never left unable to take one.
        qCWarning(lcOrchestration, "Browser agent unavailable: the request takes the plan preview road");
    }
    showPlanPreview(text, tab, std::nullopt);
}

// ---- Browser agent ----------------------------------------------------------------------

void AgentOrchestrator::setBrowserAgent(const QUuid &tabId, const std::shared_ptr<BrowserAgent> &agent)
{
    if (agent)
        d->browserAgents.insert(tabId, agent);
    else
        d->browserAgents.remove(tabId);
}

std::shared_ptr<BrowserAgent> AgentOrchestrator::browserAgentFor(const TerminalTab &tab) const
{
    return d->browserAgents.value(tab.id).lock();
}

void AgentOrchestrator::executeBrowserAgent(const QString &message, const TerminalTab &tab,
                                            std::shared_ptr<BrowserAgent> driver)
{
    const auto state = d->app.agents().ensure(tab.id);
    state->isAgentRunning = true;
    state->agentStatus = BrowserAgentLoop::kAnalysingPageStatus;
    state->agentResults.clear();
    state->errorMessage.reset();
    state->startTime = QDateTime::currentDateTimeUtc();
    state->endTime.reset();
    refresh();

    QPointer<AgentOrchestrator> self(this);
    const QUuid tabId = tab.id;
    const quint64 ticket = ++d->browserTickets;
    const auto current = [self, tabId, ticket] {
        return self && self->d->browserRuns.contains(tabId) && self->d->browserRuns.value(tabId).ticket == ticket;
    };

    BrowserAgentLoop::Callbacks callbacks;
    callbacks.conversation = [state, mode = tab.tabMode](int contextWindow, int otherTokens) {
        const TabAgentState::PromptContext context = state->promptContext(contextWindow, mode, otherTokens, std::nullopt);
        return BrowserAgentLoop::Conversation{context.turns, context.priorRequests};
    };
    callbacks.onStatus = [self, state, current](const QString &status) {
        if (!current())
            return;
        state->agentStatus = status;
        self->refresh();
    };
    callbacks.onStep = [self, state, current](const StepResult &step) {
        if (!current())
            return;
        state->agentResults.append(step);
        self->refresh();
    };
    callbacks.onApprovalNeeded = [self, tab, message, current](const BrowserAction &action,
                                                               std::function<void(bool)> answer) {
        if (!current()) {
            answer(false);
            return;
        }
        // Asked on a later turn of the event loop: an answer that leads straight to the
        // next question first closes the confirmation it came from, so that the next
        // question opens a confirmation of its own instead of taking over the old one.
        QTimer::singleShot(0, self.data(), [self, tab, message, action, answer, current] {
            if (!current()) {
                answer(false);
                return;
            }
            self->askBrowserApproval(tab, message, action, answer);
        });
    };
    callbacks.onComplete = [self, state, tab, message, current](const BrowserAgentLoop::Outcome &outcome) {
        if (!current())
            return;
        self->endBrowserRun(tab.id);
        state->agentStatus = outcome.summary;
        state->isAgentRunning = false;
        state->endTime = QDateTime::currentDateTimeUtc();
        state->agentTask.reset();
        state->lastRichOutput = outcome.richOutput;
        state->appendTurn(outcome.turn);
        self->advanceQueueIfPossible(tab.id);
        self->refresh();
        if (self->d->services.appendHistory) {
            AgentHistoryEntry entry = historyEntry(message, outcome.results, outcome.summary, tab);
            entry.userInput = QStringLiteral("\U0001F310 ") + message;
            self->d->services.appendHistory(entry);
        }
    };
    callbacks.onFailed = [self, state, tab, message, current](const BrowserAgentLoop::Outcome &outcome) {
        if (!current())
            return;
        self->endBrowserRun(tab.id);
        state->errorMessage = outcome.error;
        state->agentStatus.reset();
        state->isAgentRunning = false;
        state->endTime = QDateTime::currentDateTimeUtc();
        state->agentTask.reset();
        state->appendTurn(outcome.turn);
        self->pauseQueue(tab.id, BrowserAgentLoop::kFailedPause);
        self->refresh();
        if (self->d->services.appendHistory) {
            // A failed request keeps no commands and no outputs.
            AgentHistoryEntry entry = historyEntry(message, {}, outcome.summary, tab);
            entry.userInput = QStringLiteral("\U0001F310 ") + message;
            self->d->services.appendHistory(entry);
        }
    };
    callbacks.onCancelled = [self, state, tabId, current] {
        if (!current())
            return;
        self->endBrowserRun(tabId);
        state->errorMessage = BrowserAgentLoop::kCancelledMessage;
        state->isAgentRunning = false;
        state->endTime = QDateTime::currentDateTimeUtc();
        self->refresh();
    };

    auto loop = BrowserAgentLoop::create(std::move(driver), BrowserAgentLoop::Model::from(d->router()),
                                         PromptBuilder(d->environment), std::move(callbacks));
    // A task handle already there is replaced without being cancelled.
    CancellationToken token;
    state->agentTask = token;
    d->browserRuns.insert(tabId, Private::BrowserRun{loop, ticket});
    loop->start({message, tab, state->browserURL}, token);
}

void AgentOrchestrator::askBrowserApproval(const TerminalTab &tab, const QString &message,
                                           const BrowserAction &action, std::function<void(bool)> answer)
{
    // A manual-only tab runs nothing of the agent's own accord; a slot already taken by
    // another question is a refusal rather than a wait.
    const TerminalTab live = d->app.tabList().tab(tab.id).value_or(tab);
    if (live.approvalMode == ApprovalMode::manualOnly || d->dryRunAnswer) {
        answer(false);
        return;
    }
    d->browserApprovalTab = tab.id;
    QPointer<AgentOrchestrator> self(this);
    requestDryRunApproval(BrowserAgentLoop::approvalPlan(action, message, tab.id),
                          [self, answer](DryRunDecision decision) {
                              if (self)
                                  self->d->browserApprovalTab.reset();
                              answer(decision == DryRunDecision::approve);
                          });
}

void AgentOrchestrator::endBrowserRun(const QUuid &tabId)
{
    d->browserRuns.remove(tabId);
    // A question the ended request left open is withdrawn.
    if (d->browserApprovalTab != tabId)
        return;
    d->browserApprovalTab.reset();
    if (d->dryRunAnswer)
        cancelDryRun();
}

// ---- Context ----------------------------------------------------------------------------

QString AgentOrchestrator::buildFullAgentContext(const TerminalTab &tab, const QString &userMessage) const
{
    RequestContext::Sources sources;
    sources.userMessage = userMessage;
    sources.tabMode = tab.tabMode;
    if (tab.tabMode == TabMode::mosaic) {
        const auto pane = d->app.tabList().focusedMosaicPaneIds().value(tab.id);
        sources.modeContext = MosaicContextBuilder::formatForPrompt(
            tab.mosaicLayout, pane.isNull() ? std::nullopt : std::optional(pane), tab.currentDirectory);
    }
    const auto active = d->app.agents().activeAgentState();
    sources.globalContext = GlobalContextBuilder::globalContext(
        userMessage, tab, d->app.activeTabId(), d->app.tabs(), active ? active->browserURL : std::nullopt, {});
    // Only the tab's own registered shell: asking must not start one.
    if (const auto session = d->app.sessionManager().find(tab.id)) {
        for (const TerminalBlock &block : session->blockRecorder()->blocks()) {
            if (block.exitCode && *block.exitCode != 0)
                sources.failedBlocks.append(block);
        }
        sources.failedBlocks = sources.failedBlocks.mid(std::max<qsizetype>(0, sources.failedBlocks.size() - kFailedBlocks));
    }
    QString context = RequestContext::assemble(sources);
    // The built-in scenarios that fit the request, with the MCP tools at hand.
    QList<ProfessionalScenarioRouter::AvailableTool> tools;
    for (const MCPTool &tool : MCPManager::shared().availableTools())
        tools.append({tool.serverName, tool.name});
    const QString scenarios = ProfessionalScenarioRouter::buildScenarioBlock(userMessage, tab.tabMode, tools);
    if (!scenarios.isEmpty())
        context += QStringLiteral("\n\n") + scenarios;
    return context;
}

AgentRunReport::Snapshot AgentOrchestrator::makeAgentRunSnapshot() const
{
    AgentRunReport::Snapshot s;
    const QString version = QCoreApplication::applicationVersion();
    s.appVersion = version.isEmpty() ? QStringLiteral("?") : version;
    s.build = s.appVersion;
    s.timestamp = QDateTime::currentDateTime();
    const std::optional<TerminalTab> tab = d->app.activeTab();
    const auto state = tab ? d->app.agents().find(tab->id) : nullptr;
    if (tab) {
        s.tabMode = toRaw(tab->tabMode);
        s.tabTitle = tab->title;
        s.directory = tab->currentDirectory;
        s.provider = displayName(tab->provider);
        s.model = tab->model;
        s.approvalMode = label(tab->approvalMode);
        s.contextExtra = buildFullAgentContext(*tab, state ? state->runningUserMessage : QString());
    }
    if (!state)
        return s;
    if (!state->runningUserMessage.isEmpty())
        s.userMessage = state->runningUserMessage;
    else if (state->pendingAgentMessage)
        s.userMessage = *state->pendingAgentMessage;
    else if (!state->queue.isEmpty())
        s.userMessage = state->queue.first().text;
    else if (!state->conversationTurns.isEmpty())
        s.userMessage = state->conversationTurns.last().userMessage;
    for (const FileAttachment &attachment : state->fileAttachments)
        s.attachments.append(attachment.fileName);
    s.previewPlan = state->previewPlan ? state->previewPlan : state->lastGeneratedPlan;
    s.runningPlan = state->runningPlan;
    s.executionPlan = state->executionPlan;
    s.verdict = state->planVerdict;
    s.results = state->agentResults;
    s.status = state->agentStatus;
    s.error = state->errorMessage;
    s.thinkingPhase = state->thinkingPhase;
    s.thinkingDetails = state->thinkingDetails;
    s.conversationTurns = state->conversationTurns;
    s.elapsed = d->app.agents().agentElapsedTime();
    s.approvedEnvelope = state->lastApprovedEnvelope;
    return s;
}

// ---- Plan preview -----------------------------------------------------------------------

void AgentOrchestrator::showPlanPreview(const QString &text, const TerminalTab &tab,
                                        const std::optional<QString> &amendingObjective)
{
    const auto state = d->app.agents().ensure(tab.id);
    const auto session = d->app.sessionManager().session(d->app.tabList().effectiveSessionId(tab), tab.currentDirectory);

    state->isAgentRunning = true;
    state->agentStatus = RunOrchestration::kGeneratingStatus;
    state->agentResults.clear();
    state->errorMessage.reset();
    state->pendingAgentMessage = text;
    state->lastGeneratedPlan.reset();
    state->previewPlan.reset();
    state->previewEnvelope.reset();
    state->planVerdict.reset();
    state->isShowingPlanPreview = false;
    state->startTime = QDateTime::currentDateTimeUtc();
    state->endTime.reset();
    if (!amendingObjective)
        state->followUp = {};
    refresh();

    const QString terminalText = session->getTerminalText(kTerminalLines);
    const QString contextExtra = buildFullAgentContext(tab, text);
    const ModelCapabilities capabilities = orv::capabilities(tab.model);
    const qint64 otherTokens = ContextEstimator::attachmentTokens(state->fileAttachments)
        + ContextEstimator::tokens(text) + ContextEstimator::tokens(terminalText);
    const TabAgentState::PromptContext conversation =
        state->promptContext(capabilities.contextWindow, tab.tabMode, int(otherTokens), std::nullopt);

    AgentInput input;
    input.userMessage = text;
    input.currentDirectory = tab.currentDirectory;
    input.provider = tab.provider;
    input.model = tab.model;
    input.terminalContext = terminalText;
    input.fileAttachments = state->fileAttachments;
    input.tabMode = tab.tabMode;
    input.contextExtra = contextExtra;
    input.conversationTurns = conversation.turns;
    input.priorRequests = conversation.priorRequests;
    // The configured MCP servers' tools, narrowed to an "@server" the request names.
    input.mcpToolsContext = MCPManager::shared().buildToolsContext(text, d->app.configStore().get(Settings::mcpServers));

    const AgentContextSnapshot snapshot =
        AgentContextSnapshot::capture(tab, contextExtra, terminalText, targetPaths(*state, tab), std::nullopt);

    CancellationToken token;
    state->agentTask = token;
    const quint64 ticket = d->nextTicket(tab.id);
    const ModelRouter router = d->router();
    const PromptEnvironment environment = d->environment;
    ++d->generationsInFlight;
    QPointer<AgentOrchestrator> self(this);
    auto generated = std::make_shared<GeneratedPlan>(GeneratedPlan{tab, text, input, snapshot, amendingObjective});
    QThreadPool::globalInstance()->start([=] {
        generated->result = PlanPreviewGenerator::generateValidatedPlan(
            input, PlanPreviewGenerator::kAttempts, PlanPreviewGenerator::routerGenerator(router, token),
            standardChecks(), environment);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (!self)
                    return;
                --self->d->generationsInFlight;
                const auto live = self->d->app.agents().find(tab.id);
                // Cancelled or superseded: dropped, and nothing goes back into the queue.
                if (token.isCancelled() || live != state || !self->d->isCurrent(tab.id, ticket))
                    return;
                self->onPlanGenerated(*generated);
            },
            Qt::QueuedConnection);
    });
}

void AgentOrchestrator::onPlanGenerated(const GeneratedPlan &generated)
{
    const TerminalTab &tab = generated.tab;
    const auto state = d->app.agents().ensure(tab.id);
    std::optional<QString> error;
    std::optional<ApprovedPlanEnvelope> envelope;
    if (generated.result) {
        state->lastGeneratedPlan = *generated.result;
        const QString objective =
            PlanTemplate::effectiveObjective(generated.input.userMessage, generated.input.conversationTurns);
        auto frozen = ApprovedPlanEnvelope::freeze(QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                                   generated.input.userMessage, *generated.result,
                                                   generated.snapshot, objective,
                                                   VerificationFreezing(FolderPlanning::standard(),
                                                                        MCPManager::shared().readOnlyHints()));
        if (!frozen) {
            error = frozen.error().message;
        } else if (const auto valid = PlanHarness::validatePreview(
                       frozen->plan, [](const QString &line) { return RiskClassifier().classify(line); });
                   !valid) {
            error = description(valid.error());
        } else {
            envelope = *frozen;
        }
    } else {
        error = PlanPreviewGenerator::userFacingMessage(generated.result.error());
        state->suggestedCommand = suggestedFrom(generated.result.error());
    }

    if (error) {
        state->errorMessage = *error;
        state->isAgentRunning = false;
        state->agentStatus.reset();
        state->pendingAgentMessage.reset();
        state->previewPlan.reset();
        state->previewEnvelope.reset();
        state->agentTask.reset();
        state->followUp = {};
        state->queue.prepend(QueuedMessage{QUuid::createUuid(), generated.text, state->fileAttachments});
        pauseQueue(tab.id, RunOrchestration::kPreviewFailedPause);
        refresh();
        return;
    }
    decide(tab, *envelope, generated.input.userMessage, generated.amendingObjective, 0);
}

void AgentOrchestrator::decide(const TerminalTab &tab, const ApprovedPlanEnvelope &envelope,
                               const QString &userMessage, const std::optional<QString> &amendingObjective,
                               qint64 round)
{
    const auto state = d->app.agents().ensure(tab.id);
    state->previewPlan = envelope.plan;
    state->previewEnvelope = envelope;
    state->executionPlan = envelope.executionPlan;
    state->previewGuardResults = ApprovalDecision::guardResults(envelope.plan, tab.approvalMode);
    state->previewRound = round;
    state->isAgentRunning = false;
    state->agentStatus.reset();
    state->agentTask.reset();

    ApprovalDecision::Inputs inputs;
    inputs.plan = envelope.plan;
    inputs.executionPlan = envelope.executionPlan;
    inputs.guardResults = state->previewGuardResults;
    inputs.mode = tab.approvalMode;
    inputs.writablePaths = d->app.configStore().get(Settings::autonomyWritablePaths);
    inputs.mcpReadOnlyHints = MCPManager::shared().readOnlyHints();
    inputs.requestNeedsAction = PlanTemplate::requiresExecutableAction(userMessage, {});
    // Fails closed: a catalogue that could not load asks for approval.
    inputs.scenarioNeedsExplicitApproval = CapabilityScenarioCatalog::requiresExplicitApproval(userMessage, tab.tabMode);
    if (amendingObjective && state->versionedPlan) {
        state->pendingAmendment =
            state->versionedPlan->propose(envelope.executionPlan.steps, RunOrchestration::kAmendmentReason);
        state->originalObjective = amendingObjective;
        inputs.amendment = state->pendingAmendment;
    }
    const ApprovalDecision::Outcome outcome = ApprovalDecision::decide(inputs);
    state->previewRisk = outcome.effectiveRisk;
    state->previewRiskReason = outcome.riskReason;

    if (!outcome.showPreview) {
        state->dismissPlanPreview();
        refresh();
        executeApprovedPlan(envelope, tab);
        return;
    }
    state->isShowingPlanPreview = true;
    state->previewRisk = outcome.effectiveRisk;
    state->previewRound = round;
    if (d->services.postApprovalPending)
        d->services.postApprovalPending(tab.id, envelope.plan.title);
    refresh();
}

std::optional<TerminalTab> AgentOrchestrator::tabWithPendingPreview() const
{
    const auto showing = [this](const QUuid &id) {
        const auto state = d->app.agents().find(id);
        return state && state->isShowingPlanPreview;
    };
    if (const auto active = d->app.activeTab(); active && showing(active->id))
        return active;
    for (const TerminalTab &tab : d->app.tabs()) {
        if (showing(tab.id))
            return tab;
    }
    return std::nullopt;
}

ApprovalMode AgentOrchestrator::previewApprovalMode() const
{
    if (const auto tab = tabWithPendingPreview())
        return tab->approvalMode;
    if (const auto active = d->app.activeTab())
        return active->approvalMode;
    return ApprovalMode::alwaysAsk;
}

bool AgentOrchestrator::revealPendingApproval(const QUuid &tabId)
{
    d->app.selectTab(tabId);
    const auto state = d->app.agents().find(tabId);
    if (!state || !state->isShowingPlanPreview)
        return false;
    Q_EMIT planPreviewFocusRequested(tabId);
    return true;
}

void AgentOrchestrator::approvePlanPreview()
{
    const auto tab = tabWithPendingPreview();
    if (!tab)
        return;
    if (tab->approvalMode == ApprovalMode::manualOnly) {
        qCCritical(lcSafety, "%s", qUtf8Printable(RunOrchestration::kManualRefusalLog));
        return;
    }
    const auto state = d->app.agents().ensure(tab->id);
    if (!state->previewEnvelope)
        return;
    const ApprovedPlanEnvelope envelope = *state->previewEnvelope;
    state->dismissPlanPreview();
    if (d->services.removeApprovalNotifications)
        d->services.removeApprovalNotifications(tab->id);
    refresh();
    executeApprovedPlan(envelope, *tab);
    advanceQueueIfPossible(tab->id);
}

void AgentOrchestrator::dismissPlanPreview()
{
    const auto pending = tabWithPendingPreview();
    const auto tab = pending ? pending : d->app.activeTab();
    if (!tab) {
        refresh();
        return;
    }
    const auto state = d->app.agents().ensure(tab->id);
    if (pending && state->pendingAmendment) {
        if (state->versionedPlan)
            state->versionedPlan->rejectLatest();
        state->pendingAmendment.reset();
    }
    state->dismissPlanPreview();
    state->executionPlan.reset();
    // A dismissed follow-up plan ends its chain.
    state->followUp = {};
    if (d->services.removeApprovalNotifications)
        d->services.removeApprovalNotifications(tab->id);
    refresh();
    advanceQueueIfPossible(tab->id);
}

// ---- Approved plans and runs ------------------------------------------------------------

void AgentOrchestrator::executeApprovedPlan(const ApprovedPlanEnvelope &envelope, const TerminalTab &tab)
{
    const auto state = d->app.agents().ensure(tab.id);
    if (envelope.contextSnapshot.tabId != tab.id) {
        state->errorMessage = RunOrchestration::kOtherTabRefusal;
        refresh();
        return;
    }
    // The live tab, not the copy the preview saw: drift is measured against now.
    const TerminalTab live = d->app.tabList().tab(tab.id).value_or(tab);
    const QList<ContextDrift> drifts =
        ContextDriftDetector::detect(envelope.contextSnapshot, live, targetPaths(*state, live), std::nullopt);
    if (!drifts.isEmpty()) {
        QStringList unmet;
        for (const ContextDrift &drift : drifts)
            unmet.append(drift.detail);
        state->isAgentRunning = false;
        state->planVerdict = PlanVerdict{PlanVerdict::Status::awaitingConfirmation, {}, unmet, {}};
        state->errorMessage = RunOrchestration::driftMessage(drifts);
        state->followUp = {};
        refresh();
        return;
    }
    if (!state->pendingAmendment) {
        state->versionedPlan = VersionedPlan::approved(envelope.executionPlan.steps);
        if (!state->followUp.active) {
            state->amendmentCount = 0;
            state->originalObjective = envelope.userMessage;
        }
    } else {
        if (state->versionedPlan)
            state->versionedPlan->approvedVersion = int(state->versionedPlan->versions.size() - 1);
        state->pendingAmendment.reset();
    }
    if (!state->followUp.active) {
        state->followUp = {};
        state->followUp.active = true;
        state->followUp.request = envelope.userMessage;
        state->followUp.criteria = envelope.plan.successCriteria;
    }
    executeAgent(envelope.userMessage, tab, envelope);
}

void AgentOrchestrator::executeAgent(const QString &userMessage, const TerminalTab &tab,
                                     const ApprovedPlanEnvelope &envelope)
{
    const auto state = d->app.agents().ensure(tab.id);
    // A tab never has two runs: whatever still holds the task is stopped first.
    if (state->agentTask)
        state->agentTask->cancel();
    state->isAgentRunning = true;
    state->runningUserMessage = userMessage;
    state->agentStatus.reset();
    state->agentResults.clear();
    state->errorMessage.reset();
    state->planVerdict.reset();
    state->startTime = QDateTime::currentDateTimeUtc();
    state->endTime.reset();
    state->runningPlan.reset();
    state->runningPlanRound = 0;
    state->lastApprovedEnvelope = envelope;
    refresh();

    const AgentContextSnapshot &snapshot = envelope.contextSnapshot;
    auto executor = std::make_shared<AgentExecutor>(
        d->router(), d->services.executorServices ? d->services.executorServices() : ExecutorServices::shared());
    executor->fileAttachments = state->fileAttachments;
    executor->contextExtra = snapshot.contextExtra;
    const TabMode mode = fromRawOr<TabMode>(snapshot.tabMode, tab.tabMode);
    if (mode == TabMode::git || envelope.plan.hasGitActions())
        executor->gitRepository = snapshot.currentDirectory;
    executor->fileExplorerDirectory = snapshot.currentDirectory;
    const auto session = d->app.sessionManager().session(d->app.tabList().effectiveSessionId(tab),
                                                         snapshot.currentDirectory);

    QPointer<AgentOrchestrator> self(this);
    const QUuid tabId = tab.id;
    const auto after = [self] {
        if (self)
            self->refresh();
    };
    executor->onThinking = [state, after](const std::optional<QString> &phase, const QStringList &details) {
        state->thinkingPhase = phase;
        state->thinkingDetails = details;
        after();
    };
    executor->onStreaming = [state, after](const std::optional<QString> &text) {
        state->streamingText = text;
        after();
    };
    // Called on the run's worker: it waits there for the user's answer on the GUI thread.
    executor->onDryRunRequest = [self](const ExecutionPlan &plan) {
        auto promise = std::make_shared<std::promise<DryRunDecision>>();
        auto future = promise->get_future();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, plan, promise] {
                if (!self) {
                    promise->set_value(DryRunDecision::cancel);
                    return;
                }
                self->requestDryRunApproval(plan, [promise](DryRunDecision decision) { promise->set_value(decision); });
            },
            Qt::QueuedConnection);
        return future.get();
    };

    AgentExecutor::Callbacks callbacks;
    callbacks.onStatus = [state, after](const QString &status) {
        state->agentStatus = status;
        after();
    };
    callbacks.onStep = [state, self, after](const StepResult &result) {
        state->agentResults.append(result);
        static const QString kMarker = QStringLiteral("OPEN_TERMINAL:");
        if (self && result.output.stdoutText.startsWith(kMarker))
            self->d->app.createTab(result.output.stdoutText.mid(kMarker.size()).trimmed(), false);
        after();
    };
    callbacks.onPlanUpdate = [state, after](const AgentPlan &plan, int round) {
        state->runningPlan = plan;
        state->runningPlanRound = round;
        after();
    };
    CancellationToken token;
    const quint64 runTicket = d->nextTicket(tabId);
    const auto isCurrentRun = [self, tabId, runTicket] {
        return self && self->d->runs.contains(tabId) && self->d->runs.value(tabId).ticket == runTicket;
    };
    callbacks.onComplete = [self, tabId, isCurrentRun](const QString &summary,
                                                       const std::optional<RichOutput> &richOutput) {
        if (isCurrentRun())
            self->completeRun(tabId, summary, richOutput);
    };
    callbacks.onError = [self, tabId, isCurrentRun](const QString &error) {
        if (isCurrentRun())
            self->failRun(tabId, error);
    };
    callbacks.onToolMissing = [state, self, after](const ToolInstallRequest &request) {
        state->pendingToolInstall = request;
        state->isShowingToolInstall = true;
        if (request.resolver) {
            request.resolver->setOnResolved([weakState = std::weak_ptr(state), self] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [weakState, self] {
                        if (const auto s = weakState.lock()) {
                            s->isShowingToolInstall = false;
                            s->pendingToolInstall.reset();
                        }
                        if (self)
                            self->refresh();
                    },
                    Qt::QueuedConnection);
            });
        }
        after();
    };
    callbacks.onSudoNeeded = [state, after](const SudoPasswordRequest &request) {
        state->pendingSudoRequest = request;
        state->isShowingSudoPrompt = true;
        after();
    };
    callbacks.onExecutionPlanUpdate = [state, after](const ExecutionPlan &plan) {
        state->executionPlan = plan;
        after();
    };
    callbacks.onExecutionStepUpdate = [state, self, tabId, after](const ExecutionStep &step) {
        state->updateExecutionStep(step);
        if (const auto mutation = AgentFileMutation::announcing(step)) {
            state->latestFileMutation = *mutation;
            if (self)
                Q_EMIT self->agentFileMutated(*mutation, tabId);
        }
        after();
    };
    callbacks.onVerdict = [state, after](const PlanVerdict &verdict) {
        state->planVerdict = verdict;
        after();
    };

    state->agentTask = token;
    d->runs.insert(tabId, RunContext{executor, userMessage, tab, envelope, runTicket});
    executor->execute(userMessage, tab, session, envelope, std::move(callbacks), token);
}

// ---- Run completion ---------------------------------------------------------------------

void AgentOrchestrator::completeRun(const QUuid &tabId, const QString &summary,
                                    const std::optional<RichOutput> &richOutput)
{
    const RunContext run = d->runs.take(tabId);
    const auto state = d->app.agents().find(tabId);
    if (!state)
        return;
    state->agentStatus = summary;
    state->isAgentRunning = false;
    state->endTime = QDateTime::currentDateTimeUtc();
    state->agentTask.reset();
    state->lastRichOutput = richOutput;
    const std::optional<AgentPlan> plan =
        state->runningPlan ? state->runningPlan : std::optional<AgentPlan>(run.envelope.plan);
    state->runningPlan.reset();
    if (richOutput && richOutput->openUrl) {
        const QUrl url(*richOutput->openUrl, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            state->browserURL = url;
    }
    const RunOrchestration::Success success = RunOrchestration::runSuccess(state->planVerdict, state->agentResults);
    state->appendTurn(ConversationTurn::make(run.request, plan ? &*plan : nullptr, state->agentResults, summary,
                                             success.succeeded, richOutput, success.objectiveOutcome));

    TabAgentState::FollowUpChain &chain = state->followUp;
    if (chain.active) {
        chain.round += 1;
        chain.results += state->agentResults;
        chain.lastPlan = plan;
    }
    const TerminalTab tab = d->app.tabList().tab(tabId).value_or(run.tab);
    if (RunOrchestration::shouldProposeAmendment(true, state->versionedPlan.has_value(), state->amendmentCount,
                                                 state->planVerdict)
        && RunOrchestration::amendmentRequest(state->originalObjective.value_or(QString()), state->agentResults)) {
        proposeAmendmentAfterFailure(tab);
    } else if (chain.active && plan
               && RunOrchestration::wantsFollowUp(*plan, state->agentResults, state->executionPlan,
                                                  state->planVerdict)) {
        if (chain.round >= FollowUpRules::kMaxRounds)
            endChain(*state, tabId, FollowUpRules::roundLimitSummary(int(chain.round), int(chain.results.size())));
        else
            requestFollowUp(tab);
    } else {
        state->followUp = {};
        reconcileQueueAfterSuccess(run.request, tabId);
        advanceQueueIfPossible(tabId);
    }
    if (hasReviewableChanges(*state, tab.currentDirectory) && d->services.postReviewReady)
        d->services.postReviewReady(tabId, plan ? plan->title : RunOrchestration::kReviewTitleFallback);
    refresh();
    if (d->services.appendHistory)
        d->services.appendHistory(historyEntry(run.request, state->agentResults, summary, tab));
}

void AgentOrchestrator::failRun(const QUuid &tabId, const QString &error)
{
    const RunContext run = d->runs.take(tabId);
    const auto state = d->app.agents().find(tabId);
    if (!state)
        return;
    state->errorMessage = error;
    state->agentStatus.reset();
    state->isAgentRunning = false;
    state->endTime = QDateTime::currentDateTimeUtc();
    state->agentTask.reset();
    const std::optional<AgentPlan> plan =
        state->runningPlan ? state->runningPlan : std::optional<AgentPlan>(run.envelope.plan);
    state->runningPlan.reset();
    state->followUp = {};
    const QString summary = QStringLiteral("Erro: ") + error;
    state->appendTurn(ConversationTurn::make(run.request, plan ? &*plan : nullptr, state->agentResults, summary, false,
                                             std::nullopt, std::nullopt));
    pauseQueue(tabId, RunOrchestration::kRunFailedPause);
    refresh();
    if (d->services.appendHistory)
        d->services.appendHistory(historyEntry(run.request, state->agentResults, summary, run.tab));
}

void AgentOrchestrator::proposeAmendmentAfterFailure(const TerminalTab &tab)
{
    const auto state = d->app.agents().ensure(tab.id);
    if (!state->versionedPlan || state->amendmentCount > 1 || !state->originalObjective)
        return;
    const auto request = RunOrchestration::amendmentRequest(*state->originalObjective, state->agentResults);
    if (!request)
        return;
    state->amendmentCount += 1;
    showPlanPreview(*request, tab, state->originalObjective);
}

bool AgentOrchestrator::hasReviewableChanges(const TabAgentState &state, const QString &directory)
{
    const bool changedFiles = state.latestFileMutation.has_value()
        || (state.executionPlan && RunOrchestration::hasFinishedFileStep(*state.executionPlan));
    return changedFiles && QFileInfo::exists(QDir(directory).filePath(QStringLiteral(".git")));
}

void AgentOrchestrator::endChain(TabAgentState &state, const QUuid &tabId, const QString &summary)
{
    state.followUp = {};
    state.isAgentRunning = false;
    state.agentStatus = summary;
    state.agentTask.reset();
    state.endTime = QDateTime::currentDateTimeUtc();
    refresh();
    reconcileQueueAfterSuccess(state.runningUserMessage, tabId);
    advanceQueueIfPossible(tabId);
}

// ---- Follow-up rounds -------------------------------------------------------------------

void AgentOrchestrator::requestFollowUp(const TerminalTab &tab)
{
    const auto state = d->app.agents().ensure(tab.id);
    const TabAgentState::FollowUpChain chain = state->followUp;
    state->isAgentRunning = true;
    state->agentStatus = RunOrchestration::kGeneratingStatus;
    state->endTime.reset();
    refresh();

    const auto session = d->app.sessionManager().session(d->app.tabList().effectiveSessionId(tab), tab.currentDirectory);
    const QString terminalText = session->getTerminalText(kFollowUpTerminalLines);
    const PromptBuilder builder(d->environment);
    const QString followUpMessage = builder.buildFollowUpMessage(chain.request, chain.results, chain.criteria);
    const QString contextExtra =
        state->lastApprovedEnvelope ? state->lastApprovedEnvelope->contextSnapshot.contextExtra : QString();

    AgentInput input;
    input.userMessage = followUpMessage;
    input.currentDirectory = tab.currentDirectory;
    input.provider = tab.provider;
    input.model = tab.model;
    input.terminalContext = terminalText;
    input.fileAttachments = state->fileAttachments;
    input.tabMode = tab.tabMode;
    input.contextExtra = contextExtra;
    input.mcpToolsContext =
        MCPManager::shared().buildToolsContext(chain.request, d->app.configStore().get(Settings::mcpServers));
    const AgentContextSnapshot snapshot =
        AgentContextSnapshot::capture(tab, contextExtra, terminalText, targetPaths(*state, tab), std::nullopt);

    CancellationToken token;
    state->agentTask = token;
    const quint64 ticket = d->nextTicket(tab.id);
    d->followUpsInFlight.insert(tab.id);
    ++d->generationsInFlight;
    const ModelRouter router = d->router();
    const PromptEnvironment environment = d->environment;
    auto generated = std::make_shared<GeneratedPlan>(GeneratedPlan{tab, chain.request, input, snapshot, std::nullopt});
    QPointer<AgentOrchestrator> self(this);
    const auto post = [self, tabId = tab.id, ticket](std::function<void(AgentOrchestrator &)> step) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, tabId, ticket, step] {
                if (self && self->d->isCurrent(tabId, ticket))
                    step(*self);
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([=] {
        auto result = PlanPreviewGenerator::generateValidatedPlan(
            input, PlanPreviewGenerator::kAttempts, PlanPreviewGenerator::routerGenerator(router, token),
            standardChecks(), environment);
        // An empty answer that the checks refused is still the model's answer: whether
        // the objective is open is the chain's question below.
        if (!result) {
            const auto *failure = std::get_if<PlanPreviewGenerator::Failure>(&result.error());
            if (failure && failure->lastPlan && failure->lastPlan->hasNoWork())
                result = *failure->lastPlan;
        }
        int attempts = chain.continueAttempts;
        while (result && FollowUpRules::shouldContinueTowardObjective(*result, chain.results, attempts)
               && !token.isCancelled()) {
            const int n = attempts + 1;
            post([state, n](AgentOrchestrator &o) {
                state->agentStatus = FollowUpRules::continueStatus(n);
                o.refresh();
            });
            const QString prompt = FollowUpRules::continueTowardObjectivePrompt(
                environment.scratchStore().compactUserText(chain.request, QStringLiteral("pedido")), *result,
                followUpMessage);
            const LLMResult<AgentPlan> next = router.generatePlan(input.replacingUserMessage(prompt), token);
            attempts = n;
            if (!next)
                break; // the plan in hand goes on as it is
            result = *next;
        }
        generated->result = std::move(result);
        generated->continueAttempts = attempts;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (!self)
                    return;
                --self->d->generationsInFlight;
                if (token.isCancelled() || !self->d->isCurrent(tab.id, ticket))
                    return;
                self->d->followUpsInFlight.remove(tab.id);
                self->onFollowUpGenerated(*generated);
            },
            Qt::QueuedConnection);
    });
}

void AgentOrchestrator::onFollowUpGenerated(const GeneratedPlan &generated)
{
    const TerminalTab &tab = generated.tab;
    const auto state = d->app.agents().ensure(tab.id);
    TabAgentState::FollowUpChain &chain = state->followUp;
    const AgentPlan lastPlan = chain.lastPlan.value_or(AgentPlan{});
    if (!generated.result) {
        qCWarning(lcOrchestration, "Follow-up failed: %s",
                  qUtf8Printable(PlanPreviewGenerator::userFacingMessage(generated.result.error())));
        endChain(*state, tab.id, FollowUpRules::followUpFailureSummary(lastPlan));
        return;
    }
    const AgentPlan &plan = *generated.result;
    chain.continueAttempts = FollowUpRules::continueAttemptsAfterFollowUp(plan, generated.continueAttempts);
    if (plan.hasNoWork()) {
        endChain(*state, tab.id, FollowUpRules::finalSummary(plan, true));
        return;
    }
    auto frozen = ApprovedPlanEnvelope::freeze(QUuid::createUuid(), QDateTime::currentDateTimeUtc(), chain.request,
                                               plan, generated.snapshot, chain.request,
                                               VerificationFreezing(FolderPlanning::standard(),
                                                                    MCPManager::shared().readOnlyHints()));
    if (!frozen) {
        endChain(*state, tab.id, FollowUpRules::followUpFailureSummary(lastPlan));
        return;
    }
    state->lastGeneratedPlan = plan;
    decide(tab, *frozen, chain.request, std::nullopt, chain.round);
}

// ---- Stopping and the user's replies ----------------------------------------------------

void AgentOrchestrator::cancelAgent()
{
    const auto id = d->app.activeTabId();
    if (!id)
        return;
    const auto state = d->app.agents().ensure(*id);
    const bool wasFollowingUp = d->followUpsInFlight.remove(*id);
    // Answers still on their way are dropped; the run itself ends through onError.
    if (!d->runs.contains(*id))
        d->nextTicket(*id);
    state->cancel();
    if (!state->queue.isEmpty()) {
        state->queuePaused = true;
        state->queuePauseReason = RunOrchestration::cancelPauseReason(state->queue.size());
    }
    if (wasFollowingUp)
        state->errorMessage = RunOrchestration::kCancelledByUser;
    refresh();
}

void AgentOrchestrator::cancelAllAgents()
{
    for (const TerminalTab &tab : d->app.tabs()) {
        const auto state = d->app.agents().find(tab.id);
        if (!state)
            continue;
        d->followUpsInFlight.remove(tab.id);
        if (!d->runs.contains(tab.id))
            d->nextTicket(tab.id);
        state->cancel();
        if (!state->queue.isEmpty()) {
            state->queuePaused = true;
            state->queuePauseReason = RunOrchestration::interruptPauseReason(state->queue.size());
        }
    }
    refresh();
}

void AgentOrchestrator::respondToToolInstall(ToolInstallResponse response)
{
    const auto state = d->app.agents().activeAgentState();
    if (!state || !state->pendingToolInstall)
        return;
    const ToolInstallRequest request = *std::exchange(state->pendingToolInstall, std::nullopt);
    state->isShowingToolInstall = false;
    if (request.resolver)
        request.resolver->resolve(response);
    refresh();
}

void AgentOrchestrator::respondToSudo(const SudoPasswordResponse &response)
{
    const auto state = d->app.agents().activeAgentState();
    if (!state || !state->pendingSudoRequest)
        return;
    const SudoPasswordRequest request = *std::exchange(state->pendingSudoRequest, std::nullopt);
    state->isShowingSudoPrompt = false;
    request.continuation.resume(response);
    refresh();
}

void AgentOrchestrator::requestDryRunApproval(const ExecutionPlan &plan, std::function<void(DryRunDecision)> answer)
{
    // One slot for the application: a second run asking meanwhile is refused at once
    // rather than left waiting or taking the first one's answer.
    if (d->dryRunAnswer) {
        answer(DryRunDecision::cancel);
        return;
    }
    d->dryRunAnswer = std::move(answer);
    m_pendingDryRunPlan = plan;
    Q_EMIT dryRunPreviewChanged();
}

void AgentOrchestrator::approveDryRun()
{
    answerDryRun(DryRunDecision::approve);
}

void AgentOrchestrator::cancelDryRun()
{
    answerDryRun(DryRunDecision::cancel);
}

void AgentOrchestrator::answerDryRun(DryRunDecision decision)
{
    // The slot is free before the answer runs, so the answer may ask again.
    const auto answer = std::exchange(d->dryRunAnswer, {});
    m_pendingDryRunPlan.reset();
    if (answer)
        answer(decision);
    Q_EMIT dryRunPreviewChanged();
}

// ---- Between runs -----------------------------------------------------------------------

QString AgentOrchestrator::applyPinDirective(const PinDirective &directive)
{
    QString scope;
    std::optional<QString> projectPath;
    const std::optional<TerminalTab> tab = d->app.activeTab();
    if (directive.scope == PinDirective::Scope::global) {
        scope = QStringLiteral("globalmente");
    } else if (!tab || tab->currentDirectory.isEmpty()) {
        scope = QStringLiteral("globalmente (a aba não tem diretório válido)");
    } else {
        projectPath = QDir::cleanPath(tab->currentDirectory);
        QString shown = *projectPath;
        const QString home = QDir::homePath();
        if (shown == home || shown.startsWith(home + QLatin1Char('/')))
            shown = QLatin1Char('~') + shown.mid(home.size());
        scope = QStringLiteral("no projeto ") + shown;
    }
    (void)MemoryStore::shared().add(directive.text, MemoryCategory::preference, MemorySource::explicit_, true,
                                    projectPath);
    return QStringLiteral("📌 Fixado ") + scope + QStringLiteral(": ") + directive.text;
}

bool AgentOrchestrator::canSummarizeActiveTab() const
{
    const auto state = d->app.agents().activeAgentState();
    return state && !state->isAgentRunning && state->queue.isEmpty() && state->conversationTurns.size() >= 2;
}

void AgentOrchestrator::summarizeActiveTabConversation()
{
    const std::optional<TerminalTab> tab = d->app.activeTab();
    if (!tab || !canSummarizeActiveTab())
        return;
    const auto state = d->app.agents().ensure(tab->id);
    const QList<ConversationTurn> turns = state->conversationTurns;
    state->agentStatus = QStringLiteral("Resumindo sessão...");
    refresh();
    const ModelRouter router = d->router();
    const PromptEnvironment environment = d->environment;
    const ProviderType provider = tab->provider;
    const QString model = tab->model;
    QPointer<AgentOrchestrator> self(this);
    ++d->generationsInFlight;
    QThreadPool::globalInstance()->start([=] {
        const auto llm = router.provider(provider, model, false);
        const LLMResult<QString> reply =
            SessionSummarizer::summarize(turns, *llm, PromptBuilder(environment), CancellationToken());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=] {
                if (!self)
                    return;
                --self->d->generationsInFlight;
                const QString text = reply ? *reply : QString();
                const bool unchanged = state->conversationTurns.size() >= turns.size()
                    && std::equal(turns.begin(), turns.end(), state->conversationTurns.begin(),
                                  [](const ConversationTurn &a, const ConversationTurn &b) { return a.id == b.id; });
                if (!reply)
                    state->errorMessage = reply.error().errorDescription();
                if (text.isEmpty() || !unchanged) {
                    state->agentStatus.reset();
                } else {
                    ConversationTurn summary;
                    summary.id = QUuid::createUuid();
                    summary.timestamp = QDateTime::currentDateTimeUtc();
                    summary.planTitle = QStringLiteral("Resumo da sessão");
                    summary.summary = text;
                    summary.succeeded = true;
                    state->conversationTurns = QList<ConversationTurn>{summary} + state->conversationTurns.mid(turns.size());
                    state->agentStatus = QStringLiteral("Sessão resumida.");
                }
                self->refresh();
            },
            Qt::QueuedConnection);
    });
}

bool AgentOrchestrator::waitForIdle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    const auto idle = [this] {
        return d->runs.isEmpty() && d->browserRuns.isEmpty() && d->generationsInFlight == 0;
    };
    while (!idle() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return idle();
}

} // namespace orv
