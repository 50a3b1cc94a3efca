/*
 * Owns one agent session per tab, keyed by tab id and made on first use, and presents the selected
 * tab's session as if it were a single agent. Signals of every session are passed on with their
 * tab id, while a second set of connections follows the selection and feeds the signals for the
 * active tab. Readers return an empty value when the selected tab has no session, whereas most
 * writers create it. The sessions share one services object, through which they also learn whether
 * a dry-run confirmation is already up in another tab. Whoever closes a tab has to call remove()
 * for its session.
 */
#include "app/AgentSessions.h"

#include "agent/AgentRunReport.h"
#include "agent/TabKindRegistry.h"
#include "app/TabListState.h"
#include "models/Routine.h"
#include "platform/PathText.h"

#include <algorithm>

namespace orv {

// The services are moved into one shared object, and every session made later gets that same
// object. A change to it is therefore seen by all of them.
AgentSessions::AgentSessions(const TabListState &tabs, AgentSessionServices services, Clock clock,
                             SelectTab selectTab, QObject *parent)
    : QObject(parent), m_tabs(tabs), m_clock(std::move(clock)), m_selectTab(std::move(selectTab)),
      m_services(std::make_shared<AgentSessionServices>(std::move(services)))
{
    // A clock already present in the services is kept; the one passed here only fills the gap.
    if (!m_services->now)
        m_services->now = m_clock;
    // The sessions ask each other, through here, whether a confirmation is up.
    m_services->dryRunWaiting = [this] { return isShowingDryRunPreview(); };
    // Selecting another tab swaps the session behind the active signals. Tabs without a session
    // count too, as followSelection() then announces that there is none.
    connect(&tabs, &TabListState::activeTabIdChanged, this, &AgentSessions::followSelection);
    // A closed tab's session is removed by whoever closes it; the count follows.
    connect(&tabs, &TabListState::tabsChanged, this, [this] {
        // The count goes by the tab list, so it can drop as soon as a tab leaves the list, before
        // its session is removed. The signal is sent only on a real change.
        const qint64 count = runningCount();
        if (count != m_runningCount) {
            m_runningCount = count;
            Q_EMIT runningCountChanged(count);
        }
    });
}

AgentSessions::~AgentSessions()
{
    // The sessions may outlive this (a run's callbacks hold them): nothing they say
    // from now on reaches here.
    for (const auto &session : std::as_const(m_sessions))
        disconnect(session.get(), nullptr, this, nullptr);
    // The loop above has already cut these links, since their receiver is this object too; only
    // the handles are left to drop.
    m_followConnections.clear();
}

QDateTime AgentSessions::now() const
{
    // Without a clock of its own this falls back to system time in UTC.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// ---- Any tab ----------------------------------------------------------------------------

std::shared_ptr<AgentSession> AgentSessions::find(const QUuid &tabId) const
{
    // Returns null for a tab without a session and does not add an entry, so it can be used freely
    // from const readers.
    return m_sessions.value(tabId);
}

std::shared_ptr<AgentSession> AgentSessions::ensure(const QUuid &tabId)
{
    // Indexing inserts an empty pointer for an unknown tab, and the assignment through the
    // reference below fills it. A second call for the same tab finds it set and returns the same
    // session.
    auto &session = m_sessions[tabId];
    if (session)
        return session;
    session = std::make_shared<AgentSession>(tabId, m_services);
    AgentSession *raw = session.get();
    // These connections are made before the session is announced and before it is followed. As
    // slots run in the order they were connected, the running count is already up to date when the
    // active tab's phase signal goes out.
    connect(raw, &AgentSession::phaseChanged, this, [this, tabId] {
        const qint64 count = runningCount();
        if (count != m_runningCount) {
            m_runningCount = count;
            Q_EMIT runningCountChanged(count);
        }
        // Sent after the count, so a listener that reads the count here gets the new value. It
        // goes out on every phase change, also when the count stays the same.
        Q_EMIT sessionPhaseChanged(tabId);
    });
    connect(raw, &AgentSession::statusChanged, this, [this, tabId] { Q_EMIT sessionStatusChanged(tabId); });
    connect(raw, &AgentSession::dryRunChanged, this, &AgentSessions::dryRunChanged);
    connect(raw, &AgentSession::fileMutated, this,
            [this, tabId](const AgentFileMutation &mutation) { Q_EMIT agentFileMutated(mutation, tabId); });
    // Listeners can add their own connections here, before the caller gets the session and gives
    // it work.
    Q_EMIT sessionAdded(raw);
    // The tab may have been selected long before its session existed, in which case nothing was
    // being followed. Without this call the active signals would stay silent until the next change
    // of selection.
    if (m_tabs.activeTabId() == tabId)
        followSelection();
    return session;
}

void AgentSessions::remove(const QUuid &tabId)
{
    // Taken out of the map first, so lookups made while the run is being cancelled no longer find
    // it. The local pointer keeps the session alive until the end of this method.
    const auto session = m_sessions.take(tabId);
    if (!session)
        return;
    // Cancelled while still connected, so that the status and phase changes it causes are passed
    // on.
    session->cancel();
    // The lookup can no longer return the removed session, so this moves on to the newly selected
    // one or to none. It has to happen before the pointer goes, or m_followed would point to a
    // destroyed object.
    if (m_followed == session.get())
        followSelection();
    disconnect(session.get(), nullptr, this, nullptr);
    // Counted again here because cancelling a session that was not running need not send a phase
    // change.
    const qint64 count = runningCount();
    if (count != m_runningCount) {
        m_runningCount = count;
        Q_EMIT runningCountChanged(count);
    }
}

QList<std::shared_ptr<AgentSession>> AgentSessions::all() const
{
    // A copy of the shared pointers: callers can go through it while the map changes, and the
    // sessions in it stay alive meanwhile.
    return m_sessions.values();
}

qint64 AgentSessions::runningCount() const
{
    qint64 count = 0;
    // Goes through the tabs rather than the map, so a session whose tab is already gone is not
    // counted.
    for (const TerminalTab &tab : m_tabs.tabs()) {
        const auto session = find(tab.id);
        if (session && session->isAgentRunning())
            ++count;
    }
    return count;
}

void AgentSessions::updateExplorerSelection(const QUuid &tabId, const QStringList &paths)
{
    // Brings the selection into one fixed form, so the same files picked in another order give the
    // same list.
    QStringList normalized;
    normalized.reserve(paths.size());
    for (const QString &path : paths)
        normalized.append(PathText::standardized(path));
    // Sorting has to come first, because unique() only drops neighbours that are equal. For b, a,
    // b the sort gives a, b, b and the result is a, b.
    std::sort(normalized.begin(), normalized.end());
    normalized.erase(std::unique(normalized.begin(), normalized.end()), normalized.end());
    // An empty selection is passed on as well, which clears what the session held before.
    ensure(tabId)->setExplorerSelection(normalized);
}

// Moves the active signals from the session followed so far to the one of the selected tab. Called
// when the selection changes, when the selected tab gets its session and when the followed session
// is removed.
void AgentSessions::followSelection()
{
    AgentSession *next = activeSession().get();
    // The same session is not connected twice, which would deliver each signal twice. When there
    // is no session the list of connections is empty, so the method goes on and announces the
    // empty state again.
    if (next == m_followed && !m_followConnections.isEmpty())
        return;
    // Only the stored connections are cut. The per-tab ones made in ensure() stay, so a session in
    // the background still reports its phase, status and file changes.
    for (const QMetaObject::Connection &c : std::as_const(m_followConnections))
        disconnect(c);
    m_followConnections.clear();
    m_followed = next;
    if (next) {
        auto &c = m_followConnections;
        c.append(connect(next, &AgentSession::phaseChanged, this, &AgentSessions::activePhaseChanged));
        c.append(connect(next, &AgentSession::statusChanged, this, &AgentSessions::activeStatusChanged));
        c.append(connect(next, &AgentSession::queueChanged, this, &AgentSessions::activeQueueChanged));
        c.append(connect(next, &AgentSession::streamAppended, this, &AgentSessions::activeStreamAppended));
        c.append(connect(next, &AgentSession::streamReset, this, &AgentSessions::activeStreamReset));
        c.append(connect(next, &AgentSession::thinkingChanged, this, &AgentSessions::activeThinkingChanged));
        c.append(connect(next, &AgentSession::planShown, this, &AgentSessions::activePlanShown));
        c.append(connect(next, &AgentSession::executionPlanChanged, this, &AgentSessions::activeExecutionPlanChanged));
        c.append(connect(next, &AgentSession::stepUpdated, this, &AgentSessions::activeStepUpdated));
        c.append(connect(next, &AgentSession::resultsChanged, this, &AgentSessions::activeResultsChanged));
        c.append(connect(next, &AgentSession::conversationChanged, this, &AgentSessions::activeConversationChanged));
        c.append(connect(next, &AgentSession::questionChanged, this, &AgentSessions::activeQuestionChanged));
        c.append(connect(next, &AgentSession::browserChanged, this, &AgentSessions::activeBrowserChanged));
    }
    // Sent after the new connections are in place. Views should read their whole state again on
    // it, since changes made while the tab was in the background were not sent through the active
    // signals.
    Q_EMIT activeSessionChanged();
}

// ---- The selected tab -------------------------------------------------------------------

std::shared_ptr<AgentSession> AgentSessions::activeSession() const
{
    const std::optional<QUuid> id = m_tabs.activeTabId();
    // Null has two causes, no selected tab or a selected tab that has not needed a session yet,
    // and callers treat both alike.
    return id ? find(*id) : nullptr;
}

namespace {
// Copies one field out of the selected session's state, or returns `empty` when there is none. T
// is deduced from both the field and the fallback, so the two must have exactly the same type;
// that is why callers spell out the empty optional instead of passing nullopt.
template <typename T>
T readActive(const std::shared_ptr<AgentSession> &session, T AgentSessionState::*field, T empty)
{
    return session ? session->state().*field : empty;
}
} // namespace

std::optional<QString> AgentSessions::agentStatus() const
{
    return readActive(activeSession(), &AgentSessionState::agentStatus, std::optional<QString>());
}

QList<StepResult> AgentSessions::agentResults() const
{
    return readActive(activeSession(), &AgentSessionState::agentResults, QList<StepResult>());
}

std::optional<QString> AgentSessions::errorMessage() const
{
    return readActive(activeSession(), &AgentSessionState::errorMessage, std::optional<QString>());
}

std::optional<SuggestedCommand> AgentSessions::suggestedCommand() const
{
    return readActive(activeSession(), &AgentSessionState::suggestedCommand, std::optional<SuggestedCommand>());
}

bool AgentSessions::isShowingSudoPrompt() const
{
    const auto session = activeSession();
    return session && session->isShowingSudoPrompt();
}

std::optional<double> AgentSessions::agentElapsedTime() const
{
    const auto session = activeSession();
    if (!session || !session->state().startTime)
        return std::nullopt;
    // A finished run is measured to its end time, a running one to now, so the value grows until
    // the end is set. A start at 10:00:00.000 and an end at 10:00:02.500 give 2500 ms, returned as
    // 2.5 seconds.
    const QDateTime end = session->state().endTime.value_or(now());
    return double(session->state().startTime->msecsTo(end)) / 1000.0;
}

std::optional<AgentRunProgress> AgentSessions::agentRunProgress() const
{
    const auto session = activeSession();
    if (!session || !session->state().runningPlan)
        return std::nullopt;
    // Results count as done and the commands of the running plan as still to come: 2 results and 3
    // commands give 2 of 5. With neither there is no progress to show, which also keeps a total of
    // zero away from anyone who divides by it.
    const qint64 done = session->state().agentResults.size();
    const qint64 total = done + session->state().runningPlan->commands.size();
    if (total < 1)
        return std::nullopt;
    return AgentRunProgress{std::min(done, total), total};
}

bool AgentSessions::isAgentRunning() const
{
    const auto session = activeSession();
    return session && session->isAgentRunning();
}

std::optional<RichOutput> AgentSessions::lastRichOutput() const
{
    return readActive(activeSession(), &AgentSessionState::lastRichOutput, std::optional<RichOutput>());
}

std::optional<QDateTime> AgentSessions::agentStartTime() const
{
    return readActive(activeSession(), &AgentSessionState::startTime, std::optional<QDateTime>());
}

std::optional<QUrl> AgentSessions::browserURL() const
{
    return readActive(activeSession(), &AgentSessionState::browserURL, std::optional<QUrl>());
}

bool AgentSessions::isShowingPlanPreview() const
{
    const auto session = activeSession();
    return session && session->isShowingPlanPreview();
}

std::optional<AgentPlan> AgentSessions::previewPlan() const
{
    return readActive(activeSession(), &AgentSessionState::previewPlan, std::optional<AgentPlan>());
}

std::optional<PlanVerdict> AgentSessions::planVerdict() const
{
    return readActive(activeSession(), &AgentSessionState::planVerdict, std::optional<PlanVerdict>());
}

std::optional<AgentPlan> AgentSessions::runningPlan() const
{
    return readActive(activeSession(), &AgentSessionState::runningPlan, std::optional<AgentPlan>());
}

qint64 AgentSessions::runningPlanRound() const
{
    // Zero stands for no session here, as the round is a plain number and not an optional.
    return readActive(activeSession(), &AgentSessionState::runningPlanRound, qint64(0));
}

std::optional<QString> AgentSessions::thinkingPhase() const
{
    return readActive(activeSession(), &AgentSessionState::thinkingPhase, std::optional<QString>());
}

QStringList AgentSessions::thinkingDetails() const
{
    return readActive(activeSession(), &AgentSessionState::thinkingDetails, QStringList());
}

std::optional<QString> AgentSessions::streamingText() const
{
    return readActive(activeSession(), &AgentSessionState::streamingText, std::optional<QString>());
}

bool AgentSessions::isShowingToolInstall() const
{
    const auto session = activeSession();
    return session && session->isShowingToolInstall();
}

namespace {
// The writing counterpart of readActive(): it creates the selected tab's session when missing, so
// a value set before the first request is not lost. With no tab selected the write is skipped.
template <typename F>
void writeActive(AgentSessions &sessions, const TabListState &tabs, F &&write)
{
    if (const std::optional<QUuid> id = tabs.activeTabId())
        write(*sessions.ensure(*id));
}
} // namespace

void AgentSessions::setAgentStatus(const std::optional<QString> &value)
{
    writeActive(*this, m_tabs, [&](AgentSession &s) { s.setAgentStatus(value); });
}

void AgentSessions::setAgentResults(const QList<StepResult> &value)
{
    writeActive(*this, m_tabs, [&](AgentSession &s) { s.setAgentResults(value); });
}

void AgentSessions::setErrorMessage(const std::optional<QString> &value)
{
    writeActive(*this, m_tabs, [&](AgentSession &s) { s.setErrorMessage(value); });
}

void AgentSessions::setSuggestedCommand(const std::optional<SuggestedCommand> &value)
{
    writeActive(*this, m_tabs, [&](AgentSession &s) { s.setSuggestedCommand(value); });
}

void AgentSessions::openBrowser(const QUrl &url)
{
    writeActive(*this, m_tabs, [&](AgentSession &s) { s.openBrowser(url); });
}

void AgentSessions::closeBrowser()
{
    writeActive(*this, m_tabs, [&](AgentSession &s) { s.closeBrowser(); });
}

void AgentSessions::clearActiveTabConversation()
{
    writeActive(*this, m_tabs, [&](AgentSession &s) { s.clearConversation(); });
}

void AgentSessions::cancelAgent()
{
    // Reaches only the selected tab; runs in other tabs go on.
    writeActive(*this, m_tabs, [&](AgentSession &s) { s.cancel(); });
}

void AgentSessions::cancelAllAgents()
{
    for (const auto &session : std::as_const(m_sessions))
        session->cancel(QStringLiteral("Execução interrompida. %1 item(ns) aguardando."));
}

void AgentSessions::respondToToolInstall(ToolInstallResponse response)
{
    // Uses the existing session only, as a session made for the occasion would have no question to
    // answer.
    if (const auto session = activeSession())
        session->respondToToolInstall(response);
}

void AgentSessions::respondToSudo(const SudoPasswordResponse &response)
{
    if (const auto session = activeSession())
        session->respondToSudo(response);
}

QString AgentSessions::applyPinDirective(const PinDirective &directive)
{
    // The directive needs the selected tab and the services but no session, so none is created for
    // it.
    return AgentSession::applyPinDirective(directive, m_tabs.activeTab(), services());
}

bool AgentSessions::canSummarizeActiveTab() const
{
    const auto session = activeSession();
    return session && session->canSummarize();
}

void AgentSessions::summarizeActiveTabConversation()
{
    if (const auto session = activeSession())
        session->summarizeConversation();
}

AgentRunReport::Snapshot AgentSessions::activeRunSnapshot() const
{
    if (const auto session = activeSession())
        return session->runSnapshot();
    // Falls back to what the tab itself holds, so a report can be made before the first run.
    return AgentSession::tabSnapshot(m_tabs.activeTab(), services());
}

QString AgentSessions::runReportMarkdown() const
{
    return AgentRunReport::markdown(activeRunSnapshot());
}

// ---- Requests and queues ----------------------------------------------------------------

void AgentSessions::submitOrEnqueue(const QString &text, const QList<FileAttachment> &attachments)
{
    if (const auto id = m_tabs.activeTabId())
        submitOrEnqueue(*id, text, attachments);
}

void AgentSessions::submitOrEnqueue(const QUuid &tabId, const QString &text, const QList<FileAttachment> &attachments)
{
    // The session gets the tab as it is at this moment. An id that is not in the list is ignored,
    // and no session is made for it.
    if (const std::optional<TerminalTab> tab = m_tabs.tab(tabId))
        ensure(tabId)->submit(*tab, text, attachments);
}

void AgentSessions::startRoutine(const std::function<QString(const QString &folder)> &renderPrompt)
{
    const auto takesRequests = [this](const TerminalTab &tab) {
        // Without a registry of tab kinds no tab counts as taking requests, so the selected tab is
        // kept.
        return m_services->tabKinds && m_services->tabKinds->kind(tab.tabMode).takesRequests;
    };
    std::optional<TerminalTab> chosen = m_tabs.activeTab();
    if (!chosen || !takesRequests(*chosen)) {
        for (const TerminalTab &tab : m_tabs.tabs()) {
            if (takesRequests(tab)) {
                // The chosen tab is remembered here, so the request reaches it by id even when no
                // callback for selecting tabs was given.
                chosen = tab;
                if (m_selectTab)
                    m_selectTab(tab.id);
                break;
            }
        }
    }
    // No tab takes requests: the selected one answers why.
    if (chosen)
        submitOrEnqueue(chosen->id, renderPrompt(chosen->currentDirectory));
}

void AgentSessions::startRoutine(const Routine &routine)
{
    // The routine is copied into the lambda, and its text is rendered only once the tab and its
    // folder are known.
    startRoutine([routine](const QString &folder) { return routine.prompt(folder); });
}

void AgentSessions::removeQueued(const QUuid &id, const QUuid &tabId)
{
    ensure(tabId)->removeQueued(id);
}

void AgentSessions::updateQueued(const QUuid &id, const QUuid &tabId, const QString &text)
{
    if (const auto session = find(tabId))
        session->updateQueued(id, text);
}

void AgentSessions::moveQueued(const QUuid &id, const QUuid &relativeTo, RunOrchestration::QueueMovePosition position,
                               const QUuid &tabId)
{
    // Nothing can be moved in a tab without a session, so find() is enough. Removing, resuming and
    // discarding use ensure() and would make one.
    if (const auto session = find(tabId))
        session->moveQueued(id, relativeTo, position);
}

void AgentSessions::resumeQueue(const QUuid &tabId)
{
    ensure(tabId)->resumeQueue();
}

void AgentSessions::discardQueue(const QUuid &tabId)
{
    ensure(tabId)->discardQueue();
}

// ---- The plan preview -------------------------------------------------------------------

std::optional<TerminalTab> AgentSessions::tabWithPendingPreview() const
{
    const auto showing = [this](const QUuid &id) {
        const auto session = find(id);
        return session && session->isShowingPlanPreview();
    };
    // The selected tab is asked first, so what the user is looking at goes before an earlier tab
    // in the list that also has a preview.
    if (const auto active = m_tabs.activeTab(); active && showing(active->id))
        return active;
    for (const TerminalTab &tab : m_tabs.tabs()) {
        if (showing(tab.id))
            return tab;
    }
    return std::nullopt;
}

void AgentSessions::approvePlanPreview()
{
    if (const auto tab = tabWithPendingPreview())
        ensure(tab->id)->approvePreview();
}

void AgentSessions::dismissPlanPreview()
{
    const auto pending = tabWithPendingPreview();
    // Falls back to the selected tab when no preview waits, so the dismissal still reaches a
    // session.
    if (const auto tab = pending ? pending : m_tabs.activeTab())
        ensure(tab->id)->dismissPreview();
}

void AgentSessions::executeApprovedPlan(const ApprovedPlanEnvelope &envelope, const TerminalTab &tab)
{
    ensure(tab.id)->executeApprovedPlan(envelope, tab);
}

// ---- Page drivers -----------------------------------------------------------------------

void AgentSessions::setBrowserAgent(const QUuid &tabId, const std::shared_ptr<BrowserAgent> &agent)
{
    // The map holds weak pointers, so storing a driver here does not keep it alive. Passing null
    // removes the entry whoever set it.
    if (agent)
        m_browserAgents.insert(tabId, agent);
    else
        m_browserAgents.remove(tabId);
}

void AgentSessions::clearBrowserAgent(const QUuid &tabId, const BrowserAgent *agent)
{
    const auto it = m_browserAgents.constFind(tabId);
    if (it == m_browserAgents.cend())
        return;
    // If driver A was replaced by B, a late call with A finds B and leaves it. An entry whose
    // driver has expired is removed whatever `agent` is, since it is of no more use.
    const std::shared_ptr<BrowserAgent> current = it->lock();
    if (!current || current.get() == agent)
        m_browserAgents.remove(tabId);
}

std::shared_ptr<BrowserAgent> AgentSessions::browserAgent(const QUuid &tabId) const
{
    // A tab without an entry yields an empty weak pointer, so an unknown tab and an expired driver
    // both give null. The caller's shared pointer keeps the driver alive while it is in use.
    return m_browserAgents.value(tabId).lock();
}

// ---- The dry-run confirmation -----------------------------------------------------------

std::optional<ExecutionPlan> AgentSessions::pendingDryRunPlan() const
{
    // Takes the first session that shows a confirmation, in map order. This relies on at most one
    // being up at a time, which the sessions can check through the dryRunWaiting callback set in
    // the constructor.
    for (const auto &session : std::as_const(m_sessions)) {
        if (session->isShowingDryRunPreview())
            return session->state().pendingDryRunPlan;
    }
    return std::nullopt;
}

bool AgentSessions::isShowingDryRunPreview() const
{
    return std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                       [](const auto &session) { return session->isShowingDryRunPreview(); });
}

void AgentSessions::approveDryRun()
{
    // Goes through a copy, because the answer lets a run continue and its signals may lead to
    // changes in the map. The return stops after the first match, so one approval never confirms
    // two plans.
    for (const auto &session : all()) {
        if (session->isShowingDryRunPreview())
            return session->answerDryRun(DryRunDecision::approve);
    }
}

void AgentSessions::cancelDryRun()
{
    for (const auto &session : all()) {
        if (session->isShowingDryRunPreview())
            return session->answerDryRun(DryRunDecision::cancel);
    }
}

void AgentSessions::stopAll()
{
    for (const auto &session : all()) {
        // Every session gets the refusal, also one that shows no confirmation, and it comes before
        // the cancel so that no run is still held up waiting for an answer. Idle sessions are not
        // cancelled.
        session->answerDryRun(DryRunDecision::cancel);
        if (session->isWorking())
            session->cancel();
    }
}

} // namespace orv

#include "moc_AgentSessions.cpp"
