// The WhatsApp texts and wire: chunks of a 5 MiB text (< 50 ms), the functional summary
// of 200,000 characters (< 20 ms), and one chat list update of 200 chats decoded (< 2 ms).
#include "mcp/WhatsAppMessageChunker.h"
#include "whatsapp/WhatsAppProtocol.h"
#include "whatsapp/WhatsAppSummaryBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace orv;

namespace {

QString benchDocument(qsizetype chars)
{
    const QString paragraph = QStringLiteral(
        "## Seção de planejamento\n- Item com prazo e responsável definidos pela equipe\n"
        "Um parágrafo em prosa que descreve a situação do projeto com detalhes suficientes.\n\n");
    QString text;
    text.reserve(chars + paragraph.size());
    while (text.size() < chars)
        text += paragraph;
    text.truncate(chars);
    return text;
}

void BM_ChunksOfFiveMebibytes(benchmark::State &state)
{
    const QString text = benchDocument(5 * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(WhatsAppMessageChunker::chunks(text, QStringLiteral("📄 relatorio.md")));
}
BENCHMARK(BM_ChunksOfFiveMebibytes)->Unit(benchmark::kMillisecond);

// The same size with Windows line ends and an emoji in every paragraph: characters of
// more than one code unit all through the text.
void BM_ChunksOfFiveMebibytesWithEmojiAndCRLF(benchmark::State &state)
{
    QString text = benchDocument(5 * 1024 * 1024);
    text.replace(QStringLiteral("\n"), QStringLiteral(" 📌\r\n"));
    text.truncate(5 * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(WhatsAppMessageChunker::chunks(text, QStringLiteral("📄 relatorio.md")));
}
BENCHMARK(BM_ChunksOfFiveMebibytesWithEmojiAndCRLF)->Unit(benchmark::kMillisecond);

// Text of another script with a Latin word now and then: the boundary finder reads
// nearly all of it, in stretches between the Latin words.
void BM_ChunksOfFiveMebibytesOfCyrillic(benchmark::State &state)
{
    const QString paragraph = QStringLiteral(
        "## Раздел планирования\n- Пункт со сроком и ответственным, согласованными командой\n"
        "Абзац прозы, который описывает состояние проекта OrvaneTerm с достаточными подробностями.\n\n");
    QString text;
    while (text.size() < 5 * 1024 * 1024)
        text += paragraph;
    text.truncate(5 * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(WhatsAppMessageChunker::chunks(text, QStringLiteral("📄 relatorio.md")));
}
BENCHMARK(BM_ChunksOfFiveMebibytesOfCyrillic)->Unit(benchmark::kMillisecond);

void BM_SummaryOfTwoHundredThousandCharacters(benchmark::State &state)
{
    const QString text = benchDocument(200000);
    for (auto _ : state)
        benchmark::DoNotOptimize(WhatsAppSummaryBuilder::buildFunctionalSummary(text, QStringLiteral("plano.md")));
}
BENCHMARK(BM_SummaryOfTwoHundredThousandCharacters)->Unit(benchmark::kMillisecond);

void BM_ChatsUpdateOfTwoHundredChats(benchmark::State &state)
{
    QJsonArray chats;
    for (int i = 0; i < 200; ++i) {
        chats.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("55119%1@s.whatsapp.net").arg(i)},
                                 {QStringLiteral("sessionId"), QStringLiteral("wa-1700000000-1234")},
                                 {QStringLiteral("name"), QStringLiteral("Contato %1").arg(i)},
                                 {QStringLiteral("lastMessage"), QStringLiteral("Vamos marcar a reunião amanhã?")},
                                 {QStringLiteral("lastMessageAt"), 1700000000000.0 + i},
                                 {QStringLiteral("unreadCount"), i % 5},
                                 {QStringLiteral("isGroup"), i % 7 == 0 ? 1 : 0}});
    }
    const QByteArray line = QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("chats_update")},
                                                      {QStringLiteral("sessionId"), QStringLiteral("wa-1")},
                                                      {QStringLiteral("chats"), chats}})
                                .toJson(QJsonDocument::Compact);
    for (auto _ : state)
        benchmark::DoNotOptimize(WhatsAppProtocol::decodeLine(line));
}
BENCHMARK(BM_ChatsUpdateOfTwoHundredChats)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
