// Every prompt block's exact text for a fixed request and machine. A change of wording
// shows here as a changed golden file (tests/agent/golden), reviewed like code.
#include "PromptTestSupport.h"

#include "agent/BrowserActionResult.h"
#include "agent/PlanPreviewGenerator.h"
#include "agent/PromptBuilder.h"
#include "agent/PromptShared.h"
#include "agent/RoleTexts.h"
#include "mcp/MCPModels.h"
#include "models/StepResult.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orv;
using namespace orv::test;

namespace {

struct GoldenCase {
    const char *name;
    std::function<QString(const PromptBuilder &)> produce;
    friend void PrintTo(const GoldenCase &c, std::ostream *os) { *os << c.name; }
};

QString userOf(const QList<ChatMessage> &messages)
{
    return messages.value(1).content;
}

QList<StepResult> twoSteps()
{
    StepResult listed;
    listed.command = u8("ls -la");
    listed.output.exitCode = 0;
    listed.output.stdoutText = u8("total 8\ndrwxr-xr-x 2 ana ana 4096 mai  1 09:00 src");
    StepResult slow;
    slow.command = u8("pnpm install");
    slow.output.exitCode = 124;
    slow.output.timedOut = true;
    slow.output.stderrText = u8("ERR_PNPM_FETCH timed out");
    return {listed, slow};
}

const GoldenCase kCases[] = {
    {"header_terminal",
     [](const PromptBuilder &b) { return PromptShared::header(TabMode::terminal, std::nullopt, b.environment()); }},
    {"tab_index_explorer",
     [](const PromptBuilder &b) { return PromptShared::tabIndex(TabMode::explorer, b.environment()); }},
    {"tab_index_mosaic_git_whatsapp_editor",
     [](const PromptBuilder &b) {
         QStringList out;
         for (TabMode mode : {TabMode::mosaic, TabMode::git, TabMode::whatsapp, TabMode::textEditor})
             out.append(PromptShared::tabIndex(mode, b.environment()));
         return out.join(u8("\n----\n"));
     }},
    {"role_terminal", [](const PromptBuilder &b) { return RoleTexts::terminal(b.environment().platform); }},
    {"role_explorer", [](const PromptBuilder &b) { return RoleTexts::fileExplorer(b.environment().platform); }},
    {"role_mosaic", [](const PromptBuilder &) { return RoleTexts::mosaic(); }},
    {"role_git", [](const PromptBuilder &) { return RoleTexts::git(); }},
    {"role_disk", [](const PromptBuilder &) { return RoleTexts::diskAnalyzer(); }},
    {"role_whatsapp", [](const PromptBuilder &) { return RoleTexts::whatsApp(); }},
    {"role_editor", [](const PromptBuilder &) { return RoleTexts::textEditor(); }},
    {"user_terminal",
     [](const PromptBuilder &b) {
         return userOf(b.buildMessages(richInput(TabMode::terminal, u8("por que o build falhou?"))));
     }},
    {"user_git",
     [](const PromptBuilder &b) { return userOf(b.buildMessages(richInput(TabMode::git, u8("faz o commit")))); }},
    {"user_explorer",
     [](const PromptBuilder &b) {
         return userOf(b.buildMessages(richInput(TabMode::explorer, u8("organiza por tipo"))));
     }},
    {"user_editor",
     [](const PromptBuilder &b) {
         return userOf(b.buildMessages(richInput(TabMode::textEditor, u8("resume este arquivo"))));
     }},
    {"user_whatsapp",
     [](const PromptBuilder &b) {
         return userOf(b.buildMessages(richInput(TabMode::whatsapp, u8("sugira uma resposta"))));
     }},
    {"user_mosaic",
     [](const PromptBuilder &b) { return userOf(b.buildMessages(richInput(TabMode::mosaic, u8("roda os testes")))); }},
    {"user_disk",
     [](const PromptBuilder &b) {
         return userOf(b.buildMessages(richInput(TabMode::diskAnalyzer, u8("apaga os caches antigos"))));
     }},
    {"tool_calling_section",
     [](const PromptBuilder &b) { return PromptBuilder::toolCallingSection(b.environment().platform); }},
    {"tool_calling_user",
     [](const PromptBuilder &b) {
         return b.buildToolCallingUserPrompt(richInput(TabMode::terminal, u8("instala o ffmpeg e o jq")));
     }},
    {"follow_up",
     [](const PromptBuilder &b) {
         SuccessCriterion installed{u8("pnpm-ok"), u8("As dependências instalam"), SuccessCriterion::Kind::exitCode,
                                    u8("0"), {u8("passo-2")}, true};
         SuccessCriterion unsaid{u8("revisao"), u8("Usuária confere"), SuccessCriterion::Kind::manualConfirmation,
                                 std::nullopt, {}, false};
         return b.buildFollowUpMessage(u8("instala as dependências"), twoSteps(),
                                       QList<SuccessCriterion>{installed, unsaid});
     }},
    {"mcp_results",
     [](const PromptBuilder &) {
         return PromptBuilder::buildMCPResultsContext(
             {{u8("zap"), u8("whatsapp_search_chats"), u8("[{\"name\":\"Ana\"}]"), false},
              {u8("azure"), u8("pipelines_get_builds"), u8("401 Unauthorized"), true}});
     }},
    {"browser_messages",
     [](const PromptBuilder &b) {
         AgentInput input = richInput(TabMode::terminal, u8("preencha o formulário de contato"));
         input.isBrowserMode = true;
         input.browserPageInfo = u8("URL: https://exemplo.com/contato\nForms: #contato (name, email)");
         const QList<ChatMessage> messages = b.buildMessages(input);
         return QString(messages.value(0).content + u8("\n----\n") + messages.value(1).content);
     }},
    {"browser_follow_up",
     [](const PromptBuilder &b) {
         BrowserActionResult filled{{u8("fill"), u8("#name"), u8("Ana"), u8("nome")}, u8("ok"), true};
         BrowserActionResult info{{u8("getPageInfo"), std::nullopt, std::nullopt, u8("ver")}, u8("Título: Contato"),
                                  false};
         return b.buildBrowserFollowUpMessage(u8("envie o formulário"), {filled, info}, u8("URL: https://exemplo.com"));
     }},
    {"history",
     [](const PromptBuilder &b) {
         const AgentInput input = richInput(TabMode::terminal, u8("ok"));
         return b.buildConversationHistoryBlock(input.conversationTurns, input.priorRequests);
     }},
    {"correction_action",
     [](const PromptBuilder &b) {
         return PlanPreviewGenerator::actionRepairInstruction(
             u8("promessa futura"), 2, richInput(TabMode::terminal, u8("instala o ffmpeg")), b.environment());
     }},
    {"correction_harness",
     [](const PromptBuilder &b) {
         const AgentInput input = richInput(TabMode::git, u8("explica este repositório"));
         QStringList out;
         for (PlanHarnessError e : {PlanHarnessError::blindMutation, PlanHarnessError::missingSuccessCriteria,
                                    PlanHarnessError::missingExecutableAction})
             out.append(PlanPreviewGenerator::repairInstruction(e, 3, input, b.environment()));
         return out.join(u8("\n----\n"));
     }},
};

class PromptGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(PromptGolden, MatchesItsGoldenText)
{
    PromptWorld world;
    const PromptBuilder builder(world.environment());
    expectGolden(QString::fromLatin1(GetParam().name), world.portable(GetParam().produce(builder)));
}

INSTANTIATE_TEST_SUITE_P(Blocks, PromptGolden, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
