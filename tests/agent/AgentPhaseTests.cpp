// The phase table of a tab's agent: every phase, the events that move it and the
// effects the session must carry out, plus the events a phase must ignore.
#include "agent/AgentPhase.h"
#include "agent/AgentSessionServices.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using P = AgentPhase;
using K = AgentEventKind;

struct PhaseRow {
    P from;
    K event;
    bool queueWaiting;
    bool queuePaused;
    P to;
    const char *effects; // effectsText form; "refused" for an event the phase ignores
};

constexpr PhaseRow kPhaseRows[] = {
    // idle: a request starts at once; nothing else has anything to act on.
    {P::idle, K::submit, false, false, P::planning, "startPlanning"},
    {P::idle, K::browserStarted, false, false, P::running, "none"},
    {P::idle, K::approve, false, false, P::idle, "refused"},
    // The end of a run cancelled meanwhile still lands, and may hold the queue.
    {P::idle, K::runSucceeded, false, false, P::idle, "endChain|advanceQueue"},
    {P::idle, K::runFailed, true, false, P::paused, "pauseQueue|endChain"},
    // A queue a cancel already held keeps the cancel's reason.
    {P::idle, K::runFailed, true, true, P::paused, "endChain"},
    {P::idle, K::answered, false, false, P::idle, "refused"},
    {P::idle, K::cancel, false, false, P::idle, "cancelTask|endChain"},
    {P::idle, K::cancel, true, false, P::paused, "cancelTask|pauseQueue|endChain"},
    {P::idle, K::resumeQueue, false, false, P::idle, "unpauseQueue|advanceQueue"},
    // planning: requests typed meanwhile queue; the plan comes back one of three ways.
    {P::planning, K::submit, false, false, P::planning, "enqueue"},
    {P::planning, K::planNeedsApproval, false, false, P::awaitingApproval, "showPreview"},
    {P::planning, K::planAutoApproved, false, false, P::running, "startRun"},
    {P::planning, K::planFailed, true, true, P::paused, "requeueRequest|pauseQueue|endChain"},
    {P::planning, K::cancel, false, false, P::idle, "cancelTask|endChain"},
    {P::planning, K::cancel, true, false, P::paused, "cancelTask|pauseQueue|endChain"},
    {P::planning, K::approve, false, false, P::planning, "refused"},
    {P::planning, K::runSucceeded, false, false, P::planning, "refused"},
    // awaitingApproval: holds the queue; only its buttons close it, a stop leaves it up.
    {P::awaitingApproval, K::submit, false, false, P::awaitingApproval, "enqueue"},
    {P::awaitingApproval, K::approve, true, false, P::running, "closePreview|startRun"},
    {P::awaitingApproval, K::dismiss, true, false, P::idle, "closePreview|endChain|advanceQueue"},
    {P::awaitingApproval, K::dismiss, true, true, P::paused, "closePreview|endChain|advanceQueue"},
    {P::awaitingApproval, K::cancel, true, false, P::awaitingApproval, "cancelTask|pauseQueue|endChain"},
    {P::awaitingApproval, K::runSucceeded, false, false, P::awaitingApproval, "refused"},
    {P::awaitingApproval, K::planNeedsApproval, false, false, P::awaitingApproval, "refused"},
    // running: questions suspend it, the end decides between rest, a follow-up round and
    // an amended plan.
    {P::running, K::submit, false, false, P::running, "enqueue"},
    {P::running, K::sudoAsked, false, false, P::awaitingSudo, "none"},
    {P::running, K::toolInstallAsked, false, false, P::awaitingToolInstall, "none"},
    {P::running, K::dryRunAsked, false, false, P::awaitingDryRun, "none"},
    {P::running, K::runSucceeded, false, false, P::idle, "endChain|advanceQueue"},
    {P::running, K::runSucceeded, true, true, P::paused, "endChain|advanceQueue"},
    {P::running, K::runFailed, false, false, P::idle, "pauseQueue|endChain"},
    {P::running, K::runFailed, true, false, P::paused, "pauseQueue|endChain"},
    {P::running, K::followUpWanted, false, false, P::followingUp, "requestFollowUp"},
    {P::running, K::deliveryWanted, false, false, P::followingUp, "proposeDelivery"},
    {P::planning, K::deliveryWanted, false, false, P::planning, "refused"},
    // An amendment's own guard has its table below; a run's end alone allows none.
    {P::running, K::amendmentWanted, false, false, P::running, "refused"},
    {P::running, K::handOffRefused, false, false, P::idle, "endChain|advanceQueue"},
    {P::running, K::cancel, true, false, P::paused, "cancelTask|pauseQueue|endChain"},
    {P::running, K::answered, false, false, P::running, "refused"},
    {P::running, K::dismiss, false, false, P::running, "refused"},
    // Each question is answered once; a cancel while it waits answers it for the user.
    {P::awaitingSudo, K::answered, false, false, P::running, "none"},
    {P::awaitingSudo, K::submit, false, false, P::awaitingSudo, "enqueue"},
    {P::awaitingSudo, K::cancel, false, false, P::idle, "cancelTask|endChain"},
    {P::awaitingSudo, K::runSucceeded, false, false, P::awaitingSudo, "refused"},
    {P::awaitingToolInstall, K::answered, false, false, P::running, "none"},
    {P::awaitingToolInstall, K::cancel, true, false, P::paused, "cancelTask|pauseQueue|endChain"},
    {P::awaitingToolInstall, K::sudoAsked, false, false, P::awaitingToolInstall, "refused"},
    {P::awaitingDryRun, K::answered, false, false, P::running, "none"},
    {P::awaitingDryRun, K::runFailed, false, false, P::idle, "pauseQueue|endChain"},
    {P::awaitingDryRun, K::cancel, false, false, P::idle, "cancelTask|endChain"},
    // followingUp: the next round is planned like a first plan, or the chain ends.
    {P::followingUp, K::submit, false, false, P::followingUp, "enqueue"},
    {P::followingUp, K::planNeedsApproval, false, false, P::awaitingApproval, "showPreview"},
    {P::followingUp, K::planAutoApproved, false, false, P::running, "startRun"},
    {P::followingUp, K::chainEnded, true, false, P::idle, "endChain|advanceQueue"},
    {P::followingUp, K::chainEnded, true, true, P::paused, "endChain|advanceQueue"},
    {P::followingUp, K::cancel, false, false, P::idle, "cancelTask|endChain"},
    {P::followingUp, K::planFailed, false, false, P::followingUp, "refused"},
    // paused: a new request still starts; the queue waits for resume or discard.
    {P::paused, K::submit, true, true, P::planning, "startPlanning"},
    {P::paused, K::browserStarted, true, true, P::running, "none"},
    {P::paused, K::resumeQueue, true, false, P::idle, "unpauseQueue|advanceQueue"},
    {P::paused, K::discardQueue, false, false, P::idle, "clearQueue"},
    {P::paused, K::approve, true, true, P::paused, "refused"},
    {P::paused, K::cancel, true, true, P::paused, "cancelTask|pauseQueue|endChain"},
};

