/*
 * Decides what the agent panels show and returns it as plain values: symbols, texts, colour names,
 * visibility flags and filtered lists. The functions hold no state and build no widgets; the views
 * turn the colour names into real colours when they draw. They cover a run from its preview (risk,
 * counts, copied commands) through its progress and results to the timeline and the notifications.
 * Several build on each other, so a changed rule spreads: hasSlowCommands() follows slowBadge(),
 * and filteredSteps() follows keeps().
 */
#include "ui/agent/AgentRunPresentation.h"

#include "agent/RunOrchestration.h"
#include "platform/DisplayFormat.h"
#include "platform/Graphemes.h"
#include "platform/RawEnum.h"
#include "terminal/SlowCommandEstimator.h"
#include "ui/agent/AgentRunClock.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv::AgentRunPresentation {

// The switch has no default, so a compiler that checks enums can point out a new level missing
// here. The empty look at the end serves only a value outside the enum; the other switches in this
// namespace follow the same pattern.
Look riskLook(RiskLevel risk)
{
    switch (risk) {
    case RiskLevel::readOnly: return {u"eye"_s, u"Read Only"_s, u"green"_s};
    case RiskLevel::low: return {u"checkmark.shield"_s, u"Low"_s, u"blue"_s};
    case RiskLevel::medium: return {u"exclamationmark.triangle"_s, u"Medium"_s, u"yellow"_s};
    case RiskLevel::high: return {u"exclamationmark.octagon"_s, u"High"_s, u"orange"_s};
    case RiskLevel::blocked: return {u"xmark.octagon.fill"_s, u"Blocked"_s, u"red"_s};
    }
    return {};
}

QString statusColor(ExecutionStepStatus status)
{
    return colorName(status);
}

// The flags answer which blocks of the results area appear together. When the area is hidden, the
// remaining flags keep their defaults.
ResultsSections resultsSections(const ResultsFacts &facts)
{
    ResultsSections s;
    // An active tab is required, plus at least one thing to show: a running agent, a result, a
    // status or an earlier failure.
    s.visible = facts.hasActiveTab && (facts.isAgentRunning || facts.resultCount > 0 || facts.agentStatus.has_value()
                                       || facts.earlierFailureCount > 0);
    if (!s.visible)
        return s;
    // The previewed plan's steps are the preview's to show.
    s.checklist = facts.hasExecutionPlan && !facts.isShowingPlanPreview;
    s.banner = !facts.hasExecutionPlan && facts.isAgentRunning && facts.hasRunningPlan;
    // The cards stand in for the checklist when there is no execution plan, so the two never
    // appear together. While a plan is being previewed neither is shown.
    s.stepCards = !facts.hasExecutionPlan;
    // The same status text feeds both blocks; whether the agent still runs picks one of them.
    s.thinking = facts.isAgentRunning && facts.agentStatus.has_value();
    s.completion = !facts.isAgentRunning && facts.agentStatus.has_value();
    return s;
}

// `current` is the running request with its prefix, `earlier` the requests before it, oldest
// first. With no running message `current` stays unset.
ConversationHeader conversationHeader(const QString &runningUserMessage, const QList<ConversationTurn> &turns,
                                      bool currentIsAutomatic)
{
    ConversationHeader header;
    if (!runningUserMessage.isEmpty())
        header.current = (currentIsAutomatic ? u"Continuação automática: "_s : u"Você: "_s) + runningUserMessage;
    // Each round of one objective is a turn of the same request: it is listed once.
    QStringList requests;
    // Automatic turns are skipped before the comparison, so they do not split a request: the turns
    // A, automatic, A, B give A, B. Only neighbours are merged; A, B, A keeps all three.
    for (const ConversationTurn &turn : turns) {
        if (RunOrchestration::isAutomaticRequest(turn.userMessage))
            continue;
        if (requests.isEmpty() || requests.last() != turn.userMessage)
            requests.append(turn.userMessage);
    }
    // Finished rounds of the running request are taken off the end, since it is already shown as
    // current. During an automatic continuation the user's request stays in the list, because the
    // current line shows a different text.
    if (!runningUserMessage.isEmpty() && !currentIsAutomatic) {
        while (!requests.isEmpty() && requests.last() == runningUserMessage)
            requests.removeLast();
    }
    // Keeps the last five: of 7 requests the list starts at index 2, and with 3 the start is held
    // at 0 instead of -2.
    header.earlier = requests.mid(std::max<qsizetype>(0, requests.size() - 5));
    return header;
}

