#include "agent/PlanTemplate.h"
#include "agent/PromptEnvironment.h"
#include "agent/RequestFit.h"
#include "platform/SystemFacts.h"
#include "models/AgentPlan.h"
#include "models/ConversationTurn.h"

#include "PromptTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

ConversationTurn turn(const char *message)
{
    ConversationTurn t;
    t.userMessage = u8(message);
    return t;
}

AgentPlan planWith(std::initializer_list<const char *> commands)
{
    AgentPlan plan;
    for (const char *c : commands)
        plan.commands.append({u8(c), u8("passo"), u8("medium")});
    return plan;
}

TEST(RequestHeuristics, AcknowledgementsAndFollowUpsContinueTheOpenRequest)
{
    EXPECT_TRUE(PlanTemplate::isShortAcknowledgment(u8(" Ok! ")));
    EXPECT_TRUE(PlanTemplate::isShortAcknowledgment(u8("beleza.")));
    EXPECT_TRUE(PlanTemplate::isShortAcknowledgment(u8("Beleza então")));
    EXPECT_FALSE(PlanTemplate::isShortAcknowledgment(u8("ok, pode apagar")));
    EXPECT_TRUE(PlanTemplate::isStatusFollowUp(u8("rodou?")));
    EXPECT_TRUE(PlanTemplate::isStatusFollowUp(u8("deu certo")));
    EXPECT_FALSE(PlanTemplate::isStatusFollowUp(u8("rodou")));

    // The follow-up turn and the acknowledgement are skipped on the way back.
    const QList<ConversationTurn> turns{turn("muda o fundo para preto"), turn("deu certo?"), turn("  ")};
    EXPECT_EQ(PlanTemplate::effectiveObjective(u8("beleza então"), turns), u8("muda o fundo para preto"));
    EXPECT_EQ(PlanTemplate::effectiveObjective(u8("agora lista a pasta"), turns), u8("agora lista a pasta"));
    EXPECT_EQ(PlanTemplate::effectiveObjective(u8("ok"), {}), u8("ok"));
}

TEST(RequestHeuristics, ActionsAreRequiredByWhatTheRequestAsks)
{
    EXPECT_TRUE(PlanTemplate::requiresExecutableAction(u8("ok"), {turn("instala o ffmpeg")}));
    EXPECT_FALSE(PlanTemplate::requiresExecutableAction(u8("ok"), {}));
    // Informational wins although "apaga" is there.
    EXPECT_FALSE(PlanTemplate::requiresExecutableAction(u8("explica o que é este projeto e apaga o build"), {}));
    EXPECT_TRUE(PlanTemplate::requiresExecutableAction(u8("fecha o docker"), {}));
    EXPECT_EQ(PlanTemplate::processToStop(u8("fecha o docker")), u8("docker"));
    // "fechar" is no whole stop verb and "fecha " needs its space.
    EXPECT_FALSE(PlanTemplate::requiresExecutableAction(u8("fechar o docker"), {}));
    EXPECT_EQ(PlanTemplate::processToStop(u8("pare o postgresql")), u8("postgres"));
    EXPECT_EQ(PlanTemplate::processToStop(u8("o docker está lento")), std::nullopt);
}

TEST(RequestHeuristics, WallpaperAndOllamaRequestsAreRecognised)
{
    EXPECT_TRUE(PlanTemplate::isWallpaperRequest(u8("desktop verde")));
    EXPECT_TRUE(PlanTemplate::isWallpaperRequest(u8("ainda ta usando o verde altera para o preto")));
    EXPECT_FALSE(PlanTemplate::isWallpaperRequest(u8("verde e preto")));
    EXPECT_FALSE(PlanTemplate::isOllamaModelInstallRequest(u8("quais modelos do ollama tenho instalados")));
    EXPECT_TRUE(PlanTemplate::isOllamaModelInstallRequest(u8("baixe o modelo llama3")));
    EXPECT_TRUE(PlanTemplate::commandsIncludeOllamaPull(planWith({"which ollama", "OLLAMA PULL llama3"})));
    EXPECT_FALSE(PlanTemplate::commandsIncludeOllamaPull(planWith({"which ollama"})));
}

