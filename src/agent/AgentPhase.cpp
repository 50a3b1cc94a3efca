/*
 * Decides how a tab's agent moves between phases: the current phase and an event go in, the next
 * phase and a set of effects for the caller come back. No state is kept here, so what a decision
 * depends on, such as the queue flags, the chain flag and the run's outcome, has to be filled in
 * on the event. Submit, cancel and the two queue events are accepted in every phase; the other
 * kinds can come back refused, with the phase unchanged. Small helpers settle where a tab comes to
 * rest, whether a run waits on an answer and whether a limit ends the chain.
 */
#include "agent/AgentPhase.h"

#include "agent/FollowUpRules.h"

#include <QStringList>

namespace orv {

bool isBusy(AgentPhase phase)
{
    // Without a default label, a compiler that checks switches over enums can point out a phase
    // added later. The return after the switch only covers a value outside the enumeration.
    switch (phase) {
    case AgentPhase::planning:
    case AgentPhase::running:
    case AgentPhase::awaitingSudo:
    case AgentPhase::awaitingToolInstall:
    case AgentPhase::awaitingDryRun:
    case AgentPhase::followingUp:
        return true;
    case AgentPhase::idle:
    case AgentPhase::awaitingApproval:
    case AgentPhase::paused:
        return false;
    }
    return false;
}

bool holdsQueue(AgentPhase phase)
{
    return isBusy(phase) || phase == AgentPhase::awaitingApproval;
}

namespace {

using E = AgentEffect;

// Where a tab that has finished what it was doing comes to rest.
AgentPhase restingPhase(const AgentEvent &event)
{
    // Both flags are needed: a paused queue with nothing in it rests as idle, and so does a tab
    // whose waiting requests sit in a queue that is not paused.
    return event.queueWaiting && event.queuePaused ? AgentPhase::paused : AgentPhase::idle;
}

// Covers only questions asked in the middle of a run. awaitingApproval is left out, so an
// `answered` event cannot start a plan that still waits for approval.
bool waitsForUser(AgentPhase phase)
{
    return phase == AgentPhase::awaitingSudo || phase == AgentPhase::awaitingToolInstall
        || phase == AgentPhase::awaitingDryRun;
}

AgentTransition refused(AgentPhase phase)
{
    // accepted = false tells this apart from an accepted event that changes nothing, such as an
    // allowed amendment whose run has already stopped.
    return {phase, E::none, false};
}

bool amendmentAllowed(const AgentEvent::Amendment &a)
{
    // One unmet condition is enough to refuse. With amendmentsSoFar at 0 or 1 another amendment
    // may follow; at 2 the count refuses it.
    return !a.settled && a.planVersioned && a.amendmentsSoFar <= 1 && a.stoppedMidway && a.objectiveKnown
        && a.stepFailed;
}

// The limit that ends the chain instead of another round; none while it may go on.
AgentEffects roundLimit(const AgentEvent::Round &r)
{
    // The first limit that applies wins, so a round without progress is reported as such even if
    // the step limit was reached as well.
    if (r.madeNoProgress)
        return E::endNoProgress;
    if (r.chainSteps >= FollowUpRules::kMaxStepsWithoutEnvelope)
        return E::endAtStepLimit;
    if (FollowUpRules::roundStart(r.chainRounds, r.chainSteps, true) == FollowUpRules::RoundStart::roundLimit)
        return E::endAtRoundLimit;
    return E::none;
}

} // namespace

AgentTransition transition(AgentPhase phase, const AgentEvent &event)
{
    const bool free = phase == AgentPhase::idle || phase == AgentPhase::paused;
    switch (event.kind) {
    case AgentEventKind::submit:
        // A request submitted in the paused phase starts planning at once, and the pause of the
        // queue is not lifted by it. In every other phase that is not free, a preview included,
        // the request is queued.
        if (free)
            return {AgentPhase::planning, E::startPlanning};
        return {phase, E::enqueue};
    case AgentEventKind::browserStarted:
        if (free)
            return {AgentPhase::running, E::none};
        return refused(phase);
    case AgentEventKind::planNeedsApproval:
        if (phase == AgentPhase::planning || phase == AgentPhase::followingUp)
            return {AgentPhase::awaitingApproval, E::showPreview};
        return refused(phase);
    case AgentEventKind::planAutoApproved:
        if (phase == AgentPhase::planning || phase == AgentPhase::followingUp)
            return {AgentPhase::running, E::startRun};
        return refused(phase);
    // The phase becomes paused without a look at queueWaiting, because requeueRequest itself
    // leaves a request in the queue. A plan that fails while following up is refused here; that
    // phase is left through chainEnded.
    case AgentEventKind::planFailed:
        // The request goes back first into the queue, which then waits for the user.
        if (phase == AgentPhase::planning)
            return {AgentPhase::paused, E::requeueRequest | E::pauseQueue | E::endChain};
        return refused(phase);
    case AgentEventKind::approve:
        if (phase == AgentPhase::awaitingApproval)
            return {AgentPhase::running, E::closePreview | E::startRun};
        return refused(phase);
    case AgentEventKind::dismiss:
        if (phase == AgentPhase::awaitingApproval)
            return {restingPhase(event), E::closePreview | E::endChain | E::advanceQueue};
        return refused(phase);
    // Checked against running because approve and planAutoApproved have already moved the phase
    // there by the time the executor can turn the plan down.
    case AgentEventKind::handOffRefused:
        if (phase == AgentPhase::running)
            return {restingPhase(event), E::endChain | E::advanceQueue};
        return refused(phase);
    case AgentEventKind::sudoAsked:
        if (phase == AgentPhase::running)
            return {AgentPhase::awaitingSudo, E::none};
        return refused(phase);
    case AgentEventKind::toolInstallAsked:
        if (phase == AgentPhase::running)
            return {AgentPhase::awaitingToolInstall, E::none};
        return refused(phase);
    case AgentEventKind::dryRunAsked:
        if (phase == AgentPhase::running)
            return {AgentPhase::awaitingDryRun, E::none};
        return refused(phase);
    case AgentEventKind::answered:
        if (waitsForUser(phase))
            return {AgentPhase::running, E::none};
        return refused(phase);
    case AgentEventKind::runSucceeded:
        // At rest: the late end of a run that was cancelled; it still counts.
        if (phase == AgentPhase::running || free)
            return {restingPhase(event), E::endChain | E::advanceQueue};
        return refused(phase);
    case AgentEventKind::runFailed:
        // The queue waits for the user; a queue already held keeps its reason (a cancel's,
        // already shown).
        if (phase == AgentPhase::running || waitsForUser(phase) || free)
            return {event.queueWaiting ? AgentPhase::paused : AgentPhase::idle,
                    event.queuePaused ? AgentEffects(E::endChain) : E::endChain | E::pauseQueue};
        return refused(phase);
    case AgentEventKind::followUpWanted:
        if (phase == AgentPhase::running && event.chainActive) {
            // A limit turns the wish for another round into the chain's end. At the step limit,
            // with no requests waiting, the result is idle with endAtStepLimit, endChain and
            // advanceQueue.
            if (const AgentEffects limit = roundLimit(event.round); limit.toInt() != 0)
                return {restingPhase(event), limit | E::endChain | E::advanceQueue};
            return {AgentPhase::followingUp, E::requestFollowUp};
        }
        return refused(phase);
    case AgentEventKind::deliveryWanted:
        if (phase == AgentPhase::running && event.chainActive)
            return {AgentPhase::followingUp, E::proposeDelivery};
        return refused(phase);
    case AgentEventKind::amendmentWanted:
        // Refused: the run's end goes on to the chain's next round or its rest.
        if (!amendmentAllowed(event.amendment))
            return refused(phase);
        if (phase == AgentPhase::running)
            return {AgentPhase::planning, E::requestAmendment};
        // A run stopped meanwhile is not amended, and its end goes no further.
        return {phase, E::none};
    case AgentEventKind::chainEnded:
        if (phase == AgentPhase::followingUp)
            return {restingPhase(event), E::endChain | E::advanceQueue};
        return refused(phase);
    case AgentEventKind::cancel: {
        // Whatever runs stops; waiting requests are held with a question. A preview
        // stays up: only its own buttons close it.
        const AgentEffects pause = event.queueWaiting ? AgentEffects(E::pauseQueue) : AgentEffects(E::none);
        if (phase == AgentPhase::awaitingApproval)
            return {phase, E::cancelTask | E::endChain | pause};
        return {event.queueWaiting ? AgentPhase::paused : AgentPhase::idle, E::cancelTask | E::endChain | pause};
    }
    case AgentEventKind::resumeQueue:
        // Only paused turns into idle. Any other phase stays, so resuming the queue during a run
        // does not make the tab look free.
        return {phase == AgentPhase::paused ? AgentPhase::idle : phase, E::unpauseQueue | E::advanceQueue};
    case AgentEventKind::discardQueue:
        return {phase == AgentPhase::paused ? AgentPhase::idle : phase, E::clearQueue};
    }
    // Every case above returns, so this is reached only by a kind outside the enumeration.
    return refused(phase);
}

QString effectsText(AgentEffects effects)
{
    // The order is the one the effects are carried out in, not the order of their bits:
    // endAtStepLimit has a higher bit than endChain but is written before it. A new effect has to
    // be added here too, or it is missing from the text.
    static constexpr std::pair<AgentEffect, const char *> names[] = {
        {E::enqueue, "enqueue"},
        {E::startPlanning, "startPlanning"},
        {E::showPreview, "showPreview"},
        {E::closePreview, "closePreview"},
        {E::startRun, "startRun"},
        {E::requeueRequest, "requeueRequest"},
        {E::cancelTask, "cancelTask"},
        {E::pauseQueue, "pauseQueue"},
        {E::endNoProgress, "endNoProgress"},
        {E::endAtStepLimit, "endAtStepLimit"},
        {E::endAtRoundLimit, "endAtRoundLimit"},
        {E::endChain, "endChain"},
        {E::requestFollowUp, "requestFollowUp"},
        {E::proposeDelivery, "proposeDelivery"},
        {E::requestAmendment, "requestAmendment"},
        {E::unpauseQueue, "unpauseQueue"},
        {E::clearQueue, "clearQueue"},
        {E::advanceQueue, "advanceQueue"},
    };
    QStringList parts;
    for (const auto &[effect, name] : names) {
        if (effects.testFlag(effect))
            parts.append(QString::fromLatin1(name));
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QLatin1Char('|'));
}

} // namespace orv
