/*
 * Judges a plan twice: before it is shown, by its declared actions and criteria, and after it has
 * run, by the results measured for those criteria. The preview check combines the predicates above
 * it, which sort actions into reads, changes and changes risky enough to need observed evidence.
 * The verdict works from criteria and results alone, with required criteria weighed before
 * optional ones. Nothing is kept between calls.
 */
#include "models/PlanHarness.h"

#include "models/AgentPlan.h"

#include <QHash>

#include <algorithm>

namespace orv {

namespace {

using Status = CriterionVerificationStatus;

bool isOneOf(const QString &word, std::initializer_list<QStringView> words)
{
    return std::any_of(words.begin(), words.end(), [&word](QStringView w) { return word == w; });
}

// A recognised declared risk settles the matter, whatever the tool is called. The risk word is
// compared with exact case, while the tool name is lower-cased first, so GetUser matches "get".
bool mcpCallIsChange(const MCPToolCall &call)
{
    if (call.expectedRisk) {
        if (*call.expectedRisk == u"readOnly")
            return false;
        if (isOneOf(*call.expectedRisk, {u"low", u"medium", u"high", u"blocked"}))
            return true;
    }
    // Without a recognised declared risk the tool's name decides: reads are named so.
    static constexpr QStringView kReadPrefixes[] = {u"get",     u"list",  u"query",   u"search",
                                                    u"describe", u"check", u"read",    u"fetch",
                                                    u"inspect",  u"status", u"current", u"delivery_metrics"};
    const QString name = call.tool.toLower();
    return std::none_of(std::begin(kReadPrefixes), std::end(kReadPrefixes),
                        [&name](QStringView prefix) { return name.startsWith(prefix); });
}

} // namespace

QString description(PlanHarnessError error)
{
    switch (error) {
    case PlanHarnessError::blindMutation:
        return QStringLiteral("O plano tentou alterar o sistema sem evidência observada. Faça uma etapa de leitura "
                              "antes da mutação.");
    case PlanHarnessError::missingSuccessCriteria:
        return QStringLiteral("O plano tentou alterar o sistema sem critérios de sucesso verificáveis.");
    case PlanHarnessError::missingExecutableAction:
        return QStringLiteral("O plano definiu critérios de execução, mas não contém nenhuma ação executável.");
    }
    return {};
}

namespace PlanHarness {

bool hasExecutableAction(const AgentPlan &plan)
{
    return !plan.commands.isEmpty() || plan.hasFileActions() || plan.hasGitActions() || plan.hasMCPToolCalls() ||
           plan.hasOrvToolCalls() || plan.hasSkillCreation() || (plan.memoryUpdates && !plan.memoryUpdates->isEmpty());
}

// A required criterion needs an action to back it when it is checkable or names source steps. A
// required subjective one without source steps does not, so a plan that only answers in text can
// pass.
bool requiresExecutableSource(const QList<SuccessCriterion> &criteria)
{
    return std::any_of(criteria.cbegin(), criteria.cend(), [](const SuccessCriterion &c) {
        return c.required && (!c.isSubjective() || !c.sourceStepIds.isEmpty());
    });
}

// Works from lists of known reads: an unfamiliar file or git action type, or a command risk other
// than exactly "readOnly", counts as a change. Orv tool calls, skill creation and memory updates
// count whatever they contain.
bool containsMutation(const AgentPlan &plan)
{
    for (const AgentCommand &c : plan.commands) {
        if (c.expectedRisk != u"readOnly")
            return true;
    }
    for (const FileAction &a : plan.fileActions.value_or(QList<FileAction>{})) {
        if (!isOneOf(a.type.toLower(), {u"openfile", u"openinfinder", u"openterminal"}))
            return true;
    }
    for (const GitAction &a : plan.gitActions.value_or(QList<GitAction>{})) {
        if (!isOneOf(a.type.toLower(), {u"status", u"diff", u"log", u"blame"}))
            return true;
    }
    for (const MCPToolCall &call : plan.mcpToolCalls.value_or(QList<MCPToolCall>{})) {
        if (mcpCallIsChange(call))
            return true;
    }
    return plan.hasOrvToolCalls() || plan.hasSkillCreation() || (plan.memoryUpdates && !plan.memoryUpdates->isEmpty());
}

// Narrower than containsMutation, and built the other way round: only the listed types and high
// risks ask for evidence. A git "commit" is thus a change that needs none, while "push" needs it.
bool requiresObservedEvidence(const AgentPlan &plan, const CommandRiskClassifier &classify)
{
    for (const FileAction &a : plan.fileActions.value_or(QList<FileAction>{})) {
        if (isOneOf(a.type.toLower(), {u"delete", u"trash", u"move", u"rename", u"flatten", u"organizebytype",
                                       u"overwrite", u"replace"}))
            return true;
    }
    for (const GitAction &a : plan.gitActions.value_or(QList<GitAction>{})) {
        if (isOneOf(a.type.toLower(), {u"reset", u"revert", u"discard", u"checkout", u"push", u"deletebranch", u"clean"}))
            return true;
    }
    for (const AgentCommand &c : plan.commands) {
        // The declared risk is the model's word; the classifier's is the one trusted here.
        if (classify(c.command) >= RiskLevel::high)
            return true;
    }
    for (const MCPToolCall &call : plan.mcpToolCalls.value_or(QList<MCPToolCall>{})) {
        if (call.expectedRisk && isOneOf(*call.expectedRisk, {u"high", u"blocked"}))
            return true;
    }
    for (const OrvPlanToolCall &call : plan.orvToolCalls.value_or(QList<OrvPlanToolCall>{})) {
        if (isOneOf(call.name.toLower(), {u"send_email", u"send_message"}))
            return true;
    }
    return false;
}

// The order decides which error is reported. The missing-action check must precede the early
// return, because a plan without actions has no mutation and would pass there. A risky plan
// lacking both evidence and criteria is reported as blindMutation.
std::expected<void, PlanHarnessError> validatePreview(const AgentPlan &plan, const CommandRiskClassifier &classify)
{
    const QList<SuccessCriterion> criteria = plan.successCriteria.value_or(QList<SuccessCriterion>{});
    if (!hasExecutableAction(plan) && requiresExecutableSource(criteria))
        return std::unexpected(PlanHarnessError::missingExecutableAction);
    if (!containsMutation(plan))
        return {};
    if (requiresObservedEvidence(plan, classify) && (!plan.analysis || plan.analysis->observed.isEmpty()))
        return std::unexpected(PlanHarnessError::blindMutation);
    if (criteria.isEmpty())
        return std::unexpected(PlanHarnessError::missingSuccessCriteria);
    return {};
}

PlanVerdict verdict(const QList<SuccessCriterion> &criteria, const QList<CriterionResult> &results, bool cancelled)
{
    PlanVerdict v;
    v.evidence = results;
    if (cancelled) {
        v.status = PlanVerdict::Status::cancelled;
        return v;
    }
    if (criteria.isEmpty()) {
        v.status = PlanVerdict::Status::awaitingConfirmation;
        v.unmet = {QStringLiteral("O plano não definiu critérios verificáveis.")};
        return v;
    }

    QHash<QString, Status> measured; // the last result of a criterion wins
    for (const CriterionResult &r : results)
        measured.insert(r.criterionId, r.verificationStatus);

    struct Judged {
        const SuccessCriterion *criterion;
        Status status;
    };
    // The pointers refer to elements of the caller's list, which stays unchanged during the call.
    QList<Judged> required;
    for (const SuccessCriterion &c : criteria) {
        if (!c.required)
            continue;
        // With no result, a checkable criterion counts as failed, while a subjective one waits for
        // the user.
        const Status fallback = c.isSubjective() ? Status::awaitingConfirmation : Status::failed;
        required.append({&c, measured.value(c.id, fallback)});
    }

    const auto anyRequired = [&required](auto predicate) {
        return std::any_of(required.cbegin(), required.cend(), predicate);
    };
    const bool hasCheckable = anyRequired([](const Judged &j) { return !j.criterion->isSubjective(); });
    const bool checkableNotPassed =
        anyRequired([](const Judged &j) { return !j.criterion->isSubjective() && j.status != Status::passed; });
    const bool checkableFailed =
        anyRequired([](const Judged &j) { return !j.criterion->isSubjective() && j.status == Status::failed; });

    QStringList requiredUnmet;
    for (const Judged &j : required) {
        if (j.status == Status::passed)
            continue;
        // A subjective criterion still waiting does not hold back checkable ones that passed.
        if (!j.criterion->isSubjective() || !hasCheckable || checkableNotPassed)
            requiredUnmet.append(j.criterion->description);
    }

    // Checkable criteria take precedence: a failed subjective one fails the run only when no
    // required criterion is checkable.
    if (checkableFailed || (!hasCheckable && anyRequired([](const Judged &j) { return j.status == Status::failed; }))) {
        v.status = PlanVerdict::Status::failed;
        v.unmet = requiredUnmet;
        return v;
    }

    const bool checkableAllPassed = hasCheckable && !checkableNotPassed;
    // Reached without a checkable failure, so what holds the run back here is a wait or a skip. If
    // every checkable criterion passed, pending subjective ones are passed over.
    if (!checkableAllPassed) {
        if (anyRequired([](const Judged &j) {
                return j.status == Status::awaitingConfirmation || j.status == Status::skipped;
            })) {
            v.status = PlanVerdict::Status::awaitingConfirmation;
            v.unmet = requiredUnmet.isEmpty() ? QStringList{QStringLiteral("Confirmação pendente.")} : requiredUnmet;
            return v;
        }
    }

    // Optional criteria can lower the result to partial but not to failed. One that was never
    // measured counts as unmet: a required pass plus an unmeasured optional gives partial, with
    // the optional one's description in unmet.
    if (!required.isEmpty()) {
        QStringList optionalUnmet;
        for (const SuccessCriterion &c : criteria) {
            if (!c.required && measured.value(c.id, Status::failed) != Status::passed)
                optionalUnmet.append(c.description);
        }
        v.status = optionalUnmet.isEmpty() ? PlanVerdict::Status::success : PlanVerdict::Status::partial;
        v.unmet = optionalUnmet;
        return v;
    }

    // Only optional criteria.
    bool allPassed = true;
    bool anyAwaiting = false;
    for (const SuccessCriterion &c : criteria) {
        // With nothing required, an unmeasured checkable criterion counts as skipped rather than
        // failed.
        const Status s = measured.value(c.id, c.isSubjective() ? Status::awaitingConfirmation : Status::skipped);
        allPassed = allPassed && s == Status::passed;
        anyAwaiting = anyAwaiting || s == Status::awaitingConfirmation;
    }
    // Waiting outranks partial: one pass, one failure and one pending confirmation give
    // awaitingConfirmation. The unmet list stays empty on this path.
    v.status = allPassed     ? PlanVerdict::Status::success
               : anyAwaiting ? PlanVerdict::Status::awaitingConfirmation
                             : PlanVerdict::Status::partial;
    return v;
}

} // namespace PlanHarness

} // namespace orv
