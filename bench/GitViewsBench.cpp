// One painted frame of the commit graph and of the diff panel over long inputs: a
// history of 100k commits with branches and merges, and a 100k-line patch, each
// scrolled to the middle. Only the rows in view may be painted, so a frame must cost
// the same whatever the length (target: under 8 ms). And the first page of a real
// 100k-commit repository on screen: from the tab's first load to its first painted
// frame with rows (target: under 150 ms).
#include "git/GitGraphLayoutEngine.h"
#include "git/GitHistoryModel.h"
#include "git/GitRefsModel.h"
#include "git/GitViewModel.h"
#include "ui/git/GitCommitGraphView.h"
#include "ui/git/GitDiffLogic.h"
#include "ui/git/GitPatchView.h"

#include "BigRepository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace orv;

namespace {

// A main line with a side branch merged back every 50 commits.
QList<GitCommit> history(int count)
{
    QList<GitCommit> commits;
    commits.reserve(count);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        GitCommit commit;
        commit.id = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
        commit.shortHash = commit.id.left(7);
        commit.subject = QStringLiteral("Change number %1 of the history").arg(i);
        commit.authorName = QStringLiteral("Author %1").arg(i % 7);
        commit.date = now.addSecs(-60 * i);
        if (i + 1 < count)
            commit.parentHashes << QStringLiteral("%1").arg(i + 1, 40, 16, QLatin1Char('0'));
        if (i % 50 == 0 && i + 3 < count)
            commit.parentHashes << QStringLiteral("%1").arg(i + 3, 40, 16, QLatin1Char('0'));
        if (i % 500 == 0)
            commit.branches << QStringLiteral("feature-%1").arg(i) << QStringLiteral("origin/feature-%1").arg(i);
        if (i % 1000 == 0)
            commit.tags << QStringLiteral("v%1.0.0").arg(i / 1000);
        commits << commit;
    }
    return commits;
}

QList<GitPatchRow> patch(int lines)
{
    GitFileDiff diff;
    GitDiffHunk hunk;
    hunk.lines << GitDiffLine{{}, QStringLiteral("@@ -1,%1 +1,%1 @@").arg(lines), GitDiffLine::LineType::header};
    for (int i = 0; i < lines; ++i) {
        const auto type = i % 3 == 0 ? GitDiffLine::LineType::addition
                          : i % 3 == 1 ? GitDiffLine::LineType::deletion
                                       : GitDiffLine::LineType::context;
        hunk.lines << GitDiffLine{{}, QStringLiteral("%1 int value%2 = compute(%2); // a line of code").arg(
                                          type == GitDiffLine::LineType::addition ? QLatin1Char('+') : QLatin1Char('-')).arg(i),
                                  type};
    }
    diff.hunks << hunk;
    return GitDiffLogic::rows(diff, 0.6);
}

} // namespace

static void BM_GraphFrame(benchmark::State &state)
{
    const GitGraphLayoutEngine::Result layout = GitGraphLayoutEngine().layout(history(int(state.range(0))));
    GitCommitGraphView view(nullptr);
    view.resize(1200, 600);
    view.setHistory(layout.commits, layout.lines, layout.maxLaneCount);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view.viewport()->render(&frame);
    state.counters["rows"] = view.lastPaintedRows();
    state.counters["edges"] = view.lastPaintedEdges();
}
BENCHMARK(BM_GraphFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_DiffPanelFrame(benchmark::State &state)
{
    GitPatchView view;
    view.resize(900, 600);
    view.setMetrics(10, 14, 4, 0.5);
    view.setRows(patch(int(state.range(0))));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view.viewport()->render(&frame);
    state.counters["rows"] = view.lastPaintedRowCount();
}
BENCHMARK(BM_DiffPanelFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_FirstHistoryPageOnScreen(benchmark::State &state)
{
    const QString &repo = bench::bigRepository(100000);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        GitViewModel model(repo);
        GitCommitGraphView view(&model.history(), &model.refs());
        view.resize(1200, 600);
        view.show();
        bool loaded = false;
        model.initialLoad([&] { loaded = true; });
        while (view.rows().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        view.viewport()->render(&frame);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The rest of the load (branches, tags, stashes) ends before the next round.
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (view.lastPaintedRows() == 0)
            state.SkipWithError("no rows painted");
        state.counters["rows"] = view.lastPaintedRows();
    }
}
BENCHMARK(BM_FirstHistoryPageOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
