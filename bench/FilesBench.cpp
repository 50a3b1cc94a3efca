// The explorer must list a folder of 100k entries without freezing (the listing runs
// on a worker; this measures how long until the items arrive), and a copy batch of 10k
// files must not be slowed down by its recovery journal, which is rewritten after
// every item. The copy batch runs three ways: without journal or timeline, with the
// journal, and with journal and timeline; the differences are their cost.
#include "config/StoreWriter.h"
#include "files/FileItemProvider.h"
#include "files/FileOperationCenter.h"
#include "platform/AtomicFile.h"
#include "utils/ExecutionLogStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace orv;

namespace {

void makeFiles(const QString &folder, int count, const QByteArray &content)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(folder + QStringLiteral("/file-%1.txt").arg(i));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            (void)::write(fd, content.constData(), size_t(content.size()));
            ::close(fd);
        }
    }
}

template <typename Done>
void spinUntil(Done done)
{
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    tick.start(1);
    loop.exec();
}

} // namespace

static void BM_ListFolderOf100kEntries(benchmark::State &state)
{
    static QTemporaryDir dir;
    static const QString folder = dir.filePath(QStringLiteral("big"));
    static const bool made = (makeFiles(folder, 100000, QByteArray()), true);
    (void)made;
    FileItemProvider provider(folder);
    for (auto _ : state) {
        bool finished = false;
        QMetaObject::Connection c =
            QObject::connect(&provider, &FileItemProvider::loadFinished, [&] { finished = true; });
        provider.load();
        spinUntil([&] { return finished; });
        QObject::disconnect(c);
        if (provider.items().size() != 100000)
            state.SkipWithError("listing incomplete");
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ListFolderOf100kEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

// Arg 0: no journal on disk, no timeline; 1: journal; 2: journal and timeline.
static void BM_CopyBatchOf10kFiles(benchmark::State &state)
{
    static QTemporaryDir dir;
    static StoreWriter writer;
    static const QString source = dir.filePath(QStringLiteral("src"));
    static const bool made = (makeFiles(source, 10000, QByteArray(64, 'x')), true);
    (void)made;
    QStringList sources;
    for (int i = 0; i < 10000; ++i)
        sources.append(source + QStringLiteral("/file-%1.txt").arg(i));

    const int mode = int(state.range(0));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir run(dir.filePath(QStringLiteral("run-XXXXXX")));
        const QString journal = run.filePath(QStringLiteral("journal.json"));
        if (mode == 0) // an unreadable journal is never written: the run without journal cost
            (void)writeFileAtomically(journal, "not json");
        std::unique_ptr<ExecutionLogStore> timeline;
        if (mode == 2)
            timeline = std::make_unique<ExecutionLogStore>(run.filePath(QStringLiteral("log")), writer);
        FileOperationCenter center(journal, timeline.get(), {}, writer);
        const QString destination = run.filePath(QStringLiteral("dst-%1").arg(round++));
        QDir().mkpath(destination);
        state.ResumeTiming();

        (void)center.enqueue(FileOperationKind::copy, sources, destination);
        spinUntil([&] { return !center.activeBatch() && center.queuedCount() == 0; });
        center.flushJournal();
        if (timeline) {
            QCoreApplication::processEvents();
            timeline->waitForFiles();
        }
        state.PauseTiming();
        if (center.lastReport()->succeeded != 10000)
            state.SkipWithError("copy incomplete");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CopyBatchOf10kFiles)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
