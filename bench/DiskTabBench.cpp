// The disk analyzer tab on screen (offscreen) while it scans a big generated tree: the
// longest event the GUI thread handles and the longest gap between two ticks of a 1 ms
// timer, from the start of the scan until its result has been shown, the progress
// deliveries (the most within any one second), and the events over 16 ms. A plain
// program:
//
//   orv_bench_disk_tab [--files N] [--dir PATH] [--keep]
//
// The tree (N files, default 1 000 000) is the one orv_bench_disk makes; it is made
// under PATH (default /tmp/orv-disk-bench) when missing and removed at the end unless
// --keep.
#include "BenchHome.h"
#include "DiskBenchTree.h"
#include "app/ApplicationRoot.h"
#include "app/AppState.h"
#include "app/ContentStores.h"
#include "app/DiskState.h"
#include "app/TabListState.h"
#include "config/ConfigStore.h"
#include "config/DiskInsightStore.h"
#include "config/OrvPersistence.h"
#include "config/SharedDefaults.h"
#include "config/StoreWriter.h"
#include "disk/DiskScanService.h"
#include "platform/AppPaths.h"
#include "ui/disk/DiskAnalyzerView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Times every event the GUI thread handles (nested ones count in their outer event).
class EventTimingApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool measuring = false;
    double longestMs = 0;
    double longestCpuMs = 0; // the GUI thread's own processor time in its longest event
    QString longestWhat;
    QString longestCpuWhat;
    int over16 = 0;
    int over16Cpu = 0;
    bool resultShown = false;   // set once the finished scan has reached the tab
    double longestCpuAfterResultMs = 0;

    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!measuring || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const int type = int(event->type());
        const QString what = QString::fromLatin1(receiver->metaObject()->className()) + u'/' + QString::number(type);
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs() - cpuStart;
        --m_depth;
        if (ms > longestMs) {
            longestMs = ms;
            longestWhat = what;
        }
        if (resultShown)
            longestCpuAfterResultMs = std::max(longestCpuAfterResultMs, cpu);
        if (cpu > longestCpuMs) {
            longestCpuMs = cpu;
            longestCpuWhat = what;
        }
        over16 += ms > 16.0 ? 1 : 0;
        over16Cpu += cpu > 16.0 ? 1 : 0;
        return handled;
    }

private:
    int m_depth = 0;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::BenchHome home;
    EventTimingApplication app(argc, argv);

    qint64 files = 1'000'000;
    QString base = u"/tmp/orv-disk-bench"_s;
    bool keep = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == u"--files" && i + 1 < args.size())
            files = args.at(++i).toLongLong();
        else if (args.at(i) == u"--dir" && i + 1 < args.size())
            base = args.at(++i);
        else if (args.at(i) == u"--keep")
            keep = true;
    }
    const QString tree = base + u"/tree"_s;
    const bool made = !QFileInfo::exists(tree);
    if (made) {
        QElapsedTimer clock;
        clock.start();
        bench::generateTree(tree, files);
        std::printf("generated %lld files in %.1f s under %s\n", static_cast<long long>(files),
                    double(clock.elapsed()) / 1000.0, qPrintable(tree));
    }

    // The application's own services, over the temporary home.
    ApplicationRoot application;
    AppState state(application.stateServices({}));
    StoreWriter writer;
    DiskInsightStore insights(home.filePath(u"insights.json"_s), 250, writer);
    // A real tab, so that the finished scan publishes its snapshot for the prompts.
    state.openTab(TabMode::diskAnalyzer, tree);
    DiskAnalyzerView tab(DiskAnalyzerView::Setup{.tabs = state.tabOperations(),
                                                 .tabList = state.tabList(),
                                                 .disk = state.disk(),
                                                 .config = state.configStore(),
                                                 .insights = insights,
                                                 .filePicker = state.filePicker(),
                                                 .summaryDropped = [&state] { state.notifyTabStateChanged(); },
                                                 .directory = tree,
                                                 .tabId = state.activeTabId(),
                                                 .home = home.path()});
    tab.resize(1400, 900);
    tab.show();
    QCoreApplication::processEvents();

    // Progress deliveries: a scanning state replaced after the scan's own start.
    std::deque<qint64> deliveries;
    int mostInASecond = 0;
    int total = 0;
    QElapsedTimer wall;
    bool started = false;
    QObject::connect(&tab.scanner(), &DiskScanService::stateChanged, &tab, [&] {
        if (!tab.scanner().state().isScanning()) {
            app.resultShown = app.resultShown || tab.scanner().state().kind == DiskScanState::Kind::done;
            return;
        }
        if (!std::exchange(started, true))
            return;
        ++total;
        const qint64 now = wall.elapsed();
        deliveries.push_back(now);
        while (!deliveries.empty() && deliveries.front() <= now - 1000)
            deliveries.pop_front();
        mostInASecond = std::max(mostInASecond, int(deliveries.size()));
    });
    QElapsedTimer tick;
    qint64 longestGapNs = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, tick.nsecsElapsed());
        tick.restart();
    });

    wall.start();
    tick.start();
    heartbeat.start();
    app.measuring = true;
    // Developer folders are scanned too: the tree's caches are most of it.
    tab.setSkipDeveloperFolders(false);
    while (tab.scanner().state().isScanning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double scanSeconds = double(wall.elapsed()) / 1000.0;
    // The finished tree shown: its views laid out and painted.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    app.measuring = false;
    heartbeat.stop();

    const DiskNodePtr root = tab.rootNode();
    std::printf("scan with the tab shown: %.2f s, %lld files; %d progress deliveries (%.1f/s, at most %d in one "
                "second)\n  longest GUI event %.1f ms wall (%s), %d over 16 ms; the most processor time of one event %.1f ms (%s), "
                "%d over 16 ms; longest gap between 1 ms ticks %.1f ms\n  the most processor time of one event once the result "
                "had arrived: %.1f ms\n",
                scanSeconds, root ? static_cast<long long>(root->fileCount) : 0LL, total,
                double(total) / std::max(scanSeconds, 0.001), mostInASecond, app.longestMs, qPrintable(app.longestWhat),
                app.over16, app.longestCpuMs, qPrintable(app.longestCpuWhat), app.over16Cpu, double(longestGapNs) / 1e6,
                app.longestCpuAfterResultMs);
    if (made && !keep)
        QDir(base).removeRecursively();
    return 0;
}
