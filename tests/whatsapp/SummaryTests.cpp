/*
 * Checks the text built for people and for the prompt: delivery intent, recipient names, language
 * guess, document summaries, outgoing messages and the chat context. The summary helpers are
 * called as plain functions on literal input. The context test instead drives one store through a
 * growing state, from no account to an active session, a chat and then messages, so its steps
 * depend on their order. Lengths are compared in graphemes, and the cut marks are part of the
 * expected counts.
 */
#include "whatsapp/WhatsAppContextBuilder.h"
#include "whatsapp/WhatsAppBridgeService.h"
#include "whatsapp/WhatsAppInstaller.h"
#include "whatsapp/WhatsAppStore.h"
#include "whatsapp/WhatsAppSummaryBuilder.h"

#include "platform/Graphemes.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;
namespace Summary = orv::WhatsAppSummaryBuilder;

TEST(WhatsAppSummary, RequestsNameTheirKindOfDelivery)
{
    using I = Summary::DeliveryIntent;
    // Matching ignores case and accepts longer words, as "completamente" shows. Mentioning both a
    // summary and the complete text selects both, and a request with neither falls back to the
    // summary.
    const struct {
        const char *request;
        I intent;
    } cases[] = {{"", I::summaryOnly},
                 {"Manda o RESUMO", I::summaryOnly},
                 {"envia o arquivo completo", I::fullContent},
                 {"resumo e depois o texto completo", I::summaryAndFull},
                 {"completamente", I::fullContent}};
    for (const auto &c : cases)
        EXPECT_EQ(Summary::deliveryIntent(QString::fromUtf8(c.request)), c.intent) << c.request;
}

TEST(WhatsAppSummary, RecipientNamesLoseFillerWordsAtTheEnds)
{
    // Filler is stripped repeatedly from the end, so "pelo zap agora" goes entirely, and at most
    // three words remain. "Al" is too short to be a name while "Al B" passes. In the last row
    // "para" is not treated as leading filler, which also shields the "o" behind it.
    const struct {
        const char *in;
        const char *out; // nullptr: none
    } cases[] = {{"  Equipe Comercial pelo zap agora ", "Equipe Comercial"},
                 {"o Financeiro", "Financeiro"},
                 {"Equipe Comercial Norte Sul", "Equipe Comercial Norte"},
                 {"zap", nullptr},
                 {"Al", nullptr},
                 {"Al B", "Al B"},
                 {"para o Financeiro", "para o Financeiro"}};
    for (const auto &c : cases) {
        const auto name = Summary::cleanRecipientName(QString::fromUtf8(c.in));
        if (c.out)
            EXPECT_EQ(name, QString::fromUtf8(c.out)) << c.in;
        else
            EXPECT_FALSE(name) << c.in;
    }
}

TEST(WhatsAppSummary, LanguageIsJudgedOnTheFirstCharacters)
{
    EXPECT_TRUE(Summary::looksPortuguese(QString()));
    EXPECT_FALSE(Summary::looksPortuguese(u"the plan and the budget"_s));
    EXPECT_TRUE(Summary::looksPortuguese(u"Ação"_s));
    // The English phrase is 38 characters, so 120 copies put the Portuguese tail at character
    // 4560, too late to change the verdict. Empty text, above, counts as Portuguese.
    QString mixed = u"the plan and the budget for this year "_s.repeated(120);
    mixed += u"não é uma coisa que você faz com a equipe"_s;
    EXPECT_FALSE(Summary::looksPortuguese(mixed));
}

