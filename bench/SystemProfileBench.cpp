// One whole collection of this machine's profile (hardware, system, shell, the tools
// on PATH with their versions, the package managers): < 4 s on 2 cores. Run it pinned,
// e.g. `taskset -c 0,1 orv_bench_system_profile`.
#include "memory/SystemProfileService.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>

namespace {

void BM_CollectProfile(benchmark::State &state)
{
    for (auto _ : state) {
        orv::SystemProfile profile = orv::SystemProfileService::collect(QProcessEnvironment::systemEnvironment());
        benchmark::DoNotOptimize(profile);
    }
}
BENCHMARK(BM_CollectProfile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