TEST(RequestHeuristics, ForbiddenWallpaperRecipesAreNamed)
{
    using PlanTemplate::forbiddenWallpaperCommandReason;
    EXPECT_EQ(forbiddenWallpaperCommandReason(planWith({"python3 -c 'from PIL import Image'"})),
              u8("plano de wallpaper usa Pillow/PIL"));
    EXPECT_EQ(forbiddenWallpaperCommandReason(planWith({"convert -size 1x1 xc:black a.png"})),
              u8("plano de wallpaper usa ImageMagick convert"));
    EXPECT_EQ(forbiddenWallpaperCommandReason(planWith({"sips --padColor '#111111' a.png"})),
              u8("plano de wallpaper usa sips padColor hexadecimal"));
    EXPECT_EQ(forbiddenWallpaperCommandReason(planWith({"osascript -e 'set picture to \"/tmp/a.png\"'"})),
              u8("osascript de wallpaper sem POSIX file"));
    EXPECT_EQ(forbiddenWallpaperCommandReason(planWith({"converter.sh a.png"})), std::nullopt);
    // The recipe the hints give passes its own check.
    EXPECT_EQ(forbiddenWallpaperCommandReason(planWith({"x"})), std::nullopt);
    PromptWorld world;
    const QString recipe = PlanTemplate::wallpaperRecipe(world.environment().platform);
    const QString recipeLine = recipe.split(u'\n').at(3);
    EXPECT_EQ(forbiddenWallpaperCommandReason(planWith({recipeLine.toUtf8().constData()})), std::nullopt);
    EXPECT_EQ(RequestFit::approachClass(recipeLine), RequestFit::ApproachClass::other);
}

TEST(PrePlanHint, SaysWhatThisMachineHasForTheToolsAMessageNames)
{
    PromptWorld world;
    const PromptEnvironment env = world.environment();
    EXPECT_EQ(PlanTemplate::preflightHint(u8("lista os arquivos"), env), QString());
    // "jq" at the very start has no leading space and is not found.
    EXPECT_EQ(PlanTemplate::inferredTools(u8("jq e ffmpeg")), QStringList{u8("ffmpeg")});
    EXPECT_EQ(PlanTemplate::preflightHint(u8("roda o ffmpeg e o jq nesse video"), env),
              u8("=== PRÉ-PLANO SUGERIDO (cache do app) ===\n"
                 "ffmpeg: no PATH (/usr/bin/ffmpeg) — pré-plano pode usar direto.\n"
                 "jq: AUSENTE — inclua no plano `command -v jq` e, se falhar, `sudo apt-get install -y jq`.\n"
                 "  Alternativa nativa: python3 -m json.tool\n"
                 "=== FIM PRÉ-PLANO ==="));
    EXPECT_EQ(PlanTemplate::preflightHint(u8("instala o docker"), env),
              u8("=== PRÉ-PLANO SUGERIDO (cache do app) ===\n"
                 "docker: não catalogado — inclua `command -v docker` no pré-plano.\n"
                 "=== FIM PRÉ-PLANO ==="));
}

TEST(PrePlanHint, OllamaModelInstallsDependOnWhetherOllamaIsThere)
{
    PromptWorld world;
    PromptEnvironment env = world.environment();
    const QString absent = PlanTemplate::preflightHint(u8("instala estes 3 modelos"), env);
    EXPECT_EQ(absent, u8("=== PRÉ-PLANO SUGERIDO (cache do app) ===\n") + PlanTemplate::ollamaAbsentHint(env.platform) +
                          u8("\n=== FIM PRÉ-PLANO ==="));
    env.machineProfile = [] {
        MachineProfile p = fixedProfile();
        p.tools[0].path = u8("/usr/local/bin/ollama");
        return p;
    };
    EXPECT_EQ(PlanTemplate::preflightHint(u8("instala estes 3 modelos"), env),
              u8("=== PRÉ-PLANO SUGERIDO (cache do app) ===\nollama: no PATH — NÃO emita which/command -v. Instalar "
                 "modelo = `ollama pull nome:tag` (nomes do histórico se disser estes).\n=== FIM PRÉ-PLANO ==="));
    // Stopping Ollama is no model install: the hint, then the tool looked up as usual.
    EXPECT_EQ(PlanTemplate::preflightHint(u8("fecha o ollama"), env),
              u8("=== PRÉ-PLANO SUGERIDO (cache do app) ===\n") + PlanTemplate::stopOllamaHint(env.platform) +
                  u8("\nollama: no PATH (/usr/local/bin/ollama) — pré-plano pode usar direto.\n=== FIM PRÉ-PLANO ==="));
}

