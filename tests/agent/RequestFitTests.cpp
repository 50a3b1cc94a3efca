#include "agent/PromptEnvironment.h"
#include "agent/RequestFit.h"
#include "models/AgentPlan.h"

#include "PromptTestSupport.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

const QString kAmendment = u8("O plano parou no meio.\nO QUE FALHOU: `convert in.png -fill black out.png` saiu com 127.\n"
                              "Proponha um plano novo que alcance o mesmo objetivo levando essa falha em conta. Não "
                              "repita `sips --padColor '#000' a.png` do mesmo jeito.");

AgentPlan planRunning(const char *command)
{
    AgentPlan plan;
    plan.commands.append({u8(command), u8("passo"), u8("medium")});
    return plan;
}

TEST(RequestFit, TheFailedSectionStopsBeforeTheProposal)
{
    const std::optional<QString> section = RequestFit::failedSection(kAmendment);
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->startsWith(u8("O QUE FALHOU:")));
    EXPECT_FALSE(section->contains(u8("Proponha")));
    // The sips command sits after the proposal and does not count.
    EXPECT_EQ(RequestFit::approachClasses(kAmendment), QSet{RequestFit::ApproachClass::imagemagick});
    EXPECT_EQ(RequestFit::failedSection(u8("nada falhou")), std::nullopt);
}

TEST(RequestFit, BacktickCommandsShorterThanEightCharactersAreDropped)
{
    EXPECT_EQ(RequestFit::backtickCommands(u8("o que falhou: `ls -la` e `ls -la /x` e `aberto")),
              QStringList{u8("ls -la /x")});
    EXPECT_TRUE(RequestFit::approachClasses(u8("o que falhou: `ls -la`")).isEmpty());
}

TEST(RequestFit, APlanThatRepeatsTheFailedClassIsRejected)
{
    EXPECT_EQ(RequestFit::repeatingFailedApproach(planRunning("magick in.png out.png"), kAmendment),
              u8("repete a abordagem que já falhou (imagemagick)"));
    EXPECT_EQ(RequestFit::repeatingFailedApproach(planRunning("sips -s format png a.ppm"), kAmendment), std::nullopt);
    // Without a failed section nothing repeats, whatever the plan.
    EXPECT_EQ(RequestFit::repeatingFailedApproach(planRunning("convert a b"), u8("muda o fundo")), std::nullopt);
}

TEST(RequestFit, AChangeRequestNeedsTheNeedAndTargetStated)
{
    const QString wallpaper = u8("ainda ta usando o verde altera para o preto");
    EXPECT_TRUE(RequestFit::needsNeedRestatement(wallpaper));
    EXPECT_TRUE(RequestFit::needsNeedRestatement(kAmendment));
    EXPECT_FALSE(RequestFit::needsNeedRestatement(u8("lista a pasta")));

    AgentPlan plan = planRunning("true");
    EXPECT_EQ(RequestFit::weakUnderstandingReason(plan, wallpaper),
              u8("pedido de mudança sem analysis.understood (o que o usuário precisa)"));
    plan.analysis = PlanAnalysis{u8("usuário quer preto fosco"), u8("  "), {}, {}};
    EXPECT_EQ(RequestFit::weakUnderstandingReason(plan, wallpaper), u8("pedido de mudança sem analysis.target"));
    plan.analysis->target = u8("desktop");
    EXPECT_EQ(RequestFit::weakUnderstandingReason(plan, wallpaper),
              u8("pedido de fundo: analysis.understood tem que nomear o papel de parede/desktop"));
    plan.analysis->understood = u8("usuário quer o fundo preto");
    EXPECT_EQ(RequestFit::weakUnderstandingReason(plan, wallpaper), std::nullopt);
}

TEST(RequestFit, TheUserBlockAsksForTheNeedOnlyWhenTheRequestChangesSomething)
{
    PromptWorld world;
    const PromptEnvironment env = world.environment();
    EXPECT_EQ(RequestFit::fittedUserBlock(u8("qual o tamanho desta pasta?"), env),
              u8("Pedido do usuário: qual o tamanho desta pasta?"));
    const QString change = RequestFit::fittedUserBlock(u8("apaga os logs antigos"), env);
    EXPECT_TRUE(change.startsWith(u8("Pedido do usuário: apaga os logs antigos\n\n=== AJUSTE ANTES DO PLANO ===\n")));
    EXPECT_TRUE(change.endsWith(u8("\n=== FIM AJUSTE ===")));
}

} // namespace
