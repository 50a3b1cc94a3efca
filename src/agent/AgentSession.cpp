// The session's state, its queue, the preview's buttons, stopping and the views' writes.
// Planning, runs and the follow-up chain are in AgentSessionRun.cpp.
#include "agent/AgentSession.h"

#include "agent/AgentExecutor.h"
#include "agent/AgentSessionPrivate.h"
#include "agent/BrowserAgentLoop.h"
#include "agent/FollowUpRules.h"
#include "ai/ContextEstimator.h"

#include <QLoggingCategory>

#include <algorithm>

// Debug messages are off by default at this level, so the ignored events that offer logs show up
// only when the category is enabled.
Q_LOGGING_CATEGORY(lcSession, "orv.agent.session", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSessionSafety, "orv.safety", QtWarningMsg)

namespace orv {

namespace {
// Applies to each join separately: one live run and two finished executors can hold the destructor
// for about 1.5 seconds.
constexpr std::chrono::milliseconds kJoinPatience{500};
} // namespace

// The services must not be null, since now() reads through the pointer untested. Within them
// liveTab must be set too, while the notification hooks and dryRunWaiting are tested before use.
AgentSession::AgentSession(const QUuid &tabId, std::shared_ptr<const AgentSessionServices> services, QObject *parent)
    : QObject(parent), m_tabId(tabId), m_services(std::move(services)), d(std::make_unique<Private>())
{
}

AgentSession::~AgentSession()
{
    // Nothing may wait for an answer from a session that is gone; the page request is
    // let go first, so the refused confirmation reports to nobody.
    d->browserLoop.reset();
    d->browserAsking = false;
    // The member is emptied before the call, so an answer that reaches back into answerDryRun
    // finds nothing left to answer.
    if (auto answer = std::exchange(d->dryRunAnswer, {}))
        answer(DryRunDecision::cancel);
    if (d->task)
        d->task->cancel();
    if (m_state.pendingSudoRequest)
        m_state.pendingSudoRequest->continuation.resume({});
    if (m_state.pendingToolInstall && m_state.pendingToolInstall->resolver)
        m_state.pendingToolInstall->resolver->resolve(ToolInstallResponse::skip);
    // The run ends at its next test of the token; it reports to nobody and posts only
    // queued calls, so joining never waits on this thread. A child program slow to die
    // is not waited for past a moment.
    if (d->run)
        d->run->executor->join(kJoinPatience);
    for (const auto &executor : std::as_const(d->finishedExecutors))
        executor->join(kJoinPatience);
}

QDateTime AgentSession::now() const
{
    return m_services->now ? (*m_services->now)() : QDateTime::currentDateTimeUtc();
}

// Copies the queue and chain flags as they stand now, so the transition is decided from the phase
// and the event alone. Change that state before raising an event, not after.
AgentEvent AgentSession::event(AgentEventKind kind) const
{
    return AgentEvent{kind, !m_state.queue.isEmpty(), m_state.queuePaused, m_state.followUp.active};
}

// A refused event gives no effects, so apply(raise(...)) then does nothing. Callers that must tell
// a refusal from an accepted event without effects use offer.
AgentEffects AgentSession::raise(AgentEventKind kind)
{
    return offer(event(kind)).value_or(AgentEffect::none);
}

// Moves the phase and announces it, but only returns the effects; the caller has to apply them.
// Listeners of phaseChanged therefore see the new phase while the rest of the state is still the
// old one.
std::optional<AgentEffects> AgentSession::offer(const AgentEvent &event)
{
    const AgentTransition t = transition(m_phase, event);
    if (!t.accepted) {
        qCDebug(lcSession, "%s ignored in %s", qUtf8Printable(toRaw(event.kind)), qUtf8Printable(toRaw(m_phase)));
        return std::nullopt;
    }
    if (t.phase != m_phase) {
        m_phase = t.phase;
        Q_EMIT phaseChanged(m_phase);
    }
    return t.effects;
}

// Carries out the effects in the order of the code below, whatever the order in which the flags
// were combined. Several steps rely on an earlier one having run, so moving a block changes
// behaviour. An effect whose tab or envelope is missing from args is skipped silently.
void AgentSession::apply(AgentEffects effects, const EffectArgs &args)
{
    using E = AgentEffect;
    if (effects.testFlag(E::enqueue)) {
        m_state.queue.append(QueuedMessage{QUuid::createUuid(), args.request, args.attachments});
        Q_EMIT queueChanged();
    }
    if (effects.testFlag(E::startPlanning) && args.tab)
        startPlanning(*args.tab, args.request, std::nullopt);
    if (effects.testFlag(E::showPreview) && args.tab && args.envelope) {
        if (services().postApprovalPending)
            services().postApprovalPending(args.tab->id, args.envelope->plan.title);
        Q_EMIT statusChanged();
        Q_EMIT planShown();
    }
    // Comes before startRun, and closePreview resets the envelope in m_state; that is why the run
    // takes its envelope from args, where approvePreview put a copy.
    if (effects.testFlag(E::closePreview)) {
        closePreview();
        if (services().removeApprovalNotifications)
            services().removeApprovalNotifications(m_tabId);
    }
    if (effects.testFlag(E::startRun) && args.tab && args.envelope)
        handOff(*args.envelope, *args.tab);
    // The request goes to the head so that it is the next one sent. This has to precede
    // pauseQueue, which does nothing on an empty queue: with no other message waiting, the reverse
    // order would leave the returned request unpaused.
    if (effects.testFlag(E::requeueRequest)) {
        m_state.queue.prepend(QueuedMessage{QUuid::createUuid(), args.request, args.attachments});
        Q_EMIT queueChanged();
    }
    if (effects.testFlag(E::cancelTask))
        cancelTask();
    if (effects.testFlag(E::pauseQueue))
        pauseQueue(args.pauseReason);
    // The chain's state is still whole here: the limit's summary counts its rounds.
    if (effects.testFlag(E::endNoProgress))
        writeChainEnd(RunOrchestration::noProgressSummary(m_state.agentResults), ChainEnd::noProgress, std::nullopt);
    if (effects.testFlag(E::endAtStepLimit))
        writeChainEnd(FollowUpRules::stepLimitSummary(), ChainEnd::done, std::nullopt);
    if (effects.testFlag(E::endAtRoundLimit))
        writeChainEnd(FollowUpRules::roundLimitSummary(int(m_state.followUp.round), int(m_state.followUp.results.size())),
                      ChainEnd::done, std::nullopt);
    // Comes after the summaries, which read the round and the results, and before
    // requestAmendment, whose saved run lives in the same followUp and would be erased here.
    if (effects.testFlag(E::endChain))
        m_state.followUp = {};
    if (effects.testFlag(E::requestFollowUp) && args.tab) {
        keepEarlierFailures();
        requestFollowUp(*args.tab);
    }
    if (effects.testFlag(E::proposeDelivery) && args.tab) {
        keepEarlierFailures();
        proposeDelivery(*args.tab, args.delivery);
    }
    if (effects.testFlag(E::requestAmendment) && args.tab) {
        // The run the amendment follows, as it ended: a dismissed amendment puts it back.
        m_state.amendmentCount += 1;
        // Copied before keepEarlierFailures and startPlanning are called, so that nothing they
        // write gets into the saved end of the run.
        m_state.followUp.amendedRun = AgentSessionState::FollowUpChain::RunEnd{
            m_state.agentStatus, m_state.planVerdict, m_state.executionPlan, m_state.agentResults,
            m_state.earlierFailures, m_state.startTime, m_state.endTime};
        keepEarlierFailures();
        startPlanning(*args.tab, args.request, m_state.originalObjective);
    }
    // Must precede advanceQueue, which returns at once while the queue is paused.
    if (effects.testFlag(E::unpauseQueue)) {
        m_state.queuePaused = false;
        m_state.queuePauseReason.reset();
        Q_EMIT queueChanged();
    }
    if (effects.testFlag(E::clearQueue)) {
        m_state.queue.clear();
        m_state.queuePaused = false;
        m_state.queuePauseReason.reset();
        Q_EMIT queueChanged();
    }
    // Stays last: it can route a new request, and any effect applied after that would act on the
    // new request's state.
    if (effects.testFlag(E::advanceQueue))
        advanceQueue();
}

// Announces only changes of isWorking, measured against the last value sent. Call it after each
// change of the run, the browser loop or the in-flight counters; repeated calls without a change
// are silent.
void AgentSession::noteWork()
{
    const bool working = isWorking();
    if (working == d->working)
        return;
    d->working = working;
    Q_EMIT workingChanged(working);
}

// Derived from what is in progress, not from the phase, so a preview that only waits for approval
// does not count as work, whereas a summary being generated does.
bool AgentSession::isWorking() const
{
    return d->run.has_value() || d->browserLoop || d->generationsInFlight > 0 || d->summariesInFlight > 0;
}

// ---- Conversation -----------------------------------------------------------------------

QList<ConversationTurn> AgentSession::recentTurnsForPrompt() const
{
    const QList<ConversationTurn> &turns = m_state.conversationTurns;
    // The clamp to zero returns a list shorter than the maximum whole.
    return turns.mid(std::max<qsizetype>(0, turns.size() - maxTurnsForPrompt));
}

void AgentSession::appendTurn(const ConversationTurn &turn)
{
    QList<ConversationTurn> &turns = m_state.conversationTurns;
    turns.append(turn);
    if (turns.size() > kMaxConversationTurns)
        turns.remove(0, turns.size() - kMaxConversationTurns);
    Q_EMIT conversationChanged();
}

void AgentSession::clearConversation()
{
    m_state.conversationTurns.clear();
    Q_EMIT conversationChanged();
}

// Puts one summary turn in place of the turns it was made from. Turns added while the summary was
// being generated stay behind it: 8 summarised turns out of a present 10 leave 3. If the
// conversation was cleared or trimmed at the front meanwhile, the ids no longer match and the
// summary is dropped.
void AgentSession::replaceWithSummary(const QList<ConversationTurn> &summarised, const QString &summary)
{
    QList<ConversationTurn> &turns = m_state.conversationTurns;
    // The size test has to come first, because this form of std::equal reads turns without knowing
    // where it ends.
    const bool unchanged = turns.size() >= summarised.size()
        && std::equal(summarised.begin(), summarised.end(), turns.begin(),
                      [](const ConversationTurn &a, const ConversationTurn &b) { return a.id == b.id; });
    if (summary.isEmpty() || !unchanged) {
        setAgentStatus(std::nullopt);
        return;
    }
    ConversationTurn turn;
    turn.id = QUuid::createUuid();
    turn.timestamp = QDateTime::currentDateTimeUtc();
    turn.planTitle = QStringLiteral("Resumo da sessão");
    turn.summary = summary;
    turn.succeeded = true;
    turns = QList<ConversationTurn>{turn} + turns.mid(summarised.size());
    Q_EMIT conversationChanged();
    setAgentStatus(QStringLiteral("Sessão resumida."));
}

// Splits the conversation into recent turns sent in full and older ones sent as brief prior
// requests. If the maximum were 10, 30 turns would split at 20; should the budget then drop 3
// recent ones, the prior requests are the last 15 of those 23.
AgentSession::PromptContext AgentSession::promptContext(int contextWindow, qint64 systemPromptTokens, int otherTokens,
                                                        const std::optional<QString> &projectRules) const
{
    const QList<ConversationTurn> &turns = m_state.conversationTurns;
    const qsizetype split = std::max<qsizetype>(0, turns.size() - maxTurnsForPrompt);
    const QList<ConversationTurn> recent = turns.mid(split);
    const QList<ConversationTurn> older = turns.first(split);
    const auto lastPrior = [](const QList<ConversationTurn> &list) {
        QList<PriorRequest> out;
        for (const ConversationTurn &turn : list.mid(std::max<qsizetype>(0, list.size() - 15)))
            out.append(PriorRequest::of(turn));
        return out;
    };
    // The older requests take room in the prompt as well, so their estimate is charged to the
    // budget before the recent turns are fitted.
    const qint64 estimate = ContextEstimator::priorRequestTokens(lastPrior(older));
    const ContextEstimator::Fit fit =
        ContextEstimator::fitToBudget(recent, contextWindow, systemPromptTokens, otherTokens + estimate, projectRules);
    // Dropped turns come from the recent part and so are newer than the older ones; appending them
    // keeps the order in time.
    return {fit.kept, lastPrior(older + fit.dropped)};
}

bool AgentSession::changedFiles() const
{
    return m_state.latestFileMutation.has_value()
        || (m_state.executionPlan && RunOrchestration::hasFinishedFileStep(*m_state.executionPlan));
}

// ---- Queue ------------------------------------------------------------------------------

void AgentSession::removeQueued(const QUuid &id)
{
    if (m_state.queue.removeIf([&](const QueuedMessage &m) { return m.id == id; }) > 0)
        Q_EMIT queueChanged();
}

// Changes only the text; the message keeps its place and attachments. An id no longer in the
// queue, for example one already sent, is ignored.
void AgentSession::updateQueued(const QUuid &id, const QString &text)
{
    for (QueuedMessage &message : m_state.queue) {
        if (message.id == id) {
            message.text = text;
            Q_EMIT queueChanged();
            return;
        }
    }
}

void AgentSession::moveQueued(const QUuid &id, const QUuid &relativeTo, RunOrchestration::QueueMovePosition position)
{
    if (RunOrchestration::moveQueued(m_state.queue, id, relativeTo, position))
        Q_EMIT queueChanged();
}

// An empty queue is never marked paused, so stopping with nothing waiting does not hold back
// messages queued later.
void AgentSession::pauseQueue(const QString &reason)
{
    if (m_state.queue.isEmpty())
        return;
    m_state.queuePaused = true;
    m_state.queuePauseReason = reason;
    Q_EMIT queueChanged();
}

void AgentSession::resumeQueue()
{
    apply(raise(AgentEventKind::resumeQueue), {});
}

void AgentSession::discardQueue()
{
    apply(raise(AgentEventKind::discardQueue), {});
}

// Sends at most one message, and only when the phase lets go of the queue. The message is taken
// out after the tab has been found, so a closed tab does not lose it.
void AgentSession::advanceQueue()
{
    if (holdsQueue(m_phase) || m_state.queuePaused || m_state.queue.isEmpty())
        return;
    const std::optional<TerminalTab> tab = services().liveTab(m_tabId);
    if (!tab)
        return;
    const QueuedMessage next = m_state.queue.takeFirst();
    Q_EMIT queueChanged();
    // Restores the attachments stored with the message, replacing whatever is selected now, before
    // route sends it.
    m_state.fileAttachments = next.attachments;
    Q_EMIT selectionChanged();
    route(*tab, next.text);
}

// Covers a request that went back to the head of a paused queue and was then sent again by hand:
// once it succeeds, the waiting copy is removed so it does not run twice. Only the pause is
// lifted; starting the next message is left to the caller.
void AgentSession::reconcileQueueAfterSuccess(const QString &userMessage)
{
    if (!m_state.queuePaused || !RunOrchestration::headMatches(m_state.queue, userMessage))
        return;
    m_state.queue.removeFirst();
    m_state.queuePaused = false;
    m_state.queuePauseReason.reset();
    Q_EMIT queueChanged();
}

// ---- Preview ----------------------------------------------------------------------------

void AgentSession::closePreview()
{
    m_state.previewPlan.reset();
    m_state.previewEnvelope.reset();
    m_state.previewGuardResults.clear();
    m_state.previewRisk.reset();
    m_state.previewRiskReason.clear();
    m_state.previewRound = 0;
    m_state.pendingAgentMessage.reset();
    Q_EMIT planShown();
}

// Does nothing unless a preview is waiting, so a second click on approve has no effect.
void AgentSession::approvePreview()
{
    if (m_phase != AgentPhase::awaitingApproval || !m_state.previewEnvelope)
        return;
    const std::optional<TerminalTab> tab = services().liveTab(m_tabId);
    if (!tab)
        return;
    // Reads the live tab's mode, so a switch to manual after the plan was shown still counts. The
    // preview stays open.
    if (tab->approvalMode == ApprovalMode::manualOnly) {
        qCCritical(lcSessionSafety, "%s", qUtf8Printable(RunOrchestration::kManualRefusalLog));
        return;
    }
    // A plan whose every command the guard blocks would run nothing: it is closed
    // with the guard's reasons instead of being handed to a run.
    if (RunOrchestration::runsNothing(m_state.previewEnvelope->plan, m_state.previewGuardResults)) {
        // Built before the dismissal, which clears the guard results it is made from.
        const QString message = RunOrchestration::allBlockedMessage(m_state.previewGuardResults);
        dismissPreview();
        setErrorMessage(message);
        return;
    }
    EffectArgs args;
    args.tab = tab;
    args.envelope = *m_state.previewEnvelope;
    apply(raise(AgentEventKind::approve), args);
}

// The envelope passed in serves only to identify the plan: its tab and plan id must match the
// preview, and approvePreview then runs the session's own copy. A caller cannot run altered
// contents under a known id.
void AgentSession::executeApprovedPlan(const ApprovedPlanEnvelope &envelope, const TerminalTab &tab)
{
    if (envelope.contextSnapshot.tabId != tab.id || tab.id != m_tabId) {
        setErrorMessage(RunOrchestration::kOtherTabRefusal);
        return;
    }
    if (m_phase != AgentPhase::awaitingApproval || !m_state.previewEnvelope
        || m_state.previewEnvelope->planId != envelope.planId) {
        qCWarning(lcSession, "An approved plan that the tab does not preview was not run");
        return;
    }
    approvePreview();
}

void AgentSession::dismissPreview()
{
    // Read before the event is raised, which may move the phase.
    const bool showing = m_phase == AgentPhase::awaitingApproval;
    // A dismissed amendment leaves the run it would have followed as that run ended.
    std::optional<AgentSessionState::FollowUpChain::RunEnd> amendedRun;
    if (showing && m_state.pendingAmendment) {
        if (m_state.versionedPlan)
            m_state.versionedPlan->rejectLatest();
        m_state.pendingAmendment.reset();
        // Copied out now because the endChain effect resets followUp, and the saved run with it.
        amendedRun = m_state.followUp.amendedRun;
    }
    // The phase moves here, but the effects wait until the amended run is restored below. Applied
    // at once, they could start the next queued request, and the restore would then overwrite its
    // state.
    const AgentEffects effects = raise(AgentEventKind::dismiss);
    m_state.executionPlan = amendedRun ? amendedRun->executionPlan : std::nullopt;
    Q_EMIT executionPlanChanged();
    if (amendedRun) {
        m_state.agentStatus = amendedRun->status;
        m_state.planVerdict = amendedRun->verdict;
        m_state.agentResults = amendedRun->results;
        m_state.earlierFailures = amendedRun->earlierFailures;
        m_state.startTime = amendedRun->startTime;
        m_state.endTime = amendedRun->endTime;
        Q_EMIT statusChanged();
        Q_EMIT resultsChanged();
    }
    if (showing) {
        apply(effects, {});
        return;
    }
    // No preview waits: whatever stands of one goes, and the queue moves on.
    apply(AgentEffect::closePreview | AgentEffect::endChain | AgentEffect::advanceQueue, {});
}

// ---- Stopping and the user's replies ----------------------------------------------------

void AgentSession::cancelTask()
{
    // The token is cancelled before the open questions are answered further down, so a run woken
    // by one of those answers already finds itself cancelled.
    if (d->task)
        d->task->cancel();
    d->task.reset();
    // Answers still on their way are dropped; a run ends through its own error.
    if (!d->run)
        ++d->ticket;
    m_state.agentStatus = RunOrchestration::kCancelledStatus;
    m_state.endTime = now();
    m_state.runningPlan.reset();
    m_state.runningPlanRound = 0;
    m_state.planVerdict = PlanVerdict{PlanVerdict::Status::cancelled, {}, {}, {}};
    m_state.followUp = {};
    if (m_state.executionPlan) {
        // Steps that already finished keep their status and verification; only those still waiting
        // or running become cancelled.
        for (ExecutionStep &step : m_state.executionPlan->steps) {
            if (step.status == ExecutionStepStatus::planned || step.status == ExecutionStepStatus::approved
                || step.status == ExecutionStepStatus::running) {
                step.status = ExecutionStepStatus::cancelled;
                step.verification = StepVerification{StepVerification::Status::skipped,
                                                      RunOrchestration::kCancelledByUser, {}};
            }
        }
        Q_EMIT executionPlanChanged();
    }
    bool asked = false;
    if (m_state.pendingToolInstall) {
        // The resolver is copied out and the request cleared before resolving, so code that runs
        // in response sees no open question.
        const auto resolver = m_state.pendingToolInstall->resolver;
        m_state.pendingToolInstall.reset();
        asked = true;
        if (resolver)
            resolver->resolve(ToolInstallResponse::skip);
    }
    if (m_state.pendingSudoRequest) {
        // A copy, because the reset below destroys the request that holds it.
        const SudoContinuation continuation = m_state.pendingSudoRequest->continuation;
        m_state.pendingSudoRequest.reset();
        asked = true;
        continuation.resume(SudoPasswordResponse{std::nullopt, false});
    }
    // Sends its own dryRunChanged, which is why it does not count towards asked.
    if (d->dryRunAnswer)
        answerDryRun(DryRunDecision::cancel);
    if (asked)
        Q_EMIT questionChanged();
    Q_EMIT statusChanged();
    Q_EMIT resultsChanged();
}

void AgentSession::cancel(const QString &pauseReason)
{
    // This and the browser test are read before the event, because the effects may change both.
    const bool wasFollowingUp = m_phase == AgentPhase::followingUp;
    const bool browser = d->browserLoop != nullptr;
    EffectArgs args;
    // The reason is a template whose place marker receives the number of messages waiting before
    // the effects run.
    args.pauseReason = pauseReason.arg(m_state.queue.size());
    apply(raise(AgentEventKind::cancel), args);
    if (wasFollowingUp)
        setErrorMessage(RunOrchestration::kCancelledByUser);
    if (browser)
        endBrowserRun();
}

// Ignored unless this question is open, so a late or repeated reply has no effect. The request is
// taken out and the phase left before the resolver is called, so a run that goes on and asks again
// starts from a settled state.
void AgentSession::respondToToolInstall(ToolInstallResponse response)
{
    if (m_phase != AgentPhase::awaitingToolInstall || !m_state.pendingToolInstall)
        return;
    const ToolInstallRequest request = *std::exchange(m_state.pendingToolInstall, std::nullopt);
    raise(AgentEventKind::answered);
    if (request.resolver)
        request.resolver->resolve(response);
    Q_EMIT questionChanged();
}

void AgentSession::respondToSudo(const SudoPasswordResponse &response)
{
    if (m_phase != AgentPhase::awaitingSudo || !m_state.pendingSudoRequest)
        return;
    // Same order as in respondToToolInstall: clear the request, leave the phase, then resume the
    // waiting run.
    const SudoPasswordRequest request = *std::exchange(m_state.pendingSudoRequest, std::nullopt);
    raise(AgentEventKind::answered);
    request.continuation.resume(response);
    Q_EMIT questionChanged();
}

void AgentSession::askDryRun(const ExecutionPlan &plan, std::function<void(DryRunDecision)> answer)
{
    // One confirmation for the application: a second question meanwhile is refused at
    // once rather than left waiting or taking the first one's answer.
    if (d->dryRunAnswer || (services().dryRunWaiting && services().dryRunWaiting())) {
        answer(DryRunDecision::cancel);
        return;
    }
    d->dryRunAnswer = std::move(answer);
    m_state.pendingDryRunPlan = plan;
    Q_EMIT dryRunChanged();
}

void AgentSession::answerDryRun(DryRunDecision decision)
{
    if (!d->dryRunAnswer)
        return;
    // The confirmation is closed before the answer runs, so the answer may ask again.
    const auto answer = std::exchange(d->dryRunAnswer, {});
    m_state.pendingDryRunPlan.reset();
    answer(decision);
    // Sent after the answer has run, so views read the question that stands then, including one
    // the answer has just asked.
    Q_EMIT dryRunChanged();
}

// ---- Writes of the views ----------------------------------------------------------------

void AgentSession::setAgentStatus(const std::optional<QString> &status)
{
    m_state.agentStatus = status;
    Q_EMIT statusChanged();
}

void AgentSession::setAgentResults(const QList<StepResult> &results)
{
    m_state.agentResults = results;
    Q_EMIT resultsChanged();
}

// Status, error and suggested command share statusChanged, so a listener has to read all three
// again.
void AgentSession::setErrorMessage(const std::optional<QString> &message)
{
    m_state.errorMessage = message;
    Q_EMIT statusChanged();
}

void AgentSession::setSuggestedCommand(const std::optional<SuggestedCommand> &command)
{
    m_state.suggestedCommand = command;
    Q_EMIT statusChanged();
}

void AgentSession::setExplorerSelection(const QStringList &paths)
{
    // An unchanged selection is not announced, which stops a loop when a view writes back what
    // selectionChanged told it.
    if (m_state.explorerSelectionPaths == paths)
        return;
    m_state.explorerSelectionPaths = paths;
    Q_EMIT selectionChanged();
}

void AgentSession::openBrowser(const QUrl &url)
{
    m_state.browserURL = url;
    Q_EMIT browserChanged();
}

void AgentSession::closeBrowser()
{
    m_state.browserURL.reset();
    Q_EMIT browserChanged();
}

// Views get only the new piece and append it themselves: after "ab", a chunk "c" makes the stored
// text "abc" while the signal carries "c". An empty chunk is dropped, so it cannot open a stream
// that has not begun.
void AgentSession::appendStream(const QString &chunk)
{
    if (chunk.isEmpty())
        return;
    m_state.streamingText = m_state.streamingText.value_or(QString()) + chunk;
    Q_EMIT streamAppended(chunk);
}

// Replaces the whole text, so views must read it again instead of appending. No stream and an
// empty stream are different values, so going from one to the other is announced.
void AgentSession::setStream(const std::optional<QString> &text)
{
    if (m_state.streamingText == text)
        return;
    m_state.streamingText = text;
    Q_EMIT streamReset();
}

} // namespace orv

#include "moc_AgentSession.cpp"
