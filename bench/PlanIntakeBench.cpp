// A plan reply is read, frozen and hashed on the way from the model to the preview,
// while the user waits: the whole intake of a 40-step plan should stay under 2 ms.
// Long fuzz runs of the plan reply parser also live here (see the end of this file).
#include "models/ApprovedPlanEnvelope.h"
#include "models/JSONPlanParser.h"
#include "models/TerminalTab.h"
#include "safety/CommandGuard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <benchmark/benchmark.h>

namespace {

using namespace orv;

// A realistic reply: prose, then a fenced plan of 40 commands with reasons, criteria
// and an analysis.
QString fortyStepReply()
{
    QJsonArray commands;
    for (int i = 0; i < 40; ++i) {
        commands.append(QJsonObject{
            {QStringLiteral("command"), QStringLiteral("mkdir -p ~/Projetos/app/modulo%1 && cp -r template/* ~/Projetos/app/modulo%1/").arg(i)},
            {QStringLiteral("reason"), QStringLiteral("Criar o módulo %1 a partir do modelo").arg(i)},
            {QStringLiteral("expectedRisk"), i % 3 == 0 ? QStringLiteral("low") : QStringLiteral("Médio")}});
    }
    QJsonArray criteria;
    for (int i = 0; i < 5; ++i) {
        criteria.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("c%1").arg(i)},
                                    {QStringLiteral("description"), QStringLiteral("A pasta modulo%1 existe").arg(i)},
                                    {QStringLiteral("kind"), QStringLiteral("pathExists")},
                                    {QStringLiteral("expected"), QStringLiteral("~/Projetos/app/modulo%1").arg(i)}});
    }
    const QJsonObject plan{
        {QStringLiteral("title"), QStringLiteral("Criar os módulos")},
        {QStringLiteral("explanation"), QStringLiteral("Cria quarenta módulos a partir do modelo.")},
        {QStringLiteral("commands"), commands},
        {QStringLiteral("finalNote"), QStringLiteral("Pronto.")},
        {QStringLiteral("analysis"),
         QJsonObject{{QStringLiteral("understood"), QStringLiteral("criar módulos")},
                     {QStringLiteral("target"), QStringLiteral("~/Projetos/app")},
                     {QStringLiteral("observed"), QJsonArray{QJsonObject{{QStringLiteral("source"), QStringLiteral("shellOutput")},
                                                                         {QStringLiteral("summary"), QStringLiteral("ls mostrou template/")}}}},
                     {QStringLiteral("risks"), QJsonArray{QStringLiteral("sobrescrever")}}}},
        {QStringLiteral("successCriteria"), criteria}};
    return QStringLiteral("Claro! Segue o plano:\n```json\n") +
           QString::fromUtf8(QJsonDocument(plan).toJson(QJsonDocument::Indented)) +
           QStringLiteral("```\nQualquer dúvida, avise.");
}

// One planned step per command, as the dry-run planner makes them; the criteria stay.
class StepPerCommand : public PlanFreezing {
public:
    ExecutionPlan buildPlan(const AgentPlan &plan, const QUuid &sessionId, const QString &tabId,
                            const QString &userPrompt, const QString &) const override
    {
        ExecutionPlan out{QUuid::createUuid(), sessionId, userPrompt, {}, QDateTime::currentDateTimeUtc()};
        out.steps.reserve(plan.commands.size());
        for (const AgentCommand &c : plan.commands) {
            ExecutionStep s;
            s.id = QUuid::createUuid();
            s.sessionId = sessionId;
            s.tabId = tabId;
            s.timestamp = out.createdAt;
            s.title = c.command;
            s.detail = c.reason;
            s.dryRun = true;
            out.steps.append(std::move(s));
        }
        return out;
    }
    AgentPlan enrich(const AgentPlan &plan, const ExecutionPlan &, const QString &, const QString &) const override
    {
        return plan;
    }
};

TerminalTab benchTab()
{
    TerminalTab tab;
    tab.id = QUuid::createUuid();
    tab.currentDirectory = QStringLiteral("/tmp");
    return tab;
}

void BM_PlanDecode(benchmark::State &state)
{
    const QString reply = fortyStepReply();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONPlanParser::parse(reply));
}
BENCHMARK(BM_PlanDecode)->Unit(benchmark::kMicrosecond);

void BM_PlanHash(benchmark::State &state)
{
    const AgentPlan plan = *JSONPlanParser::parse(fortyStepReply());
    for (auto _ : state)
        benchmark::DoNotOptimize(PlanDigest::of(plan));
}
BENCHMARK(BM_PlanHash)->Unit(benchmark::kMicrosecond);

// Decode, classify every command through the guard, freeze (steps, canonical bytes,
// hash) and the context snapshot of a tab without a selection: the whole intake.
void BM_PlanIntake(benchmark::State &state)
{
    const QString reply = fortyStepReply();
    const TerminalTab tab = benchTab();
    const StepPerCommand verification;
    const CommandGuard guard;
    for (auto _ : state) {
        const auto plan = JSONPlanParser::parse(reply);
        for (const AgentCommand &c : plan->commands)
            benchmark::DoNotOptimize(guard.evaluate(c.command, ApprovalMode::riskBased));
        const auto snapshot = AgentContextSnapshot::capture(tab, QString(), QString(), {}, std::nullopt);
        auto envelope = ApprovedPlanEnvelope::freeze(QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                                     QStringLiteral("cria os módulos"), *plan, snapshot, std::nullopt,
                                                     verification);
        benchmark::DoNotOptimize(envelope);
    }
}
BENCHMARK(BM_PlanIntake)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// Long fuzz runs: build the "fuzz" preset, then for an hour on one target:
//   ORV_FUZZ_SECONDS=3600 tests/fuzz/run-fuzz build/fuzz/tests/fuzz/JSONPlanParserFuzz build/fuzz/long tests/fuzz/corpus/JSONPlanParserFuzz
