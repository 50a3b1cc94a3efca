// The road of a request: planning off the GUI thread, the approval decision, the
// hand-off to the executor and its progress, completion, the follow-up chain and the
// browser agent.
#include "agent/AgentExecutor.h"
#include "agent/AgentScratchStore.h"
#include "agent/AgentSession.h"
#include "agent/AgentSessionPrivate.h"
#include "agent/ApprovalDecision.h"
#include "agent/BrowserAgent.h"
#include "agent/BrowserAgentLoop.h"
#include "agent/CapabilityScenarioCatalog.h"
#include "agent/DryRunPlanner.h"
#include "agent/FollowUpRules.h"
#include "agent/PlanTemplate.h"
#include "agent/PromptBuilder.h"
#include "agent/PromptEnvironment.h"
#include "agent/TabKindRegistry.h"
#include "agent/SuggestedCommandExtractor.h"
#include "ai/ContextEstimator.h"
#include "ai/ModelCapabilities.h"
#include "models/ContextDriftDetector.h"
#include "models/PlanHarness.h"
#include "platform/Graphemes.h"
#include "safety/RiskClassifier.h"
#include "terminal/TerminalSession.h"
#include "utils/ExecutionLogStore.h"
#include "utils/SessionLogger.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <utility>

// Takes a tab's request from submission to its end, working as a set of steps tied together by
// events. raise moves the phase and returns effects, and apply carries them out, so methods here
// usually write m_state first and apply the effects last. Slow work (asking the model, freezing a
// plan) runs on a pool thread over copies and posts its answer back, where startPlanning leads to
// onPlanGenerated and requestFollowUp to onFollowUpGenerated. Both may reach decide, then handOff
// and startRun, whose callbacks end in finishRun or failRun. Tokens in d stop work, while its
// tickets tell a current answer from an outdated one. A page request takes a separate loop with a
// ticket counter of its own.
Q_LOGGING_CATEGORY(lcSessionRun, "orv.agent.orchestration", QtWarningMsg)

