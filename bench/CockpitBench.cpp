// The cockpit: filtering, grouping and counting 1,000 registered repositories on one
// keystroke (target < 5 ms), and a full refresh of 200 real repositories with the
// cockpit on screen: the GUI thread's share per repository (target < 1 ms) and its
// longest stall (target < 16 ms), read from the event loop's busy stretches.
#include "config/StoreWriter.h"
#include "config/WorkspaceStore.h"
#include "git/CockpitViewModel.h"
#include "ui/cockpit/CockpitView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

void waitFor(const std::function<bool()> &done)
{
    // Blocks between events (with a time limit processEvents would spin instead).
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void git(const QString &folder, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(u"/usr/bin/git"_s, args);
    p.waitForFinished(-1);
}

} // namespace

static void BM_FilterGroupsCountsOf1000(benchmark::State &state)
{
    QTemporaryDir dir;
    QByteArray file = "[";
    for (int i = 0; i < 1000; ++i) {
        file += (i ? "," : "") + QByteArray(R"({"id":")") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() +
                R"(","path":"/nowhere/service-)" + QByteArray::number(i) + R"(","name":"service-)" +
                QByteArray::number(i) + R"(","group":"team-)" + QByteArray::number(i % 25) + R"(","tags":["t)" +
                QByteArray::number(i % 7) + R"("],"order":)" + QByteArray::number(i) + R"(,"isPinned":)" +
                (i % 50 == 0 ? "true" : "false") + "}";
    }
    file += "]";
    QFile out(dir.filePath(u"workspace.json"_s));
    out.open(QIODevice::WriteOnly);
    out.write(file);
    out.close();
    StoreWriter writer;
    WorkspaceStore store(dir.path(), writer);
    CockpitViewModel model(store);
    bool done = false;
    model.refreshAll([&] { done = true; }); // every path is gone: all "not a repository"
    waitFor([&] { return done; });
    const QStringList keystrokes = {u"s"_s, u"se"_s, u"ser"_s, u"serv"_s, u"service-1"_s, u"team-3"_s, u""_s};
    qsizetype i = 0;
    for (auto _ : state) {
        model.setSearchQuery(keystrokes.at(i++ % keystrokes.size()));
        const auto stats = model.stats();
        const auto tags = model.allTags();
        const auto groups = model.groupedFiltered();
        benchmark::DoNotOptimize(stats);
        benchmark::DoNotOptimize(tags);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_FilterGroupsCountsOf1000)->Unit(benchmark::kMillisecond);

static void BM_RefreshOf200OnScreen(benchmark::State &state)
{
    QTemporaryDir dir;
    StoreWriter writer;
    WorkspaceStore store(dir.filePath(u"app"_s), writer);
    for (int i = 0; i < 200; ++i) {
        const QString repo = dir.filePath(u"r%1"_s.arg(i));
        QDir().mkpath(repo);
        git(repo, {u"init"_s, u"-q"_s});
        git(repo, {u"-c"_s, u"user.name=B"_s, u"-c"_s, u"user.email=b@x"_s, u"commit"_s, u"-q"_s, u"--allow-empty"_s,
                   u"-m"_s, u"c"_s});
        store.add(repo, std::nullopt, u"g%1"_s.arg(i % 10), {});
    }
    // Without an application state: nothing opens a tab here.
    auto *view = new CockpitView(nullptr, nullptr, store);
    view->resize(1200, 800);
    view->show();
    waitFor([&] { return !view->model().isRefreshing(); });
    // Busy stretches of the GUI thread: the thread's CPU time between two moments it
    // is about to block (blocked, it spends none). Their sum is the thread's share of a
    // refresh; the longest is the longest stall of the view. CPU time, so that the
    // preemption of a loaded machine does not count.
    auto *dispatcher = QAbstractEventDispatcher::instance();
    const auto cpuNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    };
    qint64 blockedAt = cpuNow();
    qint64 busy = 0;
    qint64 longest = 0;
    qint64 stretches = 0;
    const auto asleep = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        const qint64 now = cpuNow();
        busy += now - blockedAt;
        longest = std::max(longest, now - blockedAt);
        ++stretches;
        blockedAt = now;
    });
    for (auto _ : state) {
        busy = 0;
        longest = 0;
        stretches = 0;
        blockedAt = cpuNow();
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        view->model().refreshAll([&] { done = true; });
        waitFor([&] { return done; });
        // The deferred rebuild of the list after the answer.
        const qint64 until = clock.nsecsElapsed() + 200'000'000;
        QTimer tick;
        tick.start(20);
        waitFor([&] { return clock.nsecsElapsed() > until; });
        state.counters["longestStallMs"] = double(longest) / 1e6;
        state.counters["guiMsPerRepo"] = double(busy) / 1e6 / 200;
        state.counters["wakeUps"] = double(stretches);
    }
    QObject::disconnect(asleep);
    delete view;
}
BENCHMARK(BM_RefreshOf200OnScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
