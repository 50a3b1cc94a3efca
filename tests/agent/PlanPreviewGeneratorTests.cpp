#include "agent/PlanPreviewGenerator.h"
#include "models/AgentInput.h"
#include "models/ConversationTurn.h"

#include "PromptTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>

using namespace orv;
using namespace orv::test;

namespace {

AgentPlan commandPlan(const char *command, const char *risk = "readOnly")
{
    AgentPlan plan;
    plan.title = u8("Listar");
    plan.commands.append({u8(command), u8("ler"), u8(risk)});
    return plan;
}

AgentPlan prosePlan(const char *explanation, const char *finalNote = "")
{
    AgentPlan plan;
    plan.title = u8("Resposta");
    plan.explanation = u8(explanation);
    plan.finalNote = u8(finalNote);
    return plan;
}

// Hands out scripted replies in order and keeps every message it was asked with.
class ScriptedModel {
public:
    void reply(AgentPlan plan) { m_replies.push_back(std::move(plan)); }
    void fail(LLMError error) { m_replies.push_back(std::move(error)); }

    PlanPreviewGenerator::PlanGenerator generator()
    {
        return [this](const AgentInput &input) -> LLMResult<AgentPlan> {
            asked.append(input.userMessage);
            contexts.append(input.contextExtra);
            if (m_replies.empty())
                return std::unexpected(LLMError::api(u8("sem resposta roteirizada")));
            auto next = std::move(m_replies.front());
            m_replies.pop_front();
            if (auto *error = std::get_if<LLMError>(&next))
                return std::unexpected(*error);
            return std::get<AgentPlan>(std::move(next));
        };
    }

    QStringList asked;
    QStringList contexts;

private:
    std::deque<std::variant<AgentPlan, LLMError>> m_replies;
};

class PlanPreview : public ::testing::Test {
protected:
    std::expected<AgentPlan, PlanPreviewGenerator::Error> generate(const AgentInput &input, int attempts = 3)
    {
        return PlanPreviewGenerator::generateValidatedPlan(input, attempts, model.generator(), checks,
                                                           world.environment());
    }
    AgentInput request(const char *message) const
    {
        AgentInput input = richInput(TabMode::terminal, u8(message));
        input.conversationTurns.clear();
        return input;
    }

