/*
 * Answers the agent panel's actions without running an agent. Submitting, approving a preview and
 * summarising show a brief "not available" status through the panel state. Dismissing a preview
 * and cancelling act on the real tab state, and the report is assembled from what that state
 * holds.
 */
#include "ui/agent/StandInAgentSink.h"

#include "app/AgentNotificationCenter.h"
#include "app/AppState.h"
#include "app/PanelState.h"
#include "app/TabAgentState.h"
#include "app/TabAgentStates.h"
#include "platform/OrvLog.h"

using namespace Qt::StringLiterals;

namespace orv {

void StandInAgentSink::submitOrEnqueue(const QString &request, const QList<FileAttachment> &attachments)
{
    // Logs sizes only, so the text of the request stays out of the log. The casts match the %lld
    // format whatever the width of the size type.
    qCInfo(OrvLog::general, "Agent request not run (no orchestration): %lld characters, %lld attachment(s)",
           qlonglong(request.size()), qlonglong(attachments.size()));
    m_state.panels().showTransientStatus(QString::fromUtf8(kNotAvailable));
}

void StandInAgentSink::approvePreview()
{
    m_state.panels().showTransientStatus(QString::fromUtf8(kNotAvailable));
}

void StandInAgentSink::dismissPreview()
{
    const std::optional<QUuid> id = m_state.activeTabId();
    if (!id)
        return;
    const auto agent = m_state.agents().find(*id);
    if (!agent)
        return;
    // The plan, its amendment and its guard results are cleared together with the approval
    // notification, so no part of a dismissed preview stays behind. notifyChanged() comes last, so
    // listeners see the finished state.
    agent->dismissPlanPreview();
    agent->executionPlan.reset();
    agent->pendingAmendment.reset();
    agent->previewGuardResults.clear();
    m_state.notifications().remove(AgentNotificationCenter::approvalId(*id));
    m_state.agents().notifyChanged();
}

void StandInAgentSink::cancel()
{
    m_state.agents().cancelAgent();
}

void StandInAgentSink::approveDryRun()
{
    m_state.panels().setIsShowingDryRunPreview(false);
}

void StandInAgentSink::cancelDryRun()
{
    m_state.panels().setIsShowingDryRunPreview(false);
}

void StandInAgentSink::summarizeConversation()
{
    m_state.panels().showTransientStatus(QString::fromUtf8(kNotAvailable));
}

bool StandInAgentSink::canSummarize() const
{
    const auto agent = m_state.agents().activeAgentState();
    // Needs an idle agent with an empty queue and at least one conversation turn; with no active
    // agent state the answer is false.
    return agent && !agent->isAgentRunning && agent->queue.isEmpty() && !agent->conversationTurns.isEmpty();
}

QString StandInAgentSink::runReportMarkdown() const
{
    // What the tab state knows of the run; the full report replaces this once it exists.
    const auto tab = m_state.activeTab();
    const auto agent = m_state.agents().activeAgentState();
    QString md = u"# Relatório do agente\n\n"_s;
    if (tab)
        md += u"- Aba: "_s + tab->title + u"\n- Pasta: `"_s + tab->currentDirectory + u"`\n"_s;
    // Without an agent state the report is just the heading and, if there is a tab, its title and
    // folder.
    if (!agent)
        return md;
    if (!agent->runningUserMessage.isEmpty())
        md += u"\n## Pedido\n\n"_s + agent->runningUserMessage + u'\n';
    if (agent->agentStatus)
        md += u"\n## Status\n\n"_s + *agent->agentStatus + u'\n';
    if (agent->errorMessage)
        md += u"\n## Erro\n\n"_s + *agent->errorMessage + u'\n';
    if (!agent->agentResults.isEmpty()) {
        md += u"\n## Passos\n"_s;
        // Each entry starts with its own line break, so the last one is ended after the loop. A
        // command ls that returned 0 gives "- `ls` → exit 0".
        for (const StepResult &result : agent->agentResults)
            md += u"\n- `"_s + result.command + u"` → exit "_s + QString::number(result.output.exitCode);
        md += u'\n';
    }
    return md;
}

} // namespace orv
