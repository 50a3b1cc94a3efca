// Ctrl+A in a folder of 100k entries: the pane's selection of every shown item, its
// reading as paths (the agent's context) and as items (the context menu), and the
// publishing of those paths into the tab's agent session. Each must stay linear in the
// number of rows: a quadratic read held the window for minutes.
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "ui/explorer/ExplorerSelection.h"

#include <QCoreApplication>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace orv;

namespace {

QList<FileItem> benchRows(int count)
{
    QList<FileItem> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(FileItem::fromPath(QStringLiteral("/home/user/big/file-%1.txt").arg(i)));
    return rows;
}

} // namespace

static void BM_SelectAllAndReadPaths(benchmark::State &state)
{
    const QList<FileItem> rows = benchRows(int(state.range(0)));
    for (auto _ : state) {
        ExplorerSelection selection;
        selection.selectAll(rows);
        benchmark::DoNotOptimize(selection.paths(rows));
        benchmark::DoNotOptimize(selection.fileItems(rows));
    }
}
BENCHMARK(BM_SelectAllAndReadPaths)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_PublishSelectionToTheTab(benchmark::State &state)
{
    QStringList paths;
    for (const FileItem &row : benchRows(int(state.range(0))))
        paths.append(row.path);
    TabListState tabs;
    AgentSessions agents(tabs);
    const QUuid tab = QUuid::createUuid();
    for (auto _ : state) {
        agents.updateExplorerSelection(tab, paths);
        state.PauseTiming();
        agents.updateExplorerSelection(tab, {});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PublishSelectionToTheTab)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
