/*
 * Keeps one shared state per tab id in a hash and serves the selected tab's fields from it. The
 * getters read through activeAgentState(), which looks up without inserting; the setters write
 * through selectedForWriting(), which creates the state, and then emit changed(). The selected id
 * is asked of the tab list on each call, so nothing here needs updating when the selection moves.
 * cancelAgent() and cancelAllAgents() share cancelHoldingQueue(), which also pauses a queue that
 * still has requests.
 */
#include "app/TabAgentStates.h"

#include "app/TabAgentState.h"
#include "app/TabListState.h"
#include "platform/PathText.h"

#include <algorithm>

namespace orv {

// The tab list is held by reference, so it must outlive this object.
TabAgentStates::TabAgentStates(const TabListState &tabs, Clock clock, QObject *parent)
    : QObject(parent), m_tabs(tabs), m_clock(std::move(clock))
{}

TabAgentStates::~TabAgentStates() = default;

QDateTime TabAgentStates::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// ---- Any tab ----------------------------------------------------------------------------

std::shared_ptr<TabAgentState> TabAgentStates::find(const QUuid &tabId) const
{
    return m_states.value(tabId);
}

std::shared_ptr<TabAgentState> TabAgentStates::ensure(const QUuid &tabId)
{
    // operator[] inserts a null pointer for an unknown id. It is filled before returning, so the
    // hash keeps no null entry, and cancelAllAgents() dereferences its entries without a check.
    auto &state = m_states[tabId];
    if (!state)
        state = std::make_shared<TabAgentState>();
    return state;
}

void TabAgentStates::remove(const QUuid &tabId)
{
    // take() drops the entry before the cancel, so find() no longer returns it, while a run still
    // holding the shared pointer sees the cancelled state.
    if (const auto state = m_states.take(tabId))
        state->cancel();
}

qint64 TabAgentStates::runningCount() const
{
    qint64 count = 0;
    // Walks the tab list and not the hash, because ensure() accepts ids that no tab has; those are
    // not counted.
    for (const TerminalTab &tab : m_tabs.tabs()) {
        const auto state = find(tab.id);
        if (state && state->isAgentRunning)
            ++count;
    }
    return count;
}

void TabAgentStates::updateExplorerSelection(const QUuid &tabId, const QStringList &paths)
{
    QStringList normalized;
    normalized.reserve(paths.size());
    for (const QString &path : paths)
        normalized.append(PathText::standardized(path));
    // std::unique drops only adjacent equals, so the sort must come first, and standardising
    // before both lets two spellings of one path merge: b, a, b becomes a, b. The same paths
    // selected in another order therefore count as no change.
    std::sort(normalized.begin(), normalized.end());
    normalized.erase(std::unique(normalized.begin(), normalized.end()), normalized.end());

    // The state is made even when nothing differs: an empty selection for a new tab leaves an
    // empty state and emits nothing.
    const auto state = ensure(tabId);
    if (state->explorerSelectionPaths == normalized)
        return;
    state->explorerSelectionPaths = normalized;
    Q_EMIT changed();
}

// ---- The selected tab -------------------------------------------------------------------

std::shared_ptr<TabAgentState> TabAgentStates::activeAgentState() const
{
    const std::optional<QUuid> id = m_tabs.activeTabId();
    return id ? find(*id) : nullptr;
}

std::shared_ptr<TabAgentState> TabAgentStates::selectedForWriting()
{
    const std::optional<QUuid> id = m_tabs.activeTabId();
    return id ? ensure(*id) : nullptr;
}

// T is deduced from both arguments, which must agree exactly. Callers therefore pass
// std::optional<QString>() or qint64(0); std::nullopt or a plain 0 would not compile.
template <typename T> T TabAgentStates::readSelected(T TabAgentState::*field, T empty) const
{
    const auto state = activeAgentState();
    return state ? (*state).*field : empty;
}

// No comparison is made, so writing the value already stored still emits.
template <typename T> void TabAgentStates::writeSelected(T TabAgentState::*field, const T &value)
{
    if (const auto state = selectedForWriting())
        (*state).*field = value;
    Q_EMIT changed();
}

std::optional<QString> TabAgentStates::agentStatus() const
{
    return readSelected(&TabAgentState::agentStatus, std::optional<QString>());
}

QList<StepResult> TabAgentStates::agentResults() const
{
    return readSelected(&TabAgentState::agentResults, QList<StepResult>());
}

std::optional<QString> TabAgentStates::errorMessage() const
{
    return readSelected(&TabAgentState::errorMessage, std::optional<QString>());
}

std::optional<SuggestedCommand> TabAgentStates::suggestedCommand() const
{
    return readSelected(&TabAgentState::suggestedCommand, std::optional<SuggestedCommand>());
}

bool TabAgentStates::isShowingSudoPrompt() const
{
    return readSelected(&TabAgentState::isShowingSudoPrompt, false);
}

std::optional<double> TabAgentStates::agentElapsedTime() const
{
    const auto state = activeAgentState();
    if (!state || !state->startTime)
        return std::nullopt;
    // value_or() evaluates now() even when the end time is set, so the clock is read either way.
    // An end 1500 ms after the start gives 1.5.
    const QDateTime end = state->endTime.value_or(now());
    return double(state->startTime->msecsTo(end)) / 1000.0;
}

std::optional<AgentRunProgress> TabAgentStates::agentRunProgress() const
{
    const auto state = activeAgentState();
    if (!state || !state->runningPlan)
        return std::nullopt;
    // Two stored results and three commands in runningPlan give 2 of 5; no results and a plan
    // without commands give none, not 0 of 0.
    const qint64 done = state->agentResults.size();
    const qint64 total = done + state->runningPlan->commands.size();
    if (total < 1)
        return std::nullopt;
    return AgentRunProgress{std::min(done, total), total};
}

bool TabAgentStates::isAgentRunning() const
{
    return readSelected(&TabAgentState::isAgentRunning, false);
}

std::optional<RichOutput> TabAgentStates::lastRichOutput() const
{
    return readSelected(&TabAgentState::lastRichOutput, std::optional<RichOutput>());
}

std::optional<QDateTime> TabAgentStates::agentStartTime() const
{
    return readSelected(&TabAgentState::startTime, std::optional<QDateTime>());
}

std::optional<QUrl> TabAgentStates::browserURL() const
{
    return readSelected(&TabAgentState::browserURL, std::optional<QUrl>());
}

bool TabAgentStates::isShowingPlanPreview() const
{
    return readSelected(&TabAgentState::isShowingPlanPreview, false);
}

std::optional<AgentPlan> TabAgentStates::previewPlan() const
{
    return readSelected(&TabAgentState::previewPlan, std::optional<AgentPlan>());
}

std::optional<PlanVerdict> TabAgentStates::planVerdict() const
{
    return readSelected(&TabAgentState::planVerdict, std::optional<PlanVerdict>());
}

std::optional<AgentPlan> TabAgentStates::runningPlan() const
{
    return readSelected(&TabAgentState::runningPlan, std::optional<AgentPlan>());
}

qint64 TabAgentStates::runningPlanRound() const
{
    return readSelected(&TabAgentState::runningPlanRound, qint64(0));
}

std::optional<QString> TabAgentStates::thinkingPhase() const
{
    return readSelected(&TabAgentState::thinkingPhase, std::optional<QString>());
}

QStringList TabAgentStates::thinkingDetails() const
{
    return readSelected(&TabAgentState::thinkingDetails, QStringList());
}

std::optional<QString> TabAgentStates::streamingText() const
{
    return readSelected(&TabAgentState::streamingText, std::optional<QString>());
}

bool TabAgentStates::isShowingToolInstall() const
{
    return readSelected(&TabAgentState::isShowingToolInstall, false);
}

void TabAgentStates::setAgentStatus(const std::optional<QString> &value)
{
    writeSelected(&TabAgentState::agentStatus, value);
}

void TabAgentStates::setAgentResults(const QList<StepResult> &value)
{
    writeSelected(&TabAgentState::agentResults, value);
}

void TabAgentStates::setErrorMessage(const std::optional<QString> &value)
{
    writeSelected(&TabAgentState::errorMessage, value);
}

void TabAgentStates::setSuggestedCommand(const std::optional<SuggestedCommand> &value)
{
    writeSelected(&TabAgentState::suggestedCommand, value);
}

void TabAgentStates::setIsShowingSudoPrompt(bool value)
{
    writeSelected(&TabAgentState::isShowingSudoPrompt, value);
}

void TabAgentStates::openBrowser(const QUrl &url)
{
    writeSelected(&TabAgentState::browserURL, std::optional<QUrl>(url));
}

void TabAgentStates::closeBrowser()
{
    writeSelected(&TabAgentState::browserURL, std::optional<QUrl>());
}

void TabAgentStates::clearActiveTabConversation()
{
    if (const auto state = selectedForWriting())
        state->clearConversation();
    Q_EMIT changed();
}

namespace {
// Stops the run; requests still waiting stay, held with a question. `reason` has one
// "%1" for their number.
void cancelHoldingQueue(TabAgentState &state, const QString &reason)
{
    // cancel() leaves the queue alone, so the check below still sees the waiting requests. If
    // there are none, the pause fields keep what they had. With three, "%1" becomes 3 and
    // dequeueNext() returns none while queuePaused stays set.
    state.cancel();
    if (state.queue.isEmpty())
        return;
    state.queuePaused = true;
    state.queuePauseReason = reason.arg(state.queue.size());
}
} // namespace

void TabAgentStates::cancelAgent()
{
    const auto state = selectedForWriting();
    if (!state)
        return;
    cancelHoldingQueue(*state, QStringLiteral("Execução cancelada. %1 item(ns) aguardando."));
    Q_EMIT changed();
}

void TabAgentStates::cancelAllAgents()
{
    // Goes through the hash, so states whose id is not in the tab list are cancelled too.
    // std::as_const keeps the loop from detaching the implicitly shared hash.
    for (const auto &state : std::as_const(m_states))
        cancelHoldingQueue(*state, QStringLiteral("Execução interrompida. %1 item(ns) aguardando."));
    Q_EMIT changed();
}

} // namespace orv