TEST(AgentPhaseTable, EveryPhaseMovesAsTheTableSays)
{
    for (const PhaseRow &row : kPhaseRows) {
        SCOPED_TRACE(toRaw(row.from).toStdString() + " + " + toRaw(row.event).toStdString()
                     + (row.queueWaiting ? " (queue waiting" : " (queue empty")
                     + (row.queuePaused ? ", paused)" : ")"));
        // With a chain under way: the chain's own guards have their table below.
        const AgentTransition t =
            transition(row.from, AgentEvent{row.event, row.queueWaiting, row.queuePaused, true});
        const bool refused = std::string_view(row.effects) == "refused";
        EXPECT_EQ(t.accepted, !refused);
        EXPECT_EQ(toRaw(t.phase), toRaw(row.to));
        if (!refused)
            EXPECT_EQ(effectsText(t.effects).toStdString(), row.effects);
        else
            EXPECT_EQ(t.effects, AgentEffects(AgentEffect::none));
    }
}

// Another round (a follow-up or a delivery's sends) joins only a chain under way; an
// amendment starts from any run.
TEST(AgentPhaseTable, TheChainsRoundsAreGuardedByTheChain)
{
    struct ChainRow {
        K event;
        bool chainActive;
        const char *effects;
    };
    constexpr ChainRow rows[] = {
        {K::followUpWanted, true, "requestFollowUp"},
        {K::followUpWanted, false, "refused"},
        {K::deliveryWanted, true, "proposeDelivery"},
        {K::deliveryWanted, false, "refused"},
        {K::amendmentWanted, false, "requestAmendment"},
    };
    for (const ChainRow &row : rows) {
        SCOPED_TRACE(toRaw(row.event).toStdString() + (row.chainActive ? " (chain)" : " (no chain)"));
        AgentEvent event{row.event, false, false, row.chainActive};
        event.amendment = {false, true, 0, true, true, true};
        const AgentTransition t = transition(P::running, event);
        const bool refused = std::string_view(row.effects) == "refused";
        EXPECT_EQ(t.accepted, !refused);
        EXPECT_EQ(refused ? std::string("refused") : effectsText(t.effects).toStdString(), row.effects);
        EXPECT_EQ(toRaw(t.phase), toRaw(refused ? P::running : t.phase));
    }
}

