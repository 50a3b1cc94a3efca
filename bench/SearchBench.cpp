// The searches behind "@" and the global search panel over a generated tree:
// @-lookup (< 50 ms), the walk of the user's work with content (< 150 ms after the
// debounce) and the file index's answer parsed and ranked.
#include "files/FileReferenceSearch.h"
#include "files/FileSearchEngine.h"
#include "tools/UnifiedSearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
