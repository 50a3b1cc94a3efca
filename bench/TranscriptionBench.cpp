// Cutting 25 minutes of audio into 600-second pieces: our splitIntoChunks (duration
// probe, then one ffmpeg run a piece) against the same ffmpeg runs started directly.
// Target: ours within 1.2× of ffmpeg alone. The audio is made in /tmp and removed.
#include "files/ToolRunner.h"
#include "media/AudioExtractor.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

void BM_SplitIntoChunks(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    for (auto _ : state) {
        const QString out = f.dir.filePath(u"ours"_s);
        auto chunks = AudioExtractor::splitIntoChunks(f.audio, 600, out);
        if (!chunks || chunks->size() != 3)
            state.SkipWithError("split failed");
        QDir(out).removeRecursively();
    }
}

void BM_FfmpegAlone(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    for (auto _ : state) {
        const QString out = f.dir.filePath(u"alone"_s);
        QDir().mkpath(out);
        for (int i = 0; i < 3; ++i) {
            const double start = 600.0 * i;
            QProcess p;
            p.start(f.ffmpeg, {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-ss"_s, QString::number(start, 'f', 3),
                               u"-t"_s, QString::number(std::min(600.0, kSeconds - start), 'f', 3), u"-i"_s, f.audio,
                               u"-vn"_s, u"-map"_s, u"0:a:0"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"128k"_s, u"-y"_s,
                               QDir(out).filePath(u"p%1.m4a"_s.arg(i))});
            p.waitForFinished(-1);
        }
        QDir(out).removeRecursively();
    }
}

} // namespace

BENCHMARK(BM_FfmpegAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SplitIntoChunks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