// An amended plan is asked for at most twice, after a versioned plan's run stopped in
// the middle with a failed step; otherwise the run's end goes on (refused). A run no
// longer running is not amended and goes no further.
TEST(AgentPhaseTable, AnAmendmentIsGuardedByHowTheRunEnded)
{
    struct AmendmentRow {
        const char *name;
        P from;
        AgentEvent::Amendment facts;
        P to;
        const char *effects;
    };
    // settled, planVersioned, amendmentsSoFar, stoppedMidway, objectiveKnown, stepFailed
    const AmendmentRow rows[] = {
        {"first amendment", P::running, {false, true, 0, true, true, true}, P::planning, "requestAmendment"},
        {"second amendment", P::running, {false, true, 1, true, true, true}, P::planning, "requestAmendment"},
        {"a third is not asked", P::running, {false, true, 2, true, true, true}, P::running, "refused"},
        {"a delivery's report is the last word", P::running, {true, true, 0, true, true, true}, P::running,
         "refused"},
        {"no versioned plan", P::running, {false, false, 0, true, true, true}, P::running, "refused"},
        {"the run met its verdict", P::running, {false, true, 0, false, true, true}, P::running, "refused"},
        {"no objective to amend", P::running, {false, true, 0, true, false, true}, P::running, "refused"},
        {"no step failed", P::running, {false, true, 0, true, true, false}, P::running, "refused"},
        {"the run was stopped meanwhile", P::idle, {false, true, 0, true, true, true}, P::idle, "none"},
        {"stopped, and another request plans", P::planning, {false, true, 0, true, true, true}, P::planning,
         "none"},
    };
    for (const AmendmentRow &row : rows) {
        SCOPED_TRACE(row.name);
        AgentEvent event{K::amendmentWanted, false, false, true};
        event.amendment = row.facts;
        const AgentTransition t = transition(row.from, event);
        const bool refused = std::string_view(row.effects) == "refused";
        EXPECT_EQ(t.accepted, !refused);
        EXPECT_EQ(toRaw(t.phase), toRaw(row.to));
        EXPECT_EQ(refused ? std::string("refused") : effectsText(t.effects).toStdString(), row.effects);
    }
}

