// Quick Assist's local checks on the largest inputs they take: the word diff at its
// 1,200-token cap (< 20 ms), the fidelity check on 20,000 characters (< 10 ms) and
// text recognition of a 1400×900 region (< 1.5 s, indicative on a busy machine).
#include "quickassist/QuickAssistFidelity.h"
#include "quickassist/QuickAssistTextDiff.h"
#include "quickassist/ScreenOCR.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// `words` words and their spaces: 2 × words tokens.
QString prose(int words, int seed)
{
    static const char *const vocabulary[] = {"prazo", "entrega", "relatório", "sexta", "R$ 1.200,00", "cliente",
                                             "revisar", "2026-03-01", "equipe", "14:30", "plano", "JIRA-42"};
    QString text;
    for (int i = 0; i < words; ++i) {
        text += QString::fromUtf8(vocabulary[(i * 7 + seed * (i % 3)) % 12]);
        text += (i % 17 == 16) ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return text;
}

void BM_WordDiffAtTheCap(benchmark::State &state)
{
    const QString before = prose(600, 0);
    const QString after = prose(600, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::QuickAssistTextDiff::segments(before, after));
}
BENCHMARK(BM_WordDiffAtTheCap)->Unit(benchmark::kMillisecond);

void BM_FidelityOn20000Characters(benchmark::State &state)
{
    const QString original = prose(2500, 0).left(20000);
    const QString proposal = prose(2500, 1).left(20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::QuickAssistFidelity::check(original, proposal));
}
BENCHMARK(BM_FidelityOn20000Characters)->Unit(benchmark::kMillisecond);

void BM_RecognizeA1400x900Region(benchmark::State &state)
{
    QImage image(1400, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    painter.setFont(font);
    for (int line = 0; line < 30; ++line)
        painter.drawText(QPoint(20, 28 + line * 29), prose(14, line).simplified());
    painter.end();
    // The first region of a session also loads the language models.
    const auto recognisers = orv::ScreenOCR::makeRecogniserPool();
    QElapsedTimer first;
    first.start();
    benchmark::DoNotOptimize(orv::ScreenOCR::recognize(recognisers, image));
    state.counters["firstMs"] = double(first.elapsed());
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::ScreenOCR::recognize(recognisers, image));
}
BENCHMARK(BM_RecognizeA1400x900Region)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the rendered region
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
