// Cutting 25 minutes of audio into 600-second pieces: our splitIntoChunks against the
// plain ffmpeg runs that cut the same three pieces, one after another.
// Target: ours within 1.2× of ffmpeg alone. The audio is made in /tmp and removed.
#include "files/ToolRunner.h"
#include "media/AudioExtractor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <optional>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

constexpr double kSeconds = 1500;

struct Fixture {
    QTemporaryDir dir;
    QString audio;
    QString ffmpeg;
    bool ok = false;

    Fixture()
    {
        const auto found = AudioExtractor::findFFmpeg();
        if (!found)
            return;
        ffmpeg = *found;
        audio = dir.filePath(u"meeting.m4a"_s);
        QProcess p;
        p.start(ffmpeg, {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                         u"sine=frequency=300:sample_rate=44100:duration=1500"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s,
                         u"128k"_s, u"-y"_s, audio});
        ok = p.waitForFinished(300000) && p.exitCode() == 0;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Wall and processor time of the child programs a call starts.
struct Spent {
    double wall = 0;
    double cpu = 0;
};

double childSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename Run>
Spent measure(Run &&run)
{
    const double cpu = childSeconds();
    QElapsedTimer clock;
    clock.start();
    run();
    return {double(clock.nsecsElapsed()) / 1e9, childSeconds() - cpu};
}

void ffmpegAlone(const Fixture &f, const QString &out)
{
    QDir().mkpath(out);
    for (int i = 0; i < 3; ++i) {
        const double start = 600.0 * i;
        QProcess p;
        p.start(f.ffmpeg, {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-ss"_s, QString::number(start, 'f', 3), u"-t"_s,
                           QString::number(std::min(600.0, kSeconds - start), 'f', 3), u"-i"_s, f.audio, u"-vn"_s,
                           u"-map"_s, u"0:a:0"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"128k"_s, u"-y"_s,
                           QDir(out).filePath(u"p%1.m4a"_s.arg(i))});
        p.waitForFinished(-1);
    }
}

// Ours and ffmpeg alone take turns inside each iteration, so a change of the shared
// machine's load falls on both; the counters are the ratios of the sums, of wall-clock
// time and of the child programs' processor time.
void BM_SplitAgainstFfmpegAlone(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    Spent ours, alone;
    for (auto _ : state) {
        const QString plain = f.dir.filePath(u"alone"_s);
        const Spent a = measure([&] { ffmpegAlone(f, plain); });
        QDir(plain).removeRecursively();
        const QString out = f.dir.filePath(u"ours"_s);
        std::optional<std::expected<QStringList, AudioError>> chunks;
        const Spent o = measure([&] { chunks = AudioExtractor::splitIntoChunks(f.audio, 600, out); });
        if (!*chunks || (*chunks)->size() != 3)
            state.SkipWithError("split failed");
        QDir(out).removeRecursively();
        alone.wall += a.wall;
        alone.cpu += a.cpu;
        ours.wall += o.wall;
        ours.cpu += o.cpu;
    }
    state.counters["alone_s"] = alone.wall / double(state.iterations());
    state.counters["ours_s"] = ours.wall / double(state.iterations());
    state.counters["ratio"] = alone.wall > 0 ? ours.wall / alone.wall : 0;
    state.counters["cpu_ratio"] = alone.cpu > 0 ? ours.cpu / alone.cpu : 0;
}

} // namespace

BENCHMARK(BM_SplitAgainstFfmpegAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
