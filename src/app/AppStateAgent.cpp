// The agent state of tabs as the main window's views reach it: any tab's through
// agentState(), the selected tab's through the accessors.
#include "app/AppState.h"
#include "app/TabAgentState.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"

namespace orv {

std::shared_ptr<TabAgentState> AppState::agentState(const QUuid &tabId)
{
    auto &state = m_tabAgentStates[tabId];
    if (!state)
        state = std::make_shared<TabAgentState>();
    return state;
}

std::shared_ptr<TabAgentState> AppState::selectedAgentState()
{
    return m_activeTabId ? agentState(*m_activeTabId) : nullptr;
}

template <typename T> T AppState::readSelected(T TabAgentState::*field, T empty)
{
    const auto state = selectedAgentState();
    return state ? (*state).*field : empty;
}

template <typename T> void AppState::writeSelected(T TabAgentState::*field, const T &value)
{
    if (const auto state = selectedAgentState())
        (*state).*field = value;
    notifyTabStateChanged();
}

std::optional<QString> AppState::agentStatus()
{
    return readSelected(&TabAgentState::agentStatus, std::optional<QString>());
}

void AppState::setAgentStatus(const std::optional<QString> &value)
{
    writeSelected(&TabAgentState::agentStatus, value);
}

QList<StepResult> AppState::agentResults()
{
    return readSelected(&TabAgentState::agentResults, QList<StepResult>());
}

void AppState::setAgentResults(const QList<StepResult> &value)
{
    writeSelected(&TabAgentState::agentResults, value);
}

std::optional<QString> AppState::errorMessage()
{
    return readSelected(&TabAgentState::errorMessage, std::optional<QString>());
}

void AppState::setErrorMessage(const std::optional<QString> &value)
{
    writeSelected(&TabAgentState::errorMessage, value);
}

std::optional<SuggestedCommand> AppState::suggestedCommand()
{
    return readSelected(&TabAgentState::suggestedCommand, std::optional<SuggestedCommand>());
}

void AppState::setSuggestedCommand(const std::optional<SuggestedCommand> &value)
{
    writeSelected(&TabAgentState::suggestedCommand, value);
}

bool AppState::isShowingSudoPrompt()
{
    return readSelected(&TabAgentState::isShowingSudoPrompt, false);
}

void AppState::setIsShowingSudoPrompt(bool value)
{
    writeSelected(&TabAgentState::isShowingSudoPrompt, value);
}

std::optional<double> AppState::agentElapsedTime()
{
    const auto state = selectedAgentState();
    if (!state || !state->startTime)
        return std::nullopt;
    const QDateTime end = state->endTime.value_or(now());
    return double(state->startTime->msecsTo(end)) / 1000.0;
}

std::optional<AgentRunProgress> AppState::agentRunProgress()
{
    const auto state = selectedAgentState();
    if (!state || !state->runningPlan)
        return std::nullopt;
    const qint64 done = state->agentResults.size();
    const qint64 total = done + state->runningPlan->commands.size();
    if (total < 1)
        return std::nullopt;
    return AgentRunProgress{std::min(done, total), total};
}

std::shared_ptr<TabAgentState> AppState::activeAgentState()
{
    return selectedAgentState();
}

bool AppState::isAgentRunning()
{
    return readSelected(&TabAgentState::isAgentRunning, false);
}

std::optional<RichOutput> AppState::lastRichOutput()
{
    return readSelected(&TabAgentState::lastRichOutput, std::optional<RichOutput>());
}

std::optional<QDateTime> AppState::agentStartTime()
{
    return readSelected(&TabAgentState::startTime, std::optional<QDateTime>());
}

std::optional<QUrl> AppState::browserURL()
{
    return readSelected(&TabAgentState::browserURL, std::optional<QUrl>());
}

bool AppState::isShowingPlanPreview()
{
    return readSelected(&TabAgentState::isShowingPlanPreview, false);
}

std::optional<AgentPlan> AppState::previewPlan()
{
    return readSelected(&TabAgentState::previewPlan, std::optional<AgentPlan>());
}

std::optional<PlanVerdict> AppState::planVerdict()
{
    return readSelected(&TabAgentState::planVerdict, std::optional<PlanVerdict>());
}

std::optional<AgentPlan> AppState::runningPlan()
{
    return readSelected(&TabAgentState::runningPlan, std::optional<AgentPlan>());
}

qint64 AppState::runningPlanRound()
{
    return readSelected(&TabAgentState::runningPlanRound, qint64(0));
}

std::optional<QString> AppState::thinkingPhase()
{
    return readSelected(&TabAgentState::thinkingPhase, std::optional<QString>());
}

QStringList AppState::thinkingDetails()
{
    return readSelected(&TabAgentState::thinkingDetails, QStringList());
}

std::optional<QString> AppState::streamingText()
{
    return readSelected(&TabAgentState::streamingText, std::optional<QString>());
}

bool AppState::isShowingToolInstall()
{
    return readSelected(&TabAgentState::isShowingToolInstall, false);
}

void AppState::clearActiveTabConversation()
{
    if (const auto state = selectedAgentState())
        state->clearConversation();
    notifyTabStateChanged();
}

void AppState::openBrowser(const QUrl &url)
{
    writeSelected(&TabAgentState::browserURL, std::optional<QUrl>(url));
}

void AppState::closeBrowser()
{
    writeSelected(&TabAgentState::browserURL, std::optional<QUrl>());
}

void AppState::runSuggestedCommand()
{
    const auto state = selectedAgentState();
    if (!state || !state->suggestedCommand)
        return;
    const std::optional<TerminalTab> tab = activeTab();
    if (!tab)
        return;
    const QString command = state->suggestedCommand->command;
    setSuggestedCommand(std::nullopt);
    setErrorMessage(std::nullopt);
    const auto session = m_sessionManager->session(effectiveSessionId(*tab), tab->currentDirectory);
    session->sendCommand(command);
}

namespace {
// Stops the run; requests still waiting stay, held with a question. `reason` has one
// "%1" for their number.
void cancelHoldingQueue(TabAgentState &state, const QString &reason)
{
    state.cancel();
    if (state.queue.isEmpty())
        return;
    state.queuePaused = true;
    state.queuePauseReason = reason.arg(state.queue.size());
}
} // namespace

void AppState::cancelAgent()
{
    const auto state = selectedAgentState();
    if (!state)
        return;
    cancelHoldingQueue(*state, QStringLiteral("Execução cancelada. %1 item(ns) aguardando."));
    notifyTabStateChanged();
}

void AppState::cancelAllAgents()
{
    for (const auto &state : std::as_const(m_tabAgentStates))
        cancelHoldingQueue(*state, QStringLiteral("Execução interrompida. %1 item(ns) aguardando."));
    notifyTabStateChanged();
}

} // namespace orv
