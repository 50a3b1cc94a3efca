// How fast program output reaches the screen: the same bytes read raw from a
// pipe, fed to the engine (parser and screen model) from memory, and carried
// the whole way a session carries them (pseudo-terminal read and parsed on the
// session's pty thread, block recorder's scan on the main thread).
// Payloads after vtebench: scrolling coloured text, random cursor writes on the
// alternate screen, and mixed-width Unicode; and a colour-heavy full screen
// (256-colour foreground and background changing every 1-40 cells at random
// positions); 20 MiB each, as in the side-by-side runs with other terminals
// (bench/terminal-peers, whose generators these follow). The second argument of a
// benchmark is the size in MiB.
#include "terminal/PtySession.h"
#include "terminal/TerminalIoThread.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalScreen.h"

#include "TerminalPayloads.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

#include <cerrno>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using orv::PtySession;
using orv::TerminalBlockRecorder;
using orv::TerminalIoThread;
using orv::TerminalScreen;

using orv::bench::makePayload;
using orv::bench::Payload;
using enum orv::bench::Payload;

// One file per payload and size, made once for all benchmarks that read it.
QString payloadFile(Payload kind, qsizetype megabytes)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("payload-%1-%2").arg(int(kind)).arg(megabytes));
    if (!QFile::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(makePayload(kind, megabytes * 1024 * 1024));
    }
    return path;
}

void BM_PipeRead(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(payloadFile(Payload(state.range(0)), state.range(1)));
    qint64 total = 0;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl("/bin/cat", "cat", path.constData(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buf[64 * 1024];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            total += n;
        ::close(fds[0]);
        ::waitpid(pid, nullptr, 0);
    }
    state.SetBytesProcessed(total);
}

// "pty alone": the same file through a pseudo-terminal to a reader that draws
// nothing (blocking reads), the most a terminal can take from the program.
void BM_PtyRead(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(payloadFile(Payload(state.range(0)), state.range(1)));
    qint64 total = 0;
    for (auto _ : state) {
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid < 0) {
            state.SkipWithError("no pty");
            return;
        }
        if (pid == 0) {
            ::execl("/bin/cat", "cat", path.constData(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        char buf[64 * 1024];
        ssize_t n;
        while ((n = ::read(master, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            total += std::max<ssize_t>(n, 0);
        ::close(master);
        ::waitpid(pid, nullptr, 0);
    }
    state.SetBytesProcessed(total);
}

void BM_ScreenFeed(benchmark::State &state)
{
    QFile f(payloadFile(Payload(state.range(0)), state.range(1)));
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("payload not readable");
        return;
    }
    const QByteArray bytes = f.readAll();
    constexpr qsizetype kChunk = 64 * 1024;
    {
        // Once untimed: the first touch of fresh memory (the payload, the
        // history's lines) costs more on a virtual machine than the parsing.
        TerminalScreen warm({80, 24});
        for (qsizetype at = 0; at < bytes.size(); at += kChunk)
            warm.feed(QByteArrayView(bytes).sliced(at, std::min(kChunk, bytes.size() - at)));
    }
    for (auto _ : state) {
        TerminalScreen screen({80, 24});
        for (qsizetype at = 0; at < bytes.size(); at += kChunk)
            screen.feed(QByteArrayView(bytes).sliced(at, std::min(kChunk, bytes.size() - at)));
        benchmark::DoNotOptimize(screen.cursor());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_PtyRecorderScreen(benchmark::State &state)
{
    const QString path = payloadFile(Payload(state.range(0)), state.range(1));
    qint64 total = 0;
    for (auto _ : state) {
        TerminalScreen screen({80, 24});
        TerminalBlockRecorder recorder(QUuid::createUuid(), nullptr, QByteArray("0123456789abcdef"));
        TerminalIoThread io(&screen);
        QEventLoop loop;
        // As a session wires it: parsed off this thread, what it printed recorded here.
        QObject::connect(&io, &TerminalIoThread::outputReceived, &loop,
                         [&](const orv::TerminalTranscript &output) { recorder.ingest(output); });
        QObject::connect(&io, &TerminalIoThread::exited, &loop, &QEventLoop::quit);
        if (!io.start({QStringLiteral("/bin/cat"), {path}, std::nullopt, {80, 24}, {}})) {
            state.SkipWithError("cat did not start");
            return;
        }
        loop.exec();
        total += QFileInfo(path).size();
        benchmark::DoNotOptimize(screen.cursor());
    }
    state.SetBytesProcessed(total);
}

void payloads(benchmark::internal::Benchmark *b)
{
    for (int kind : {Scrolling, AlternateScreen, Unicode, ColourHeavy})
        b->Args({kind, 20});
    // One pass each, three times: the median is the figure (the machine is shared).
    b->ArgNames({"payload", "MB"})->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_PipeRead)->Apply(payloads);
BENCHMARK(BM_PtyRead)->Apply(payloads);
BENCHMARK(BM_ScreenFeed)->Apply(payloads);
BENCHMARK(BM_PtyRecorderScreen)->Apply(payloads);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
