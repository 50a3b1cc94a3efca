// The palette ranks its whole candidate list on every keystroke: 1,000 candidates of
// mixed kinds should take well under 5 ms a keystroke, for each query length as typed.
#include "models/CommandPaletteIndex.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

using namespace orv;
using Kind = CommandPaletteItem::Kind;

QList<CommandPaletteItem> thousandCandidates()
{
    const QStringList words{QStringLiteral("Configurações"), QStringLiteral("deploy"), QStringLiteral("git"),
                            QStringLiteral("produção"),      QStringLiteral("docker compose up"),
                            QStringLiteral("terminal"),      QStringLiteral("Relatório mensal"),
                            QStringLiteral("src/app/main.cpp"), QStringLiteral("npm run build")};
    const Kind kinds[] = {Kind::tab, Kind::block, Kind::historyCommand, Kind::skill, Kind::action,
                          Kind::symbol, Kind::workspace, Kind::routine, Kind::snippet};
    QList<CommandPaletteItem> items;
    for (int i = 0; i < 1000; ++i) {
        const QString title = words[i % words.size()] + u' ' + words[(i * 7 + 3) % words.size()] + u' '
                              + QString::number(i);
        const Kind kind = kinds[i % 9];
        std::optional<QString> subtitle;
        if (i % 3 != 0)
            subtitle = QStringLiteral("/home/usuário/Projetos/repositório-%1 · passo(s) · Publicar versão").arg(i);
        items.append({CommandPaletteItem::prefix(kind) + QString::number(i), kind, title, subtitle});
    }
    return items;
}

void PaletteRankThousand(benchmark::State &state)
{
    const QList<CommandPaletteItem> items = thousandCandidates();
    const QString typed = QStringLiteral("configuracoes prod");
    const QString query = typed.left(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(CommandPaletteIndex::search(query, items, 30));
}
// 0: the empty query; 1, 4, 18: a letter, a word start, a query that mostly misses.
BENCHMARK(PaletteRankThousand)->Arg(0)->Arg(1)->Arg(4)->Arg(18)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
