#include "ai/ConversationTitler.h"

#include "ai/ConversationTitleStore.h"
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "safety/SecretRedactor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace orv {

namespace {

constexpr qsizetype kRecentInputs = 8;
constexpr qsizetype kSeedCharacters = 400;
constexpr qsizetype kFollowingInputs = 4;
constexpr qsizetype kFollowingCharacters = 160;

// A character counts as numeric by its first code point: digits, but also
// fractions, Roman numerals and the other numerals.
bool hasNonNumericCharacter(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; start = end, end = graphemes.toNextBoundary()) {
        const QChar first = text.at(start);
        char32_t codePoint = first.unicode();
        if (first.isHighSurrogate() && start + 1 < end)
            codePoint = QChar::surrogateToUcs4(first, text.at(start + 1));
        if (!QChar::isNumber(codePoint))
            return true;
    }
    return false;
}

// Menu numbers and three-letter replies ("1", "sim", "ok") say nothing of the subject.
bool canSeedTitle(const QString &userInput)
{
    // QString::trimmed drops white space and line breaks (the tab, U+000A-U+000D,
    // U+0085 and every separator).
    const QString text = userInput.trimmed();
    return Graphemes::count(text) > 3 && hasNonNumericCharacter(text);
}

} // namespace

ConversationTitler::ConversationTitler(ConfigStore &configStore, ConversationTitleStore &titleStore,
                                       ModelRouter router, Clock clock, QObject *parent)
    : QObject(parent), m_configStore(configStore), m_titleStore(titleStore), m_router(std::move(router)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

ConversationTitler::~ConversationTitler()
{
    for (CancellationToken &cancel : m_running)
        cancel.cancel();
    // The requests still hold the settings store; they end quickly once cancelled.
    m_pool.waitForDone();
}

const QString &ConversationTitler::systemPrompt()
{
    static const QString text = QStringLiteral(
        "Você gera títulos curtos para conversas — no estilo do ChatGPT.\n"
        "\n"
        "REGRAS (siga sem exceção):\n"
        "- Idioma: Português Brasileiro.\n"
        "- Tamanho: 3 a 6 palavras. Máximo 50 caracteres.\n"
        "- Sem aspas, sem ponto final, sem prefixos como \"Título:\".\n"
        "- Sem emoji.\n"
        "- Captura o ASSUNTO real (não a ação genérica). Use substantivos concretos quando houver.\n"
        "- Evite genéricos como \"Conversa com agente\", \"Pedido do usuário\", \"Análise\".\n"
        "\n"
        "Bons exemplos:\n"
        "  \"Análise da pasta Downloads\"\n"
        "  \"Conversão de PDFs em HTML\"\n"
        "  \"Diagnóstico de uso de CPU\"\n"
        "  \"Limpeza de arquivos temporários\"\n"
        "  \"Configuração do Ollama\"\n"
        "\n"
        "Ruins (NÃO use):\n"
        "  \"Resposta ao pedido\"\n"
        "  \"Análise\"\n"
        "  \"Sobre arquivos\"\n"
        "  \"Tarefa concluída\"\n"
        "\n"
        "SAÍDA: apenas o título, em uma única linha. Nada mais.");
    return text;
}

QString ConversationTitler::userPrompt(const QString &seed, const QStringList &recent)
{
    QString text = QStringLiteral("Pedido inicial do usuário:\n") + Graphemes::prefix(seed, kSeedCharacters) +
                   u'\n';
    // The first recent input is skipped even when it is not the seed.
    const QStringList following = recent.mid(1, kFollowingInputs);
    if (!following.isEmpty()) {
        text += QStringLiteral("\nMensagens seguintes nesta mesma conversa:\n");
        for (qsizetype i = 0; i < following.size(); ++i)
            text += QString::number(i + 2) + QStringLiteral(". ") +
                    Graphemes::prefix(following.at(i), kFollowingCharacters) + u'\n';
    }
    text += QStringLiteral("\nGere o título agora (3-6 palavras, pt-BR, sem aspas, sem ponto final):");
    return text;
}

void ConversationTitler::updateTitleIfNeeded(const QUuid &id, const QList<Entry> &entries)
{
    if (m_inFlight.contains(id))
        return;

    QList<const Entry *> agentEntries;
    for (const Entry &entry : entries) {
        if (entry.isAgentRun && entry.tabId == id)
            agentEntries.append(&entry);
    }
    const qint64 agentCount = agentEntries.size();
    if (agentCount == 0)
        return;

    const auto seed = std::find_if(agentEntries.cbegin(), agentEntries.cend(),
                                   [](const Entry *entry) { return canSeedTitle(entry->userInput); });
    if (seed == agentEntries.cend())
        return;

    if (const std::optional<ConversationTitleStore::Record> record = m_titleStore.title(id)) {
        // A history that lost older entries gives a negative difference: too small.
        const bool enoughNewRuns = agentCount - record->entriesAtGeneration >= kRegenerateAfterDelta;
        const bool oldEnough = record->generatedAt.msecsTo(m_clock()) >= kRegenerateCooldownSeconds * 1000;
        if (!enoughNewRuns || !oldEnough)
            return;
    }

    m_inFlight.insert(id);

    // Credentials a user pasted into a request never reach the model.
    QStringList recent;
    for (qsizetype i = std::max<qsizetype>(0, agentEntries.size() - kRecentInputs); i < agentEntries.size(); ++i)
        recent.append(SecretRedactor::redact(agentEntries.at(i)->userInput).text);
    const QList<ChatMessage> messages{
        {QStringLiteral("system"), systemPrompt()},
        {QStringLiteral("user"), userPrompt(SecretRedactor::redact((*seed)->userInput).text, recent)},
    };

    const ProviderType provider = m_configStore.get(Settings::defaultProvider);

    const CancellationToken cancel;
    m_running.insert(id, cancel);
    // The key lookup (a D-Bus call) and the request both block: off the GUI thread.
    // No model given: the router takes the provider's model setting.
    m_pool.start([this, id, router = m_router, provider, messages, cancel, agentCount] {
        LLMResult<QString> reply = router.provider(provider, std::nullopt, false)->sendRaw(messages, cancel);
        if (reply)
            reply = reply->trimmed();
        QMetaObject::invokeMethod(
            this, [this, id, reply, agentCount] { finish(id, reply, agentCount); }, Qt::QueuedConnection);
    });
}

void ConversationTitler::finish(const QUuid &id, const LLMResult<QString> &reply, qint64 agentEntries)
{
    m_running.remove(id);
    if (!reply)
        qCWarning(OrvLog::ai, "ConversationTitler failed: %s", qUtf8Printable(reply.error().errorDescription()));
    else if (!reply->isEmpty())
        m_titleStore.setTitle(*reply, id, agentEntries);

    // Left on a later turn, after the store has taken the title.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            m_inFlight.remove(id);
            Q_EMIT requestFinished(id);
        },
        Qt::QueuedConnection);
}

} // namespace orv

#include "moc_ConversationTitler.cpp"
