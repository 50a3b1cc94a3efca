// What the selected tab's agent state asks of the shells.
#include "app/AppState.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSessionManager.h"

namespace orv {

// Sends the selected tab's suggested command to that tab's shell, and does nothing unless there is
// both an active agent session with a suggestion and an active tab.
void AppState::runSuggestedCommand()
{
    const auto session = m_agents->activeSession();
    if (!session || !session->state().suggestedCommand)
        return;
    const std::optional<TerminalTab> tab = m_tabList->activeTab();
    if (!tab)
        return;
    // Taken before the suggestion is cleared, so the text is still there to send.
    const QString command = session->state().suggestedCommand->command;
    m_agents->setSuggestedCommand(std::nullopt);
    m_agents->setErrorMessage(std::nullopt);
    const auto shell = m_sessionManager->session(m_tabList->effectiveSessionId(*tab), tab->currentDirectory);
    shell->sendCommand(command);
}

} // namespace orv
