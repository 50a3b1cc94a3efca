#include "agent/ProfessionalScenarioRouter.h"

#include "PromptTestSupport.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;
namespace Router = orv::ProfessionalScenarioRouter;

namespace {

QStringList ids(const QString &message, TabMode mode, const QList<Router::AvailableTool> &tools = {})
{
    QStringList out;
    for (const Router::Match &m : Router::matchScenarios(message, mode, tools, PromptPlatform{}))
        out.append(m.id);
    return out;
}

const QList<Router::AvailableTool> kZap = {{u8("zap-bridge"), u8("whatsapp_send_message")}};
const QList<Router::AvailableTool> kAzure = {{u8("Azure-DevOps"), u8("repo_list_pull_requests")}};

TEST(ProfessionalScenarios, TheTableHoldsOneHundredAndOneRows)
{
    EXPECT_EQ(Router::catalogSize(), 101);
}

TEST(ProfessionalScenarios, KeywordsAreSubstringsOfTheLowerCasedRequest)
{
    EXPECT_EQ(ids(u8("descompacte o zip"), TabMode::terminal), QStringList{u8("T04")});
    EXPECT_EQ(ids(u8("abra o blog"), TabMode::terminal), QStringList{u8("T08")});
    EXPECT_EQ(ids(u8("Memória cheia"), TabMode::terminal), QStringList{u8("T02")});
    EXPECT_TRUE(ids(u8("lê /etc/hosts"), TabMode::settings).contains(u8("X07")));
    EXPECT_TRUE(ids(u8("@zap oi"), TabMode::timeline).contains(u8("X08")));
    EXPECT_EQ(ids(u8("ver a PR no git"), TabMode::git), QStringList{u8("G09")});
    EXPECT_EQ(ids(u8("ver a PR"), TabMode::git), QStringList());
}

TEST(ProfessionalScenarios, DeliveryAndAzureRowsNeedTheirMcpTools)
{
    EXPECT_FALSE(ids(u8("manda no whatsapp"), TabMode::textEditor).contains(u8("ED08")));
    EXPECT_TRUE(ids(u8("manda no whatsapp"), TabMode::textEditor, kZap).contains(u8("ED08")));
    // A zap server without WhatsApp tools is not enough, nor are WhatsApp tools elsewhere.
    EXPECT_FALSE(ids(u8("manda no whatsapp"), TabMode::textEditor, {{u8("zap"), u8("send")}}).contains(u8("X01")));
    EXPECT_FALSE(ids(u8("manda no whatsapp"), TabMode::textEditor, {{u8("outro"), u8("whatsapp_send")}}).contains(u8("X01")));
    EXPECT_EQ(ids(u8("meus pull requests"), TabMode::remoteRepos, kAzure), QStringList{u8("A01")});
    EXPECT_EQ(ids(u8("meus pull requests"), TabMode::remoteRepos), QStringList());
    // X03 belongs to git tabs only.
    EXPECT_FALSE(ids(u8("manda o diff no zap"), TabMode::terminal, kZap).contains(u8("X03")));
    EXPECT_TRUE(ids(u8("manda o diff no zap"), TabMode::git, kZap).contains(u8("X03")));
}

TEST(ProfessionalScenarios, TheBlockListsTheFirstFiveAndTheRulesOnce)
{
    EXPECT_EQ(Router::buildScenarioBlock(u8("oi"), TabMode::terminal, {}, PromptPlatform{}), QString());
    // D02, D03, D04, D06, D07, D08 and X06 match: seven rows.
    const QString message = u8("limpar node_modules, .zip, cache, arquivo gigante, sunburst, site");
    ASSERT_EQ(ids(message, TabMode::diskAnalyzer).size(), 7);
    EXPECT_EQ(Router::buildScenarioBlock(message, TabMode::diskAnalyzer, {}, PromptPlatform{}),
              u8("=== CENÁRIOS DETECTADOS (siga estas instruções) ===\n"
                 "• [D02] Limpeza segura\n  → Sugira itens do scan; delete só com confirmação explícita.\n"
                 "• [D03] node_modules\n  → Destaque pastas dev no scan.\n"
                 "• [D04] Extensões\n  → topExtensions do snapshot.\n"
                 "• [D06] Caches\n  → Identifique ~/.cache no scan.\n"
                 "• [D07] Arquivos gigantes\n  → topFiles do snapshot.\n"
                 "\nREGRAS GLOBAIS PARA TODOS OS CENÁRIOS:\n"
                 "- O contexto da ABA ATIVA (diskAnalyzer) tem prioridade sobre pastas visitadas antes.\n"
                 "- EXECUTE agora (mcpToolCalls, gitActions, fileActions, commands ou tools) — nunca prometa.\n"
                 "- Cadeias multi-passo (ex: buscar chat → enviar mensagem): use várias rodadas de mcpToolCalls.\n"
                 "- Combine contextos: arquivo aberto + WhatsApp, git diff + Azure WI, disk scan + limpeza, etc.\n"
                 "=== FIM CENÁRIOS ===\n"));
}

TEST(ProfessionalScenarios, HintsStateThisMachinesTools)
{
    const QList<Router::Match> ollama = Router::matchScenarios(u8("puxar modelo"), TabMode::terminal, {}, PromptPlatform{});
    ASSERT_EQ(ollama.size(), 1);
    EXPECT_TRUE(ollama[0].hint.contains(u8("manage_packages é só apt.")));
    EXPECT_FALSE(ollama[0].hint.contains(u8("brew")));
    // "papel de parede" also holds "rede" (T04): keywords are plain substrings.
    const QList<Router::Match> wallpaper =
        Router::matchScenarios(u8("papel de parede"), TabMode::terminal, {}, PromptPlatform{});
    ASSERT_EQ(wallpaper.size(), 2);
    EXPECT_EQ(wallpaper[1].id, u8("T15b"));
    EXPECT_EQ(wallpaper[1].hint,
              u8("PNG via python3 stdlib + gsettings picture-uri e picture-uri-dark. Proibido PIL/convert/padColor hex."));
}

} // namespace
