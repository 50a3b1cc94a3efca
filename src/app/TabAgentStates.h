#pragma once
// The agent state of every tab, by tab id, and the selected tab's as the views read it.
// Reading never makes a state: a tab without one reads as idle, with empty fields. A
// write makes the state of its tab on first use. Nothing here is saved.
//
// changed() follows every write made through this object, once per call, even a write
// dropped for want of a selected tab; AppState turns it into its after-change tail.
// Whoever changes the fields of a state directly calls notifyChanged() when done.
//
// A GUI-thread object. The states are shared: an agent run keeps the one it works on
// after its tab has closed, and finds it cancelled.
#include "app/SuggestedCommand.h"
#include "models/AgentPlan.h"
#include "models/PlanVerdict.h"
#include "models/RichOutput.h"
#include "models/StepResult.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class TabAgentState;
class TabListState;

// Progress of the selected tab's run, as the run badge shows it.
struct AgentRunProgress {
    qint64 finished = 0;
    qint64 total = 0;
    bool operator==(const AgentRunProgress &) const = default;
};

class TabAgentStates : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // `tabs` tells which tab is selected and which are open; the clock is the system
    // clock when empty.
    explicit TabAgentStates(const TabListState &tabs, Clock clock = {}, QObject *parent = nullptr);
    ~TabAgentStates() override;

    // ---- Any tab --------------------------------------------------------------------
    // The tab's state; null when nothing was written for it yet.
    std::shared_ptr<TabAgentState> find(const QUuid &tabId) const;
    // The tab's state, made on first use (the id is not checked against the tabs).
    std::shared_ptr<TabAgentState> ensure(const QUuid &tabId);
    // Cancels the tab's run and forgets its state. No signal: closing the tab is
    // announced by whoever closes it.
    void remove(const QUuid &tabId);
    // Open tabs whose agent is running.
    qint64 runningCount() const;
    // Stores the standardised, sorted, distinct paths for the tab's agent; a change only
    // when they differ.
    void updateExplorerSelection(const QUuid &tabId, const QStringList &paths);
    void notifyChanged() { Q_EMIT changed(); }

    // ---- The selected tab -----------------------------------------------------------
    // Null without a selected tab or while it has no state.
    std::shared_ptr<TabAgentState> activeAgentState() const;
    std::optional<QString> agentStatus() const;
    QList<StepResult> agentResults() const;
    std::optional<QString> errorMessage() const;
    std::optional<SuggestedCommand> suggestedCommand() const;
    bool isShowingSudoPrompt() const;
    // Seconds from the start of the run to its end, or to now while it runs; none
    // before the first run.
    std::optional<double> agentElapsedTime() const;
    std::optional<AgentRunProgress> agentRunProgress() const;
    bool isAgentRunning() const;
    std::optional<RichOutput> lastRichOutput() const;
    std::optional<QDateTime> agentStartTime() const;
    std::optional<QUrl> browserURL() const;
    bool isShowingPlanPreview() const;
    std::optional<AgentPlan> previewPlan() const;
    std::optional<PlanVerdict> planVerdict() const;
    std::optional<AgentPlan> runningPlan() const;
    qint64 runningPlanRound() const;
    std::optional<QString> thinkingPhase() const;
    QStringList thinkingDetails() const;
    std::optional<QString> streamingText() const;
    bool isShowingToolInstall() const;

    // Writes to the selected tab's state; without a selected tab they are dropped, but
    // changed() still follows.
    void setAgentStatus(const std::optional<QString> &value);
    void setAgentResults(const QList<StepResult> &value);
    void setErrorMessage(const std::optional<QString> &value);
    void setSuggestedCommand(const std::optional<SuggestedCommand> &value);
    void setIsShowingSudoPrompt(bool value);
    void openBrowser(const QUrl &url);
    void closeBrowser();
    void clearActiveTabConversation();
    // Stops the selected tab's run; requests still waiting are paused with a question.
    // Nothing without a selected tab.
    void cancelAgent();
    // Stops the runs of every tab (at termination and when the application goes to the
    // background, after the tabs were saved).
    void cancelAllAgents();

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<TabAgentState> selectedForWriting();
    template <typename T> T readSelected(T TabAgentState::*field, T empty) const;
    template <typename T> void writeSelected(T TabAgentState::*field, const T &value);
    QDateTime now() const;

    const TabListState &m_tabs;
    Clock m_clock;
    QHash<QUuid, std::shared_ptr<TabAgentState>> m_states;
};

} // namespace orv
