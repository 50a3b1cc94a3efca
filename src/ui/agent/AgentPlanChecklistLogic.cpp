/*
 * Derives what a plan checklist displays: texts in Portuguese, symbol and colour names, and which
 * rows expand or offer a folder. The functions depend on their arguments alone and keep no state,
 * so a view can call them in any order at each redraw. Optional results mean there is nothing to
 * show, which spares the view from testing for empty strings.
 */
#include "ui/agent/AgentPlanChecklistLogic.h"

#include <QDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv::AgentPlanChecklistLogic {

QString summaryText(const ExecutionPlan::Progress &progress)
{
    return QString::number(progress.finished) + u'/' + QString::number(progress.total);
}

QString summarySymbol(const ExecutionPlan::Progress &progress)
{
    return progress.finished == progress.total ? u"checklist.checked"_s : u"checklist"_s;
}

// None at zero, so a plan without unsuccessful steps shows no such text instead of a zero count.
std::optional<QString> unsuccessfulText(const ExecutionPlan::Progress &progress)
{
    if (progress.unsuccessful < 1)
        return std::nullopt;
    return QString::number(progress.unsuccessful) + u" sem sucesso"_s;
}

QString accessibilityLabel(const ExecutionPlan::Progress &progress)
{
    return u"Plano do agente, "_s + QString::number(progress.finished) + u" de "_s + QString::number(progress.total) +
           u" passos finalizados"_s;
}

// If several pieces of evidence name the same criterion, the first one wins. The result is a copy
// and does not depend on the verdict staying alive.
std::optional<CriterionResult> criterionResult(const QString &criterionId, const std::optional<PlanVerdict> &verdict)
{
    if (!verdict)
        return std::nullopt;
    const auto found = std::find_if(verdict->evidence.cbegin(), verdict->evidence.cend(),
                                    [&](const CriterionResult &r) { return r.criterionId == criterionId; });
    if (found == verdict->evidence.cend())
        return std::nullopt;
    return *found;
}

// No result yet and a status outside the listed ones look the same: pending.
Look criterionLook(const std::optional<CriterionResult> &result)
{
    if (!result)
        return {u"circle"_s, u"pendente"_s, u"secondary"_s};
    switch (result->verificationStatus) {
    case CriterionVerificationStatus::passed: return {u"checkmark.circle.fill"_s, u"verificado"_s, u"green"_s};
    case CriterionVerificationStatus::failed: return {u"xmark.circle.fill"_s, u"falhou"_s, u"red"_s};
    case CriterionVerificationStatus::awaitingConfirmation:
        return {u"questionmark.circle.fill"_s, u"aguardando confirmação"_s, u"blue"_s};
    case CriterionVerificationStatus::skipped: return {u"minus.circle.fill"_s, u"ignorado"_s, u"secondary"_s};
    }
    return {u"circle"_s, u"pendente"_s, u"secondary"_s};
}

bool canExpand(const ExecutionStep &step)
{
    return !step.detail.isEmpty() || !step.output.isEmpty() || step.errorMessage.has_value();
}

// Paths of a step that is not finished yet are not offered, even if they are already listed.
bool showsGoToFolder(const ExecutionStep &step)
{
    return isFinished(step.status) && !step.affectedPaths.isEmpty();
}

QString parentFolder(const QString &path)
{
    // cleanPath drops a trailing slash first, so "/a/b/" gives "/a" like "/a/b" does.
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    // A bare name such as "notes.txt" has no slash and lies in the current folder. For "/a" the
    // only slash is at 0, where left(0) would be empty, so the root is returned instead.
    if (slash < 0)
        return u"."_s;
    if (slash == 0)
        return u"/"_s;
    return clean.left(slash);
}

// The index counts from zero and is spoken from one: index 0 is read as "1, title, status".
QString stepAccessibilityLabel(qsizetype index, const ExecutionStep &step)
{
    return QString::number(index + 1) + u", "_s + step.title + u", "_s + displayName(step.status);
}

// Gives one risk per step, in plan order. The guard results are expected to hold one entry per
// shell command, not per step, hence the separate counter. With the steps shell, other, shell and
// two results, the first step uses result 0, the second keeps its own risk and the third uses
// result 1.
QList<RiskLevel> stepBadgeRisks(const ExecutionPlan &plan, const QList<CommandGuard::GuardResult> &guardResults)
{
    QList<RiskLevel> risks;
    risks.reserve(plan.steps.size());
    qsizetype shellIndex = 0;
    for (const ExecutionStep &step : plan.steps) {
        RiskLevel risk = step.risk;
        if (step.kind == ExecutionStepKind::shellCommand) {
            // A guard result can raise the risk of a step but never lower it, which relies on
            // RiskLevel values being ordered from low to high. Shell steps beyond the end of the
            // list keep their own risk.
            if (shellIndex < guardResults.size())
                risk = std::max(risk, guardResults[shellIndex].classifiedRisk);
            ++shellIndex;
        }
        risks.append(risk);
    }
    return risks;
}

QString levelName(VerificationLevel level)
{
    switch (level) {
    case VerificationLevel::execution: return u"Executou"_s;
    case VerificationLevel::state: return u"Mudou o estado"_s;
    case VerificationLevel::objective: return u"Resolveu o pedido"_s;
    }
    return {};
}

Look outcomeLook(LeveledVerdict::Outcome outcome)
{
    switch (outcome) {
    case LeveledVerdict::Outcome::met: return {u"checkmark.circle.fill"_s, u"sim"_s, u"green"_s};
    case LeveledVerdict::Outcome::notMet: return {u"xmark.circle.fill"_s, u"não"_s, u"red"_s};
    case LeveledVerdict::Outcome::unknown: return {u"questionmark.circle"_s, u"não dá para afirmar"_s, u"secondary"_s};
    }
    return {u"questionmark.circle"_s, u"não dá para afirmar"_s, u"secondary"_s};
}

// Reads for example "Executou: sim. " followed by the detail of the verdict.
QString levelAccessibilityLabel(const LeveledVerdict &verdict)
{
    return levelName(verdict.level) + u": "_s + outcomeLook(verdict.outcome).label + u". "_s + verdict.detail;
}

// Only blocked and failed steps have an error text. The step's own message comes first; if it is
// missing or only white space, the detail of the verification is used, and if that is blank too
// there is none.
std::optional<QString> rowError(const ExecutionStep &step)
{
    if (step.status != ExecutionStepStatus::blocked && step.status != ExecutionStepStatus::failed)
        return std::nullopt;
    QString text = step.errorMessage.value_or(QString()).trimmed();
    if (text.isEmpty() && step.verification && step.verification->detail)
        text = step.verification->detail->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Covers skipped and cancelled steps, which rowError leaves out, so a row never has both an error
// and a note. An error message on such a step is not consulted.
std::optional<QString> rowNote(const ExecutionStep &step)
{
    if (step.status != ExecutionStepStatus::skipped && step.status != ExecutionStepStatus::cancelled)
        return std::nullopt;
    if (!step.verification || !step.verification->detail || step.verification->detail->trimmed().isEmpty())
        return std::nullopt;
    return step.verification->detail->trimmed();
}

} // namespace orv::AgentPlanChecklistLogic