TEST(WhatsAppSummary, FunctionalSummaryFollowsTheDocumentsShape)
{
    // The word count splits on whitespace and includes the markers: 2 for "# Plano", 8 for the
    // paragraph, 2 for "## Metas" and 3 for the bullet make 15.
    EXPECT_EQ(Summary::buildFunctionalSummary(
                  u"# Plano\nResumo do trimestre com metas e prazos definidos.\n## Metas\n- Vender mais"_s, u"plano.md"_s),
              u"📋 Plano\n\nResumo do trimestre com metas e prazos definidos.\n\n*Metas*\n• Vender mais\n\n"
              u"_Fonte: plano.md · 4 linhas · ~15 palavras_"_s);
    EXPECT_EQ(Summary::buildFunctionalSummary(QString(), u"notas.txt"_s),
              u"📋 Resumo funcional — notas\n\n_Fonte: notas.txt · 0 linhas · ~0 palavras_"_s);

    // Covers what gets left out: a bullet before the first heading, a heading with no items, and
    // bullets past the fifth in a section.
    QString sections = u"- antes\n## Vazia\n## Itens\n"_s;
    for (int i = 1; i <= 8; ++i)
        sections += u"- item "_s + QString::number(i) + u'\n';
    sections += u"----\n---\n"_s;
    // Only the last suffix is removed for the fallback title, so a.b.md becomes a.b.
    const QString summary = Summary::buildFunctionalSummary(sections, u"a.b.md"_s);
    EXPECT_TRUE(summary.startsWith(u"📋 Resumo funcional — a.b\n"_s));
    EXPECT_FALSE(summary.contains(u"antes"_s));
    EXPECT_FALSE(summary.contains(u"*Vazia*"_s));
    EXPECT_TRUE(summary.contains(u"• item 5\n\n"_s));
    EXPECT_FALSE(summary.contains(u"item 6"_s));

    QString many;
    // One line more than the 4000 reported. The word figure still covers all 4001 lines at two
    // words each, giving 8002, and both numbers get a plus sign.
    for (int i = 0; i < 4001; ++i)
        many += u"linha "_s + QString::number(i) + u'\n';
    EXPECT_TRUE(Summary::buildFunctionalSummary(many, u"x"_s).endsWith(u"4000+ linhas · ~8002+ palavras_"_s));

    QString longDoc = u"## Seção\n"_s;
    for (int i = 0; i < 12; ++i) {
        longDoc += u"## Título número "_s + QString::number(i) + u'\n';
        for (int b = 0; b < 5; ++b)
            longDoc += u"- "_s + QString(120, u'x') + u'\n';
    }
    const QString cut = Summary::buildFunctionalSummary(longDoc, u"x"_s);
    EXPECT_TRUE(cut.endsWith(u"\n…"_s));
    // The newline and ellipsis are appended after the cut, hence two graphemes above the limit.
    EXPECT_EQ(Graphemes::count(cut), Summary::kSummaryLimit + 2);
}

TEST(WhatsAppSummary, MessagesOfADelivery)
{
    using I = Summary::DeliveryIntent;
    // Here the ellipsis counts within the 3800, unlike the summary cut above.
    const QStringList over = Summary::buildMessages(I::summaryOnly, u"a.md"_s, u"x"_s, QString(5000, u'é'));
    ASSERT_EQ(over.size(), 1);
    EXPECT_EQ(Graphemes::count(over[0]), 3800);
    EXPECT_TRUE(over[0].endsWith(u"…"_s));

    // An empty summary yields just the header; the document text is not used in its place.
    EXPECT_EQ(Summary::buildMessages(I::summaryOnly, u"a.md"_s, u"texto"_s, QString()), QStringList{u"📄 a.md\n\n"_s});
    EXPECT_EQ(Summary::buildMessages(I::summaryAndFull, u"a.md"_s, QString(), u"S"_s),
              (QStringList{u"📄 a.md\n\n*Resumo:*\nS"_s, u"📄 a.md — conteúdo completo"_s}));
    const QStringList full = Summary::buildMessages(I::fullContent, u"a.md"_s, QString(9000, u'y'), std::nullopt);
    // Two messages of 3800 could hold only 7600 of the 9000 characters, so three are needed. Each
    // continuation repeats the file header and adds its position.
    ASSERT_EQ(full.size(), 3);
    EXPECT_TRUE(full[1].startsWith(u"📄 a.md\n\n[2/3]\n"_s));
}

