// The picker opened on a folder of 100 000 entries must show its first rows within
// 150 ms: from the start of the run to the list painted with rows. Offscreen.
#include "config/OrvAuthorizedLocationStore.h"
#include "config/OrvWorkspaceStore.h"
#include "config/RecentDirectoriesStore.h"
#include "config/SharedDefaults.h"
#include "config/StoreWriter.h"
#include "files/FileItemProvider.h"
#include "files/OrvFilePickerRequest.h"
#include "files/OrvFilePickerSession.h"
#include "ui/picker/OrvFilePickerView.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace orv;

namespace {

long minorFaults(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return usage.ru_minflt;
}

QString bigFolder(QTemporaryDir &dir)
{
    const QString folder = dir.filePath(QStringLiteral("big"));
    QDir().mkpath(folder);
    for (int i = 0; i < 100000; ++i) {
        const QByteArray name = QFile::encodeName(folder + QStringLiteral("/file-%1.txt").arg(i));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    ::sync(); // the folder at rest: no write-back of its creation runs during the timings
    return folder;
}

QTemporaryDir &benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

const QString &theFolder()
{
    static const QString folder = bigFolder(benchDir());
    return folder;
}

// The listing alone: its names and kinds (what the first rows need), then the sizes,
// dates and tags that follow them.
void listingNamesThenDetails(benchmark::State &state)
{
    const bool details = state.range(0) == 1;
    const QString &folder = theFolder();
    for (auto _ : state) {
        FileItemProvider provider(folder);
        QSignalSpy finished(&provider, &FileItemProvider::loadFinished);
        provider.load();
        const bool done = QTest::qWaitFor(
            [&] { return details ? !finished.isEmpty() : provider.items().size() == 100000; }, 30000);
        if (!done)
            state.SkipWithError("not listed");
        // The details still on their way would share the machine with the next run.
        state.PauseTiming();
        if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000))
            state.SkipWithError("details not read");
        state.ResumeTiming();
    }
}
BENCHMARK(listingNamesThenDetails)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void pickerFirstRows(benchmark::State &state)
{
    QTemporaryDir &dir = benchDir();
    const QString &folder = theFolder();
    const QString support = dir.filePath(QStringLiteral("support"));
    QDir().mkpath(support);
    StoreWriter writer;
    InodeBookmarkCodec codec;
    SharedDefaults defaults(support, writer);
    RecentDirectoriesStore recents(support, defaults, writer);
    OrvAuthorizedLocationStore authorized(support + QStringLiteral("/authorized-locations.json"), codec, writer);
    OrvWorkspaceStore workspaces(support, writer);
    OrvFilePickerRequest request;
    request.title = QStringLiteral("Abrir");
    request.initialDirectory = folder;
    // Minor page faults up to the painted rows: fresh memory is what this machine's
    // figures hinge on (a new page costs tens of microseconds here).
    double faults = 0;
    double guiFaults = 0;
    for (auto _ : state) {
        const long processBefore = minorFaults(RUSAGE_SELF);
        const long guiBefore = minorFaults(RUSAGE_THREAD);
        OrvFilePickerSession session(request);
        QSignalSpy finished(&session.provider(), &FileItemProvider::loadFinished);
        OrvFilePickerView window(session, {authorized, workspaces, recents}, {});
        window.show();
        auto *list = window.findChild<QTableView *>();
        const auto rowsShown = [&] { return list && list->isVisible() && list->model()->rowCount() == 100000; };
        // Woken by the provider's own signals (after the window's handlers), as the
        // application's event loop is: polling would add its own sleeps to the figure.
        QEventLoop loop;
        const auto check = [&] {
            if (rowsShown())
                loop.quit();
        };
        QObject::connect(&session.provider(), &FileItemProvider::loadingChanged, &loop, check, Qt::QueuedConnection);
        QObject::connect(&session.provider(), &FileItemProvider::itemsChanged, &loop, check, Qt::QueuedConnection);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        if (!rowsShown())
            loop.exec();
        const bool shown = rowsShown();
        QCoreApplication::processEvents(); // the first paint of the rows
        faults += double(minorFaults(RUSAGE_SELF) - processBefore);
        guiFaults += double(minorFaults(RUSAGE_THREAD) - guiBefore);
        if (!shown)
            state.SkipWithError("rows not shown");
        state.PauseTiming();
        if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000))
            state.SkipWithError("details not read");
        state.ResumeTiming();
    }
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    state.counters["guiFaults"] = benchmark::Counter(guiFaults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(pickerFirstRows)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
