// What the selected tab's agent state asks of the shells.
#include "app/AppState.h"
#include "app/TabAgentState.h"
#include "app/TabAgentStates.h"
#include "app/TabListState.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"

namespace orv {

void AppState::runSuggestedCommand()
{
    const auto state = m_agents->activeAgentState();
    if (!state || !state->suggestedCommand)
        return;
    const std::optional<TerminalTab> tab = m_tabList->activeTab();
    if (!tab)
        return;
    const QString command = state->suggestedCommand->command;
    m_agents->setSuggestedCommand(std::nullopt);
    m_agents->setErrorMessage(std::nullopt);
    const auto session =
        m_sessionManager->session(m_tabList->effectiveSessionId(*tab), tab->currentDirectory);
    session->sendCommand(command);
}

} // namespace orv