TEST(WhatsAppChatContext, NamesAccountChatAndLatestMessages)
{
    // The expected timestamps are in UTC, so the zone is set before any time is formatted.
    qputenv("TZ", "UTC");
    WhatsAppInstaller installer(WhatsAppInstaller::Config{});
    WhatsAppStore store(std::make_unique<WhatsAppBridgeService>(WhatsAppBridgeService::Config{}), installer);
    EXPECT_EQ(WhatsAppContextBuilder::formatForPrompt(store), u"[WhatsApp] Nenhuma conta conectada."_s);

    store.setActiveSessionId(u"s1"_s);
    EXPECT_EQ(WhatsAppContextBuilder::formatForPrompt(store),
              u"[WhatsApp] Conta ativa: s1. Nenhuma conversa selecionada."_s);

    // The final 1 is the group flag, which produces "(grupo)" in the heading below.
    store.handle(WAChatsUpdateEvent{u"s1"_s, {WAChat{u"g@g.us"_s, u"s1"_s, u"Família"_s, {}, 0, 0, 1}}});
    store.setActiveChatId(u"g@g.us"_s);
    EXPECT_EQ(WhatsAppContextBuilder::formatForPrompt(store),
              u"[WhatsApp] Conta: s1\nConversa: Família (grupo)\nMensagens (0 mais recentes):\n"
              u"(nenhuma mensagem carregada ainda — peça ao usuário para abrir a conversa)"_s);

    const auto message = [](int i, qint64 ts, const QString &content, std::optional<QString> media, int fromMe,
                            const QString &senderName) {
        return WAMessage{QString::number(i), u"s1"_s, u"g@g.us"_s, u"5511@s"_s, senderName, content, media, {},
                         ts, fromMe};
    };
    // Together with the four special messages this makes 44, of which the latest 30 are shown: 26
    // plain ones, then the four.
    for (int i = 0; i < 40; ++i)
        store.handle(WAMessageEvent{u"s1"_s, message(i, 0, u"m"_s, {}, 0, u"Bia"_s)});
    // Empty sender name, so the sender id is shown. The time is in milliseconds: 90000 is 90
    // seconds, printed as 00:01.
    store.handle(WAMessageEvent{u"s1"_s, message(100, 90000, QString(), u"image"_s, 0, QString())});
    // Own messages show "Eu" whatever the sender name. A media value that is present but empty
    // still counts as media, unlike the absent one in the next message.
    store.handle(WAMessageEvent{u"s1"_s, message(101, 90000, QString(), u""_s, 1, u"Bia"_s)});
    store.handle(WAMessageEvent{u"s1"_s, message(102, 0, QString(), {}, 0, u"Bia"_s)});
    // One character over the 500 allowed per message, so exactly one is replaced by the ellipsis.
    store.handle(WAMessageEvent{u"s1"_s, message(103, 0, QString(501, u'a'), {}, 0, u"Bia"_s)});
    const QStringList lines = WhatsAppContextBuilder::formatForPrompt(store, 30).split(u'\n');
    ASSERT_EQ(lines.size(), 33);
    EXPECT_EQ(lines[2], u"Mensagens (30 mais recentes):"_s);
    EXPECT_EQ(lines[3], u"- [1970-01-01 00:00] Bia: m"_s);
    EXPECT_EQ(lines[29], u"- [1970-01-01 00:01] 5511@s: [mídia: image]"_s);
    EXPECT_EQ(lines[30], u"- [1970-01-01 00:01] Eu: [mídia: ]"_s);
    EXPECT_EQ(lines[31], u"- [1970-01-01 00:00] Bia: [mensagem vazia]"_s);
    EXPECT_EQ(lines[32], u"- [1970-01-01 00:00] Bia: "_s + QString(500, u'a') + u"…"_s);

    // At 400 characters none of these is shortened individually, but 30 of them exceed 12000,
    // which triggers the overall limit.
    for (int i = 200; i < 240; ++i)
        store.handle(WAMessageEvent{u"s1"_s, message(i, 0, QString(400, u'z'), {}, 0, u"Bia"_s)});
    const QString capped = WhatsAppContextBuilder::formatForPrompt(store, 30);
    EXPECT_TRUE(capped.endsWith(u"\n… (contexto WhatsApp truncado)"_s));
    // The notice is 31 graphemes including its newline and is added after the cut at 8000.
    EXPECT_EQ(Graphemes::count(capped), 8000 + 31);
}
