// The clipboard history: a search over a full history (300 texts of 20,000 characters)
// runs per keystroke in the panel (< 10 ms), and the poll's idle tick runs every 1.2 s
// for as long as the application lives (< 0.1 ms).
#include "config/ClipboardSettings.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "tools/ClipboardHistoryStore.h"

#include "support/InMemorySecretStore.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct History {
    // The order of the members matters: each is built from those above it, and destruction runs in
    // reverse, so the folder goes last.
    QTemporaryDir dir;
    orv::StoreWriter writer;
    orv::OrvPersistence persistence{dir.path(), writer};
    orv::test::InMemorySecretStore secrets;
    orv::ConfigStore config{persistence, secrets};
    orv::ClipboardHistoryStore store{dir.filePath(QStringLiteral("clipboard-history.json")),
                                     orv::ClipboardHistoryStore::Services{config, writer}};

    History()
    {
        config.set(orv::Settings::clipboardHistoryEnabled, true);
        // A fixed seed gives the same texts in every run, so timings can be compared.
        QRandomGenerator rng(42);
        const QString words[] = {QStringLiteral("ação "), QStringLiteral("deploy "), QStringLiteral("função "),
                                 QStringLiteral("kubectl "), QStringLiteral("Configuração "), QStringLiteral("x ")};
        for (int i = 0; i < 300; ++i) {
            QString text;
            while (text.size() < 19990)
                text += words[rng.bounded(6)];
            // The loop overshoots by part of a word, so the text is cut first. The number then
            // makes each text distinct: 19,991 characters for entry 0, 19,993 for entry 299.
            text.truncate(19990);
            text += QString::number(i);
            (void)store.capture(text, std::nullopt, QDateTime::currentDateTimeUtc());
        }
        store.flush();
    }
};

void BM_SearchFullHistory(benchmark::State &state)
{
    // Google Benchmark may call this function several times to settle the iteration count. The
    // history is then built again, but outside the timed loop.
    History history;
    (void)history.store.search(QStringLiteral("warm")); // the folded texts are made once
    // No word in the texts holds a "z", so the query has no full match that could end a search
    // early.
    for (auto _ : state)
        benchmark::DoNotOptimize(history.store.search(QStringLiteral("configuracao zz")));
}
BENCHMARK(BM_SearchFullHistory)->Unit(benchmark::kMillisecond);

void BM_IdlePollTick(benchmark::State &state)
{
    History history;
    // The loop copies nothing between ticks.
    for (auto _ : state)
        history.store.poll();
}
BENCHMARK(BM_IdlePollTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