// A chain that wants another round ends instead at its first limit reached: a round
// that brought nothing new, then the step limit, then the round limit.
TEST(AgentPhaseTable, TheChainEndsAtItsLimitsInsteadOfAnotherRound)
{
    struct LimitRow {
        const char *name;
        AgentEvent::Round round;
        bool queueWaiting;
        bool queuePaused;
        P to;
        const char *effects;
    };
    // madeNoProgress, chainSteps, chainRounds
    const LimitRow rows[] = {
        {"under every limit", {false, 39, 11}, false, false, P::followingUp, "requestFollowUp"},
        {"no progress", {true, 2, 2}, false, false, P::idle, "endNoProgress|endChain|advanceQueue"},
        {"no progress first", {true, 40, 12}, false, false, P::idle, "endNoProgress|endChain|advanceQueue"},
        {"step limit", {false, 40, 3}, false, false, P::idle, "endAtStepLimit|endChain|advanceQueue"},
        {"step limit before the rounds", {false, 41, 12}, false, false, P::idle,
         "endAtStepLimit|endChain|advanceQueue"},
        {"round limit", {false, 12, 12}, false, false, P::idle, "endAtRoundLimit|endChain|advanceQueue"},
        {"round limit, paused queue", {false, 12, 12}, true, true, P::paused,
         "endAtRoundLimit|endChain|advanceQueue"},
    };
    for (const LimitRow &row : rows) {
        SCOPED_TRACE(row.name);
        AgentEvent event{K::followUpWanted, row.queueWaiting, row.queuePaused, true};
        event.round = row.round;
        const AgentTransition t = transition(P::running, event);
        EXPECT_TRUE(t.accepted);
        EXPECT_EQ(toRaw(t.phase), toRaw(row.to));
        EXPECT_EQ(effectsText(t.effects).toStdString(), row.effects);
        // Without a chain under way there is no round to end.
        event.chainActive = false;
        EXPECT_FALSE(transition(P::running, event).accepted);
    }
}

TEST(AgentPhaseTable, CoversEveryPhaseAndEveryEvent)
{
    for (const AgentPhase phase : allCases<AgentPhase>()) {
        const bool listed = std::any_of(std::begin(kPhaseRows), std::end(kPhaseRows),
                                        [&](const PhaseRow &row) { return row.from == phase; });
        EXPECT_TRUE(listed) << toRaw(phase).toStdString();
    }
    for (const AgentEventKind kind : allCases<AgentEventKind>()) {
        const bool listed = std::any_of(std::begin(kPhaseRows), std::end(kPhaseRows),
                                        [&](const PhaseRow &row) { return row.event == kind; });
        EXPECT_TRUE(listed) << toRaw(kind).toStdString();
    }
}

// A cancel must never leave a run waiting on a question, and no phase may take a
// second request beside the first: from every busy phase a cancel lands at rest, and
// a submit only queues.
TEST(AgentPhaseTable, BusyPhasesQueueRequestsAndCancelToRest)
{
    for (const AgentPhase phase : allCases<AgentPhase>()) {
        SCOPED_TRACE(toRaw(phase).toStdString());
        const AgentTransition submitted = transition(phase, {AgentEventKind::submit});
        EXPECT_EQ(submitted.effects.testFlag(AgentEffect::enqueue), holdsQueue(phase));
        EXPECT_EQ(submitted.effects.testFlag(AgentEffect::startPlanning), !holdsQueue(phase));
        if (!isBusy(phase))
            continue;
        const AgentTransition cancelled = transition(phase, {AgentEventKind::cancel});
        EXPECT_FALSE(isBusy(cancelled.phase));
        EXPECT_TRUE(cancelled.effects.testFlag(AgentEffect::cancelTask));
    }
}

// The start-up wiring checks this list: an unset hook the session cannot run without is
// named, never silently skipped.
TEST(AgentSessionServices, NameTheRequiredHooksLeftUnset)
{
    AgentSessionServices services;
    EXPECT_EQ(services.missingRequired(),
              (QStringList{"liveTab", "terminal", "requestContext", "router", "executorServices", "writablePaths",
                           "tabKinds"}));
    services.liveTab = [](const QUuid &) { return std::optional<TerminalTab>(); };
    services.appendHistory = [](const HistoryEntry &) {};
    EXPECT_FALSE(services.missingRequired().contains(QStringLiteral("liveTab")));
    EXPECT_EQ(services.missingRequired().size(), 6) << "optional hooks are not required";
}

} // namespace
} // namespace orv
