#pragma once
// Where a tab's agent stands, and the one pure function that moves it on an event.
// AgentSession holds the phase and carries out the effects that come back; nothing else
// writes it. Pure; any thread.
#include "platform/RawEnum.h"

#include <QFlags>
#include <QString>

namespace orv {

enum class AgentPhase {
    idle,                // nothing waits; a request starts at once
    planning,            // the plan of a request is being generated
    awaitingApproval,    // a plan preview waits for the user; the queue holds
    running,             // an approved plan (or a browser request) runs
    awaitingSudo,        // the run waits for the sudo password
    awaitingToolInstall, // the run waits for the answer about a missing tool
    awaitingDryRun,      // the run waits for the dry-run confirmation
    followingUp,         // the next round of the follow-up chain is being generated
    paused,              // idle, with requests waiting in a paused queue
};

template <> struct RawEnum<AgentPhase> {
    static constexpr std::pair<AgentPhase, std::string_view> table[] = {
        {AgentPhase::idle, "idle"},
        {AgentPhase::planning, "planning"},
        {AgentPhase::awaitingApproval, "awaitingApproval"},
        {AgentPhase::running, "running"},
        {AgentPhase::awaitingSudo, "awaitingSudo"},
        {AgentPhase::awaitingToolInstall, "awaitingToolInstall"},
        {AgentPhase::awaitingDryRun, "awaitingDryRun"},
        {AgentPhase::followingUp, "followingUp"},
        {AgentPhase::paused, "paused"},
    };
};

// The agent of the tab is busy: new requests wait in the queue and the launcher badge
// counts the tab. A preview waiting for approval is not busy, but it holds the queue.
bool isBusy(AgentPhase phase);
// A request typed now waits in the queue instead of starting.
bool holdsQueue(AgentPhase phase);

enum class AgentEventKind {
    submit,          // a request for the tab (typed or taken from the queue)
    browserStarted,  // the request went to the browser agent: no preview
    planNeedsApproval,
    planAutoApproved, // the approval decision lets the plan run at once
    planFailed,      // generation or freezing failed
    approve,
    dismiss,
    handOffRefused,  // the approved plan was not started (drift, another tab's envelope)
    sudoAsked,
    toolInstallAsked,
    dryRunAsked,
    answered,        // the user answered the question the run waits on
    runSucceeded,    // the run (or chain) ended; no further round
    runFailed,
    followUpWanted,  // the run asks for another round of the chain (unless a limit ends it)
    deliveryWanted,  // the run left WhatsApp sends undone: their plan is the chain's next round
    amendmentWanted, // the run stopped in the middle: an amended plan is generated if allowed
    chainEnded,      // the follow-up generation found nothing left, failed or hit its limit
    cancel,
    resumeQueue,
    discardQueue,
};

template <> struct RawEnum<AgentEventKind> {
    static constexpr std::pair<AgentEventKind, std::string_view> table[] = {
        {AgentEventKind::submit, "submit"},
        {AgentEventKind::browserStarted, "browserStarted"},
        {AgentEventKind::planNeedsApproval, "planNeedsApproval"},
        {AgentEventKind::planAutoApproved, "planAutoApproved"},
        {AgentEventKind::planFailed, "planFailed"},
        {AgentEventKind::approve, "approve"},
        {AgentEventKind::dismiss, "dismiss"},
        {AgentEventKind::handOffRefused, "handOffRefused"},
        {AgentEventKind::sudoAsked, "sudoAsked"},
        {AgentEventKind::toolInstallAsked, "toolInstallAsked"},
        {AgentEventKind::dryRunAsked, "dryRunAsked"},
        {AgentEventKind::answered, "answered"},
        {AgentEventKind::runSucceeded, "runSucceeded"},
        {AgentEventKind::runFailed, "runFailed"},
        {AgentEventKind::followUpWanted, "followUpWanted"},
        {AgentEventKind::deliveryWanted, "deliveryWanted"},
        {AgentEventKind::amendmentWanted, "amendmentWanted"},
        {AgentEventKind::chainEnded, "chainEnded"},
        {AgentEventKind::cancel, "cancel"},
        {AgentEventKind::resumeQueue, "resumeQueue"},
        {AgentEventKind::discardQueue, "discardQueue"},
    };
};

struct AgentEvent {
    AgentEventKind kind;
    // Requests wait in the tab's queue (after the event's own change to it).
    bool queueWaiting = false;
    // The queue is paused (after the event's own change to it).
    bool queuePaused = false;
    // A follow-up chain is under way: only then does a run go on to another round.
    bool chainActive = false;

    // amendmentWanted: how the run ended. An amendment is asked at most twice per
    // request, for a versioned plan whose run stopped with a failed step.
    struct Amendment {
        bool settled = false;       // the summary is the request's last word (a delivery's report)
        bool planVersioned = false; // the plan has versions an amendment can follow
        qint64 amendmentsSoFar = 0;
        bool stoppedMidway = false; // the verdict says partial or failed
        bool objectiveKnown = false;
        bool stepFailed = false;    // a step failed, was blocked or timed out
    } amendment{};

    // followUpWanted: where the chain stands after the round that just ran.
    struct Round {
        bool madeNoProgress = false; // it only repeated earlier commands with the same outcome
        int chainSteps = 0;          // the chain's steps so far, this round's included
        int chainRounds = 0;         // the chain's rounds so far, this one included
    } round{};
};

// What the session does after a transition; AgentSession::apply carries them out in
// this order (a cancelled task stops before the queue is held; a chain ended at a limit
// is written before it is cleared; the queue is unpaused before it advances).
enum class AgentEffect : unsigned {
    none = 0,
    enqueue = 1u << 0,            // the request waits in the queue
    startPlanning = 1u << 1,      // generate the request's plan
    showPreview = 1u << 2,        // show the plan and post the approval notice
    closePreview = 1u << 3,       // close the preview and withdraw the approval notice
    startRun = 1u << 4,           // hand the approved plan to the executor
    requeueRequest = 1u << 5,     // the failed request goes back first in the queue
    cancelTask = 1u << 6,         // cancel the generation or run, answer open questions
    pauseQueue = 1u << 7,         // the queue waits for the user (with a reason)
    // The chain ends at a limit instead of another round: its summary and run-log line.
    endNoProgress = 1u << 15,     // the round repeated earlier commands with the same outcome
    endAtStepLimit = 1u << 16,    // the chain ran its most steps
    endAtRoundLimit = 1u << 17,   // the chain ran its most rounds
    endChain = 1u << 8,           // the follow-up chain is over
    requestFollowUp = 1u << 9,    // generate the chain's next round
    proposeDelivery = 1u << 10,   // the delivery's sends as the chain's next round
    requestAmendment = 1u << 11,  // generate the amended plan
    unpauseQueue = 1u << 12,
    clearQueue = 1u << 13,
    advanceQueue = 1u << 14,      // start the next queued request when the tab is free
};
Q_DECLARE_FLAGS(AgentEffects, AgentEffect)
Q_DECLARE_OPERATORS_FOR_FLAGS(AgentEffects)

struct AgentTransition {
    AgentPhase phase;
    AgentEffects effects;
    // False: the event means nothing in this phase; the phase stays and nothing is done.
    bool accepted = true;
};

// The next phase and the effects of `event` in `phase`. Pure.
AgentTransition transition(AgentPhase phase, const AgentEvent &event);

// "idle", "submit", "startPlanning|showPreview": for logs and test names.
QString effectsText(AgentEffects effects);

} // namespace orv
