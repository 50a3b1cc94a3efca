// What a session does between runs: the tab summary and pin directives.
#include "agent/AgentSession.h"

#include "agent/AgentSessionPrivate.h"
#include "agent/PromptBuilder.h"
#include "agent/PromptEnvironment.h"
#include "agent/SessionSummarizer.h"

#include <QDir>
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

QString AgentSession::applyPinDirective(const PinDirective &directive, const std::optional<TerminalTab> &tab,
                                       const AgentSessionServices &services)
{
    QString scope;
    std::optional<QString> projectPath;
    if (directive.scope == PinDirective::Scope::global) {
        scope = QStringLiteral("globalmente");
    } else if (!tab || tab->currentDirectory.isEmpty()) {
        scope = QStringLiteral("globalmente (a aba não tem diretório válido)");
    } else {
        projectPath = QDir::cleanPath(tab->currentDirectory);
        QString shown = *projectPath;
        const QString home = QDir::homePath();
        if (shown == home || shown.startsWith(home + QLatin1Char('/')))
            shown = QLatin1Char('~') + shown.mid(home.size());
        scope = QStringLiteral("no projeto ") + shown;
    }
    if (services.pinMemory)
        services.pinMemory(directive.text, projectPath);
    return QStringLiteral("📌 Fixado ") + scope + QStringLiteral(": ") + directive.text;
}

} // namespace orv