// Blocked is tested before the exit code. A timed-out command is orange even when its exit code is
// 0. The label is left empty; symbol and colour carry the meaning.
Look stepStatusLook(const StepResult &result)
{
    if (result.wasBlocked)
        return {u"xmark.octagon.fill"_s, {}, u"red"_s};
    if (result.output.exitCode == 0 && !result.output.timedOut)
        return {u"checkmark.circle.fill"_s, {}, u"green"_s};
    return {u"exclamationmark.circle.fill"_s, {}, u"orange"_s};
}

bool stepShowsToggle(const StepResult &result)
{
    return !result.wasBlocked && !result.output.combinedOutput().isEmpty();
}

QString redactionTooltip(const QStringList &kinds)
{
    return u"Ocultado antes de sair da máquina: "_s + kinds.join(u", "_s);
}

bool stepIsWrite(const StepResult &result)
{
    // A case-sensitive search anywhere in the command text.
    return result.command.contains(u"write_file"_s, Qt::CaseSensitive);
}

// Picks the logged steps that can be undone, carry a rollback, touched a path and are not already
// on screen, so that no step is listed twice.
QList<ExecutionStep> recordedFileSteps(const QList<ExecutionStep> &logged, const QSet<QUuid> &shownStepIds)
{
    QList<ExecutionStep> steps;
    for (const ExecutionStep &step : logged) {
        if (isUndoableKind(step.kind) && step.rollback && !step.affectedPaths.isEmpty()
            && !shownStepIds.contains(step.id))
            steps.append(step);
    }
    // Stable, so steps with the same timestamp keep the order of the log.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ExecutionStep &a, const ExecutionStep &b) { return a.timestamp < b.timestamp; });
    return steps;
}

// Takes the last affected path, whereas the folder button of the checklist uses the first one.
QString fileStepPath(const ExecutionStep &step)
{
    return step.affectedPaths.isEmpty() ? QString() : step.affectedPaths.last();
}

// Keeps the end of a long stream, where the newest output is: of 2500 characters the last 2000
// remain behind "...". Count and cut both go through Graphemes, so they measure in the same unit.
QString visibleStream(const QString &text)
{
    if (Graphemes::count(text) <= 2000)
        return text;
    return u"..."_s + Graphemes::suffix(text, 2000);
}

QString streamCountText(const QString &text)
{
    return u"("_s + QString::number(Graphemes::count(text)) + u" chars)"_s;
}

// The limits come from AgentRunClock::pace(), so the banner changes together with the stop button.
// 45 seconds give the slow text with "45s", 95 the very slow one with "1m 35s", and under 30 there
// is no banner.
std::optional<QString> slowBannerText(double elapsedSeconds)
{
    switch (AgentRunClock::pace(elapsedSeconds)) {
    case AgentRunClock::Pace::normal: return std::nullopt;
    case AgentRunClock::Pace::slow:
        return u"Execução lenta ("_s + AgentRunClock::format(elapsedSeconds) + u")..."_s;
    case AgentRunClock::Pace::verySlow:
        return u"Execução muito lenta ("_s + AgentRunClock::format(elapsedSeconds) + u"). Considere derrubar."_s;
    }
    return std::nullopt;
}

