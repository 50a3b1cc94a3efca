#pragma once
// The rules of the main window's root view, kept apart from its widgets: which parts
// of the window show for the active tab, the split between the tab content and the
// agent's results column, the notice of a finished run and the report of the last
// session's crash. Plain logic over values; GUI thread only where it reads the tabs and
// their agents.
#include "models/TabMode.h"
#include "models/TerminalTab.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class AgentSessions;
class TabKindRegistry;
class TabOperations;
struct AgentSessionState;

// What the root view looks at of the active tab, read afresh on every change.
struct RootViewFacts {
    std::optional<TabMode> activeTabMode; // none without an active tab
    bool activeTabIsShell = false;        // its kind's TabKind::ownShell
    bool isAgentRunning = false;
    bool hasAgentStatus = false; // also an empty status text
    bool hasAgentResults = false;
    bool isShowingPlanPreview = false;
    bool hasPreviewPlan = false;
    bool hasBrowserURL = false;

    // Reads the active tab's agent state; a tab without one reads as idle.
    static RootViewFacts read(const TabOperations &tabs, const TabKindRegistry &kinds, const AgentSessions &agents);
};

// Heights of the split area's three parts, top to bottom; they add up to the whole.
struct SplitHeights {
    double content = 0;
    double handle = 0;
    double results = 0;
};

namespace RootViewLogic {

inline constexpr double kInitialTerminalRatio = 0.6;
inline constexpr double kMinimumTerminalRatio = 0.15;
inline constexpr double kMaximumTerminalRatio = 0.85;
inline constexpr double kPlanPreviewFocusRatio = 0.55;
inline constexpr double kDragHandleHeight = 5;

// The active tab's agent has something for the results column.
bool hasResults(const RootViewFacts &facts);
bool showsResultsColumn(const RootViewFacts &facts);
// The plan preview heads the results column only when a plan is held.
bool showsPlanPreview(const RootViewFacts &facts);
// `showWelcome` is the view's own flag, which only ever goes from true to false.
bool showsWelcome(bool showWelcome, const RootViewFacts &facts);

// `resultsMinimum`: the room the results column needs (the step rows of a plan preview);
// the tab content gives it up, down to its own minimum share, and keeps the ratio.
SplitHeights splitHeights(double totalHeight, double terminalRatio, bool resultsShown, double resultsMinimum = 0);
// A plan preview asks for room: a ratio above 0.55 comes down to it, a lower one stays.
double planPreviewFocusRatio(double terminalRatio);

// The agent error to show when the window first appears, from the text the last
// session left in the crash log (CrashLog::loadAndClear). A crash and a failed agent
// run are told apart; none when there is no text.
std::optional<QString> lastSessionErrorText(const std::optional<QString> &crashLogText);

} // namespace RootViewLogic

// The divider between the tab content and the results column while it is dragged:
// the ratio follows the pointer from where the drag began, so however many moves
// arrive, the same pointer position gives the same ratio.
class DividerDrag {
public:
    void begin(double terminalRatio);
    bool isActive() const { return m_startRatio.has_value(); }
    // `translation` is the pointer's vertical travel since the drag began, downwards
    // positive; the result stays within 0.15 ... 0.85. Before begin() it starts from
    // the initial ratio.
    double ratioAfter(double translation, double totalHeight) const;
    void end() { m_startRatio.reset(); }

private:
    std::optional<double> m_startRatio;
};

// What the desktop notification of a finished run says.
struct CompletionNotice {
    QString summary;
    QString userInput;
    QString output;
    std::optional<QString> tabTitle;
    bool isError = false;

    // From the active tab and its agent state (none without an active tab).
    static CompletionNotice of(const std::optional<TerminalTab> &activeTab, const AgentSessionState *agent);
};

// Lets the completion notice out once per finished run: the tab state changes many
// times after a run has ended (tab switches, other tabs' runs), and each change would
// otherwise repeat the notice. A run is known by its tab and its start and end times.
class CompletionNoticeGate {
public:
    // True when this finished run of the tab has not been announced yet; remembers it.
    bool admit(const QUuid &tabId, const AgentSessionState &agent);
    // Forgets tabs that are gone.
    void retainOnly(const QList<QUuid> &tabIds);

private:
    struct RunMark {
        std::optional<QDateTime> startTime;
        std::optional<QDateTime> endTime;
        bool operator==(const RunMark &) const = default;
    };
    QHash<QUuid, RunMark> m_announced;
};

} // namespace orv
