// The recorder's hot paths: the level meter over one 4096-sample buffer (< 10 µs), the
// combination of a 60-minute screen movie with its microphone part by stream copy
// (< 5 s), and the mix of two audio parts against the same ffmpeg run by hand (≤ 1.2×).
// The media are made once in /tmp/orv-recorder-bench by ffmpeg and removed at the end.
#include "media/RecordingComposer.h"
#include "media/RecordingLevel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace orv;

namespace {

const QString kDir = QStringLiteral("/tmp/orv-recorder-bench");

// True only if ffmpeg started, ended normally in time and returned 0. The wait has no limit, since
// encoding an hour of media can outlast QProcess's default of 30 seconds; `-y` keeps ffmpeg from
// stopping to ask about an existing output.
bool ffmpeg(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// A file already at `path` is accepted as it is, without comparing its length or pitch. Changing
// `seconds` or `frequency` for a path therefore needs a new name or an emptied directory.
bool tone(const QString &path, int seconds, int frequency)
{
    return QFile::exists(path)
        || ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=44100").arg(frequency).arg(seconds),
                   QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                   QStringLiteral("-b:a"), QStringLiteral("64k"), QStringLiteral("-f"), QStringLiteral("ipod"), path});
}

// Reuses an existing file just as tone() does. Small frames at 5 per second keep the encoding
// short: 3600 seconds make 18,000 frames, with a key frame at least every 60 frames, or 12
// seconds.
bool movie(const QString &path, int seconds)
{
    return QFile::exists(path)
        || ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=320x240:rate=5:duration=%1").arg(seconds), QStringLiteral("-c:v"),
                   QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("60"),
                   QStringLiteral("-f"), QStringLiteral("mov"), path});
}

void MeterInt16(benchmark::State &state)
{
    QList<qint16> samples(4096);
    // The upper bound is exclusive, so 32768 lets the samples cover the whole qint16 range. They
    // are drawn before the loop, which keeps the random generator out of the timing.
    for (qint16 &s : samples)
        s = qint16(QRandomGenerator::global()->bounded(-32768, 32768));
    // One level lives through all iterations, so each update starts from the state the previous
    // buffer left.
    PeakLevel level;
    for (auto _ : state) {
        level.update(RecordingLevel::rmsInt16(samples.constData(), std::size_t(samples.size())));
        benchmark::DoNotOptimize(level.value());
    }
}
BENCHMARK(MeterInt16);

void MeterFloat32(benchmark::State &state)
{
    QList<float> samples(4096);
    // Maps the generator's range of 0 to 1 onto -1 to 1, the usual span of float audio.
    for (float &s : samples)
        s = float(QRandomGenerator::global()->generateDouble() * 2 - 1);
    PeakLevel level;
    for (auto _ : state) {
        level.update(RecordingLevel::rmsFloat32(samples.constData(), std::size_t(samples.size())));
        benchmark::DoNotOptimize(level.value());
    }
}
BENCHMARK(MeterFloat32);

void CombineSixtyMinuteMovie(benchmark::State &state)
{
    QDir().mkpath(kDir);
    // Made before the loop, so the encoding is not part of the reported time.
    if (!movie(kDir + QStringLiteral("/video.mov"), 3600) || !tone(kDir + QStringLiteral("/mic.m4a"), 3600, 440)) {
        state.SkipWithError("ffmpeg could not make the media");
        return;
    }
    for (auto _ : state) {
        RecordingParts parts;
        parts.mode = RecordingMode::videoScreenWithMic;
        parts.screen = kDir + QStringLiteral("/video.mov");
        parts.mic = kDir + QStringLiteral("/mic.m4a");
        const auto written = RecordingComposer::compose(parts, kDir + QStringLiteral("/final.mov"));
        if (!written) {
            // SkipWithError only marks the run as failed; the return is what leaves the loop.
            state.SkipWithError(qPrintable(written.error().message));
            return;
        }
        // The output is deleted off the clock, so each round writes a new file and the deletion
        // costs nothing in the result.
        state.PauseTiming();
        QFile::remove(*written);
        state.ResumeTiming();
    }
}
BENCHMARK(CombineSixtyMinuteMovie)->Unit(benchmark::kMillisecond)->Iterations(2);

// The mix through the composer against the same filter graph run by hand; the counter
// "ratio" is composer time / ffmpeg time.
void MixTenMinutesAgainstFfmpeg(benchmark::State &state)
{
    QDir().mkpath(kDir);
    const QString a = kDir + QStringLiteral("/a.m4a"), b = kDir + QStringLiteral("/b.m4a");
    if (!tone(a, 600, 440) || !tone(b, 600, 660)) {
        state.SkipWithError("ffmpeg could not make the media");
        return;
    }
    // Sums of nanoseconds over all rounds. They are kept apart from the library's own timing,
    // which covers the composer alone.
    double composer = 0, plain = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        RecordingParts parts;
        parts.mode = RecordingMode::audioMicAndSystem;
        parts.mic = a;
        parts.system = b;
        const auto written = RecordingComposer::compose(parts, kDir + QStringLiteral("/mix.m4a"));
        composer += double(clock.nsecsElapsed());
        if (!written) {
            state.SkipWithError(qPrintable(written.error().message));
            return;
        }
        // The plain ffmpeg run happens while the library's clock is paused, and right after the
        // composer's, so both meet much the same load on the machine.
        state.PauseTiming();
        QFile::remove(*written);
        // Restarted after the removal, so that deleting the composer's file is not charged to
        // ffmpeg.
        clock.restart();
        ffmpeg(RecordingComposer::mixArguments({{a, 0}, {b, 0}}, kDir + QStringLiteral("/plain.m4a")));
        plain += double(clock.nsecsElapsed());
        QFile::remove(kDir + QStringLiteral("/plain.m4a"));
        state.ResumeTiming();
    }
    // For example, 3.0 s in the composer against 2.5 s in ffmpeg gives 1.2, the most the target
    // allows.
    state.counters["ratio"] = plain > 0 ? composer / plain : 0;
}
BENCHMARK(MixTenMinutesAgainstFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Has to wait until every benchmark is done, since they keep their media and outputs here. It
    // deletes the whole directory, whatever else is in it.
    QDir(kDir).removeRecursively();
    return 0;
}
