// The disk analyzer's engine, measured: a scan of a generated home-like tree side by side
// with `du -s`, `gdu -n` and `ncdu -0 -o /dev/null` (wall time and peak memory of each,
// warm and cold cache, on 2 and on all cores), the progress deliveries and the longest
// wait of the GUI thread during our scan, an unchanged second probe against the first,
// and the snapshot of a tree of a million nodes. A plain program:
//
//   orv_bench_disk [--files N] [--linked SHARE] [--dir PATH] [--tree PATH] [--keep]
//                  [--warm-only] [--rounds N] [--earlier PROGRAM]
//                  [--only compare|scan|probe|snapshot]
//
// The tree (N files, default 1 000 000, skewed, up to 16 deep; a SHARE between 0 and 1
// of the names hard links to files made before, default none) is made under PATH
// (default /tmp/orv-disk-bench) and removed at the end unless --keep. --tree scans a
// folder that exists (/usr, say) instead: it is never made nor removed. Cold runs need
// root to drop the page cache; without it they are reported as skipped. --warm-only
// leaves them out (dropping the cache slows everything else on a shared machine).
// --rounds runs every program of the comparison N times, taking turns; --earlier adds
// another build of this program (the one before a change) to it.
#include "DiskBenchTree.h"
#include "config/DiskInsightStore.h"
#include "config/StoreWriter.h"
#include "disk/DiskAnalyzerSnapshot.h"
#include "disk/DiskHotspotService.h"
#include "disk/DiskNode.h"
#include "disk/DiskScanService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct RunResult {
    double seconds = 0;
    long peakKiB = 0;
    bool ran = false;
};

bool dropCaches()
{
    ::sync();
    QFile drop(u"/proc/sys/vm/drop_caches"_s);
    if (!drop.open(QIODevice::WriteOnly))
        return false;
    return drop.write("3\n") == 2;
}

// Runs argv on the given cores (through taskset), output thrown away; wall time and
// peak RSS. The peak comes from GNU time, which forks the program from its own small
// process: a child spawned from this one would count this process's pages as its own.
RunResult runProgram(const QStringList &argv, int cores)
{
    const QString peakFile = QDir::temp().filePath(u"orv-bench-peak-%1"_s.arg(::getpid()));
    QStringList full;
    const bool timed = QFileInfo::exists(u"/usr/bin/time"_s);
    if (timed)
        full << u"/usr/bin/time"_s << u"-f"_s << u"%M"_s << u"-o"_s << peakFile;
    full << u"taskset"_s << u"-c"_s << u"0-%1"_s.arg(cores - 1);
    full += argv;
    std::vector<QByteArray> bytes;
    for (const QString &a : full)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> args;
    for (QByteArray &b : bytes)
        args.push_back(b.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    RunResult r;
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.peakKiB = usage.ru_maxrss;
    if (timed) {
        QFile peak(peakFile);
        if (peak.open(QIODevice::ReadOnly))
            r.peakKiB = QString::fromLatin1(peak.readAll()).trimmed().section(u'\n', -1).toLong();
        peak.remove();
    }
    r.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// The scan alone, in this process: progress deliveries and the GUI thread's longest wait.
int scanOnly(const QString &root, int walkers)
{
    DiskScanService scanner;
    scanner.setMaxConcurrency(walkers);
    scanner.setSkipDevDirectories(false);
    // Progress deliveries: the scanning state replaced, the start itself not counted.
    int deliveries = -1;
    QObject::connect(&scanner, &DiskScanService::stateChanged, [&] {
        if (scanner.state().isScanning())
            ++deliveries;
    });
    QElapsedTimer clock;
    QElapsedTimer tick;
    qint64 longestGapNs = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, tick.nsecsElapsed());
        tick.restart();
    });
    QObject::connect(&scanner, &DiskScanService::stateChanged, [&] {
        if (scanner.state().kind != DiskScanState::Kind::scanning)
            QCoreApplication::quit();
    });
    clock.start();
    tick.start();
    heartbeat.start();
    scanner.scan(root);
    QCoreApplication::exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const DiskNodePtr tree = scanner.state().root;
    std::printf("scan: %.3f s, %lld files, %lld bytes, %d progress deliveries (%.1f/s), longest GUI wait %.1f ms\n",
                seconds, tree ? tree->fileCount : 0LL, tree ? tree->size : 0LL, deliveries,
                double(deliveries) / std::max(seconds, 0.001), double(longestGapNs) / 1e6);
    return 0;
}