// A total below 1 returns before the division. The clamp holds odd counts inside the bar: 7 of 5
// gives 1.
double progressValue(qint64 finished, qint64 total)
{
    if (total < 1)
        return 0;
    return std::clamp(double(finished) / double(total), 0.0, 1.0);
}

// The completed count is limited to 0 and the number of commands before the comparison: with 3
// commands, a count of 5 marks indexes 0 to 2 as done, and a count of -1 marks none.
bool commandIsDone(qsizetype index, qsizetype commandCount, qint64 completedCount)
{
    return index < std::min<qint64>(commandCount, std::max<qint64>(0, completedCount));
}

QString bannerCounter(qsizetype commandCount, qint64 completedCount)
{
    return QString::number(completedCount) + u'/' + QString::number(commandCount + completedCount);
}

// Rounds count from zero and the first gets no badge: round 1 reads "Round 2".
std::optional<QString> roundBadge(qint64 round)
{
    if (round < 1)
        return std::nullopt;
    return u"Round "_s + QString::number(round + 1);
}

// Works on the model's own word in any letter case, not on a RiskLevel. The scale differs from
// riskLook(): medium is orange here and yellow there, high is red here and orange there. An
// unknown word gets the neutral colour.
QString expectedRiskColor(const QString &word)
{
    const QString w = word.toLower();
    if (w == u"readonly"_s)
        return u"green"_s;
    if (w == u"low"_s)
        return u"blue"_s;
    if (w == u"medium"_s)
        return u"orange"_s;
    if (w == u"high"_s || w == u"blocked"_s)
        return u"red"_s;
    return u"secondary"_s;
}

std::optional<QString> slowBadge(const QString &command)
{
    switch (SlowCommandClassifier::classify(command).kind) {
    case SlowCommandEstimate::Kind::verySlow: return u"MUITO LENTO"_s;
    case SlowCommandEstimate::Kind::likelySlow: return u"LENTO"_s;
    case SlowCommandEstimate::Kind::mayTakeAWhile: return u"PODE DEMORAR"_s;
    case SlowCommandEstimate::Kind::none: return std::nullopt;
    }
    return std::nullopt;
}

// Any badge counts, including the mildest, "PODE DEMORAR".
bool hasSlowCommands(const AgentPlan &plan)
{
    return std::any_of(plan.commands.cbegin(), plan.commands.cend(),
                       [](const AgentCommand &c) { return slowBadge(c.command).has_value(); });
}

// Without a verdict the run ended but nothing was verified, so the wording claims only that the
// answer is complete.
Look completionLook(const std::optional<PlanVerdict> &verdict)
{
    if (!verdict)
        return {u"text.bubble.fill"_s, u"Resposta concluída"_s, u"accent"_s};
    switch (verdict->status) {
    case PlanVerdict::Status::success: return {u"checkmark.shield.fill"_s, u"Concluído e verificado"_s, u"green"_s};
    case PlanVerdict::Status::partial:
        return {u"exclamationmark.circle.fill"_s, u"Parcialmente concluído"_s, u"orange"_s};
    case PlanVerdict::Status::failed: return {u"xmark.octagon.fill"_s, u"Falhou na verificação"_s, u"red"_s};
    case PlanVerdict::Status::awaitingConfirmation:
        return {u"questionmark.circle.fill"_s, u"Aguardando confirmação"_s, u"blue"_s};
    case PlanVerdict::Status::cancelled: return {u"minus.circle.fill"_s, u"Cancelado"_s, u"secondary"_s};
    }
    return {};
}

// An empty metrics list does not count as content, while a table or chart counts by being present.
bool showsRichOutput(const std::optional<RichOutput> &output)
{
    return output && ((output->metrics && !output->metrics->isEmpty()) || output->table || output->chart);
}

