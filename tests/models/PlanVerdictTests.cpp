/*
 * Checks the rules that judge an agent's plan before and after it runs, mostly through tables of
 * named cases. JSON snippets become plans through planOf and go to the preview check, which either
 * accepts them or returns one expected error. Hand-built criteria and results go to the functions
 * that compute the overall verdict and the state and objective levels, and reconciled then adjusts
 * a verdict by its objective level and by whether the plan changes anything. The helpers keep
 * descriptions and evidence predictable, so the tables can compare exact Portuguese texts and list
 * orders. The tests share no mutable state and can run in any order.
 */
#include "models/AgentPlan.h"
#include "models/PlanHarness.h"
#include "models/ThreeLevelVerification.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QJsonDocument>

using namespace orv;

namespace {

using Kind = SuccessCriterion::Kind;
using Status = CriterionVerificationStatus;
using Outcome = LeveledVerdict::Outcome;

// Malformed JSON gives a null QJsonDocument, whose object() is empty, so it reaches
// AgentPlan::fromJson as an empty object. A rejected plan is recorded as a non-fatal failure along
// with its text, and an empty plan is returned so that the caller can carry on.
AgentPlan planOf(const char *json)
{
    const auto plan = AgentPlan::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
    EXPECT_TRUE(plan) << json;
    return plan.value_or(AgentPlan{});
}

// Stands in for the safety layer's classifier: what deletes is high, what formats is blocked.
RiskLevel classify(const QString &line)
{
    // Tested before the rm rule and anywhere in the line, so a command that matches both is
    // blocked rather than high.
    if (line.contains(QLatin1String("mkfs")))
        return RiskLevel::blocked;
    // The trailing space and the anchor at the start matter: "rm -r build" is high, while "rmdir
    // x" or "echo rm " stays low.
    if (line.startsWith(QLatin1String("rm ")))
        return RiskLevel::high;
    return RiskLevel::low;
}

// The description is derived from the id, so criterion "e" reads "desc e". The expected unmet
// lists below rely on that exact form.
SuccessCriterion criterion(const char *id, Kind kind, bool required = true, QStringList sources = {})
{
    // Positional initialisation: the values must follow the field order of SuccessCriterion, so
    // reordering that struct affects this line.
    return SuccessCriterion{QString::fromLatin1(id), QStringLiteral("desc ") + QString::fromLatin1(id), kind,
                            std::nullopt, sources, required};
}

CriterionResult result(const char *id, Status status, QList<ObservedFact::Source> sources = {})
{
    // The boolean is true only for a passed status. Failed, skipped and awaiting results all carry
    // false, and only the last field tells them apart.
    CriterionResult r{QString::fromLatin1(id), status == Status::passed, std::nullopt, {}, status};
    // Adds one fact per listed source. The facts differ in nothing but their source, so a case
    // that varies sources tests the source kinds and not the text.
    for (ObservedFact::Source s : sources)
        r.evidence.append(ObservedFact{s, QStringLiteral("visto"), std::nullopt, std::nullopt});
    return r;
}

// A bare JSON member without outer braces, meant to be joined with others by the with lambda.
// pathExists serves here as a kind that can be checked.
constexpr const char *kCriteria = R"("successCriteria":[{"id":"c1","description":"d","kind":"pathExists"}])";
// The analysis is present but its observed list is empty, which separates "no analysis" from "an
// analysis that saw nothing".
constexpr const char *kBlindAnalysis = R"("analysis":{"understood":"u","target":"t","observed":[],"risks":[]})";

struct HarnessCase {
    const char *name;
    std::string json;
    // Empty means the preview must accept the plan; otherwise it holds the exact error expected.
    std::optional<PlanHarnessError> rejection;
};

TEST(PlanHarness, PreviewRejectsBlindOrUncheckableChanges)
{
    // Wraps the members in braces to form one plan object. The parts a and b become {a,b}.
    const auto with = [](std::initializer_list<const char *> parts) {
        std::string json = "{";
        // The string starts as "{" with size 1, so the first part gets no comma and each later one
        // does.
        for (const char *p : parts)
            json += (json.size() > 1 ? "," : "") + std::string(p);
        return json + "}";
    };
    using E = PlanHarnessError;
    // Reads pass without criteria, changes need criteria, and risky changes also need an
    // observation. For example, "rm -r build" is declared low, but classify returns high, so
    // criteria alone still end in blindMutation. An unrecognised risk word counts as a change even
    // though classify finds ls low. Mixed-case names such as "Delete", "STATUS" and "List_files"
    // pin that action types and tool names match regardless of case.
    const HarnessCase cases[] = {
        {"a_read_needs_nothing", with({R"("commands":[{"command":"ls","expectedRisk":"readOnly"}])"}), {}},
        {"a_change_needs_criteria", with({R"("commands":[{"command":"mkdir x","expectedRisk":"low"}])"}),
         E::missingSuccessCriteria},
        {"a_harmless_change_with_criteria_needs_no_analysis",
         with({R"("commands":[{"command":"mkdir x","expectedRisk":"low"}])", kCriteria}), {}},
        {"an_unknown_risk_word_is_a_change", with({R"("commands":[{"command":"ls","expectedRisk":"safe-ish"}])"}),
         E::missingSuccessCriteria},
        {"a_delete_without_observation_is_blind",
         with({R"("fileActions":[{"type":"Delete"}])", kCriteria, kBlindAnalysis}), E::blindMutation},
        {"the_classifier_not_the_declared_risk_decides_what_needs_a_read",
         with({R"("commands":[{"command":"rm -r build","expectedRisk":"low"}])", kCriteria}), E::blindMutation},
        {"a_git_push_is_blind_without_analysis", with({R"("gitActions":[{"type":"push"}])", kCriteria}),
         E::blindMutation},
        {"git_status_is_a_read", with({R"("gitActions":[{"type":"STATUS"}])"}), {}},
        {"opening_a_file_is_a_read", with({R"("fileActions":[{"type":"openFile"}])"}), {}},
        {"checkable_criteria_without_any_action",
         with({R"("successCriteria":[{"id":"c","description":"d","kind":"pathExists"}])"}),
         E::missingExecutableAction},
        {"a_subjective_criterion_alone_needs_no_action",
         with({R"("successCriteria":[{"id":"c","description":"d","kind":"semanticQuality"}])"}), {}},
        {"an_mcp_listing_without_declared_risk_is_a_read",
         with({R"("mcpToolCalls":[{"server":"s","tool":"List_files","arguments":{}}])"}), {}},
        {"an_mcp_call_declared_medium_is_a_change",
         with({R"("mcpToolCalls":[{"server":"s","tool":"list_files","arguments":{},"expectedRisk":"medium"}])"}),
         E::missingSuccessCriteria},
        {"an_mcp_call_declared_high_needs_a_read",
         with({R"("mcpToolCalls":[{"server":"s","tool":"wipe","arguments":{},"expectedRisk":"high"}])", kCriteria}),
         E::blindMutation},
        {"an_undeclared_mcp_call_of_another_name_is_a_change_without_a_read",
         with({R"("mcpToolCalls":[{"server":"s","tool":"create_issue","arguments":{}}])", kCriteria}), {}},
        {"any_native_tool_call_is_a_change", with({R"("orvToolCalls":[{"name":"get_system_info"}])"}),
         E::missingSuccessCriteria},
        {"sending_an_email_needs_a_read", with({R"("orvToolCalls":[{"name":"Send_Email"}])", kCriteria}),
         E::blindMutation},
        {"memory_updates_are_a_change", with({R"("memoryUpdates":[{"action":"add","content":"x"}])"}),
         E::missingSuccessCriteria},
    };
    for (const HarnessCase &c : cases) {
        // The cases share the same assertion lines, so the trace is what names the failing one.
        SCOPED_TRACE(c.name);
        const auto verdict = PlanHarness::validatePreview(planOf(c.json.c_str()), &classify);
        if (c.rejection) {
            // Fatal on purpose: error() may be read only when the verdict holds an error. A
            // failure here leaves the test, and the remaining cases do not run.
            ASSERT_FALSE(verdict);
            EXPECT_EQ(verdict.error(), *c.rejection);
        } else {
            // The streamed message is evaluated only when the expectation fails, so error() is not
            // touched on an accepted plan.
            EXPECT_TRUE(verdict) << description(verdict.error()).toStdString();
        }
    }
    // Pins the full wording, so changing this text in the harness means changing it here too.
    EXPECT_EQ(description(PlanHarnessError::blindMutation),
              QStringLiteral("O plano tentou alterar o sistema sem evidência observada. Faça uma etapa de leitura "
                             "antes da mutação."));
}

struct VerdictCase {
    const char *name;
    QList<SuccessCriterion> criteria;
    QList<CriterionResult> results;
    PlanVerdict::Status status;
    // Compared as a list, so the order of the descriptions counts as well as their content.
    QStringList unmet;
};

// Required checkable criteria decide first: a failed or missing one fails the plan, and a skipped
// one makes it wait. Subjective criteria hold the plan back only when no required check has
// settled it, and missing optional results lower success to partial.
TEST(PlanHarness, VerdictWeighsRequiredCheckableCriteriaFirst)
{
    using S = PlanVerdict::Status;
    const auto pathExists = criterion("p", Kind::pathExists);
    const auto quality = criterion("q", Kind::semanticQuality);
    const auto exitCode = criterion("e", Kind::exitCode);
    // The false argument makes this one optional; the three above are required by default.
    const auto optional = criterion("o", Kind::portListening, false);
    // With pathExists passed and the optional port check missing, the status is partial and "desc
    // o" is listed. When only optional criteria exist, the partial or waiting status comes with an
    // empty unmet list instead. Two results for one id resolve to the later one, so failed
    // followed by passed is a success.
    const VerdictCase cases[] = {
        {"no_criteria_awaits_confirmation", {}, {}, S::awaitingConfirmation,
         {QStringLiteral("O plano não definiu critérios verificáveis.")}},
        {"a_passed_check_does_not_wait_for_a_subjective_one", {pathExists, quality},
         {result("p", Status::passed)}, S::success, {}},
        {"a_subjective_criterion_alone_waits", {quality}, {}, S::awaitingConfirmation, {QStringLiteral("desc q")}},
        {"a_checkable_criterion_without_result_failed", {exitCode}, {}, S::failed, {QStringLiteral("desc e")}},
        {"a_failed_check_lists_the_waiting_subjective_one_too", {exitCode, quality},
         {result("e", Status::failed)}, S::failed, {QStringLiteral("desc e"), QStringLiteral("desc q")}},
        {"a_skipped_check_waits_for_confirmation", {exitCode}, {result("e", Status::skipped)},
         S::awaitingConfirmation, {QStringLiteral("desc e")}},
        {"a_missing_optional_result_is_partial", {pathExists, optional}, {result("p", Status::passed)}, S::partial,
         {QStringLiteral("desc o")}},
        {"every_optional_passed_is_success", {pathExists, optional},
         {result("p", Status::passed), result("o", Status::passed)}, S::success, {}},
        {"only_optional_criteria_without_results_are_partial",
         {optional, criterion("o2", Kind::httpStatus, false)}, {}, S::partial, {}},
        {"only_optional_with_a_subjective_one_waits",
         {optional, criterion("o3", Kind::manualConfirmation, false)}, {result("o", Status::passed)},
         S::awaitingConfirmation, {}},
        {"the_last_result_of_a_criterion_counts", {exitCode},
         {result("e", Status::failed), result("e", Status::passed)}, S::success, {}},
    };
    for (const VerdictCase &c : cases) {
        SCOPED_TRACE(c.name);
        const PlanVerdict v = PlanHarness::verdict(c.criteria, c.results, false);
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(v.unmet, c.unmet);
        // The results come back whole and in order, including an earlier duplicate that the status
        // ignored.
        EXPECT_EQ(v.evidence, c.results);
        // The levels are not filled at this stage; the next test sets them by hand.
        EXPECT_TRUE(v.levels.isEmpty());
    }
    // Cancellation outranks the results. The same failed check would otherwise give failed with
    // "desc e" listed, but here the unmet list stays empty.
    const PlanVerdict cancelled = PlanHarness::verdict({exitCode}, {result("e", Status::failed)}, true);
    EXPECT_EQ(cancelled.status, S::cancelled);
    EXPECT_TRUE(cancelled.unmet.isEmpty());
}

// An unknown objective lowers success only when the plan changes something, whereas a notMet
// objective lowers a waiting verdict even for a plan that just reads. A status of failed is left
// alone.
TEST(PlanVerdict, AnUnprovedObjectiveLowersSuccessOnlyForPlansThatChangeSomething)
{
    const AgentPlan reads = planOf(R"({"commands":[{"command":"ls","expectedRisk":"readOnly"}]})");
    const AgentPlan writes = planOf(R"({"commands":[{"command":"touch a","expectedRisk":"low"}]})");
    // The state level is fixed at met so that only the objective outcome varies. The entry "antes"
    // is already in unmet, which shows whether reconciling appends to the list or replaces it.
    const auto verdictWith = [](PlanVerdict::Status status, Outcome outcome) {
        PlanVerdict v{status, {}, {QStringLiteral("antes")}, {}};
        v.levels = {LeveledVerdict{VerificationLevel::state, Outcome::met, QStringLiteral("estado"), {}},
                    LeveledVerdict{VerificationLevel::objective, outcome, QStringLiteral("objetivo"), {}}};
        return v;
    };
    using S = PlanVerdict::Status;
    // The tuples point at reads and writes, which therefore have to outlive the loop below.
    const std::tuple<const char *, S, Outcome, const AgentPlan *, S> cases[] = {
        {"unknown_after_a_read_stays", S::success, Outcome::unknown, &reads, S::success},
        {"unknown_after_a_change_is_partial", S::success, Outcome::unknown, &writes, S::partial},
        {"not_met_lowers_a_wait", S::awaitingConfirmation, Outcome::notMet, &reads, S::partial},
        {"not_met_leaves_a_failure", S::failed, Outcome::notMet, &writes, S::failed},
        {"met_leaves_success", S::success, Outcome::met, &writes, S::success},
    };
    for (const auto &[name, status, outcome, plan, expected] : cases) {
        SCOPED_TRACE(name);
        const PlanVerdict before = verdictWith(status, outcome);
        const PlanVerdict after = before.reconciled(*plan);
        EXPECT_EQ(after.status, expected);
        const QStringList lowered = {QStringLiteral("antes"), QStringLiteral("objetivo")};
        // An expected status equal to the starting one means nothing was lowered, so unmet must be
        // unchanged. Otherwise the detail of the objective level, "objetivo", is appended after
        // "antes".
        EXPECT_EQ(after.unmet, expected == status ? before.unmet : lowered);
        EXPECT_EQ(after.levels, before.levels);
    }
}

TEST(ThreeLevelVerification, StateLevelJudgesOnlyWhatWasChecked)
{
    // The last column is the evidence count. Awaiting results are not judged: with failed, passed
    // and awaiting, the verdict is notMet with one failure and two pieces of evidence. When
    // nothing could be judged, the awaiting result is still kept, hence a count of 1. A skipped
    // result counts as confirmed at this level, which gives 2 for passed plus skipped.
    const std::tuple<const char *, QList<CriterionResult>, Outcome, QString, qsizetype> cases[] = {
        {"nothing_evaluated", {}, Outcome::unknown, QStringLiteral("Nenhum critério verificável foi avaliado."), 0},
        {"only_waiting_results", {result("a", Status::awaitingConfirmation)}, Outcome::unknown,
         QStringLiteral("Nenhum critério verificável foi avaliado."), 1},
        {"passed_and_skipped_confirm", {result("a", Status::passed), result("b", Status::skipped)}, Outcome::met,
         QStringLiteral("2 critério(s) de estado confirmados."), 2},
        {"a_failure_is_not_met",
         {result("a", Status::failed), result("b", Status::passed), result("c", Status::awaitingConfirmation)},
         Outcome::notMet, QStringLiteral("1 critério(s) de estado não passaram."), 2},
    };
    for (const auto &[name, results, outcome, detail, evidence] : cases) {
        SCOPED_TRACE(name);
        const LeveledVerdict v = ThreeLevelVerification::stateVerdict(results);
        EXPECT_EQ(v.level, VerificationLevel::state);
        EXPECT_EQ(v.outcome, outcome);
        EXPECT_EQ(v.detail, detail);
        EXPECT_EQ(v.evidence.size(), evidence);
    }
}

TEST(ThreeLevelVerification, ObjectiveNeedsEveryPostconditionProvedFromEnoughSources)
{
    // Builds a contract with two postconditions, p1 and p2, so the cases vary only the results and
    // the minimum number of sources.
    const auto contract = [](qint64 minimum) {
        ObjectiveContract c;
        c.postconditions = {criterion("p1", Kind::portListening), criterion("p2", Kind::httpStatus)};
        c.minimumIndependentSources = minimum;
        return std::optional<ObjectiveContract>(c);
    };
    using Src = ObservedFact::Source;
    // Results are matched to postconditions by id, so a passed "x" leaves the contract
    // unevaluated. A skipped p2 was evaluated but remains open, giving notMet, while an absent p2
    // gives unknown with 1 of 2. Sources are counted by distinct kind: two shellOutput facts make
    // 1 and miss a minimum of 2, while shellOutput plus toolResult make 2. Passed results without
    // any evidence still count as one source, enough for a minimum of 1.
    const std::tuple<const char *, QList<CriterionResult>, std::optional<ObjectiveContract>, Outcome, QString> cases[] = {
        {"no_contract", {result("p1", Status::passed)}, std::nullopt, Outcome::unknown,
         QStringLiteral("Este pedido não declarou como se prova que foi cumprido.")},
        {"postconditions_not_among_results", {result("x", Status::passed)}, contract(1), Outcome::unknown,
         QStringLiteral("As pós-condições do objetivo não chegaram a ser avaliadas.")},
        {"a_skipped_postcondition_is_open", {result("p1", Status::passed), result("p2", Status::skipped)},
         contract(1), Outcome::notMet, QStringLiteral("O pedido não foi atendido: 1 pós-condição(ões) em aberto.")},
        {"half_evaluated", {result("p1", Status::passed)}, contract(1), Outcome::unknown,
         QStringLiteral("Só 1 de 2 pós-condições foram avaliadas.")},
        {"one_kind_of_source_is_not_enough",
         {result("p1", Status::passed, {Src::shellOutput}), result("p2", Status::passed, {Src::shellOutput})},
         contract(2), Outcome::unknown, QStringLiteral("O contrato pede 2 fontes independentes; houve 1.")},
        {"two_kinds_prove_it",
         {result("p1", Status::passed, {Src::shellOutput}), result("p2", Status::passed, {Src::toolResult})},
         contract(2), Outcome::met, QStringLiteral("O pedido foi atendido e provado.")},
        {"no_evidence_counts_as_one_source", {result("p1", Status::passed), result("p2", Status::passed)},
         contract(1), Outcome::met, QStringLiteral("O pedido foi atendido e provado.")},
    };
    for (const auto &[name, results, c, outcome, detail] : cases) {
        SCOPED_TRACE(name);
        const LeveledVerdict v = ThreeLevelVerification::objectiveVerdict(results, c);
        EXPECT_EQ(v.level, VerificationLevel::objective);
        EXPECT_EQ(v.outcome, outcome);
        EXPECT_EQ(v.detail, detail);
    }
}

} // namespace