// Every program `rounds` times, taking turns so that a change of the machine's load
// falls on all of them alike; the median and the best wall time, the highest peak.
// `earlier` is another build of this program (the one before a change), run beside.
void compare(const QString &self, const QString &earlier, const QString &root, int cores, bool cold, int rounds)
{
    const QString walkers = QString::number(std::max(2, cores));
    QList<std::pair<QString, QStringList>> programs{{u"orvaneterm"_s, {self, u"--scan-only"_s, root, walkers}}};
    if (!earlier.isEmpty())
        programs.append({u"orvaneterm (earlier)"_s, {earlier, u"--scan-only"_s, root, walkers}});
    programs += {
        {u"du -s"_s, {u"du"_s, u"-s"_s, root}},
        {u"gdu -n"_s, {u"gdu"_s, u"-n"_s, u"--no-progress"_s, root}},
        {u"ncdu -0 -o /dev/null"_s, {u"ncdu"_s, u"-0"_s, u"-o"_s, u"/dev/null"_s, root}},
    };
    struct Runs {
        std::vector<double> seconds;
        long peakKiB = 0;
        bool failed = false;
        QString skipped;
    };
    std::vector<Runs> runs(std::size_t(programs.size()));
    for (qsizetype i = 0; i < programs.size(); ++i) {
        const QStringList &argv = programs[i].second;
        if (QStandardPaths::findExecutable(argv.first()).isEmpty() && !argv.first().startsWith(u'/'))
            runs[std::size_t(i)].skipped = u"not installed"_s;
        else if (!cold)
            runProgram(argv, cores); // warms the cache for this program
    }
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype i = 0; i < programs.size(); ++i) {
            Runs &r = runs[std::size_t(i)];
            if (!r.skipped.isEmpty())
                continue;
            if (cold && !dropCaches()) {
                r.skipped = u"cold: skipped (cannot drop the page cache)"_s;
                continue;
            }
            const RunResult one = runProgram(programs[i].second, cores);
            r.seconds.push_back(one.seconds);
            r.peakKiB = std::max(r.peakKiB, one.peakKiB);
            r.failed = r.failed || !one.ran;
        }
    }
    for (qsizetype i = 0; i < programs.size(); ++i) {
        Runs &r = runs[std::size_t(i)];
        const QByteArray name = programs[i].first.toLocal8Bit();
        if (!r.skipped.isEmpty() || r.seconds.empty()) {
            std::printf("  %-22s %s\n", name.constData(), qPrintable(r.skipped));
            continue;
        }
        std::sort(r.seconds.begin(), r.seconds.end());
        const double median = r.seconds[r.seconds.size() / 2];
        if (rounds == 1) {
            std::printf("  %-22s %8.3f s  %8ld KiB peak%s\n", name.constData(), median, r.peakKiB,
                        r.failed ? "  (failed)" : "");
        } else {
            std::printf("  %-22s %8.3f s median, %.3f s best of %d  %8ld KiB peak%s\n", name.constData(), median,
                        r.seconds.front(), rounds, r.peakKiB, r.failed ? "  (failed)" : "");
        }
    }
}

// A catalogue place holding many files, probed twice.
void probeTwice(const QString &base, qint64 files)
{
    const QString home = base + u"/probe-home"_s;
    for (qint64 i = 0; i < files; ++i) {
        const QString dir = home + u"/.cache/yarn/v6/p"_s + QString::number(i % 500);
        QDir().mkpath(dir);
        QFile f(dir + u"/f"_s + QString::number(i));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(2048, 'y'));
    }
    StoreWriter writer;
    DiskInsightStore store(base + u"/probe-insights.json"_s, 250, writer);
    DiskHotspotService hotspot(store, nullptr);
    qint64 durations[2]{};
    for (qint64 &duration : durations) {
        QElapsedTimer clock;
        clock.start();
        hotspot.probe(home);
        while (hotspot.isProbing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        duration = clock.nsecsElapsed();
    }
    std::printf("probe of %lld files: first %.1f ms, unchanged second %.2f ms, %.0fx faster\n",
                static_cast<long long>(files), double(durations[0]) / 1e6, double(durations[1]) / 1e6,
                double(durations[0]) / std::max<double>(1.0, double(durations[1])));
    writer.flush();
    QDir(home).removeRecursively();
}

