// The searches behind "@" and the global search panel over generated trees: @-lookup
// (< 50 ms, also in a tree of a million entries), the walk of the user's work with
// content (< 150 ms after the debounce), the file index's answer parsed and ranked, and
// a whole global search through plocate over a million entries (< 100 ms after the
// debounce). The million-entry tree and its index are made once and kept in
// $ORV_BENCH_CACHE (default: the temporary folder) for later runs.
#include "files/FileReferenceSearch.h"
#include "files/FileSearchEngine.h"
#include "tools/UnifiedSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// `folders` folders of `perFolder` small text files, three levels deep.
QString makeTree(QTemporaryDir &dir, int folders, int perFolder)
{
    for (int f = 0; f < folders; ++f) {
        const QString folder = dir.filePath(QStringLiteral("a%1/b%2/c%3").arg(f % 10).arg(f % 37).arg(f));
        QDir().mkpath(folder);
        for (int i = 0; i < perFolder; ++i) {
            QFile file(folder + QStringLiteral("/note-%1.txt").arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write("uma linha\noutra linha com conteudo\n");
        }
    }
    return dir.path();
}

void referenceLookup(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString root = makeTree(dir, 500, 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::FileReferenceSearch::search(QStringLiteral("note-19"), root, 20));
}
BENCHMARK(referenceLookup)->Unit(benchmark::kMillisecond);

void workFilesWithContent(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString root = makeTree(dir, 300, 20); // 6000 files: the walk's bound
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::UnifiedSearch::searchFiles(QStringLiteral("inexistente"), {root}, 20, {}));
}
BENCHMARK(workFilesWithContent)->Unit(benchmark::kMillisecond);

void locateAnswer(benchmark::State &state)
{
    QTemporaryDir dir;
    makeTree(dir, 10, 15);
    QByteArray output;
    for (const QFileInfo &info : QDir(dir.filePath(QStringLiteral("a0/b0/c0"))).entryInfoList(QDir::Files))
        output += QFile::encodeName(info.filePath()) + '\0';
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::FileSearchEngine::parseLocateOutput(output, QStringLiteral("note")));
}
BENCHMARK(locateAnswer)->Unit(benchmark::kMicrosecond);

// 1000 folders (ten groups of a hundred) of 1000 empty files each, under one root.
QString millionTree()
{
    const QString root = qEnvironmentVariable("ORV_BENCH_CACHE", QDir::tempPath()) + QStringLiteral("/orv-search-1m");
    const QString done = root + QStringLiteral("/.complete");
    if (QFile::exists(done))
        return root;
    for (int f = 0; f < 1000; ++f) {
        const QString folder = root + QStringLiteral("/g%1/project-%2").arg(f / 100).arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < 1000; ++i) {
            const QByteArray name = QFile::encodeName(folder + QStringLiteral("/file-%1-%2.txt").arg(f).arg(i));
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    QFile(done).open(QIODevice::WriteOnly);
    return root;
}

// The tree's own plocate index (the system's index does not cover temporary folders).
QString millionIndex(const QString &root)
{
    const QString db = root + QStringLiteral(".db");
    if (!QFile::exists(db))
        QProcess::execute(QStringLiteral("updatedb"), {QStringLiteral("-l"), QStringLiteral("no"), QStringLiteral("-U"), root,
                                                       QStringLiteral("-o"), db, QStringLiteral("--prunepaths"), QString(),
                                                       QStringLiteral("--prunenames"), QString(),
                                                       QStringLiteral("--prunefs"), QString()});
    return db;
}

// Arg 0: a name typed as users do, whose twenty hits come early in the walk; arg 1: a
// name found only in the last folder, so the whole tree is listed.
void referenceLookupMillion(benchmark::State &state)
{
    const QString root = millionTree();
    const QString query = state.range(0) == 0 ? QStringLiteral("file-5") : QStringLiteral("file-999-9");
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::FileReferenceSearch::search(query, root, 20));
}
BENCHMARK(referenceLookupMillion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A whole global search, from the query to the published rows, less the debounce.
void globalSearchMillion(benchmark::State &state)
{
    const QString root = millionTree();
    const QString db = millionIndex(root);
    if (!QFile::exists(db)) {
        state.SkipWithError("updatedb could not index the tree");
        return;
    }
    orv::FileSearchEngine engine;
    engine.setLocateIndex(db, QStringLiteral("plocate"));
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&engine, &orv::FileSearchEngine::resultsChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        engine.searchGlobal(QStringLiteral("file-999-99"));
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9 - orv::FileSearchEngine::kGlobalDebounceMs / 1000.0);
        if (engine.results().isEmpty())
            state.SkipWithError("nothing found");
    }
}
BENCHMARK(globalSearchMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