// Starts at readOnly and can only rise, so an empty plan is read only and one dangerous part
// decides the whole. std::max() relies on the RiskLevel values growing with the danger.
RiskLevel previewRisk(const AgentPlan &plan, const QList<CommandGuard::GuardResult> &guardResults,
                      const std::optional<ExecutionPlan> &executionPlan)
{
    RiskLevel risk = RiskLevel::readOnly;
    const auto raise = [&risk](RiskLevel r) { risk = std::max(risk, r); };
    for (const AgentCommand &command : plan.commands) {
        // Matched by the exact command text, not by position, so repeated commands share the first
        // answer found.
        const auto answer = std::find_if(guardResults.cbegin(), guardResults.cend(),
                                         [&](const CommandGuard::GuardResult &g) { return g.command == command.command; });
        // The guard's answer replaces the model's word even where it is lower: high from the model
        // and low from the guard counts as low.
        if (answer != guardResults.cend()) {
            raise(answer->classifiedRisk);
        } else {
            // No answer of the guard for it: the model's word, an unknown word as high.
            raise(fromRawOr<RiskLevel>(AgentCommand::normalizedRisk(command.expectedRisk), RiskLevel::high));
        }
    }
    if (plan.orvToolCalls) {
        for (const OrvPlanToolCall &call : *plan.orvToolCalls)
            raise(call.riskLevel());
    }
    // Steps of the execution plan can carry a higher risk than the commands and tool calls, so
    // their maximum is weighed too.
    if (executionPlan)
        raise(executionPlan->maxRisk());
    return risk;
}

qsizetype previewActionCount(const AgentPlan &plan, const std::optional<ExecutionPlan> &executionPlan)
{
    // The execution plan is preferred because its steps are what the checklist lists; the bare
    // commands are counted only without one.
    return executionPlan ? executionPlan->steps.size() : plan.commands.size();
}

qsizetype blockedCount(const QList<CommandGuard::GuardResult> &guardResults)
{
    return std::count_if(guardResults.cbegin(), guardResults.cend(),
                         [](const CommandGuard::GuardResult &g) { return g.isBlocked; });
}

QString copiedCommands(const AgentPlan &plan, const QList<CommandGuard::GuardResult> &guardResults)
{
    QStringList kept;
    for (const AgentCommand &command : plan.commands) {
        // One blocked answer with the same text drops every copy of that command. A command
        // without an answer is kept.
        const bool blocked = std::any_of(guardResults.cbegin(), guardResults.cend(), [&](const auto &g) {
            return g.isBlocked && g.command == command.command;
        });
        if (!blocked)
            kept.append(command.command);
    }
    return kept.join(u'\n');
}

// Versions count from zero: toVersion 1 reads "Versão 2".
QString amendmentHeading(int toVersion, const QString &reason)
{
    return u"Versão "_s + QString::number(toVersion + 1) + u" — "_s + reason;
}

qsizetype reversibleCount(const ExecutionPlan &plan)
{
    // Looks at kind and rollback but not at the status, so it also works for a plan that has not
    // run.
    return std::count_if(plan.steps.cbegin(), plan.steps.cend(), [](const ExecutionStep &step) {
        return isUndoableKind(step.kind) && step.rollback.has_value();
    });
}

PathList affectedPathList(const QStringList &paths)
{
    PathList list;
    // 18 paths show 15 and the line "… e mais 3"; exactly 15 show no extra line.
    list.shown = paths.mid(0, 15);
    if (paths.size() > 15)
        list.moreLine = u"… e mais "_s + QString::number(paths.size() - 15);
    return list;
}

QString filterLabel(TimelineFilter filter)
{
    switch (filter) {
    case TimelineFilter::all: return u"Tudo"_s;
    case TimelineFilter::completed: return u"Sucesso"_s;
    case TimelineFilter::failed: return u"Falhas"_s;
    case TimelineFilter::dryRun: return u"Dry-run"_s;
    case TimelineFilter::rollbackable: return u"Reversíveis"_s;
    }
    return {};
}

