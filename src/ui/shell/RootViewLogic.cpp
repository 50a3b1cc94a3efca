/*
 * Turns the tabs and their agents' state into plain values and decides from them what the window
 * shows. RootViewFacts::read takes the snapshot, and the RootViewLogic functions work on that
 * snapshot alone, so they need neither widgets nor live state. DividerDrag holds the ratio a drag
 * began with. CompletionNotice gathers the text of a finished run, while CompletionNoticeGate
 * remembers the last announced run of each tab and so is the part with lasting state.
 */
#include "ui/shell/RootViewLogic.h"

#include "agent/TabKindRegistry.h"
#include "app/AgentSessions.h"
#include "app/TabOperations.h"
#include "platform/Graphemes.h"
#include "ui/base/DividerRatio.h"

#include <algorithm>

namespace orv {

// Each early return leaves the remaining facts at their defaults, so a missing tab or agent gives
// false for everything not yet read.
RootViewFacts RootViewFacts::read(const TabOperations &tabs, const TabKindRegistry &kinds, const AgentSessions &agents)
{
    RootViewFacts facts;
    const std::optional<TerminalTab> tab = tabs.activeTab();
    if (!tab)
        return facts;
    facts.activeTabMode = tab->tabMode;
    facts.activeTabIsShell = kinds.kind(tab->tabMode).ownShell;
    const std::shared_ptr<AgentSession> agent = agents.find(tab->id);
    if (!agent)
        return facts; // a tab without agent state reads as idle
    facts.isAgentRunning = agent->isAgentRunning();
    facts.hasAgentStatus = agent->state().agentStatus.has_value();
    facts.hasAgentResults = !agent->state().agentResults.isEmpty();
    facts.isShowingPlanPreview = agent->isShowingPlanPreview();
    facts.hasPreviewPlan = agent->state().previewPlan.has_value();
    facts.hasBrowserURL = agent->state().browserURL.has_value();
    return facts;
}

namespace RootViewLogic {

bool hasResults(const RootViewFacts &facts)
{
    if (!facts.activeTabMode)
        return false;
    return facts.isAgentRunning || facts.hasAgentResults || facts.hasAgentStatus;
}

bool showsResultsColumn(const RootViewFacts &facts)
{
    // The preview flag alone opens the column, even when no plan is held; showsPlanPreview also
    // asks for the plan.
    return hasResults(facts) || (facts.activeTabMode && facts.isShowingPlanPreview);
}

bool showsPlanPreview(const RootViewFacts &facts)
{
    return facts.activeTabMode && facts.isShowingPlanPreview && facts.hasPreviewPlan;
}

bool showsWelcome(bool showWelcome, const RootViewFacts &facts)
{
    // A status text is not tested here, so by itself it does not hide the overlay; the caller's
    // flag has to do that.
    return showWelcome && facts.activeTabIsShell && !facts.isAgentRunning
        && !facts.hasAgentResults && !facts.isShowingPlanPreview && !facts.hasBrowserURL;
}

SplitHeights splitHeights(double totalHeight, double terminalRatio, bool resultsShown, double resultsMinimum)
{
    if (!resultsShown)
        return {totalHeight, 0, 0};
    // With a height of 600, a ratio of 0.6 and a results minimum of 300, roomLeft is 295, so the
    // content gets 295 instead of 360 and the results get 300. With a minimum of 550, roomLeft is
    // only 45 and the floor of 0.15 holds the content at 90.
    const double roomLeft = totalHeight - kDragHandleHeight - resultsMinimum;
    const double content =
        std::min(totalHeight * terminalRatio, std::max(roomLeft, totalHeight * kMinimumTerminalRatio));
    return {content, kDragHandleHeight, totalHeight - content - kDragHandleHeight};
}

double planPreviewFocusRatio(double terminalRatio)
{
    return terminalRatio > kPlanPreviewFocusRatio ? kPlanPreviewFocusRatio : terminalRatio;
}

std::optional<QString> lastSessionErrorText(const std::optional<QString> &crashLogText)
{
    if (!crashLogText)
        return std::nullopt;
    const QString &text = *crashLogText;
    // A record is "[<time>]\n<text>\n\n"; a failed agent run saved its text as
    // "AgentExecutor error: <detail>". That is no crash of the application.
    static const QString kAgentErrorPrefix = QStringLiteral("AgentExecutor error: ");
    // Stays 0 when the text has no time line, so the prefix is then looked for at the very start.
    qsizetype bodyStart = 0;
    if (text.startsWith(u'[')) {
        const qsizetype lineEnd = text.indexOf(u'\n');
        // Requiring lineEnd above 0 also covers a text without a line break, where indexOf gives
        // -1 and at() would be out of range.
        if (lineEnd > 0 && text.at(lineEnd - 1) == u']')
            bodyStart = lineEnd + 1;
    }
    if (QStringView(text).mid(bodyStart).startsWith(kAgentErrorPrefix)) {
        const QString detail = text.mid(bodyStart + kAgentErrorPrefix.size()).trimmed();
        return QStringLiteral("A última execução do agente falhou na sessão anterior.\n")
            + Graphemes::prefix(detail, 300);
    }
    // Unlike the agent's detail, the crash text keeps its time line, which counts towards the 300.
    return QStringLiteral("O app fechou inesperadamente na última sessão.\n") + Graphemes::prefix(text, 300);
}

} // namespace RootViewLogic

void DividerDrag::begin(double terminalRatio)
{
    m_startRatio = terminalRatio;
}

double DividerDrag::ratioAfter(double translation, double totalHeight) const
{
    return draggedRatio(m_startRatio.value_or(RootViewLogic::kInitialTerminalRatio), translation, totalHeight,
                        RootViewLogic::kMinimumTerminalRatio, RootViewLogic::kMaximumTerminalRatio);
}

CompletionNotice CompletionNotice::of(const std::optional<TerminalTab> &activeTab, const AgentSessionState *agent)
{
    CompletionNotice notice;
    // Stands as the summary when there is no tab, no agent or no status text.
    notice.summary = QStringLiteral("Pronto");
    if (activeTab)
        notice.tabTitle = activeTab->title;
    if (!activeTab || !agent)
        return notice;
    if (agent->agentStatus)
        notice.summary = *agent->agentStatus;
    if (!agent->agentResults.isEmpty()) {
        // The command comes from the first result and the output from the last: after three
        // results, the notice pairs the first command with the third one's stdout.
        notice.userInput = agent->agentResults.first().command;
        notice.output = agent->agentResults.last().output.stdoutText;
    }
    notice.isError = agent->errorMessage.has_value();
    return notice;
}

// Does not check that the run has ended, so call it only for finished runs: a mark taken earlier
// would differ once the end time is set, and the run would be admitted twice.
bool CompletionNoticeGate::admit(const QUuid &tabId, const AgentSessionState &agent)
{
    const RunMark mark{agent.startTime, agent.endTime};
    const auto it = m_announced.constFind(tabId);
    if (it != m_announced.constEnd() && *it == mark)
        return false;
    // Replaces the tab's earlier mark, so one entry per tab is enough.
    m_announced.insert(tabId, mark);
    return true;
}

void CompletionNoticeGate::retainOnly(const QList<QUuid> &tabIds)
{
    for (auto it = m_announced.begin(); it != m_announced.end();) {
        // erase() already returns the next entry, so the iterator advances only past a kept one.
        if (tabIds.contains(it.key()))
            ++it;
        else
            it = m_announced.erase(it);
    }
}

} // namespace orv
