// What a session does between runs: the tab summary.
#include "agent/AgentSession.h"

#include "agent/AgentSessionPrivate.h"
#include "agent/PromptBuilder.h"
#include "agent/PromptEnvironment.h"
#include "agent/SessionSummarizer.h"

#include <QThreadPool>

namespace orv {

bool AgentSession::canSummarize() const
{
    return !isAgentRunning() && m_state.queue.isEmpty() && m_state.conversationTurns.size() >= 2;
}

void AgentSession::summarizeConversation()
{
    const std::optional<TerminalTab> tab = services().liveTab(m_tabId);
    if (!tab || !canSummarize())
        return;
    const QList<ConversationTurn> turns = m_state.conversationTurns;
    setAgentStatus(QStringLiteral("Resumindo sessão..."));
    const ModelRouter router = services().router();
    const PromptEnvironment environment = promptEnvironment();
    const ProviderType provider = tab->provider;
    const QString model = tab->model;
    QPointer<AgentSession> self(this);
    ++d->summariesInFlight;
    noteWork();
    // Not tracked as a task: a stop leaves it, and requests sent meanwhile run as usual.
    QThreadPool::globalInstance()->start([=] {
        const auto llm = router.provider(provider, model, false);
        const LLMResult<QString> reply =
            SessionSummarizer::summarize(turns, *llm, PromptBuilder(environment), CancellationToken());
        postToSession(self, [=](AgentSession &s) {
            --s.d->summariesInFlight;
            s.noteWork();
            if (!reply)
                s.setErrorMessage(reply.error().userDescription());
            s.replaceWithSummary(turns, reply ? *reply : QString());
        });
    });
}

} // namespace orv