// The filter for failures also keeps blocked steps, which have no filter of their own. Whether a
// step is reversible is left to its canRollback().
bool keeps(TimelineFilter filter, const ExecutionStep &step)
{
    switch (filter) {
    case TimelineFilter::all: return true;
    case TimelineFilter::completed: return step.status == ExecutionStepStatus::completed;
    case TimelineFilter::failed:
        return step.status == ExecutionStepStatus::failed || step.status == ExecutionStepStatus::blocked;
    case TimelineFilter::dryRun: return step.dryRun;
    case TimelineFilter::rollbackable: return step.canRollback();
    }
    return false;
}

// The list is taken by value, so sorting and removing leave the caller's list as it was. The
// result runs from oldest to newest, with ties in their former order.
QList<ExecutionStep> filteredSteps(QList<ExecutionStep> steps, TimelineFilter filter)
{
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ExecutionStep &a, const ExecutionStep &b) { return a.timestamp < b.timestamp; });
    steps.removeIf([filter](const ExecutionStep &step) { return !keeps(filter, step); });
    return steps;
}

QString stepCountText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" step"_s : u" steps"_s);
}

// Each optional section starts with a line break, which leaves a blank line before it; empty
// sections are omitted. The error line depends only on a message being present, so an empty
// message still prints its heading.
QString copiedStepDetails(const ExecutionStep &step)
{
    QString text = u"["_s + displayName(step.kind) + u"] "_s + step.title + u'\n';
    text += u"Status: "_s + displayName(step.status) + u" · Risco: "_s + label(step.risk) + u'\n';
    if (!step.detail.isEmpty())
        text += u"\nRazão: "_s + step.detail + u'\n';
    if (!step.affectedPaths.isEmpty())
        text += u"\nCaminhos:\n"_s + step.affectedPaths.join(u'\n') + u'\n';
    if (!step.output.isEmpty())
        text += u"\nSaída:\n"_s + step.output + u'\n';
    if (step.errorMessage)
        text += u"\nErro: "_s + *step.errorMessage + u'\n';
    return text;
}

// Only a missing prompt gets the placeholder; an empty one is returned as it is.
QString sessionTitle(const std::optional<QString> &prompt)
{
    return prompt ? *prompt : u"(sessão sem prompt)"_s;
}

QString relativeTime(const QDateTime &then, const QDateTime &now)
{
    return DisplayFormat::relativeTime(then, now, DisplayFormat::Units::brief);
}

QString clearTimelineTitle()
{
    return u"Limpar timeline"_s;
}

QString clearTimelineMessage()
{
    return u"Isto remove TODO o histórico de execuções. Os backups continuam no disco, mas sem o histórico "
           u"não será mais possível revertê-los por aqui. Continuar?"_s;
}

QString bellSymbol(qsizetype pendingCount)
{
    return pendingCount > 0 ? u"bell.badge.fill"_s : u"bell"_s;
}

QString bellTooltip(qsizetype pendingCount)
{
    if (pendingCount > 0)
        return QString::number(pendingCount) + u" item(ns) esperando por você"_s;
    return u"Nada esperando por você"_s;
}

// The label stays empty, so a view has to take the wording from the notification itself.
Look notificationKindLook(AgentNotification::Kind kind)
{
    using K = AgentNotification::Kind;
    switch (kind) {
    case K::approvalPending: return {u"hand.raised"_s, {}, u"orange"_s};
    case K::planReady: return {u"list.bullet.rectangle"_s, {}, u"orange"_s};
    case K::reviewReady: return {u"checkmark.seal"_s, {}, u"accent"_s};
    case K::failed: return {u"exclamationmark.triangle"_s, {}, u"red"_s};
    case K::finished: return {u"checkmark.circle"_s, {}, u"green"_s};
    case K::suggestion: return {u"lightbulb"_s, {}, u"yellow"_s};
    }
    return {};
}

} // namespace orv::AgentRunPresentation