TEST(RepairSnippet, PicksTheHintOfTheRequestKind)
{
    PromptWorld world;
    const PromptEnvironment env = world.environment();
    const QString git = PlanTemplate::repairSnippet(u8("explica este repositório"), TabMode::git, {}, env);
    EXPECT_TRUE(git.contains(u8("(`git status --short`)"))) << git.toStdString();
    EXPECT_TRUE(PlanTemplate::repairSnippet(u8("explica isto"), TabMode::terminal, {}, env).contains(u8("(`pwd`)")));
    EXPECT_TRUE(PlanTemplate::repairSnippet(u8("explica isto"), TabMode::mosaic, {}, env).contains(u8("(`ls -la`)")));
    EXPECT_EQ(PlanTemplate::repairSnippet(u8("muda o wallpaper para preto"), TabMode::terminal, {}, env),
              PlanTemplate::wallpaperRecipe(env.platform));
    EXPECT_EQ(PlanTemplate::repairSnippet(u8("baixe o modelo llama3"), TabMode::terminal, {}, env),
              PlanTemplate::ollamaModelInstallHint(env.platform));
    EXPECT_EQ(PlanTemplate::repairSnippet(u8("instala o htop"), TabMode::terminal, {}, env),
              u8("Siga o TEMPLATE OBRIGATÓRIO: pelo menos um `commands` com bash real + successCriteria exitCode."));
    EXPECT_TRUE(PlanTemplate::repairSnippet(u8("roda o ffmpeg"), TabMode::terminal, {}, env)
                    .startsWith(u8("Siga o TEMPLATE com PRÉ-PLANO de ferramentas:\n=== PRÉ-PLANO SUGERIDO")));
}

TEST(PlanTemplateBlock, HasItsSeventyOneLinesWithThisMachinesInstallCommand)
{
    PromptWorld world;
    const QString block = PlanTemplate::promptBlock(world.environment().platform);
    EXPECT_EQ(block.split(u'\n').size(), 71);
    EXPECT_TRUE(block.contains(u8("(`sudo apt-get install -y X` ou `ollama pull modelo:tag`)")));
    EXPECT_FALSE(block.contains(u8("brew")));
    EXPECT_FALSE(block.contains(u8("{install")) || block.contains(u8("{packageManager}")));
}

TEST(WallpaperRecipe, WritesARealPngThatTheDesktopCommandSets)
{
    // The python3 part runs here as the model would copy it.
    const QString recipe = PlanTemplate::wallpaperRecipe(PromptPlatform{});
    const qsizetype start = recipe.indexOf(u8("python3 -c '")) + 12;
    const QString code = recipe.mid(start, recipe.indexOf(u8("' ~/"), start) - start);
    QTemporaryDir dir;
    const QString png = dir.filePath(u8("w.png"));
    QProcess python;
    python.start(u8("python3"), {u8("-c"), code, png});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(24);
    EXPECT_TRUE(head.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(head.mid(16, 8), QByteArray::fromHex("0000078000000438")); // 1920 x 1080

    PromptPlatform kde;
    kde.desktop = PromptPlatform::Desktop::kde;
    EXPECT_TRUE(PlanTemplate::wallpaperRecipe(kde).contains(u8("plasma-apply-wallpaperimage $HOME/")));
    EXPECT_TRUE(PlanTemplate::wallpaperRecipe(PromptPlatform{}).contains(u8("picture-uri-dark")));
    EXPECT_EQ(PromptPlatform::desktopFrom(u8("ubuntu:GNOME")), PromptPlatform::Desktop::gnome);
    EXPECT_EQ(PromptPlatform::desktopFrom(u8("KDE")), PromptPlatform::Desktop::kde);
    EXPECT_EQ(PromptPlatform::desktopFrom(u8("XFCE")), PromptPlatform::Desktop::other);
}

} // namespace

namespace {

TEST(MachineFacts, TheSystemPackageManagerComesBeforeHomebrew)
{
    const auto onPath = [](QStringList programs) {
        return [programs](const QString &program) { return programs.contains(program); };
    };
    EXPECT_EQ(SystemFacts::packageManagerFrom(onPath({u8("brew"), u8("dnf")})),
              (SystemFacts::PackageManager{u8("dnf"), u8("sudo dnf install -y")}));
    EXPECT_EQ(SystemFacts::packageManagerFrom(onPath({u8("brew")}))->installPrefix, u8("brew install"));
    EXPECT_EQ(SystemFacts::packageManagerFrom(onPath({})), std::nullopt);
    PromptPlatform brew;
    brew.packageManager = u8("brew");
    brew.installPrefix = u8("brew install");
    EXPECT_EQ(brew.ollamaInstall(), u8("brew install ollama"));
    EXPECT_EQ(brew.apply(u8("{install:jq} / {packageManager} / {MACHINE}")), u8("brew install jq / brew / LINUX"));
}

TEST(MachineFacts, TheProfileReadsProcessorAndMemoryFromProc)
{
    EXPECT_EQ(MachineProfile::chipFrom("processor\t: 0\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n"),
              u8("AMD Ryzen 7 5800X 8-Core Processor"));
    EXPECT_EQ(MachineProfile::memoryGBFrom("MemTotal:       32768000 kB\nMemFree: 1 kB\n"), 31);
    EXPECT_EQ(MachineProfile::memoryGBFrom("garbage"), 0);
}

} // namespace
