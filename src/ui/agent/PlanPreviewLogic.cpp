/*
 * Turns a plan into the rows the preview lists, pairing shell steps in order with the plan's
 * commands and the guard results at the same index. stepRows walks the execution plan, or the bare
 * command list without one, and hands each command to commandRow, which settles risk, blocking and
 * reason and limits the text. Nothing is kept between calls.
 */
#include "ui/agent/PlanPreviewLogic.h"

#include "agent/ApprovalDecision.h"
#include "platform/VisibleText.h"

using namespace Qt::StringLiterals;

namespace orv::PlanPreviewLogic {

namespace {

QString oneLine(const QString &text)
{
    return VisibleText::shown(text, VisibleText::Lines::joined);
}

StepRow commandRow(const AgentCommand &command, const std::optional<CommandGuard::GuardResult> &answer)
{
    // The guard's answer as the session kept it; judged here only when it has none.
    const CommandGuard::GuardResult guard =
        answer.value_or(CommandGuard().evaluate(command.command, ApprovalMode::alwaysAsk));
    const RiskAssessment decided = ApprovalDecision::commandRisk(command, guard);
    StepRow row;
    row.kind = ExecutionStepKind::shellCommand;
    row.heading = oneLine(command.reason.trimmed().isEmpty() ? displayName(ExecutionStepKind::shellCommand)
                                                             : command.reason);
    QStringView shownPart = command.command;
    if (shownPart.size() > kShownCommandLength) {
        // Lengths are UTF-16 units of the raw command: one of 20000 keeps 16384 and reports 3616
        // omitted, or keeps 16383 and reports 3617 when the limit would split a pair.
        qsizetype cut = kShownCommandLength;
        if (shownPart[cut].isLowSurrogate()) // never between the halves of a pair
            --cut;
        row.omitted = shownPart.size() - cut;
        shownPart = shownPart.first(cut);
    }
    row.command = VisibleText::shown(shownPart);
    row.risk = decided.risk;
    row.blocked = guard.isBlocked;
    const QString reason = guard.isBlocked ? guard.blockReason.value_or(decided.reason) : decided.reason;
    if (row.blocked || row.risk > RiskLevel::readOnly)
        row.riskReason = oneLine(reason);
    return row;
}

} // namespace

QList<StepRow> stepRows(const AgentPlan &plan, const std::optional<ExecutionPlan> &executionPlan,
                        const QList<CommandGuard::GuardResult> &guardResults)
{
    const auto answerFor = [&guardResults](qsizetype index) -> std::optional<CommandGuard::GuardResult> {
        if (index < guardResults.size())
            return guardResults[index];
        return std::nullopt;
    };
    QList<StepRow> rows;
    if (!executionPlan) {
        for (qsizetype i = 0; i < plan.commands.size(); ++i)
            rows.append(commandRow(plan.commands[i], answerFor(i)));
        return rows;
    }
    qsizetype shellIndex = 0;
    for (const ExecutionStep &step : executionPlan->steps) {
        // Commands are counted apart from steps: in shell, other, shell, the second shell step
        // takes command 1, not 2. A shell step with no command left falls through to the plain row
        // below and shows its title and detail.
        if (step.kind == ExecutionStepKind::shellCommand && shellIndex < plan.commands.size()) {
            rows.append(commandRow(plan.commands[shellIndex], answerFor(shellIndex)));
            ++shellIndex;
            continue;
        }
        StepRow row;
        row.kind = step.kind;
        row.heading = oneLine(step.title);
        row.detail = oneLine(step.detail);
        row.risk = step.risk;
        rows.append(row);
    }
    return rows;
}

QString omittedText(qsizetype omitted)
{
    return u"… e mais "_s + QString::number(omitted) + u" caracteres não mostrados"_s;
}

} // namespace orv::PlanPreviewLogic
