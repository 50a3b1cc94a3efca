#pragma once
// What the agent run views show, decided from values without a window: the risk and
// status looks, the results column's sections, the step card, the running-plan
// banner, the thinking card's texts, the completion card's verdict, the plan preview's
// counts and copies, the dry-run summary, the execution timeline's filters and copied
// details, and the notification bell. Colours are named ("green", "blue", "yellow",
// "orange", "red", "purple", "accent", "secondary"); the views map them to OrvTheme.
// Pure functions, any thread.
#include "app/AgentNotificationCenter.h"
#include "models/AgentPlan.h"
#include "models/ConversationTurn.h"
#include "models/ExecutionPlan.h"
#include "models/ExecutionStep.h"
#include "models/PlanVerdict.h"
#include "models/RichOutput.h"
#include "models/RiskLevel.h"
#include "models/StepResult.h"
#include "safety/CommandGuard.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct Look {
    QString symbol;
    QString label;
    QString color;
    bool operator==(const Look &) const = default;
};

namespace AgentRunPresentation {

// "Read Only" / eye / green ... "Blocked" / xmark.octagon.fill / red.
Look riskLook(RiskLevel risk);
QString statusColor(ExecutionStepStatus status);

// ---- Results column ------------------------------------------------------------------
struct ResultsFacts {
    bool hasActiveTab = false;
    bool isAgentRunning = false;
    std::optional<QString> agentStatus;
    qsizetype resultCount = 0;
    bool hasExecutionPlan = false;
    bool hasRunningPlan = false;
    // Steps of earlier rounds that failed: they stay in view, also under a preview.
    qsizetype earlierFailureCount = 0;
    bool isShowingPlanPreview = false;
};
struct ResultsSections {
    bool visible = false;
    bool checklist = false;
    bool banner = false;
    bool stepCards = false;
    bool thinking = false;
    bool completion = false;
    bool operator==(const ResultsSections &) const = default;
};
ResultsSections resultsSections(const ResultsFacts &facts);
// "Você: " + the current request (empty when none; "Continuação automática: " when the
// application wrote it), then the last five earlier requests, oldest first. A request
// that rounds of one objective repeat shows once; the application's own are left out.
struct ConversationHeader {
    QString current;
    QStringList earlier;
    bool isEmpty() const { return current.isEmpty() && earlier.isEmpty(); }
};
ConversationHeader conversationHeader(const QString &runningUserMessage, const QList<ConversationTurn> &turns,
                                      bool currentIsAutomatic = false);

// ---- Step card -------------------------------------------------------------------------
Look stepStatusLook(const StepResult &result);
// The open/close button shows: not blocked and some output.
bool stepShowsToggle(const StepResult &result);
QString redactionTooltip(const QStringList &kinds);
// The step wrote its file ("write_file" in the command, case-sensitive).
bool stepIsWrite(const StepResult &result);

// ---- File bars beside the checklist ---------------------------------------------------
// The file steps a run recorded with an undo (each file of an action on its own),
// oldest first, without those listed in `shownStepIds` (bars the results give).
QList<ExecutionStep> recordedFileSteps(const QList<ExecutionStep> &logged, const QSet<QUuid> &shownStepIds);
// The path a file step's bar names: its last affected path (the new place of a move
// or rename).
QString fileStepPath(const ExecutionStep &step);

// ---- Thinking card ---------------------------------------------------------------------
// T itself up to 2000 characters, else "..." and its last 2000.
QString visibleStream(const QString &text);
QString streamCountText(const QString &text);
// None at normal pace.
std::optional<QString> slowBannerText(double elapsedSeconds);
// finished/total within 0 ... 1; 0 for a total below 1.
double progressValue(qint64 finished, qint64 total);

// ---- Running-plan banner -----------------------------------------------------------------
bool commandIsDone(qsizetype index, qsizetype commandCount, qint64 completedCount);
// "C/T" with T = commands + completed.
QString bannerCounter(qsizetype commandCount, qint64 completedCount);
// "Round N+1" from round 1 on.
std::optional<QString> roundBadge(qint64 round);
QString expectedRiskColor(const QString &word);
// "MUITO LENTO", "LENTO", "PODE DEMORAR"; none for a quick command.
std::optional<QString> slowBadge(const QString &command);
bool hasSlowCommands(const AgentPlan &plan);

// ---- Completion card ---------------------------------------------------------------------
Look completionLook(const std::optional<PlanVerdict> &verdict);
// Metrics, a table or a chart (HTML or an address alone do not count).
bool showsRichOutput(const std::optional<RichOutput> &output);

// ---- Plan preview -------------------------------------------------------------------------
// The risk the approval decision used: the guard's classification of every shell
// command, the native tool calls' risks and the planned steps' risks; the model's own
// words only for commands the guard did not answer for.
RiskLevel previewRisk(const AgentPlan &plan, const QList<CommandGuard::GuardResult> &guardResults,
                      const std::optional<ExecutionPlan> &executionPlan);
qsizetype previewActionCount(const AgentPlan &plan, const std::optional<ExecutionPlan> &executionPlan);
qsizetype blockedCount(const QList<CommandGuard::GuardResult> &guardResults);
// The plan's shell commands without the blocked ones, one per line.
QString copiedCommands(const AgentPlan &plan, const QList<CommandGuard::GuardResult> &guardResults);
QString amendmentHeading(int toVersion, const QString &reason);

// ---- Dry-run preview ------------------------------------------------------------------------
// Steps that can be undone: a file kind that carries a rollback.
qsizetype reversibleCount(const ExecutionPlan &plan);
// The first 15 paths and, past them, "… e mais N".
struct PathList {
    QStringList shown;
    std::optional<QString> moreLine;
};
PathList affectedPathList(const QStringList &paths);

// ---- Execution timeline ------------------------------------------------------------------------
enum class TimelineFilter { all, completed, failed, dryRun, rollbackable };
QString filterLabel(TimelineFilter filter);
bool keeps(TimelineFilter filter, const ExecutionStep &step);
// The session's steps oldest first (stable), then filtered.
QList<ExecutionStep> filteredSteps(QList<ExecutionStep> steps, TimelineFilter filter);
QString stepCountText(qsizetype count);
QString copiedStepDetails(const ExecutionStep &step);
QString sessionTitle(const std::optional<QString> &prompt);
// "há 5 min", "há 2 h", "há 3 dias", "em 1 min": `then` against `now`, short units.
QString relativeTime(const QDateTime &then, const QDateTime &now);
// The clear confirmation says what goes: the recorded history. The backups the undo
// would use stay on disk (the rollback store keeps them), so it does not promise that.
QString clearTimelineTitle();
QString clearTimelineMessage();

// ---- Notification bell ----------------------------------------------------------------------------
QString bellSymbol(qsizetype pendingCount);
QString bellTooltip(qsizetype pendingCount);
Look notificationKindLook(AgentNotification::Kind kind);

} // namespace AgentRunPresentation

} // namespace orv
