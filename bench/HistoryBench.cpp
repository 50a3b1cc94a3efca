// The history views group the whole history on every redraw: 10,000 entries over 40
// tabs, a fifth of them agent runs with steps, must group in well under 10 ms.
#include "models/HistoryGrouper.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

using namespace orv;

namespace {

QList<HistoryEntry> makeHistory(int count)
{
    // The fixed seed repeats the same spread of entries over tabs on each run, although the tab
    // ids themselves are new.
    QRandomGenerator rng(42);
    QList<QUuid> tabs;
    for (int i = 0; i < 40; ++i)
        tabs.append(QUuid::createUuid());
    QList<HistoryEntry> history;
    history.reserve(count);
    // One entry a minute from 30 days back: 10,000 entries span about seven days, so all of them
    // lie in the past.
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < count; ++i) {
        const int tab = int(rng.bounded(41)); // 40: no tab
        const std::optional<QUuid> tabId = tab < 40 ? std::optional(tabs.at(tab)) : std::nullopt;
        HistoryEntry e = HistoryEntry::terminalCommand(QStringLiteral("ls -la /srv/%1").arg(i), tabId,
                                                       QStringLiteral("zsh %1").arg(tab), start.addSecs(i * 60));
        // Every fifth entry becomes an agent run but keeps the tab, time and command it was
        // created with. The step below takes its text from commands.first(), so the list must
        // already be filled.
        if (i % 5 == 0) {
            e.type = HistoryEntryType::agentPlan;
            e.summary = QStringLiteral("Pronto: %1 arquivos").arg(i);
            e.stepOutputs = QList<HistoryStepOutput>{
                {e.commands.first(), QString(2000, u'o'), QString(200, u'e'), 0, QStringLiteral("readOnly")}};
        }
        history.append(std::move(e));
    }
    return history;
}

void BM_GroupTenThousandEntries(benchmark::State &state)
{
    const QList<HistoryEntry> history = makeHistory(10'000);
    QHash<QUuid, QString> open;
    QHash<QUuid, QString> titles;
    for (const HistoryEntry &e : history) {
        // Inserting a known id does not grow the map, so this collects the first 20 distinct tabs
        // met. The titles stop at 10, which are therefore also among the open ones, so grouping
        // meets open tabs with and without a title as well as tabs in neither map.
        if (e.tabId && open.size() < 20)
            open.insert(*e.tabId, QStringLiteral("aba"));
        if (e.tabId && titles.size() < 10)
            titles.insert(*e.tabId, QStringLiteral("Conversa"));
    }
    for (auto _ : state) {
        // The result is created and destroyed inside the loop, so freeing the groups counts in the
        // time too.
        QList<HistoryGroup> groups = HistoryGrouper::group(history, open, titles);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_GroupTenThousandEntries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
