// What a session does between runs: the tab summary, pin directives and the run report.
#include "agent/AgentSession.h"

#include "agent/AgentRunReport.h"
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
    // This copy serves twice: it is the text the model condenses, and later the prefix
    // replaceWithSummary() compares with the conversation. Turns added while the model works are
    // not in it, so the summary does not swallow them.
    const QList<ConversationTurn> turns = m_state.conversationTurns;
    setAgentStatus(QStringLiteral("Resumindo sessão..."));
    // The router, environment, provider and model are taken here, on the GUI thread, and the task
    // captures them by value. The pool thread therefore never reads the session or the tab, which
    // may change meanwhile.
    const ModelRouter router = services().router();
    const PromptEnvironment environment = promptEnvironment();
    const ProviderType provider = tab->provider;
    const QString model = tab->model;
    // The tab may close before the model answers. The task holds this guarded pointer instead of
    // `this`, because a raw pointer would dangle by then.
    QPointer<AgentSession> self(this);
    // Raised before the task starts and lowered only in the posted answer, on success and failure
    // alike, so isWorking() covers the whole wait. Each change is followed by noteWork(), which
    // emits only when the overall answer flips.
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
            // A failed reply passes an empty text, which leaves the turns as they were; only the
            // error message shows.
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
        // A project directive without a folder to attach to falls back to a global memory, and the
        // confirmation says so.
        scope = QStringLiteral("globalmente (a aba não tem diretório válido)");
    } else {
        // Cleaning drops a trailing slash and "..", so "/home/ana/app/" and "/home/ana/app" name
        // the same project.
        projectPath = QDir::cleanPath(tab->currentDirectory);
        QString shown = *projectPath;
        const QString home = QDir::homePath();
        // The slash keeps sibling folders apart: with home "/home/ana", "/home/ana/app" becomes
        // "~/app", but "/home/anabel" stays whole. Only the displayed text is shortened; the store
        // gets the full path.
        if (shown == home || shown.startsWith(home + QLatin1Char('/')))
            shown = QLatin1Char('~') + shown.mid(home.size());
        scope = QStringLiteral("no projeto ") + shown;
    }
    // An empty projectPath is what marks the memory as global.
    if (services.pinMemory)
        services.pinMemory(directive.text, projectPath);
    return QStringLiteral("📌 Fixado ") + scope + QStringLiteral(": ") + directive.text;
}

AgentRunReport::Snapshot AgentSession::tabSnapshot(const std::optional<TerminalTab> &tab,
                                                  const AgentSessionServices &services, const QString &request)
{
    AgentRunReport::Snapshot s;
    const QString version = QCoreApplication::applicationVersion();
    s.appVersion = version.isEmpty() ? QStringLiteral("?") : version;
    s.build = s.appVersion;
    s.timestamp = QDateTime::currentDateTime();
    // Without a tab, the snapshot carries just the application fields and the time.
    if (!tab)
        return s;
    s.tabMode = toRaw(tab->tabMode);
    s.tabTitle = tab->title;
    s.directory = tab->currentDirectory;
    s.provider = displayName(tab->provider);
    s.model = tab->model;
    s.approvalMode = label(tab->approvalMode);
    if (services.requestContext)
        s.contextExtra = services.requestContext(*tab, request);
    return s;
}

AgentRunReport::Snapshot AgentSession::runSnapshot() const
{
    const AgentSessionState &state = m_state;
    AgentRunReport::Snapshot s = tabSnapshot(services().liveTab(m_tabId), services(), state.runningUserMessage);
    // The request: the running one, else the one being planned, else the next queued
    // one, else the last one answered.
    if (!state.runningUserMessage.isEmpty())
        s.userMessage = state.runningUserMessage;
    else if (state.pendingAgentMessage)
        s.userMessage = *state.pendingAgentMessage;
    else if (!state.queue.isEmpty())
        s.userMessage = state.queue.first().text;
    else if (!state.conversationTurns.isEmpty())
        s.userMessage = state.conversationTurns.last().userMessage;
    for (const FileAttachment &attachment : state.fileAttachments)
        s.attachments.append(attachment.fileName);
    // Once the preview is closed, the report falls back to the last generated plan.
    s.previewPlan = state.previewPlan ? state.previewPlan : state.lastGeneratedPlan;
    s.runningPlan = state.runningPlan;
    s.executionPlan = state.executionPlan;
    s.verdict = state.planVerdict;
    s.results = state.agentResults;
    s.status = state.agentStatus;
    s.error = state.errorMessage;
    s.thinkingPhase = state.thinkingPhase;
    s.thinkingDetails = state.thinkingDetails;
    s.conversationTurns = state.conversationTurns;
    // A run still going has no endTime and is measured up to now. For example, 2500 ms between
    // start and end gives 2.5 seconds.
    if (state.startTime)
        s.elapsed = double(state.startTime->msecsTo(state.endTime.value_or(now()))) / 1000.0;
    s.approvedEnvelope = state.lastApprovedEnvelope;
    return s;
}

} // namespace orv
