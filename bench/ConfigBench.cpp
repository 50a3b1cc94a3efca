// Settings are read on every new tab and every model request: a read must stay a
// lock and a map lookup, with no file access.
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void BM_GetConfig(benchmark::State &state)
{
    QTemporaryDir dir;
    orv::StoreWriter writer;
    orv::OrvPersistence p(dir.path(), writer);
    for (int i = 0; i < 80; ++i)
        p.setConfig(QStringLiteral("key%1").arg(i), QStringLiteral("value"));
    const QString key = QStringLiteral("key42");
    for (auto _ : state)
        benchmark::DoNotOptimize(p.getConfig(key));
}
BENCHMARK(BM_GetConfig);

static void BM_SetConfig(benchmark::State &state)
{
    QTemporaryDir dir;
    orv::StoreWriter writer;
    orv::OrvPersistence p(dir.path(), writer);
    for (int i = 0; i < 80; ++i)
        p.setConfig(QStringLiteral("key%1").arg(i), QStringLiteral("value"));
    int n = 0;
    for (auto _ : state)
        p.setConfig(QStringLiteral("key42"), QString::number(n++));
}
BENCHMARK(BM_SetConfig);

BENCHMARK_MAIN();