// A million nodes in memory as a scan leaves them (each folder's entries made together,
// folder after folder), condensed for the prompt.
void snapshotOfAMillion()
{
    DiskNode::Fields folder;
    folder.isDirectory = true;
    DiskNodePtr root = DiskNode::make(u"/bench"_s, folder);
    std::mt19937_64 random(7);
    qint64 nodes = 1;
    std::vector<std::pair<DiskNode *, int>> pending{{root.get(), 0}};
    while (!pending.empty() && nodes < 1'000'000) {
        auto [parent, depth] = pending.back();
        pending.pop_back();
        const int files = int(random() % 40);
        const int folders = depth < 12 ? int(random() % (depth < 4 ? 16 : 6)) : 0;
        parent->reserveChildren(std::size_t(files + folders));
        for (int i = 0; i < files && nodes < 1'000'000; ++i, ++nodes) {
            DiskNode::Fields file;
            file.size = qint64(random() % 10'000'000);
            parent->appendChild(DiskNode::makeChild(
                u"file"_s + QString::number(nodes) + u".ext"_s + QString::number(random() % 40), file));
        }
        for (int i = 0; i < folders && nodes < 1'000'000; ++i, ++nodes) {
            DiskNodePtr sub = DiskNode::makeChild(u"dir"_s + QString::number(nodes), folder);
            parent->appendChild(sub);
            pending.emplace_back(sub.get(), depth + 1);
        }
    }
    root->propagateSizes();
    root->propagateCounts();
    // The walk of the whole tree for its largest files and extensions, as it stood on the
    // GUI thread before, and as the scan's own thread now does it once.
    QElapsedTimer clock;
    double cpu = threadCpuMs();
    clock.start();
    const DiskAnalyzerSnapshot walked = DiskAnalyzerSnapshot::from(*root, u"/bench"_s, {});
    std::printf("snapshot of %lld nodes, whole-tree walk: %.1f ms wall, %.1f ms cpu (%lld files listed, %lld extensions)\n",
                static_cast<long long>(nodes), double(clock.nsecsElapsed()) / 1e6, threadCpuMs() - cpu,
                static_cast<long long>(walked.topFiles.size()), static_cast<long long>(walked.topExtensions.size()));
    cpu = threadCpuMs();
    clock.restart();
    root->cacheFileSummary(DiskNode::kCachedLargestFiles);
    std::printf("  the scan thread's summary: %.1f ms wall, %.1f ms cpu\n", double(clock.nsecsElapsed()) / 1e6,
                threadCpuMs() - cpu);
    cpu = threadCpuMs();
    clock.restart();
    const DiskAnalyzerSnapshot snapshot = DiskAnalyzerSnapshot::from(*root, u"/bench"_s, {});
    std::printf("  the GUI thread's snapshot from it: %.2f ms wall, %.2f ms cpu%s\n", double(clock.nsecsElapsed()) / 1e6,
                threadCpuMs() - cpu, snapshot.topFiles == walked.topFiles ? "" : "  (DIFFERENT RESULT)");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == u"--scan-only")
        return scanOnly(args.at(2), args.at(3).toInt());

    qint64 files = 1'000'000;
    double linked = 0.0;
    QString base = u"/tmp/orv-disk-bench"_s;
    QString given;
    bool keep = false;
    bool warmOnly = false;
    int rounds = 1;
    QString earlier;
    QString only;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == u"--files" && i + 1 < args.size())
            files = args.at(++i).toLongLong();
        else if (args.at(i) == u"--linked" && i + 1 < args.size())
            linked = std::clamp(args.at(++i).toDouble(), 0.0, 1.0);
        else if (args.at(i) == u"--dir" && i + 1 < args.size())
            base = args.at(++i);
        else if (args.at(i) == u"--tree" && i + 1 < args.size())
            given = QDir(args.at(++i)).absolutePath();
        else if (args.at(i) == u"--rounds" && i + 1 < args.size())
            rounds = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == u"--earlier" && i + 1 < args.size())
            earlier = QFileInfo(args.at(++i)).absoluteFilePath();
        else if (args.at(i) == u"--keep")
            keep = true;
        else if (args.at(i) == u"--warm-only")
            warmOnly = true;
        else if (args.at(i) == u"--only" && i + 1 < args.size())
            only = args.at(++i);
        else {
            // Refused rather than ignored: a run with defaults generates and removes a tree.
            std::fprintf(stderr, "usage: orv_bench_disk [--files N] [--linked SHARE] [--dir PATH] [--tree PATH]\n"
                                 "                      [--keep] [--warm-only] [--rounds N] [--earlier PROGRAM]\n"
                                 "                      [--only compare|scan|probe|snapshot]\n");
            return 2;
        }
    }
    const auto wanted = [&only](const char *part) { return only.isEmpty() || only == QLatin1String(part); };
    const QString tree = given.isEmpty() ? base + u"/tree"_s : given;
    if (!given.isEmpty() && !QFileInfo(given).isDir()) {
        std::fprintf(stderr, "orv_bench_disk: %s is not a folder\n", qPrintable(given));
        return 2;
    }
    if ((wanted("compare") || wanted("scan")) && !QFileInfo::exists(tree)) {
        QElapsedTimer clock;
        clock.start();
        bench::generateTree(tree, files, linked);
        std::printf("generated %lld files (%.0f %% of them hard links) in %.1f s under %s\n",
                    static_cast<long long>(files), linked * 100.0, double(clock.elapsed()) / 1000.0, qPrintable(tree));
    }
    const int cpus = int(std::max(2L, ::sysconf(_SC_NPROCESSORS_ONLN)));
    for (int cores : {2, std::min(8, cpus)}) {
        if (!wanted("compare"))
            break;
        for (bool cold : {false, true}) {
            if (cold && warmOnly)
                continue;
            std::printf("%d cores, %s cache:\n", cores, cold ? "cold" : "warm");
            compare(app.applicationFilePath(), earlier, tree, cores, cold, rounds);
        }
    }
    if (wanted("scan"))
        scanOnly(tree, cpus);
    if (wanted("probe"))
        probeTwice(base, std::min<qint64>(files / 10, 100'000));
    if (wanted("snapshot"))
        snapshotOfAMillion();
    // A folder given with --tree is never removed, not even when it lies inside PATH.
    const bool holdsGiven = !given.isEmpty() && (given == base || given.startsWith(base + u'/'));
    if (!keep && !holdsGiven)
        runProgram({u"rm"_s, u"-rf"_s, base}, cpus);
    return 0;
}
