// The file-manager integration: 100k status lines parsed and marked (< 60 ms), a
// 200k-state snapshot read by the extension (< 50 ms) and one lookup (< 1 µs), and the
// previewer's page of a 2 MiB source file (< 300 ms).
#include "FinderSnapshotReader.h"
#include "PreviewDocument.h"
#include "integration/FinderGitStatusCollector.h"
#include "integration/FinderSnapshot.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace orv;

QString statusLines(int count)
{
    QString out = QStringLiteral("## main...origin/main") + QChar(0);
    for (int i = 0; i < count; ++i) {
        static const char *const pairs[] = {" M", "??", "M ", "UU"};
        out += QString::fromLatin1(pairs[i % 4]) + u' ' +
               QStringLiteral("src/module%1/part%2/file%3.cpp").arg(i % 97).arg(i % 13).arg(i) + QChar(0);
    }
    return out;
}

void ParseAndMark100kChanges(benchmark::State &state)
{
    // The text is built ahead of the loop, so only the parsing and marking are timed.
    const QString output = statusLines(100'000);
    const QString root = QStringLiteral("/home/user/projects/big");
    for (auto _ : state)
        benchmark::DoNotOptimize(FinderGitStatusCollector::parse(output, root));
}
BENCHMARK(ParseAndMark100kChanges)->Unit(benchmark::kMillisecond);

// Deals the states out over 50 repositories: repo r takes i = r, r + 50, r + 100 and so on, so
// each i lands in exactly one of them. 200,000 states make 4,000 per repository.
std::string snapshotOf(int states)
{
    FinderSnapshot snapshot;
    snapshot.generation = 12;
    snapshot.publishedAt = QDateTime::currentDateTimeUtc();
    snapshot.badgesEnabled = true;
    for (int repo = 0; repo < 50; ++repo) {
        FinderRepoStatus status{QStringLiteral("/home/user/projects/repo%1").arg(repo), QStringLiteral("main"), {}};
        // A step of 50 changes i % 4 by two, so one repository holds just two of the four state
        // values: repo 7 alternates between 3 (i = 7) and 1 (i = 57).
        for (int i = repo; i < states; i += 50)
            status.states.insert(status.root + QStringLiteral("/src/module%1/file%2.cpp").arg(i % 300).arg(i),
                                 FinderFileState(i % 4));
        snapshot.repos << status;
    }
    return snapshot.toJson().toStdString();
}

// The QFile closes, and so flushes, when it goes out of scope, so the snapshot is written out by
// the time the caller has its path. The caller must keep dir alive while it uses the path, because
// QTemporaryDir deletes the folder when destroyed.
QString writeSnapshotFile(const QTemporaryDir &dir, int states)
{
    const QString path = dir.filePath(QStringLiteral("finder-status.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(snapshotOf(states)));
    return path;
}

// What the extension does when the file changes: read it, decode it, flatten the states.
void ReadSnapshotOf200kStates(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string path = writeSnapshotFile(dir, 200'000).toStdString();
    for (auto _ : state) {
        // A new reader each round, so no reload can profit from what an earlier round left in the
        // object.
        finder::SnapshotReader reader(path);
        benchmark::DoNotOptimize(reader.reload());
    }
}
BENCHMARK(ReadSnapshotOf200kStates)->Unit(benchmark::kMillisecond);

void LookUpOneStateAmong200k(benchmark::State &state)
{
    QTemporaryDir dir;
    finder::SnapshotReader reader(writeSnapshotFile(dir, 200'000).toStdString());
    // Loaded once before the timing, so the loop measures the lookup alone.
    reader.reload();
    // This path must match the formula in snapshotOf, or the lookup becomes a miss. It is the
    // entry for i = 157: 157 % 50 = 7 gives the repository, 157 % 300 = 157 the module.
    const std::string item = "/home/user/projects/repo7/src/module157/file157.cpp";
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.stateFor(item));
}
BENCHMARK(LookUpOneStateAmong200k)->Unit(benchmark::kNanosecond);

void PreviewPageOf2MiBSource(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.py"));
    QByteArray source;
    // Stops at the first size that reaches the limit, so the file is at least that long and
    // exceeds it by less than one repeated piece.
    while (source.size() < PreviewDocument::kReadLimit)
        source += "def handler(event, context):\n    return {'status': 200, 'body': \"ok\"}  # reply\n";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(source);
    // Closing flushes QFile's buffer; without it the loop could read a file that lacks its tail.
    file.close();
    for (auto _ : state) {
        // The read is inside the loop, so the figure covers both loading the file and building the
        // page.
        const auto text = PreviewDocument::read(path);
        benchmark::DoNotOptimize(PreviewDocument::page(path, *text, false).size());
    }
}
BENCHMARK(PreviewPageOf2MiBSource)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
