// Filter and sort of 2,000 remote repositories, as one keystroke of the explorer's
// search does it (target: < 10 ms), with detected technologies on half of them; and
// the index a load prepares for the keystrokes.
#include "git/remote/RemoteRepoListModel.h"

#include <benchmark/benchmark.h>

using namespace orv;

namespace {

// The index is derived from `repos` and `techs`, so it is built last, and a change to either would
// call for a new one.
struct Fixture {
    QList<RemoteRepository> repos;
    QHash<QString, QSet<RepoTech>> techs;
    RemoteRepoListModel::FilterIndex index;

    Fixture()
    {
        const QStringList words{QStringLiteral("api"), QStringLiteral("Web"), QStringLiteral("infra"),
                                QStringLiteral("mobile"), QStringLiteral("Data"), QStringLiteral("tools")};
        for (int i = 0; i < 2000; ++i) {
            RemoteRepository repo;
            repo.id = QStringLiteral("github-%1").arg(i);
            // 7919 and 2000 share no factor, so each number from 0 to 1999 comes up once, out of
            // order: i = 1 gives "Web-service-1919", i = 2 gives "infra-service-1838". Names are
            // thus unique and the sort has real work to do.
            repo.name = words[i % words.size()] + QStringLiteral("-service-%1").arg(i * 7919 % 2000);
            repo.fullName = QStringLiteral("org%1/").arg(i % 13) + repo.name;
            if (i % 3)
                repo.description = QStringLiteral("Servico de %1 com integracao e testes").arg(words[(i + 2) % words.size()]);
            repo.language = i % 2 ? QStringLiteral("TypeScript") : QStringLiteral("Go");
            // The dates are scattered in the same way within 100,000 seconds: i = 28 adds 99,988
            // and i = 29 only 3,559.
            repo.updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i * 3571 % 100000);
            repos.append(repo);
            // Keyed by full name. Repositories with an even i get no entry at all, rather than an
            // empty set.
            if (i % 2)
                techs.insert(repo.fullName, {RepoTech::react, RepoTech::nodejs, RepoTech::docker});
        }
        index = RemoteRepoListModel::buildIndex(repos, techs);
    }
};

const Fixture &fixture()
{
    // Built on the first call and then shared read-only. The benchmarks call this before their
    // loops, so the building is not timed.
    static const Fixture f;
    return f;
}

void BM_FilterAndSortByName(benchmark::State &state)
{
    const Fixture &f = fixture();
    // Argument 0 measures an empty search, argument 1 the word "web", which the data spells "Web".
    const QString query = state.range(0) ? QStringLiteral("web") : QString();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            RemoteRepoListModel::filterAndSort(f.repos, f.index, query, {}, RepoSortOption::nameAsc, f.techs));
}
BENCHMARK(BM_FilterAndSortByName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FilterByTechSortByDate(benchmark::State &state)
{
    const Fixture &f = fixture();
    // No name, description or language here contains "react"; it occurs only among the
    // technologies, on the same 1,000 repositories that have docker.
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteRepoListModel::filterAndSort(
            f.repos, f.index, QStringLiteral("react"), {RepoTech::docker}, RepoSortOption::updatedDesc, f.techs));
}
BENCHMARK(BM_FilterByTechSortByDate)->Unit(benchmark::kMillisecond);

// Once per load and per burst of detection results, not per keystroke.
void BM_BuildIndex(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteRepoListModel::buildIndex(f.repos, f.techs));
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
