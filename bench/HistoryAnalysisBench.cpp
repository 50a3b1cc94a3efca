// One analysis of a full history (the 500 entries a start reads back) runs after every
// appended entry: it must stay well under 20 ms. The histories are heavy on purpose:
// long summaries and step outputs filled to the stored limits.
#include "memory/HistoryReportBuilder.h"
#include "models/HistoryEntry.h"

#include <QDateTime>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

// Four entries in five are agent plans with four steps each, the fifth a plain terminal command:
// 500 entries hold 400 plans and 1,600 step outputs.
QList<orv::HistoryEntry> fullHistory(int count)
{
    const QString filler = QStringLiteral("Lendo os arquivos do projeto e conferindo a saída dos comandos. ");
    const QStringList endings = {QStringLiteral("Concluído após 6 rounds."), QStringLiteral("Vou fazer o resto em seguida."),
                                 QStringLiteral("Saída truncada no limite de 40 passos."),
                                 QStringLiteral("O relatório ainda não foi gerado."), QStringLiteral("Tudo certo.")};
    QList<orv::HistoryEntry> entries;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        orv::HistoryEntry e;
        e.id = QUuid::createUuid();
        // Entries run from oldest to newest, one second apart.
        e.timestamp = start.addSecs(i);
        if (i % 5 == 4) {
            e.type = orv::HistoryEntryType::terminalCommand;
            e.userInput = QStringLiteral("git status");
            e.commands = {e.userInput};
            entries.append(e);
            // Skips the rest, so terminal commands keep their summary and step outputs unset.
            continue;
        }
        e.type = orv::HistoryEntryType::agentPlan;
        e.userInput = QStringLiteral("organize os relatórios da pasta %1").arg(i);
        e.summary = filler.repeated(12) + endings[i % endings.size()];
        // stepOutputs is optional, so it needs an empty list in place before the steps are
        // appended through it.
        e.stepOutputs.emplace();
        for (int s = 0; s < 4; ++s) {
            // Tool names overlap between entries while the file name is unique to each: i = 10
            // uses tool1 to tool4, i = 11 uses tool2 to tool5. The same text goes into commands
            // and the step output, so the two lists match by position.
            const QString command = QStringLiteral("tool%1 --flag arquivo-%2.txt").arg(s + i % 9).arg(i);
            e.commands.append(command);
            // Each step carries 2,000 characters of output and 990 of error text (30 characters
            // repeated 33 times). The number after them alternates between 0 and 1.
            e.stepOutputs->append(orv::HistoryStepOutput{command, QString(2000, u'a'),
                                                         QStringLiteral("bash: tool: command not found ").repeated(33),
                                                         s % 2, QStringLiteral("low")});
        }
        entries.append(e);
    }
    return entries;
}

void BM_AnalyseHistory(benchmark::State &state)
{
    // Built once, then analysed whole in every round, so the figure is the cost of one complete
    // report.
    const QList<orv::HistoryEntry> entries = fullHistory(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::HistoryReportBuilder::buildReport(entries, QStringLiteral("apt")));
    // Only a note printed beside the result; a slower run does not fail because of it.
    state.SetLabel("target < 20 ms at 500 entries");
}
// The argument arrives as state.range(0), the number of entries.
BENCHMARK(BM_AnalyseHistory)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