    PromptWorld world;
    ScriptedModel model;
    PlanPreviewGenerator::Checks checks;
};

TEST_F(PlanPreview, APlanThatPassesIsReturnedAsTheModelGaveIt)
{
    AgentPlan plan = commandPlan("ls -la");
    model.reply(plan);
    // The criteria completed for the check never reach the caller.
    checks.enrich = [](const AgentPlan &p, const QString &objective, const QString &directory) {
        AgentPlan enriched = p;
        enriched.successCriteria = QList<SuccessCriterion>{
            {u8("dry"), objective + u8(" em ") + directory, SuccessCriterion::Kind::exitCode, u8("0"), {}, true}};
        return enriched;
    };
    const auto result = generate(request("lista a pasta"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, plan);
    EXPECT_EQ(model.asked, QStringList{u8("lista a pasta")});
}

TEST_F(PlanPreview, APromiseIsCorrectedWithOneBlockPerRetry)
{
    checks.isPromiseExplanation = [](const QString &prose) { return prose.contains(u8("vou instalar")); };
    model.reply(prosePlan("Certo, vou instalar o ffmpeg agora."));
    model.reply(prosePlan("Vou verificar antes."));
    model.reply(commandPlan("mkdir -p build", "low"));
    LogCapture log;
    const auto result = generate(request("instala o ffmpeg"));
    ASSERT_FALSE(result);
    ASSERT_EQ(model.asked.size(), 3);
    EXPECT_EQ(model.asked[0], u8("instala o ffmpeg"));
    EXPECT_TRUE(model.asked[1].startsWith(
        u8("instala o ffmpeg\n\n=== CORREÇÃO OBRIGATÓRIA (tentativa 2 — o app REJEITOU sua resposta: promessa "
           "futura) ===\n")));
    EXPECT_TRUE(model.asked[2].startsWith(
        u8("instala o ffmpeg\n\n=== CORREÇÃO OBRIGATÓRIA (tentativa 3 — o app REJEITOU sua resposta: resposta sem "
           "entrega) ===\n")));
    // Corrections never pile up; everything else of the request stays.
    EXPECT_EQ(model.asked[2].count(u8("=== CORREÇÃO OBRIGATÓRIA")), 1);
    EXPECT_EQ(model.contexts, QStringList(3, request("x").contextExtra));
    EXPECT_TRUE(log.contains(u8("ai"), u8("Plano sem ação no preview (promessa futura). Reenviando com correção.")));
    // The third plan changes the system without criteria: the harness has the last word.
    const auto *failure = std::get_if<PlanPreviewGenerator::Failure>(&result.error());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->harnessError, PlanHarnessError::missingSuccessCriteria);
    EXPECT_EQ(PlanPreviewGenerator::userFacingMessage(result.error()),
              u8("O plano tentou alterar o sistema sem critérios de sucesso verificáveis. Tentei 3 vezes e não "
                 "alterei nada."));
}

TEST_F(PlanPreview, ZeroAttemptsMeanOneRequest)
{
    model.reply(prosePlan("Vamos ver."));
    const auto result = generate(request("lista a pasta"), 0);
    ASSERT_FALSE(result);
    EXPECT_EQ(model.asked.size(), 1);
    const auto &failure = std::get<PlanPreviewGenerator::Failure>(result.error());
    EXPECT_EQ(failure.attempts, 1);
    EXPECT_EQ(failure.harnessError, PlanHarnessError::missingExecutableAction);
}

TEST_F(PlanPreview, AnOllamaInstallWithoutPullIsRejected)
{
    model.reply(commandPlan("which ollama"));
    model.reply(commandPlan("which ollama"));
    const auto result = generate(request("instala os modelos llama3 e mistral no ollama"), 2);
    ASSERT_FALSE(result);
    EXPECT_TRUE(model.asked[1].contains(u8("o app REJEITOU sua resposta: pedido de instalar modelo no Ollama sem "
                                           "`ollama pull`) ===")));
    EXPECT_TRUE(model.asked[1].contains(u8("Instalar MODELOS no Ollama:")));
}

TEST_F(PlanPreview, WallpaperPlansAreCheckedForRecipeAndUnderstanding)
{
    AgentPlan pillow = commandPlan("python3 -c 'from PIL import Image'", "low");
    AgentPlan vague = commandPlan("true", "low");
    vague.analysis = PlanAnalysis{u8("usuário quer preto fosco"), u8("desktop"), {}, {}};
    vague.successCriteria = QList<SuccessCriterion>{{u8("a"), u8("b"), SuccessCriterion::Kind::exitCode, u8("0"), {}, true}};
    pillow.successCriteria = vague.successCriteria;
    model.reply(pillow);
    model.reply(vague);
    const auto result = generate(request("muda o wallpaper para preto"), 2);
    ASSERT_FALSE(result);
    EXPECT_TRUE(model.asked[1].contains(u8("REJEITOU sua resposta: plano de wallpaper usa Pillow/PIL)")));
}

TEST_F(PlanPreview, AModelFailureIsNeverRetried)
{
    model.reply(prosePlan("Vou listar."));
    model.fail(LLMError::network(TransportFailure::cannotConnect));
    const auto result = generate(request("lista a pasta"));
    ASSERT_FALSE(result);
    ASSERT_TRUE(std::holds_alternative<LLMError>(result.error()));
    EXPECT_EQ(model.asked.size(), 2);
    EXPECT_EQ(PlanPreviewGenerator::userFacingMessage(result.error()),
              LLMError::network(TransportFailure::cannotConnect).userDescription());
}

TEST_F(PlanPreview, TheFinalTextOffersTheModelsCommandOrQuotesIt)
{
    model.reply(prosePlan("", "Vou olhar isso."));
    const auto quoted = generate(request("lista a pasta"), 1);
    ASSERT_FALSE(quoted);
    EXPECT_EQ(PlanPreviewGenerator::userFacingMessage(quoted.error()),
              u8("Entendi o pedido, mas não transformei em nada executável (1 tentativas) — então **não rodei nada**. "
                 "O que o modelo respondeu: Vou olhar isso."));

    model.reply(prosePlan("", "   "));
    EXPECT_TRUE(PlanPreviewGenerator::userFacingMessage(generate(request("apaga o cache"), 1).error())
                    .endsWith(u8(" Diga o alvo explicitamente e eu tento de novo.")));

    checks.hasSuggestedCommand = [](const QString &prose) { return prose.contains(u8("`du -sh`")); };
    model.reply(prosePlan("Rode `du -sh` para ver."));
    EXPECT_TRUE(PlanPreviewGenerator::userFacingMessage(generate(request("apaga o cache"), 1).error())
                    .endsWith(u8(" O comando abaixo veio da própria resposta do modelo; confira e execute se fizer "
                                 "sentido.")));
    EXPECT_EQ(PlanPreviewGenerator::userFacingMessage(PlanHarnessError::blindMutation, 3),
              u8("O plano tentou alterar o sistema sem evidência observada. Faça uma etapa de leitura antes da "
                 "mutação. Tentei 3 vezes e não alterei nada."));
}

TEST_F(PlanPreview, MissingActionReasonsComeInTheirOrder)
{
    using PlanPreviewGenerator::missingActionReason;
    checks.isFakeCompletion = [](const AgentPlan &p) { return p.explanation.contains(u8("instalei")); };
    checks.isStalledIncompleteWork = [](const AgentPlan &p) { return p.explanation.contains(u8("falta")); };
    checks.hasDanglingExecutionReference = [](const AgentPlan &p) { return p.explanation.contains(u8("acima")); };
    EXPECT_EQ(missingActionReason(prosePlan("instalei e falta"), u8("x"), {}, checks),
              u8("fake completion (passado sem execução)"));
    EXPECT_EQ(missingActionReason(prosePlan("falta o resto"), u8("x"), {}, checks), u8("trabalho incompleto"));
    EXPECT_EQ(missingActionReason(prosePlan("veja acima"), u8("x"), {}, checks), u8("resultado sem execução"));
    EXPECT_EQ(missingActionReason(prosePlan("Pronto."), u8("instala o jq"), {}, checks), u8("resposta sem entrega"));
    EXPECT_EQ(missingActionReason(prosePlan("Pronto."), u8("o que é isto?"), {}, checks), std::nullopt);
    AgentPlan answered = prosePlan("Listando os arquivos.");
    answered.richOutput = RichOutput{};
    answered.richOutput->html = u8("<p>3 arquivos</p>");
    EXPECT_EQ(missingActionReason(answered, u8("lista"), {}, checks), std::nullopt);
    answered.richOutput->html = u8("");
    EXPECT_EQ(missingActionReason(answered, u8("lista"), {}, checks), u8("narrou a ação sem executar"));
}

} // namespace
