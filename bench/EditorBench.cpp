// The editor's engines on a 1 GiB file made in /tmp (and removed at the end), colouring
// of 2 MiB and Markdown conversion of 400,000 characters.
#include "editor/BigFileEngine.h"
#include "editor/EditorSyntaxHighlighter.h"
#include "editor/MarkdownToHTML.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QUndoStack>
#include <benchmark/benchmark.h>

#include <cstdio>

#include <unistd.h>

using namespace orv;

namespace {

constexpr qint64 kGiB = qint64(1) << 30;

const QString &bigFile()
{
    // The initialiser of a static local runs once, so the first call writes the file and later
    // calls only return its path. Benchmarks that open the file inside their timed loop call
    // bigFile() before it, otherwise the first iteration would also measure the writing.
    static const QString path = [] {
        const QString p = QStringLiteral("/tmp/orv-editor-bench-%1.log").arg(QCoreApplication::applicationPid());
        QFile file(p);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray block;
        // A line takes at most 67 bytes here, and one is added only while more than 100 bytes of
        // the 1 MiB remain, so over 33 bytes are left for the filler below.
        for (int i = 0; block.size() < (1 << 20) - 100; ++i)
            block += "2026-12-17T21:00:00Z INFO request " + QByteArray::number(i) + " served in 12 ms from cache\n";
        // Dots and a line feed bring the block to exactly 1 MiB. The loop below then writes it
        // 1024 times, which makes exactly the kGiB bytes that the rates are computed from.
        block += QByteArray((1 << 20) - block.size() - 1, '.') + "\n";
        for (qint64 written = 0; written < kGiB; written += block.size())
            file.write(block);
        // On the disk before anything is timed: its write-back must not run under a save.
        file.flush();
        ::fsync(file.handle());
        return p;
    }();
    return path;
}

// With indexed false the engine comes back without waiting for its index, which is the state the
// first-lines benchmark measures. With true the call blocks until the index is there, so edits,
// finds and saves are not timed against indexing still under way.
std::shared_ptr<BigFileEngine> openBig(bool indexed)
{
    auto engine = *BigFileEngine::open(bigFile(), kGiB);
    if (indexed)
        engine->waitForIndex();
    return engine;
}

void BM_BigFirstLines(benchmark::State &state)
{
    bigFile();
    for (auto _ : state) {
        auto engine = openBig(false);
        benchmark::DoNotOptimize(engine->lines(1, 60));
        // Closing and releasing the engine stay off the clock, so the figure holds only the
        // opening and the reading of 60 lines.
        state.PauseTiming();
        engine->close();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BigFirstLines)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BigIndex(benchmark::State &state)
{
    bigFile();
    for (auto _ : state) {
        auto engine = openBig(true);
        benchmark::DoNotOptimize(engine->lineCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kGiB);
}
// Process time: the index runs on several threads, so their processor time is the
// steadier figure on a busy machine.
BENCHMARK(BM_BigIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_BigEdit(benchmark::State &state)
{
    auto engine = openBig(true);
    // Starts in the middle of the file and moves 4096 on after each edit, so the edits spread out
    // instead of hitting one spot. The 2000 iterations advance about 8.2 million, far from the end
    // of the file.
    qint64 at = kGiB / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine->replaceRange({at, 1}, QStringLiteral("xy"), engine->undoStack()));
        at += 4096;
    }
}
BENCHMARK(BM_BigEdit)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// 1: case-sensitive, 0: without case, 2: without case, a needle with accents (decoded).
void BM_BigFirstFind(benchmark::State &state)
{
    auto engine = openBig(true);
    const bool caseSensitive = state.range(0) == 1;
    // Neither needle occurs in the generated lines, so no early match can cut the search short and
    // counting a full GiB for each iteration is fair.
    const QString needle = state.range(0) == 2 ? QStringLiteral("Agulha-Que-Não-Está") : QStringLiteral("Needle-That-Is-Not-There");
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->find(needle, false, caseSensitive, 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * kGiB);
}
BENCHMARK(BM_BigFirstFind)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// The same 1 GiB copied on the same disk by the system's tools, flushed to the disk
// as a save is (the yardstick of the save below): 0 `cp` then `sync` of the copy, 1 `dd` in 16 MiB blocks with fsync.
void BM_CopyWithSystemTools(benchmark::State &state)
{
    const QString copy = bigFile() + QStringLiteral(".copy");
    for (auto _ : state) {
        if (state.range(0) == 0) {
            QProcess::execute(QStringLiteral("cp"), {bigFile(), copy});
            QProcess::execute(QStringLiteral("sync"), {copy});
        } else {
            QProcess::execute(QStringLiteral("dd"), {QStringLiteral("if=") + bigFile(), QStringLiteral("of=") + copy,
                                                     QStringLiteral("bs=16M"), QStringLiteral("conv=fsync"),
                                                     QStringLiteral("status=none")});
        }
        // The copy is removed off the clock, so each iteration creates a new file instead of
        // overwriting the last one.
        state.PauseTiming();
        QFile::remove(copy);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kGiB);
}
BENCHMARK(BM_CopyWithSystemTools)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BigSave(benchmark::State &state)
{
    auto engine = openBig(true);
    for (auto _ : state) {
        // One character replaces one, so the file keeps its size and the byte rate below stays
        // right over the iterations. No undo stack is passed, unlike in BM_BigEdit.
        engine->replaceRange({100, 1}, QStringLiteral("Z"), nullptr);
        (void)engine->save();
        // The wait belongs to the measured time: without it an iteration could end before its save
        // did, and the next edit would meet a save still running.
        engine->waitForSave();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kGiB);
}
BENCHMARK(BM_BigSave)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Colouring2MiB(benchmark::State &state)
{
    QString text;
    // Each pass adds 98 characters, so stopping within 200 of the limit keeps the text just under
    // 2 Mi characters. They are all ASCII, hence 2 MiB as UTF-8.
    while (text.size() < 2 * 1024 * 1024 - 200)
        text += QStringLiteral("// A comment with return in it\nfunc greet(name: String) -> Int { let x = \"Hello\" + 42; return x }\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(EditorSyntaxHighlighter::spans(text, EditorLanguage::swift));
}
BENCHMARK(BM_Colouring2MiB)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Markdown400k(benchmark::State &state)
{
    QString text;
    while (text.size() < 400'000)
        text += QStringLiteral("# Heading\n\nSome **bold** text with `code`, a [link](http://x.y/z) and *emphasis*.\n"
                               "- item one\n- item two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncode block\n```\n\n");
    text.truncate(400'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownToHTML::convert(text));
}
BENCHMARK(BM_Markdown400k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The name is built again rather than taken from bigFile(), which would write the whole file
    // just to delete it when a filter ran none of the big-file benchmarks. Removing a file that
    // does not exist only returns false.
    QFile::remove(QStringLiteral("/tmp/orv-editor-bench-%1.log").arg(QCoreApplication::applicationPid()));
    QFile::remove(QStringLiteral("/tmp/.orv-editor-bench-%1.log.orv.tmp").arg(QCoreApplication::applicationPid()));
    return 0;
}