namespace orv {

// The service is optional. Without it the hints are default-constructed, and both the freezing of
// a plan and the approval decision work from those same defaults.
MCPCallRisk::ReadOnlyHints AgentSession::mcpReadOnlyHints() const
{
    return services().mcpReadOnlyHints ? services().mcpReadOnlyHints() : MCPCallRisk::ReadOnlyHints{};
}

// Built anew on each call and returned by value, so a pool task can keep its copy while the
// session goes on. The session's own tab kinds replace those of the standard environment, which
// keeps prompts and the session's routing on one registry.
PromptEnvironment AgentSession::promptEnvironment() const
{
    PromptEnvironment environment = PromptEnvironment::standard(services().personalization, services().prompts);
    environment.tabKinds = services().tabKinds;
    return environment;
}

namespace {

// How many terminal lines go with a first plan's request. Follow-up rounds and prepared deliveries
// ask for the smaller number below; a follow-up's message also holds the results of the chain so
// far.
constexpr int kTerminalLines = 50;
constexpr int kFollowUpTerminalLines = 30;

// Gathers the paths a plan may be about: explorer selection, attachments and the open editor file.
// It is called once for the snapshot and again in handOff for the live tab, so both sides must
// build the list in the same way.
QStringList sessionTargetPaths(const AgentSessionState &state, const TerminalTab &tab)
{
    QStringList paths = state.explorerSelectionPaths;
    for (const FileAttachment &attachment : state.fileAttachments)
        paths.append(attachment.originalPath);
    if (tab.editorFilePath)
        paths.append(*tab.editorFilePath);
    // Removing duplicates and sorting make the list independent of the order of selection. A
    // selection of b and a with a open in the editor gives b, a, a, then b, a, and finally a, b.
    paths.removeDuplicates();
    paths.sort();
    return paths;
}

// A git tab's branch as it is now, so a plan approved on one branch is not run on
// another without the drift being seen.
std::optional<QString> freshGitBranch(const AgentSessionServices &services, const TerminalTab &tab)
{
    // No value comes back both when the host offers no branch lookup and when the tab kind's
    // folder is not a repository. Capture and hand-off share this test, so such a tab has no
    // branch on either side of the comparison.
    if (!services.gitBranch || !services.tabKinds->kind(tab.tabMode).folderIsRepository)
        return std::nullopt;
    return services.gitBranch(tab);
}

// Bundles the tests that generateValidatedPlan applies to a model's answer, for first plans and
// follow-up rounds alike. The callbacks hold nothing of the session, which matters because they
// are called on the generating thread.
PlanPreviewGenerator::Checks standardPlanChecks()
{
    PlanPreviewGenerator::Checks checks;
    checks.enrich = [](const AgentPlan &plan, const QString &objective, const QString &directory) {
        // The execution plan built here, with an identifier of its own, serves only as input to
        // enrich and is then dropped. The steps that get approved and run come from
        // freezeGenerated later.
        const VerificationFreezing freezing;
        const ExecutionPlan steps = freezing.buildPlan(plan, QUuid::createUuid(), QString(), objective, directory);
        return freezing.enrich(plan, steps, directory, objective);
    };
    // A classifier is constructed for each line, so generating threads share no instance.
    checks.classify = [](const QString &line) { return RiskClassifier().classify(line); };
    checks.isPromiseExplanation = &AgentExecutor::isPromiseExplanation;
    checks.isFakeCompletion = &AgentExecutor::isFakeCompletion;
    checks.isStalledIncompleteWork = &AgentExecutor::isStalledIncompleteWork;
    checks.hasDanglingExecutionReference = &AgentExecutor::hasDanglingExecutionReference;
    // Only whether a command is present counts for this check. suggestionFrom extracts the
    // command's text itself after a generation has failed.
    checks.hasSuggestedCommand = [](const QString &prose) {
        return SuggestedCommandExtractor::extract(prose).has_value();
    };
    return checks;
}

// Finds a command to offer after a failed generation. Only the Failure alternative that still
// holds the last plan can give one; other errors, and prose without a command, give nothing.
std::optional<SuggestedCommand> suggestionFrom(const PlanPreviewGenerator::Error &error)
{
    const auto *failure = std::get_if<PlanPreviewGenerator::Failure>(&error);
    if (!failure || !failure->lastPlan)
        return std::nullopt;
    const AgentPlan &plan = *failure->lastPlan;
    // The three texts are joined with line breaks so that the end of one cannot run into the start
    // of the next and be read as a single command line.
    const auto command = SuggestedCommandExtractor::extract(
        QStringList{plan.title, plan.explanation, plan.finalNote}.join(QLatin1Char('\n')));
    if (!command)
        return std::nullopt;
    return SuggestedCommand{*command, SuggestedCommand::Origin::modelProse};
}

// Plan and results are both optional, since a page request has no plan and a failed one keeps no
// results. The entry is stamped in UTC at the moment of this call, not with the run's recorded end
// time.
HistoryEntry makeHistoryEntry(const QString &request, const AgentPlan *plan,
                              const std::optional<QList<StepResult>> &results, const QString &summary,
                              const TerminalTab &tab)
{
    return HistoryEntry::agentRun(request, plan, results, summary, tab.id, tab.title, QDateTime::currentDateTimeUtc());
}

// Freezes a generated plan and works out the guard's answers, on the generating thread:
// the classifier and the freezing's folder reads never run on the GUI thread.
struct FrozenPlan {
    // Either the envelope or the error is set, never both. The guard's answers are filled only
    // together with an envelope, so callers test the envelope before they use them.
    std::optional<ApprovedPlanEnvelope> envelope;
    QList<CommandGuard::GuardResult> guardResults;
    std::optional<QString> error;
};
// Works on its arguments alone, which is what lets the pool threads call it. The user message and
// the objective are separate because a first plan's objective also draws on the conversation;
// follow-ups and deliveries pass the chain's request for both.
FrozenPlan freezeGenerated(const AgentPlan &plan, const QString &userMessage, const QString &objective,
                           const AgentContextSnapshot &snapshot, ApprovalMode mode, bool validate,
                           const MCPCallRisk::ReadOnlyHints &mcpHints)
{
    FrozenPlan out;
    auto frozen = ApprovedPlanEnvelope::freeze(QUuid::createUuid(), QDateTime::currentDateTimeUtc(), userMessage, plan,
                                               snapshot, objective,
                                               VerificationFreezing(FolderPlanning::standard(), mcpHints));
    if (!frozen) {
        out.error = frozen.error().message;
        return out;
    }
    // First plans and prepared deliveries are validated as previews, while a follow-up round's
    // plan passes false. The check reads the frozen plan rather than the one handed in, so it
    // judges what would be run. When it fails, the frozen envelope is discarded and only the error
    // leaves.
    if (validate) {
        const auto valid =
            PlanHarness::validatePreview(frozen->plan, [](const QString &line) { return RiskClassifier().classify(line); });
        if (!valid) {
            out.error = description(valid.error());
            return out;
        }
    }
    // The guard's answers must be worked out before the next line, which moves the envelope, and
    // the plan inside it, out of frozen.
    out.guardResults = ApprovalDecision::guardResults(frozen->plan, mode);
    out.envelope = std::move(*frozen);
    return out;
}

// The plan, or a step already run, sends a WhatsApp message.
bool sendsWhatsApp(const AgentPlan &plan, const QList<StepResult> &results)
{
    const QString tool = QStringLiteral("whatsapp_send_message");
    for (const MCPToolCall &call : plan.mcpToolCalls.value_or(QList<MCPToolCall>{})) {
        if (call.tool == tool)
            return true;
    }
    return std::any_of(results.cbegin(), results.cend(), [&](const StepResult &r) {
        // Results of MCP calls are recognised by their command text, a prefix followed by server
        // and tool. "mcp:wa.whatsapp_send_message" matches, while
        // "mcp:wa.my_whatsapp_send_message" does not, because a dot must stand right before the
        // tool name. The result's success is not looked at.
        return r.command.startsWith(QStringLiteral("mcp:")) && r.command.endsWith(u'.' + tool);
    });
}

// Keeps an ended run's executor until its thread has ended, joining those that have.
void retireExecutor(QList<std::shared_ptr<AgentExecutor>> &retired, std::shared_ptr<AgentExecutor> executor)
{
    // The new executor is added before the sweep, so one that has already ended goes at once. Both
    // waits have a zero timeout and thus do not hold up the GUI thread; an executor whose thread
    // is still ending stays in the list until a later sweep.
    retired.append(std::move(executor));
    retired.removeIf([](const std::shared_ptr<AgentExecutor> &e) {
        return e->waitUntilFinished(0) && e->join(std::chrono::milliseconds(0));
    });
}

// The newest streamed text of a plan request, handed from the generation's thread to the
// GUI thread: one post on its way at a time, which takes whatever is newest by then.
class PlanStreamMailbox {
public:
    // Whether the caller must post: no post is on its way yet.
    bool put(const QString &text)
    {
        std::lock_guard lock(m_lock);
        m_text = text;
        // The exchange returns the old flag, so only the first text since the last take asks for a
        // post. With three chunks before the GUI thread gets its turn, the first returns true, the
        // other two false, and the single post takes the third text.
        return !std::exchange(m_posted, true);
    }
    QString take()
    {
        std::lock_guard lock(m_lock);
        // The flag is lowered under the same lock that reads the text. A chunk arriving just after
        // this sees no post on its way and asks for a new one, so the newest text is not left
        // lying in the mailbox.
        m_posted = false;
        return m_text;
    }

private:
    // Guards the text and the flag together, since put runs on the generation's thread and take on
    // the GUI thread.
    std::mutex m_lock;
    QString m_text;
    bool m_posted = false;
};

// The chunk callback of a plan request: the reply as it streams in goes to the thinking
// card, unless the generation was cancelled or superseded (`current` says no) by then.
ChunkCallback planStreamForwarder(QPointer<AgentSession> self, CancellationToken token,
                                  std::function<bool(const AgentSession &)> current)
{
    // Shared by the callback, its copies and the posts on their way, so the mailbox lasts until
    // the latest of them is gone, even if that is after the generation has returned.
    auto mailbox = std::make_shared<PlanStreamMailbox>();
    return [self, token, current, mailbox](const QString &soFar) {
        if (!mailbox->put(soFar))
            return;
        postToSession(self, [token, current, mailbox](AgentSession &s) {
            // Taken before the checks on purpose: a dropped text must still lower the mailbox's
            // flag, or no later chunk would be posted.
            const QString text = mailbox->take();
            if (!token.isCancelled() && current(s))
                s.setStream(text);
        });
    };
}

// Tells the session's status line and thinking card that the tool phase fell back,
// unless the generation was superseded meanwhile.
PlanPreviewGenerator::FallbackCallback fallbackReporter(QPointer<AgentSession> session, quint64 ticket,
                                                        std::function<bool(AgentSession &, quint64)> current)
{
    return [session, ticket, current](const QString &status, const QString &phase, const QStringList &lines) {
        // Copies the strings and lines into the post, because the references belong to the caller
        // and may be gone when the GUI thread gets to it.
        postToSession(session, [=](AgentSession &s) {
            if (current(s, ticket))
                s.reportFallback(status, phase, lines);
        });
    };
}

} // namespace

// Writes both fields of the card before its signal, so a listener does not see the new phase
// beside the old lines.
void AgentSession::reportFallback(const QString &status, const QString &phase, const QStringList &lines)
{
    m_state.thinkingPhase = phase;
    m_state.thinkingDetails = lines;
    Q_EMIT thinkingChanged();
    setAgentStatus(status);
}

bool AgentSession::isCurrentTicket(quint64 ticket) const
{
    // Equality is enough, without asking which is newer: the counter only goes up, so a number
    // that has been passed does not come back as the current one.
    return d->ticket == ticket;
}

// ---- Entry ------------------------------------------------------------------------------

void AgentSession::submit(const TerminalTab &tab, const QString &text, const QList<FileAttachment> &attachments)
{
    // A phase that holds the queue sends the text and its attachments along with the event and
    // returns before m_state is touched. The request under way therefore keeps its own message and
    // attachments. No tab goes with it, unlike on the direct road through route.
    if (holdsQueue(m_phase)) {
        EffectArgs args;
        args.request = text;
        args.attachments = attachments;
        apply(raise(AgentEventKind::submit), args);
        return;
    }
    // A request to a tab kind that takes none is ignored without a message, and before any state
    // has changed.
    if (!services().tabKinds->kind(tab.tabMode).takesRequests)
        return;
    m_state.runningUserMessage = text;
    // Attachments are not sent on the browser agent's road.
    const bool browser = m_state.browserURL && services().browserAgent && services().browserAgent(m_tabId);
    if (!browser) {
        m_state.fileAttachments = attachments;
        Q_EMIT selectionChanged();
    }
    route(tab, text);
}

// Picks between the page loop and the plan road. The page loop needs both an open page and a
// driver for it; with either missing, the request is planned as usual.
void AgentSession::route(const TerminalTab &tab, const QString &text)
{
    if (m_state.browserURL) {
        if (auto driver = services().browserAgent ? services().browserAgent(m_tabId) : nullptr) {
            // The phase after the event tells whether the start was accepted, so it is tested
            // instead of applying effects. When it was not accepted, the driver is released and
            // the method still returns, without trying the plan road.
            raise(AgentEventKind::browserStarted);
            if (m_phase == AgentPhase::running)
                executeBrowserAgent(text, tab, std::move(driver));
            return;
        }
        // No page driver for the tab's page: it plans its requests like any other tab,
        // so it is never left unable to take one.
        qCWarning(lcSessionRun, "Browser agent unavailable: the request takes the plan preview road");
    }
    // The same event as in submit's queue branch, but this time the tab goes along, as planning
    // needs it.
    EffectArgs args;
    args.tab = tab;
    args.request = text;
    apply(raise(AgentEventKind::submit), args);
}

// ---- Planning ---------------------------------------------------------------------------

void AgentSession::startPlanning(const TerminalTab &tab, const QString &text,
                                 const std::optional<QString> &amendingObjective)
{
    const auto session = services().terminal(tab, tab.currentDirectory);

    m_state.agentStatus = RunOrchestration::kGeneratingStatus;
    // Clears what the last request left behind before the new one is announced by the three
    // signals below. The preview fields go too, so an older plan cannot be approved while this one
    // is being made.
    m_state.agentResults.clear();
    m_state.errorMessage.reset();
    m_state.pendingAgentMessage = text;
    m_state.lastGeneratedPlan.reset();
    m_state.previewPlan.reset();
    m_state.previewEnvelope.reset();
    m_state.planVerdict.reset();
    m_state.startTime = now();
    m_state.endTime.reset();
    // An amended plan belongs to the request it amends, so its chain and the failures gathered so
    // far are kept. A new request starts with both empty.
    if (!amendingObjective) {
        m_state.followUp = {};
        m_state.earlierFailures.clear();
    }
    Q_EMIT statusChanged();
    Q_EMIT resultsChanged();
    Q_EMIT planShown();

    // The terminal service may give no session, in which case the model simply gets empty terminal
    // text.
    const QString terminalText = session ? session->getTerminalText(kTerminalLines) : QString();
    const QString contextExtra = services().requestContext(tab, text);
    const ModelCapabilities capabilities = orv::capabilities(tab.model);
    // Adds up what shares the context window with the conversation. Attachments of 1200 tokens, a
    // request of 50 and terminal text of 750 give 2000, which promptContext receives with the
    // window size and the tab kind's system prompt size.
    const qint64 otherTokens = ContextEstimator::attachmentTokens(m_state.fileAttachments)
        + ContextEstimator::tokens(text) + ContextEstimator::tokens(terminalText);
    const PromptContext conversation =
        promptContext(capabilities.contextWindow, services().tabKinds->kind(tab.tabMode).systemPromptTokens,
                      int(otherTokens), std::nullopt);

    // Everything the model is asked is copied into this value on the GUI thread, so the generating
    // thread has no need to read m_state, which may change meanwhile.
    AgentInput input;
    input.userMessage = text;
    input.currentDirectory = tab.currentDirectory;
    input.provider = tab.provider;
    input.model = tab.model;
    input.terminalContext = terminalText;
    input.fileAttachments = m_state.fileAttachments;
    input.tabMode = tab.tabMode;
    input.contextExtra = contextExtra;
    input.conversationTurns = conversation.turns;
    input.priorRequests = conversation.priorRequests;
    // The configured MCP servers' tools, narrowed to an "@server" the request names.
    if (services().mcpToolsContext)
        input.mcpToolsContext = services().mcpToolsContext(text);

    // Records the state this plan is made for, with the same terminal text and extra context the
    // model gets. handOff later compares it with the live tab, so it has to be taken now and not
    // when the answer arrives.
    const AgentContextSnapshot snapshot = AgentContextSnapshot::capture(
        tab, contextExtra, terminalText, sessionTargetPaths(m_state, tab), freshGitBranch(services(), tab));

    // From here one generation counts as in flight, and each way out must lower the count exactly
    // once: the post at the end of launch's task, or the delivery callback when it drops the
    // request before launching.
    const auto [token, ticket] = d->beginGeneration();
    noteWork();
    // Router, environment and hints are fetched here and captured by value, because services()
    // belongs to the session and is not called from the pool thread.
    const ModelRouter router = services().router();
    const PromptEnvironment environment = promptEnvironment();
    const MCPCallRisk::ReadOnlyHints mcpHints = mcpReadOnlyHints();
    QPointer<AgentSession> self(this);
    // One object shared by the lambdas. The pool task fills it before posting and the GUI thread
    // reads it in that post, so the two do not use it at the same time and no lock is needed.
    auto generated = std::make_shared<Generated>(Generated{tab, text, input, snapshot, amendingObjective});
    // The ticket alone would not do: it stays the same after the answer has arrived. The count,
    // down to zero once no generation is left, then keeps a late chunk from bringing back a stream
    // that has just been cleared.
    const ChunkCallback onChunk = planStreamForwarder(self, token, [ticket](const AgentSession &s) {
        return s.d->ticket == ticket && s.d->generationsInFlight > 0;
    });
    // Starts the pool task for either source of a plan. With a direct plan the model is not asked,
    // and the outcome reader is kept; without one the reader is ignored and the plan is generated.
    // Freezing and posting are the same for both.
    const auto launch = [=](std::optional<AgentPlan> direct,
                            std::function<DeliveryEnd(const QList<StepResult> &)> outcome) {
        if (direct)
            generated->deliveryOutcome = std::move(outcome);
        QThreadPool::globalInstance()->start([=] {
            if (direct)
                generated->result = *direct;
            else
                generated->result = PlanPreviewGenerator::generateValidatedPlan(
                    input, PlanPreviewGenerator::kAttempts,
                    PlanPreviewGenerator::routerGenerator(
                        router, token, {}, {},
                        fallbackReporter(self, ticket,
                                         [](AgentSession &s, quint64 t) { return s.isCurrentTicket(t); }),
                        onChunk),
                    standardPlanChecks(), environment);
            // Freezing is skipped for a failed or cancelled generation. A failed one then arrives
            // with its error and no envelope; a cancelled one is dropped in the post below.
            if (generated->result && !token.isCancelled()) {
                // The request stays as typed in the envelope's user message, while the objective
                // is worked out from it together with the earlier turns.
                const QString objective =
                    PlanTemplate::effectiveObjective(input.userMessage, input.conversationTurns);
                FrozenPlan frozen = freezeGenerated(*generated->result, input.userMessage, objective,
                                                    snapshot, tab.approvalMode, true, mcpHints);
                generated->envelope = std::move(frozen.envelope);
                generated->guardResults = std::move(frozen.guardResults);
                generated->freezeError = std::move(frozen.error);
            }
            postToSession(self, [=](AgentSession &s) {
                // The count goes down before the stale test, since a cancelled or superseded
                // generation has ended as well. Behind the test, such a generation would count as
                // work under way for good.
                --s.d->generationsInFlight;
                s.noteWork();
                // Cancelled or superseded: dropped, and nothing goes back into the queue.
                if (token.isCancelled() || s.d->ticket != ticket)
                    return;
                // The streamed text is cleared before the answer is handled, so the raw reply does
                // not stay up beside a preview or an error.
                s.setStream(std::nullopt);
                s.onPlanGenerated(*generated);
            });
        });
    };
    // A WhatsApp send the application can carry out itself is prepared first; its plan
    // of send calls then waits for approval like any other.
    if (services().directDelivery && !amendingObjective) {
        // Answers through a callback, with the generation already counted and its token in place,
        // so the request can be cancelled while the delivery is being prepared. Amendments skip
        // this and go straight to the model.
        services().directDelivery(tab, text, contextExtra, m_state.conversationTurns, false,
                                  [self, token, ticket, launch](DeliveryProposal proposal) {
                                      if (!self)
                                          return;
                                      if (token.isCancelled() || self->d->ticket != ticket) {
                                          // This road does not reach launch, whose post would
                                          // lower the count, so it has to be done here.
                                          --self->d->generationsInFlight;
                                          self->noteWork();
                                          return;
                                      }
                                      // A proposal without a plan means there is nothing to send
                                      // directly: launch then finds no plan and asks the model.
                                      launch(std::move(proposal.plan), std::move(proposal.outcome));
                                  });
        return;
    }
    launch(std::nullopt, {});
}

void AgentSession::onPlanGenerated(const Generated &generated)
{
    // The generation is over, so its token no longer stands for any work. Of the answers handled
    // below, only a plan with an envelope goes on to decide; a plan that did not freeze and a
    // failed generation both end as planFailed.
    d->task.reset();
    if (generated.result)
        m_state.lastGeneratedPlan = *generated.result;
    if (generated.result && generated.envelope) {
        // The watch must be in place before decide, which may approve the plan and apply its
        // effects in the same call. finishRun later recognises the run by this plan identifier.
        if (generated.deliveryOutcome)
            d->delivery = Private::DeliveryWatch{generated.envelope->planId, generated.deliveryOutcome};
        decide(generated.tab, *generated.envelope, generated.guardResults, generated.input.userMessage,
               generated.amendingObjective, 0);
        return;
    }
    if (generated.result) {
        m_state.errorMessage = generated.freezeError.value_or(QString());
    } else {
        m_state.errorMessage = PlanPreviewGenerator::userFacingMessage(generated.result.error());
        // Only a failed generation leaves prose to search for a command. A plan that merely could
        // not be frozen shows its error without a suggestion.
        m_state.suggestedCommand = suggestionFrom(generated.result.error());
    }
    m_state.agentStatus.reset();
    m_state.pendingAgentMessage.reset();
    m_state.previewPlan.reset();
    m_state.previewEnvelope.reset();
    // The phase changes before the signals, so listeners find the failed state, but the effects
    // wait until after them: applying them could start other work and overwrite the error before
    // it was shown.
    const AgentEffects effects = raise(AgentEventKind::planFailed);
    Q_EMIT statusChanged();
    Q_EMIT planShown();
    EffectArgs args;
    args.request = generated.text;
    args.attachments = m_state.fileAttachments;
    args.pauseReason = RunOrchestration::kPreviewFailedPause;
    apply(effects, args);
}

// Fills the preview, has the approval decision made and raises one of two events with the envelope
// attached. First plans come with round 0, follow-up plans with the chain's round, and only an
// amended plan brings an amending objective.
void AgentSession::decide(const TerminalTab &tab, const ApprovedPlanEnvelope &envelope,
                          const QList<CommandGuard::GuardResult> &guardResults, const QString &userMessage,
                          const std::optional<QString> &amendingObjective, qint64 round)
{
    m_state.previewPlan = envelope.plan;
    m_state.previewEnvelope = envelope;
    m_state.executionPlan = envelope.executionPlan;
    m_state.previewGuardResults = guardResults;
    m_state.previewRound = round;
    m_state.agentStatus.reset();
    d->task.reset();

    // Collects what the decision depends on. Writable paths and MCP hints are asked for now rather
    // than at generation time, while the guard's answers were worked out on the generating thread
    // and are only passed on.
    ApprovalDecision::Inputs inputs;
    inputs.plan = envelope.plan;
    inputs.executionPlan = envelope.executionPlan;
    inputs.guardResults = m_state.previewGuardResults;
    inputs.mode = tab.approvalMode;
    inputs.writablePaths = services().writablePaths();
    inputs.mcpReadOnlyHints = mcpReadOnlyHints();
    inputs.requestNeedsAction = PlanTemplate::requiresExecutableAction(userMessage, {});
    // Fails closed: a catalogue that could not load asks for approval.
    inputs.scenarioNeedsExplicitApproval = CapabilityScenarioCatalog::requiresExplicitApproval(userMessage, tab.tabMode);
    // Both are needed: an objective without an approved version has nothing to amend, and the plan
    // is then judged as an ordinary one. The proposal stays in m_state as well as in the inputs,
    // because handOff uses its presence to tell an amendment from a new plan.
    if (amendingObjective && m_state.versionedPlan) {
        m_state.pendingAmendment =
            m_state.versionedPlan->propose(envelope.executionPlan.steps, RunOrchestration::kAmendmentReason);
        m_state.originalObjective = amendingObjective;
        inputs.amendment = m_state.pendingAmendment;
    }
    const ApprovalDecision::Outcome outcome = ApprovalDecision::decide(inputs);
    // The risk shown is the one the decision arrived at, so preview and approval rest on the same
    // value.
    m_state.previewRisk = outcome.effectiveRisk;
    m_state.previewRiskReason = outcome.riskReason;
    Q_EMIT executionPlanChanged();

    // The effects get their own copies of tab and envelope. That matters on the automatic road,
    // where the preview is closed before the effects are applied.
    EffectArgs args;
    args.tab = tab;
    args.envelope = envelope;
    if (!outcome.showPreview) {
        const AgentEffects effects = raise(AgentEventKind::planAutoApproved);
        // The preview fields the decision filled are not shown: they go.
        closePreview();
        Q_EMIT statusChanged();
        apply(effects, args);
        return;
    }
    apply(raise(AgentEventKind::planNeedsApproval), args);
}

// ---- Hand-off and run -------------------------------------------------------------------

bool AgentSession::handOff(const ApprovedPlanEnvelope &envelope, const TerminalTab &tab)
{
    // The common end of every refusal. The callers below set the message, and for drift the
    // verdict, before calling it, since it emits the signals that show them; its false becomes
    // handOff's own result.
    const auto refuse = [this] {
        const AgentEffects effects = raise(AgentEventKind::handOffRefused);
        // The refusal is shown before the next request may start and clear it.
        Q_EMIT statusChanged();
        Q_EMIT resultsChanged();
        apply(effects, {});
        return false;
    };
    // Three identifiers have to agree: the tab the plan was made for, the tab handed in and the
    // session's own. The test comes before the drift check, which would otherwise compare two
    // different tabs.
    if (envelope.contextSnapshot.tabId != tab.id || tab.id != m_tabId) {
        m_state.errorMessage = RunOrchestration::kOtherTabRefusal;
        return refuse();
    }
    // The live tab, not the copy the preview saw: drift is measured against now.
    const TerminalTab live = services().liveTab(tab.id).value_or(tab);
    // Paths and branch are worked out again by the same helpers that fed the snapshot, so a
    // difference comes from a change and not from another way of gathering them.
    const QList<ContextDrift> drifts = ContextDriftDetector::detect(
        envelope.contextSnapshot, live, sessionTargetPaths(m_state, live), freshGitBranch(services(), live));
    // A single drift is enough to refuse. With a changed folder and a changed branch, the verdict
    // would list two unmet details, while the error message is built once from the whole list.
    if (!drifts.isEmpty()) {
        QStringList unmet;
        for (const ContextDrift &drift : drifts)
            unmet.append(drift.detail);
        m_state.planVerdict = PlanVerdict{PlanVerdict::Status::awaitingConfirmation, {}, unmet, {}};
        m_state.errorMessage = RunOrchestration::driftMessage(drifts);
        return refuse();
    }
    // A plan that amends nothing starts a new version history. Within an active chain it is a
    // further round of the same request, so the amendment count and the original objective are
    // kept; otherwise both start again from this envelope.
    if (!m_state.pendingAmendment) {
        m_state.versionedPlan = VersionedPlan::approved(envelope.executionPlan.steps);
        if (!m_state.followUp.active) {
            m_state.amendmentCount = 0;
            m_state.originalObjective = envelope.userMessage;
        }
    } else {
        // The approved version is an index, so the newest of three versions is 2. Clearing the
        // pending amendment afterwards lets the next plan be taken as a new one.
        if (m_state.versionedPlan)
            m_state.versionedPlan->approvedVersion = int(m_state.versionedPlan->versions.size() - 1);
        m_state.pendingAmendment.reset();
    }
    // The first run of a request opens the chain, with all counters at their defaults. Later
    // rounds find it active and keep the first request and success criteria, against which the
    // whole chain is followed up.
    if (!m_state.followUp.active) {
        m_state.followUp = {};
        m_state.followUp.active = true;
        m_state.followUp.request = envelope.userMessage;
        m_state.followUp.criteria = envelope.plan.successCriteria;
    }
    // True means that the run was handed to the executor, not that it succeeded; its end arrives
    // through the callbacks.
    startRun(envelope.userMessage, tab, envelope);
    return true;
}

void AgentSession::startRun(const QString &userMessage, const TerminalTab &tab, const ApprovedPlanEnvelope &envelope)
{
    // A tab never has two runs: whatever still holds the task is stopped first.
    if (d->task)
        d->task->cancel();
    // The exchange empties d->run before the old executor is retired. From then on its completion
    // and error callbacks find no run with their ticket and do nothing.
    if (d->run)
        retireExecutor(d->finishedExecutors, std::exchange(d->run, std::nullopt)->executor);
    m_state.runningUserMessage = userMessage;
    m_state.runningMessageIsAutomatic = RunOrchestration::isAutomaticRequest(userMessage);
    m_state.agentStatus.reset();
    m_state.agentResults.clear();
    m_state.errorMessage.reset();
    m_state.planVerdict.reset();
    m_state.startTime = now();
    m_state.endTime.reset();
    // Empty until the executor reports a changed plan. Until then, completion and failure fall
    // back to the plan in the envelope.
    m_state.runningPlan.reset();
    m_state.runningPlanRound = 0;
    // Kept beyond the run: follow-up rounds and prepared deliveries take their extra context from
    // this envelope's snapshot.
    m_state.lastApprovedEnvelope = envelope;
    Q_EMIT statusChanged();
    Q_EMIT resultsChanged();

    const AgentContextSnapshot &snapshot = envelope.contextSnapshot;
    // All the settings below are made before execute is called, because the run's own thread reads
    // the executor from then on.
    auto executor = std::make_shared<AgentExecutor>(services().router(), services().executorServices());
    executor->fileAttachments = m_state.fileAttachments;
    executor->contextExtra = snapshot.contextExtra;
    // The mode recorded with the plan decides the kind, with the tab's own mode as the fallback,
    // so the run gets the context notice of the tab kind it was planned for.
    const TabKind &kind = services().tabKinds->kind(fromRawOr<TabMode>(snapshot.tabMode, tab.tabMode));
    executor->contextNotice = kind.prompt.contextNotice;
    // A plan with git actions gets a repository even in a tab of another kind. It is the folder
    // from the snapshot, as for the explorer directory and the terminal below, so the run works
    // where the plan was made.
    if (kind.folderIsRepository || envelope.plan.hasGitActions())
        executor->gitRepository = snapshot.currentDirectory;
    executor->fileExplorerDirectory = snapshot.currentDirectory;
    const auto terminal = services().terminal(tab, snapshot.currentDirectory);

    // Every callback is posted by the run's thread and never waited for: the run goes on
    // while the GUI thread applies its progress. Progress of a superseded run is dropped.
    QPointer<AgentSession> self(this);
    // Runs and generations draw on one counter, so starting a run also makes the answer of any
    // generation still under way outdated.
    const quint64 ticket = ++d->ticket;
    // Reads d->run at the time of each call. It says no as soon as the run has been taken out,
    // even before another one has started.
    const auto current = [self, ticket] { return self && self->d->run && self->d->run->ticket == ticket; };
    executor->onThinking = [self](const std::optional<QString> &phase, const QStringList &details) {
        if (!self)
            return;
        self->m_state.thinkingPhase = phase;
        self->m_state.thinkingDetails = details;
        Q_EMIT self->thinkingChanged();
    };
    executor->onStreaming = [self](const std::optional<QString> &text) {
        if (self)
            self->setStream(text);
    };
    AgentExecutor::Callbacks callbacks;
    callbacks.onStatus = [self](const QString &status) {
        if (self)
            self->setAgentStatus(status);
    };
    callbacks.onStep = [self](const StepResult &result) {
        if (self)
            self->applyStep(result);
    };
    callbacks.onAction = [self](const AgentActionRequest &request) {
        if (self && self->services().performAction)
            self->services().performAction(self->m_tabId, request);
    };
    callbacks.onPlanUpdate = [self](const AgentPlan &plan, int round) {
        if (!self)
            return;
        self->m_state.runningPlan = plan;
        self->m_state.runningPlanRound = round;
        Q_EMIT self->resultsChanged();
    };
    // The guard is a precondition and not just a filter: finishRun and failRun take the run out of
    // d->run without testing it, so they must only be reached while this very run is there.
    callbacks.onComplete = [self, current](const QString &summary, const std::optional<RichOutput> &richOutput) {
        if (current())
            self->finishRun(summary, richOutput);
    };
    callbacks.onError = [self, current](const QString &error) {
        if (current())
            self->failRun(error);
    };
    callbacks.onToolMissing = [self](const ToolInstallRequest &request) {
        // The question is answered even when the session is gone. Otherwise a run waiting for the
        // resolver, or for the continuation in the next callback, would get no reply.
        if (self)
            self->applyToolMissing(request);
        else if (request.resolver)
            request.resolver->resolve(ToolInstallResponse::skip);
    };
    callbacks.onSudoNeeded = [self](const SudoPasswordRequest &request) {
        if (self)
            self->applySudoNeeded(request);
        else
            request.continuation.resume({});
    };
    callbacks.onExecutionPlanUpdate = [self](const ExecutionPlan &plan) {
        if (!self)
            return;
        self->m_state.executionPlan = plan;
        Q_EMIT self->executionPlanChanged();
    };
    callbacks.onExecutionStepUpdate = [self](const ExecutionStep &step) {
        if (self)
            self->applyExecutionStep(step);
    };
    callbacks.onVerdict = [self](const PlanVerdict &verdict) {
        if (!self)
            return;
        self->m_state.planVerdict = verdict;
        Q_EMIT self->resultsChanged();
    };

    // Token and run are stored before execute. The first callbacks then find the run they belong
    // to, and a cancellation has a token to act on from the start.
    CancellationToken token;
    d->task = token;
    d->run = AgentSessionRun{executor, userMessage, tab, envelope, ticket};
    noteWork();
    executor->execute(userMessage, tab, terminal, envelope, std::move(callbacks), token);
}

void AgentSession::applyStep(const StepResult &result)
{
    // Results are kept in order of arrival, for executor runs and page runs alike. The success
    // test, the history entry and the follow-up rules later read this same list.
    m_state.agentResults.append(result);
    Q_EMIT resultsChanged();
}

void AgentSession::applyExecutionStep(const ExecutionStep &step)
{
    if (m_state.executionPlan) {
        QList<ExecutionStep> &steps = m_state.executionPlan->steps;
        // The first step with the same identifier is replaced in place and its position goes out
        // with the signal. An unknown identifier leaves the plan as it is and emits nothing.
        for (qsizetype i = 0; i < steps.size(); ++i) {
            if (steps[i].id == step.id) {
                steps[i] = step;
                Q_EMIT stepUpdated(int(i));
                break;
            }
        }
    }
    // Stands outside the plan's block, so a file change is announced even if no execution plan is
    // held or the step is not in it.
    if (const auto mutation = AgentFileMutation::announcing(step)) {
        m_state.latestFileMutation = *mutation;
        Q_EMIT fileMutated(*mutation);
    }
}

void AgentSession::applyToolMissing(const ToolInstallRequest &request)
{
    // The phase says whether the question is open: one the run cannot wait on (it was
    // stopped meanwhile) is skipped at once.
    raise(AgentEventKind::toolInstallAsked);
    if (m_phase != AgentPhase::awaitingToolInstall) {
        // The resolver may be absent, hence the test here and again before the callback is set.
        if (request.resolver)
            request.resolver->resolve(ToolInstallResponse::skip);
        return;
    }
    m_state.pendingToolInstall = request;
    if (request.resolver) {
        QPointer<AgentSession> self(this);
        // However the question gets resolved, this callback closes it. The work is posted to the
        // session rather than done inside the resolver's call, and the pointer turns null if the
        // session goes first.
        request.resolver->setOnResolved([self] {
            postToSession(self, [](AgentSession &s) {
                // A question that has already been closed is left alone. Without this, a late
                // answer would raise the event again and could move a phase that belongs to
                // something else.
                if (!s.m_state.pendingToolInstall)
                    return;
                s.m_state.pendingToolInstall.reset();
                s.raise(AgentEventKind::answered);
                Q_EMIT s.questionChanged();
            });
        });
    }
    Q_EMIT questionChanged();
}

void AgentSession::applySudoNeeded(const SudoPasswordRequest &request)
{
    // A run cancelled before its question arrived has had its answer already.
    if (request.continuation.isResumed())
        return;
    raise(AgentEventKind::sudoAsked);
    if (m_phase != AgentPhase::awaitingSudo) {
        // The table did not open the question, so it is answered at once with no password. The run
        // would otherwise wait for a reply that no one is asked to give.
        request.continuation.resume(SudoPasswordResponse{std::nullopt, false});
        return;
    }
    m_state.pendingSudoRequest = request;
    Q_EMIT questionChanged();
}

// ---- Completion -------------------------------------------------------------------------

void AgentSession::finishRun(const QString &summary, const std::optional<RichOutput> &richOutput)
{
    // A reference into d->run, so it is valid only until completeRun or failRun empties that. This
    // is why each of those calls is also the return, and why the callback below gets copies.
    const AgentSessionRun &run = *d->run;
    // A direct delivery's run ends as its sends went: the report, or where they stopped.
    if (d->delivery && d->delivery->envelopeId == run.envelope.planId) {
        // The watch is taken out before its reader is called, so it serves one run only. The
        // reader sees this run's results, and its text replaces the executor's summary whichever
        // way the sends went.
        const DeliveryEnd end = std::exchange(d->delivery, std::nullopt)->outcome(m_state.agentResults);
        if (!end.delivered)
            return failRun(end.text);
        // The run has already logged its own end. A second one is added only when the delivery's
        // report differs from it.
        if (const auto log = run.executor->runLog(); log && end.text != summary)
            log->logCompletion(end.text);
        // The last argument marks the run as settled: neither an amendment nor a follow-up round
        // is sought after a finished delivery.
        return completeRun(end.text, std::nullopt, {}, true);
    }
    const AgentPlan &plan = m_state.runningPlan ? *m_state.runningPlan : run.envelope.plan;
    // Copied, because d->task may be empty or belong to other work when the delivery callback
    // comes. Without a token, or with a cancelled one, the run completes straight away.
    const std::optional<CancellationToken> token = d->task;
    // A chain that already sent, even in vain, is not offered a second send.
    if (!services().directDelivery || !token || token->isCancelled()
        || sendsWhatsApp(plan, m_state.followUp.results + m_state.agentResults))
        return completeRun(summary, richOutput);
    QPointer<AgentSession> self(this);
    const quint64 ticket = run.ticket;
    const TerminalTab tab = services().liveTab(m_tabId).value_or(run.tab);
    // The run stays in d->run while the delivery is being prepared, so it still counts as current
    // and can be cancelled. It is taken out only when the callback completes or fails it.
    services().directDelivery(
        tab, run.request, run.envelope.contextSnapshot.contextExtra, m_state.conversationTurns, true,
        [self, ticket, token, summary, richOutput](DeliveryProposal proposal) {
            // Another run may have replaced this one in the meantime, and its state must not be
            // ended by an answer meant for the old one.
            if (!self || !self->d->run || self->d->run->ticket != ticket)
                return;
            // Cancelled while it was prepared: the run ends as it is.
            if (token->isCancelled())
                return self->completeRun(summary, richOutput);
            // A delivery that could not be prepared turns the whole run into a failure. A proposal
            // with neither error nor plan goes on below and completes like an ordinary run.
            if (proposal.error)
                return self->failRun(*proposal.error);
            self->completeRun(summary, richOutput, proposal);
        });
}

void AgentSession::completeRun(const QString &summary, const std::optional<RichOutput> &richOutput,
                               const DeliveryProposal &delivery, bool settled)
{
    // The run is moved into a local before anything else. The effects applied further down may
    // start the next run, which must not find this one still in place.
    const AgentSessionRun run = *std::exchange(d->run, std::nullopt);
    retireExecutor(d->finishedExecutors, run.executor);
    noteWork();
    m_state.agentStatus = summary;
    m_state.endTime = now();
    d->task.reset();
    m_state.lastRichOutput = richOutput;
    const std::optional<AgentPlan> plan =
        m_state.runningPlan ? m_state.runningPlan : std::optional<AgentPlan>(run.envelope.plan);
    m_state.runningPlan.reset();
    if (richOutput && richOutput->openUrl) {
        // Strict parsing plus a scheme is required before the page is opened: a bare host name
        // parses as a relative address without a scheme and is passed over.
        const QUrl url(*richOutput->openUrl, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty()) {
            m_state.browserURL = url;
            Q_EMIT browserChanged();
        }
    }
    const RunOrchestration::Success success = RunOrchestration::runSuccess(m_state.planVerdict, m_state.agentResults);
    appendTurn(ConversationTurn::make(run.request, plan ? &*plan : nullptr, m_state.agentResults, summary,
                                      success.succeeded, richOutput, success.objectiveOutcome));

    AgentSessionState::FollowUpChain &chain = m_state.followUp;
    // Copied before this run's results are added. The progress test compares the earlier rounds
    // with this one; taken later, the list would hold this round too, and it would be compared
    // with itself.
    const QList<StepResult> earlierResults = chain.results;
    if (chain.active) {
        chain.round += 1;
        chain.results += m_state.agentResults;
        chain.lastPlan = plan;
        chain.log = run.executor->runLog();
        // Only overwritten when the plan brings one, so the rich output of an earlier round lasts
        // through rounds without any.
        if (plan && plan->richOutput)
            chain.latestRichOutput = plan->richOutput;
        // Holds the last round's MCP results only, which requestFollowUp puts in a block of their
        // own. The complete list stays in chain.results.
        chain.mcpResults.clear();
        if (plan && plan->hasMCPToolCalls()) {
            // Counts rounds rather than calls: a plan with three MCP calls adds one.
            // requestFollowUp compares this number with the limit.
            chain.mcpRounds += 1;
            for (const StepResult &r : m_state.agentResults) {
                if (r.command.startsWith(QStringLiteral("mcp:")))
                    chain.mcpResults.append(r);
            }
        }
    }
    // Output without data ends here, with the no-data summary: nothing was verified.
    const bool noData = plan && !plan->hasNoWork() && RunOrchestration::outputHoldsNoData(m_state.agentResults);
    if (noData)
        m_state.planVerdict = RunOrchestration::noDataVerdict(m_state.planVerdict);
    Q_EMIT statusChanged();
    Q_EMIT resultsChanged();
    const TerminalTab tab = services().liveTab(m_tabId).value_or(run.tab);
    const std::optional<QString> amendment = m_state.originalObjective
        ? RunOrchestration::amendmentRequest(*m_state.originalObjective, m_state.agentResults)
        : std::nullopt;
    // One set of arguments serves whichever effects win below. The request is only filled when an
    // amendment was found; otherwise it stays empty.
    EffectArgs args;
    args.tab = tab;
    args.delivery = delivery;
    args.request = amendment.value_or(QString());
    // The table decides which comes next: the delivery's sends (only a chain under way
    // takes them), an amended plan, another round or the chain's end at a limit, or rest.
    AgentEvent amendmentWanted = event(AgentEventKind::amendmentWanted);
    // These facts are filled in by position, so their order must match the event's fields. A
    // missing verdict counts as neither partial nor failed.
    amendmentWanted.amendment = {settled,
                                 m_state.versionedPlan.has_value(),
                                 m_state.amendmentCount,
                                 m_state.planVerdict
                                     && (m_state.planVerdict->status == PlanVerdict::Status::partial
                                         || m_state.planVerdict->status == PlanVerdict::Status::failed),
                                 m_state.originalObjective.has_value(),
                                 amendment.has_value()};
    // offer gives nothing when the table refuses, and the next possibility is then tried. Delivery
    // comes before amendment and amendment before a follow-up round, so one run leads to one of
    // them at most.
    std::optional<AgentEffects> next = delivery.plan ? offer(event(AgentEventKind::deliveryWanted)) : std::nullopt;
    if (!next)
        next = offer(amendmentWanted);
    if (!next && !settled && chain.active && plan && !noData
        && RunOrchestration::wantsFollowUp(*plan, m_state.agentResults, m_state.executionPlan, m_state.planVerdict)) {
        AgentEvent followUpWanted = event(AgentEventKind::followUpWanted);
        // The chain was already updated above, so these numbers include the run that has just
        // ended. Two earlier results and three new ones are reported as five, and after the second
        // run the round is 2.
        followUpWanted.round = {RunOrchestration::roundMadeNoProgress(earlierResults, m_state.agentResults),
                                int(chain.results.size()), int(chain.round)};
        next = offer(followUpWanted);
        // Refused: the round is not asked for (as the table says) and the run simply ends.
        if (!next)
            next = AgentEffects();
    }
    if (next) {
        apply(*next, args);
    } else {
        if (chain.active) {
            // Judges the chain as a whole, which may change verdict and status. It therefore comes
            // before the comparison with the summary below and before the chain is cleared.
            settleChain(chain.results);
            // The run logged its own end; when the chain's outcome says otherwise, that
            // goes after it, so the log ends as the screen does.
            if (chain.log && m_state.agentStatus && *m_state.agentStatus != summary)
                chain.log->logCompletion(*m_state.agentStatus);
        }
        // chain refers to this very object, so the reset must come after its last use. The queue
        // is put in order next, before the success event's effects may take a request from it.
        m_state.followUp = {};
        reconcileQueueAfterSuccess(run.request);
        apply(raise(AgentEventKind::runSucceeded), {});
    }
    if (changedFiles() && services().postReviewReady)
        services().postReviewReady(m_tabId, plan ? plan->title : RunOrchestration::kReviewTitleFallback,
                                   tab.currentDirectory);
    if (services().appendHistory)
        services().appendHistory(
            makeHistoryEntry(run.request, plan ? &*plan : nullptr, m_state.agentResults, summary, tab));
}

void AgentSession::failRun(const QString &error)
{
    // Needs a run in d->run, as completeRun does, and takes it out first for the same reason.
    const AgentSessionRun run = *std::exchange(d->run, std::nullopt);
    retireExecutor(d->finishedExecutors, run.executor);
    noteWork();
    m_state.errorMessage = error;
    m_state.agentStatus.reset();
    m_state.endTime = now();
    d->task.reset();
    const std::optional<AgentPlan> plan =
        m_state.runningPlan ? m_state.runningPlan : std::optional<AgentPlan>(run.envelope.plan);
    m_state.runningPlan.reset();
    // A failure ends the whole chain, whatever its earlier rounds achieved, so the next plan is
    // not taken for another round of it.
    m_state.followUp = {};
    // The prefix goes into the conversation turn and the history entry only; the error message on
    // screen keeps the bare text.
    const QString summary = QStringLiteral("Erro: ") + error;
    appendTurn(ConversationTurn::make(run.request, plan ? &*plan : nullptr, m_state.agentResults, summary, false,
                                      std::nullopt, std::nullopt));
    // A run cancelled before it ended still holds the queue as a failure would.
    EffectArgs args;
    args.pauseReason = RunOrchestration::kRunFailedPause;
    apply(raise(AgentEventKind::runFailed), args);
    Q_EMIT statusChanged();
    Q_EMIT resultsChanged();
    if (services().appendHistory)
        services().appendHistory(
            makeHistoryEntry(run.request, plan ? &*plan : nullptr, m_state.agentResults, summary, run.tab));
}

void AgentSession::keepEarlierFailures()
{
    // Copies the failures to a list of their own, as startPlanning and startRun clear the results.
    // Repeated amendments add to it, until a request that amends nothing empties it.
    for (const StepResult &r : m_state.agentResults) {
        if (AgentExecutor::isFailed(r))
            m_state.earlierFailures.append(r);
    }
}

void AgentSession::settleChain(const QList<StepResult> &chainResults)
{
    // Verdict and status are worked out over the results of all rounds, not just the last. The
    // status is only replaced where there is one, so a state without a status does not gain one
    // here.
    const RunOrchestration::ChainOutcome outcome = RunOrchestration::chainOutcome(
        m_state.planVerdict, m_state.agentStatus.value_or(QString()), chainResults);
    m_state.planVerdict = outcome.verdict;
    if (m_state.agentStatus)
        m_state.agentStatus = outcome.summary;
}

void AgentSession::endChain(const QString &summary, ChainEnd how, const std::optional<AgentPlan> &answer)
{
    // The outcome is written and its signals are sent before the event's effects run. The phase
    // then picks the event: a chain that was following up ends as such, and from any other phase
    // it counts as a run that succeeded.
    writeChainEnd(summary, how, answer);
    apply(raise(m_phase == AgentPhase::followingUp ? AgentEventKind::chainEnded : AgentEventKind::runSucceeded), {});
}

void AgentSession::writeChainEnd(const QString &summary, ChainEnd how, const std::optional<AgentPlan> &answer)
{
    // A copy, because the next line clears the original while its results, rich output and log are
    // still needed below.
    const AgentSessionState::FollowUpChain chain = m_state.followUp;
    m_state.followUp = {};
    m_state.agentStatus = summary;
    // The final answer's rich output, else one read from the chain's output.
    m_state.lastRichOutput = FollowUpRules::completionRichOutput(chain.latestRichOutput, chain.results,
                                                                 services().executorServices().readRichOutput);
    // Lowers the verdict to partial and adds the reason to whatever was unmet already. It has to
    // happen before settleChain, which starts from the verdict in m_state.
    if (how == ChainEnd::noProgress) {
        PlanVerdict verdict = m_state.planVerdict.value_or(PlanVerdict{});
        verdict.status = PlanVerdict::Status::partial;
        verdict.unmet.append(QStringLiteral("Sem progresso: o mesmo comando voltou com o mesmo resultado."));
        m_state.planVerdict = verdict;
    }
    if (chain.active)
        settleChain(chain.results);
    // The rounds' runs wrote their own ends; how the chain ended goes after them.
    if (chain.log) {
        // The final answer goes into the log ahead of the completion. The completion uses the
        // status as settleChain left it, so log and screen end with the same words.
        if (answer)
            chain.log->logFollowUp(*answer);
        chain.log->logCompletion(m_state.agentStatus.value_or(summary));
    }
    Q_EMIT resultsChanged();
    d->task.reset();
    m_state.endTime = now();
    Q_EMIT statusChanged();
    reconcileQueueAfterSuccess(m_state.runningUserMessage);
}

// ---- Follow-up rounds -------------------------------------------------------------------

void AgentSession::requestFollowUp(const TerminalTab &tab)
{
    // Copied for the pool task below, which must not read m_state while the GUI thread may change
    // it. The last round's results stay on view meanwhile; startRun clears them.
    const AgentSessionState::FollowUpChain chain = m_state.followUp;
    m_state.agentStatus = RunOrchestration::kGeneratingStatus;
    m_state.endTime.reset();
    Q_EMIT statusChanged();

    const auto session = services().terminal(tab, tab.currentDirectory);
    const QString terminalText = session ? session->getTerminalText(kFollowUpTerminalLines) : QString();
    const PromptEnvironment environment = promptEnvironment();
    const PromptBuilder builder(environment);
    // Built from the results of all rounds so far and the first plan's criteria. The user's own
    // request stays apart in chain.request, which is what history and approval go by.
    QString followUpMessage = builder.buildFollowUpMessage(chain.request, chain.results, chain.criteria);
    // The MCP tools the last round called answer the model in their own block.
    if (!chain.mcpResults.isEmpty())
        followUpMessage += PromptBuilder::buildMCPResultsContext(FollowUpRules::mcpResults(chain.mcpResults));
    // Taken from the approved envelope instead of being asked for again, so the round is planned
    // with the same extra context as the run before it.
    const QString contextExtra =
        m_state.lastApprovedEnvelope ? m_state.lastApprovedEnvelope->contextSnapshot.contextExtra : QString();

    AgentInput input;
    input.userMessage = followUpMessage;
    input.currentDirectory = tab.currentDirectory;
    input.provider = tab.provider;
    input.model = tab.model;
    input.terminalContext = terminalText;
    input.fileAttachments = m_state.fileAttachments;
    input.tabMode = tab.tabMode;
    input.contextExtra = contextExtra;
    // Narrowed by the original request, where the user would have named a server, and not by the
    // generated follow-up message.
    if (services().mcpToolsContext)
        input.mcpToolsContext = services().mcpToolsContext(chain.request);
    const AgentContextSnapshot snapshot = AgentContextSnapshot::capture(
        tab, contextExtra, terminalText, sessionTargetPaths(m_state, tab), freshGitBranch(services(), tab));

    const auto [token, ticket] = d->beginGeneration();
    noteWork();
    const ModelRouter router = services().router();
    const MCPCallRisk::ReadOnlyHints mcpHints = mcpReadOnlyHints();
    auto generated = std::make_shared<Generated>(Generated{tab, chain.request, input, snapshot, std::nullopt});
    QPointer<AgentSession> self(this);
    const ChunkCallback onChunk = planStreamForwarder(self, token, [ticket](const AgentSession &s) {
        return s.d->ticket == ticket && s.d->generationsInFlight > 0;
    });
    QThreadPool::globalInstance()->start([=] {
        auto result = PlanPreviewGenerator::generateValidatedPlan(
            input, PlanPreviewGenerator::kAttempts, PlanPreviewGenerator::routerGenerator(
                router, token, {}, {},
                fallbackReporter(self, ticket, [](AgentSession &s, quint64 t) { return s.isCurrentTicket(t); }),
                onChunk),
            standardPlanChecks(), environment);
        // An empty answer that the checks refused is still the model's answer: whether
        // the objective is open is the chain's question below.
        if (!result) {
            const auto *failure = std::get_if<PlanPreviewGenerator::Failure>(&result.error());
            if (failure && failure->lastPlan && failure->lastPlan->hasNoWork())
                result = *failure->lastPlan;
        }
        // A local counter for this thread. It starts from the chain's value and goes back through
        // generated, so the chain itself is only changed on the GUI thread.
        int attempts = chain.continueAttempts;
        // Repeats while the rule finds the objective still open. From 0, one pass shows the status
        // for attempt 1, asks again, sets the counter to 1 and tests the new plan. A closed
        // objective, a failed request or a cancellation ends the loop.
        while (result && FollowUpRules::shouldContinueTowardObjective(*result, chain.results, attempts)
               && !token.isCancelled()) {
            const int n = attempts + 1;
            postToSession(self, [n, ticket](AgentSession &s) {
                if (s.d->ticket == ticket)
                    s.setAgentStatus(FollowUpRules::continueStatus(n));
            });
            // Made anew on each pass from the plan in hand, so every question builds on the latest
            // answer. The user's request is compacted for it, while the follow-up message goes in
            // as it is.
            const QString prompt = FollowUpRules::continueTowardObjectivePrompt(
                environment.scratchStore().compactUserText(chain.request, QStringLiteral("pedido")), *result,
                followUpMessage);
            const LLMResult<AgentPlan> next =
                router.generatePlanStreaming(input.replacingUserMessage(prompt), onChunk, token);
            // Counted before the answer is looked at, so a failed request uses up an attempt as
            // well.
            attempts = n;
            if (!next) {
                qCWarning(lcSessionRun, "Continue-toward-objective failed: %s",
                          qUtf8Printable(next.error().errorDescription()));
                break; // the plan in hand goes on as it is
            }
            result = *next;
        }
        // Past the MCP rounds a run may take, the plan's further calls are left out.
        if (result && result->hasMCPToolCalls() && chain.mcpRounds >= FollowUpRules::kMaxMCPRounds) {
            qCWarning(lcSessionRun, "MCP loop hit max rounds (%ld) with pending tool calls",
                      long(FollowUpRules::kMaxMCPRounds));
            // Dropped before the freeze, so the envelope does not hold them either. If nothing
            // else is left to do, the plan is then handled as one without work and the chain ends.
            result->mcpToolCalls.reset();
        }
        // A plan without work is the final answer and needs no envelope. onFollowUpGenerated
        // therefore has to test for no work before it takes a missing envelope for a failure.
        if (result && !result->hasNoWork() && !token.isCancelled()) {
            FrozenPlan frozen =
                freezeGenerated(*result, chain.request, chain.request, snapshot, tab.approvalMode, false, mcpHints);
            generated->envelope = std::move(frozen.envelope);
            generated->guardResults = std::move(frozen.guardResults);
        }
        // Moved only here, after the last use of the local, so that the posted object holds the
        // plan exactly as it was frozen.
        generated->result = std::move(result);
        generated->continueAttempts = attempts;
        postToSession(self, [=](AgentSession &s) {
            --s.d->generationsInFlight;
                s.noteWork();
            if (token.isCancelled() || s.d->ticket != ticket)
                return;
            s.setStream(std::nullopt);
            s.onFollowUpGenerated(*generated);
        });
    });
}

// Receives model rounds and prepared deliveries alike. It either ends the chain or passes the
// frozen plan to decide, the same approval step a first plan goes through.
void AgentSession::onFollowUpGenerated(const Generated &generated)
{
    d->task.reset();
    AgentSessionState::FollowUpChain &chain = m_state.followUp;
    // Copied with an empty plan as the fallback, since the failure summaries below describe the
    // last plan that ran, not the one that could not be made.
    const AgentPlan lastPlan = chain.lastPlan.value_or(AgentPlan{});
    if (!generated.result) {
        qCWarning(lcSessionRun, "Follow-up failed: %s",
                  qUtf8Printable(PlanPreviewGenerator::userFacingMessage(generated.result.error())));
        // Ends the chain with a summary instead of an error message: the rounds before this one
        // did run, and their results remain the outcome.
        endChain(FollowUpRules::followUpFailureSummary(lastPlan));
        return;
    }
    const AgentPlan &plan = *generated.result;
    chain.continueAttempts = FollowUpRules::continueAttemptsAfterFollowUp(plan, generated.continueAttempts);
    // Stored before the chain may end, because writeChainEnd picks the final rich output from the
    // chain.
    if (plan.richOutput)
        chain.latestRichOutput = plan.richOutput;
    if (plan.hasNoWork()) {
        endChain(FollowUpRules::finalSummary(plan, true), ChainEnd::done, plan);
        return;
    }
    if (!generated.envelope) {
        endChain(FollowUpRules::followUpFailureSummary(lastPlan));
        return;
    }
    m_state.lastGeneratedPlan = plan;
    if (generated.deliveryOutcome)
        d->delivery = Private::DeliveryWatch{generated.envelope->planId, generated.deliveryOutcome};
    // No amending objective is passed, so a further round is not taken for an amendment. The
    // chain's own request is given instead of the generated follow-up message, so the decision
    // judges what the user asked for.
    decide(generated.tab, *generated.envelope, generated.guardResults, chain.request, std::nullopt, chain.round);
}

void AgentSession::proposeDelivery(const TerminalTab &tab, const DeliveryProposal &delivery)
{
    // The delivery must hold a plan; completeRun offers this road only when it does. The pool task
    // captures a copy of it, so it does not depend on the caller's object.
    const AgentPlan &plan = *delivery.plan;
    const QString request = m_state.followUp.request;
    const QString contextExtra =
        m_state.lastApprovedEnvelope ? m_state.lastApprovedEnvelope->contextSnapshot.contextExtra : QString();
    const auto session = services().terminal(tab, tab.currentDirectory);
    const QString terminalText = session ? session->getTerminalText(kFollowUpTerminalLines) : QString();
    const AgentContextSnapshot snapshot = AgentContextSnapshot::capture(
        tab, contextExtra, terminalText, sessionTargetPaths(m_state, tab), freshGitBranch(services(), tab));

    const auto [token, ticket] = d->beginGeneration();
    noteWork();
    const MCPCallRisk::ReadOnlyHints mcpHints = mcpReadOnlyHints();
    // The model input stays empty, since no model is asked. The result is filled in beforehand,
    // and the pool task only adds the freeze and the guard's answers.
    auto generated = std::make_shared<Generated>(Generated{tab, request, AgentInput{}, snapshot, std::nullopt});
    generated->result = plan;
    generated->deliveryOutcome = delivery.outcome;
    // Carried over from the chain, because onFollowUpGenerated works out the chain's next counter
    // from this value; the default of 0 would lose the attempts already made.
    generated->continueAttempts = m_state.followUp.continueAttempts;
    QPointer<AgentSession> self(this);
    QThreadPool::globalInstance()->start([=] {
        FrozenPlan frozen = freezeGenerated(plan, request, request, snapshot, tab.approvalMode, true, mcpHints);
        generated->envelope = std::move(frozen.envelope);
        generated->guardResults = std::move(frozen.guardResults);
        postToSession(self, [=](AgentSession &s) {
            --s.d->generationsInFlight;
                s.noteWork();
            if (token.isCancelled() || s.d->ticket != ticket)
                return;
            s.onFollowUpGenerated(*generated);
        });
    });
}

// ---- Browser agent ----------------------------------------------------------------------

void AgentSession::executeBrowserAgent(const QString &message, const TerminalTab &tab,
                                       std::shared_ptr<BrowserAgent> driver)
{
    m_state.agentStatus = BrowserAgentLoop::kAnalysingPageStatus;
    m_state.agentResults.clear();
    m_state.errorMessage.reset();
    m_state.startTime = now();
    m_state.endTime.reset();
    // A page request has no plan of its own: the last plan's steps and verdict would
    // stand in for its steps and its outcome.
    m_state.executionPlan.reset();
    m_state.planVerdict.reset();
    Q_EMIT statusChanged();
    Q_EMIT executionPlanChanged();
    Q_EMIT resultsChanged();

    QPointer<AgentSession> self(this);
    // A counter apart from d->ticket, so a page run does not outdate generations or plan runs, nor
    // they it.
    const quint64 ticket = ++d->browserTicket;
    // Needs the loop as well as the ticket. Once endBrowserRun has dropped the loop, late
    // callbacks of the same run are refused although no newer run has begun.
    const auto current = [self, ticket] {
        return self && self->d->browserLoop && self->d->browserTicket == ticket;
    };
    // A browser run keeps no plan; its request is marked with the globe sign.
    const auto history = [self, tab, message](const std::optional<QList<StepResult>> &results,
                                              const QString &summary) {
        if (!self || !self->services().appendHistory)
            return;
        self->services().appendHistory(
            makeHistoryEntry(QStringLiteral("\U0001F310 ") + message, nullptr, results, summary, tab));
    };

    BrowserAgentLoop::Callbacks callbacks;
    // Worked out when the loop asks, because the window size and the tokens already taken come
    // from the loop. Only the system prompt size is fixed at the start.
    callbacks.conversation = [self, systemTokens = services().tabKinds->kind(tab.tabMode).systemPromptTokens](
                                 int contextWindow, int otherTokens) {
        if (!self)
            return BrowserAgentLoop::Conversation{};
        const PromptContext context = self->promptContext(contextWindow, systemTokens, otherTokens, std::nullopt);
        return BrowserAgentLoop::Conversation{context.turns, context.priorRequests};
    };
    callbacks.onStatus = [self, current](const QString &status) {
        if (current())
            self->setAgentStatus(status);
    };
    callbacks.onStep = [self, current](const StepResult &step) {
        if (current())
            self->applyStep(step);
    };
    callbacks.onApprovalNeeded = [self, tab, message, current](const BrowserAction &action,
                                                               std::function<void(bool)> answer) {
        // Whoever asks must get an answer: a question from a run that is no longer current is
        // declined, so that its loop is not left waiting.
        if (!current()) {
            answer(false);
            return;
        }
        // Asked on a later turn of the event loop: an answer that leads straight to the
        // next question first closes the confirmation it came from, so that the next
        // question opens a confirmation of its own instead of taking over the old one.
        QTimer::singleShot(0, self.data(), [self, tab, message, action, answer, current] {
            // Tested again, as the run may have ended between the question and this turn of the
            // event loop.
            if (!current()) {
                answer(false);
                return;
            }
            self->askBrowserApproval(tab, message, action, answer);
        });
    };
    callbacks.onComplete = [self, tab, history, current](const BrowserAgentLoop::Outcome &outcome) {
        if (!current())
            return;
        // Comes first, as it drops the loop and withdraws an open question. From here on current()
        // says no, so nothing this run still sends can touch the state written below.
        self->endBrowserRun();
        self->m_state.agentStatus = outcome.summary;
        self->m_state.endTime = self->now();
        self->d->task.reset();
        self->m_state.lastRichOutput = outcome.richOutput;
        self->appendTurn(outcome.turn);
        Q_EMIT self->statusChanged();
        Q_EMIT self->resultsChanged();
        self->apply(self->raise(AgentEventKind::runSucceeded), {});
        // Can safely follow the effects, which may start the next request: it uses the captured
        // message and tab and the loop's own outcome, not m_state.
        history(outcome.results, outcome.summary);
    };
    callbacks.onFailed = [self, history, current](const BrowserAgentLoop::Outcome &outcome) {
        if (!current())
            return;
        self->endBrowserRun();
        self->m_state.errorMessage = outcome.error;
        self->m_state.agentStatus.reset();
        self->m_state.endTime = self->now();
        self->d->task.reset();
        self->appendTurn(outcome.turn);
        EffectArgs args;
        args.pauseReason = BrowserAgentLoop::kFailedPause;
        self->apply(self->raise(AgentEventKind::runFailed), args);
        Q_EMIT self->statusChanged();
        // A failed request keeps no commands and no outputs.
        history(std::nullopt, outcome.summary);
    };
    callbacks.onCancelled = [self, current] {
        if (!current())
            return;
        // A cancelled page run gets its message and end time here, but no conversation turn, no
        // history entry and no event.
        self->endBrowserRun();
        self->m_state.errorMessage = BrowserAgentLoop::kCancelledMessage;
        self->m_state.endTime = self->now();
        Q_EMIT self->statusChanged();
    };

    PromptEnvironment environment = promptEnvironment();
    auto loop = BrowserAgentLoop::create(std::move(driver), BrowserAgentLoop::Model::from(services().router()),
                                         PromptBuilder(environment), std::move(callbacks));
    // A task handle already there is replaced without being cancelled.
    CancellationToken token;
    // Token and loop are stored before start, since current() looks for the loop: a callback
    // arriving during the start would be taken for an outdated one if the loop were not there yet.
    d->task = token;
    d->browserLoop = loop;
    noteWork();
    loop->start({message, tab, m_state.browserURL}, token);
}

void AgentSession::askBrowserApproval(const TerminalTab &tab, const QString &message, const BrowserAction &action,
                                      std::function<void(bool)> answer)
{
    // A manual-only tab runs nothing of the agent's own accord.
    const TerminalTab live = services().liveTab(tab.id).value_or(tab);
    // The mode is read from the live tab for each question, so switching to manual-only during a
    // page run takes effect at the next action. The refusal opens no confirmation and leaves no
    // log entry.
    if (live.approvalMode == ApprovalMode::manualOnly) {
        answer(false);
        return;
    }
    // Marks a question as open. Both the answer below and endBrowserRun go by this flag, so
    // whichever comes first closes the question.
    d->browserAsking = true;
    raise(AgentEventKind::dryRunAsked);
    QPointer<AgentSession> self(this);
    // The confirmation and its answer are part of the timeline, as every step is.
    const ExecutionPlan plan = BrowserAgentLoop::approvalPlan(action, message, tab.id);
    // The answer may come much later, so the log is held by a guarded pointer and tested again
    // then. The steps are added before the question, so the answer has entries whose status it can
    // update.
    const QPointer<ExecutionLogStore> log = services().executorServices().executionLog;
    if (log)
        log->append(plan.steps);
    askDryRun(plan, [self, answer, log, steps = plan.steps](DryRunDecision decision) {
        if (log) {
            // Only an explicit approval counts as one; any other decision marks the steps as
            // cancelled and declines the action.
            const ExecutionStepStatus status = decision == DryRunDecision::approve ? ExecutionStepStatus::approved
                                                                                   : ExecutionStepStatus::cancelled;
            for (const ExecutionStep &step : steps)
                log->updateStatus(step.sessionId, step.id, status);
        }
        // When endBrowserRun has withdrawn the question, the flag is already down and no event is
        // raised for a run that is over. The loop's answer is given outside this test, so it is
        // delivered even then.
        if (self && self->d->browserAsking) {
            self->d->browserAsking = false;
            self->raise(AgentEventKind::answered);
        }
        answer(decision == DryRunDecision::approve);
    });
}

void AgentSession::endBrowserRun()
{
    // The loop goes before the question is withdrawn, so whatever the cancelled answer sets off in
    // it can no longer pass current().
    d->browserLoop.reset();
    noteWork();
    // A question the ended request left open is withdrawn.
    if (!d->browserAsking)
        return;
    // Must be lowered before answerDryRun, whose callback tests it: still raised, the flag would
    // make the withdrawal look like the user's own answer and raise the event.
    d->browserAsking = false;
    answerDryRun(DryRunDecision::cancel);
}

} // namespace orv
