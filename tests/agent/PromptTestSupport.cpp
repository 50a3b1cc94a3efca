#include "PromptTestSupport.h"

#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "models/ConversationTurn.h"
#include "models/FileAttachment.h"
#include "models/PriorRequest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace orv::test {

MachineProfile fixedProfile()
{
    MachineProfile p;
    p.chip = u8("AMD Ryzen 7 5800X");
    p.memoryGB = 32;
    p.packageManagerAvailable = true;
    p.tools = {{u8("ollama"), std::nullopt},
               {u8("ffmpeg"), u8("/usr/bin/ffmpeg")},
               {u8("git"), u8("/usr/bin/git")},
               {u8("node"), std::nullopt},
               {u8("python3"), u8("/usr/bin/python3")},
               {u8("jq"), std::nullopt}};
    return p;
}

std::shared_ptr<const TabKindRegistry> promptKinds()
{
    auto kinds = std::make_shared<TabKindRegistry>();
    const std::pair<TabMode, TabPrompt> prompts[] = {
        {TabMode::terminal, TabPrompts::shell()},   {TabMode::explorer, TabPrompts::files()},
        {TabMode::mosaic, TabPrompts::mosaic()},    {TabMode::git, TabPrompts::git()},
        {TabMode::diskAnalyzer, TabPrompts::diskAnalyzer()}, {TabMode::whatsapp, TabPrompts::whatsApp()},
        {TabMode::textEditor, TabPrompts::textEditor()}};
    for (const auto &[mode, prompt] : prompts) {
        TabKind kind;
        kind.mode = mode;
        kind.prompt = prompt;
        kind.folderIsRepository = mode == TabMode::git;
        kinds->add(std::move(kind));
    }
    return kinds;
}

PromptWorld::PromptWorld() : scratch(std::make_shared<AgentScratchStore>(dir.path())) {}

PromptEnvironment PromptWorld::environment() const
{
    PromptEnvironment e;
    e.platform = PromptPlatform{};
    e.machineProfile = [] { return fixedProfile(); };
    e.suggestInstall = [](const QString &tool) -> std::optional<InstallSuggestion> {
        if (tool == u"jq")
            return InstallSuggestion{u8("sudo apt-get install -y jq"), u8("python3 -m json.tool")};
        if (tool == u"node")
            return InstallSuggestion{u8("sudo apt-get install -y nodejs"), std::nullopt};
        return std::nullopt;
    };
    e.personalization = [](const QString &directory) {
        return PersonalBlocks{u8("=== PERFIL ESTÁVEL ===\nUsuária: Ana, projeto em ") + directory + u8("\n\n"),
                              u8("=== MEMÓRIAS SOBRE O USUÁRIO (use para personalizar a resposta) ===\n"
                                 "- Ferramentas: prefere pnpm\n\n")};
    };
    e.findSkill = [](const QString &name) -> std::optional<SkillInfo> {
        if (name == u"deploy")
            return SkillInfo{u8("deploy"), u8("Rode pnpm build e depois ./deploy.sh {{ambiente}}.")};
        return std::nullopt;
    };
    e.encodeImage = [](const QString &path) -> std::optional<EncodedImage> {
        if (path.endsWith(u".png"))
            return EncodedImage{u8("image/png"), u8("iVBORw0KGgo=")};
        return std::nullopt;
    };
    e.referenceChatHistory = [] { return true; };
    e.scratch = scratch;
    e.tabKinds = promptKinds();
    return e;
}

QString PromptWorld::portable(const QString &text) const
{
    QString out = text;
    return out.replace(scratch->rootDirectory(), u8("<SCRATCH>"));
}

AgentInput richInput(TabMode tabMode, const QString &message)
{
    AgentInput input;
    input.userMessage = message;
    input.operatingSystem = u8("Debian GNU/Linux 12 (bookworm)");
    input.shell = u8("/bin/bash");
    input.currentDirectory = u8("/home/ana/projeto");
    input.tabMode = tabMode;
    input.terminalContext = u8("$ pnpm build\nerror: Cannot find module 'vite'\n$ ls\npackage.json  src");
    input.mcpToolsContext = u8("=== MCP TOOLS DISPONÍVEIS ===\nzap.whatsapp_send_message\n=== FIM MCP ===");
    input.contextExtra = u8("=== CONTEXTO DA ABA ===\nBranch: main\n=== FIM CONTEXTO ===");
    input.fileAttachments = {
        FileAttachment{u8("notas.md"), FileAttachment::AttachmentType::markdown, u8("# Notas\nRodar o build."),
                       u8("/home/ana/notas.md"), 1200}};

    ConversationTurn first;
    first.timestamp = at(9, 15);
    first.userMessage = u8("lista os pacotes desatualizados");
    first.planTitle = u8("Pacotes desatualizados");
    first.planExplanation = u8("Lista o que o pnpm pode atualizar.");
    first.stepBriefs = {{u8("pnpm outdated"), 0, u8("vite 4.0.0 → 5.2.0\nreact 18.2.0 → 18.3.1"), {}}};
    first.succeeded = true;
    first.objectiveOutcome = LeveledVerdict::Outcome::met;
    ConversationTurn second;
    second.timestamp = at(9, 40);
    second.userMessage = u8("atualiza o vite");
    second.stepBriefs = {{u8("pnpm up vite"), 1, {}, u8("ERR_PNPM_FETCH_404\nvite@9 not found")}};
    second.succeeded = false;
    input.conversationTurns = {first, second};
    input.priorRequests = {PriorRequest{QUuid(), at(8, 50), u8("use sempre pnpm, nunca npm")}};
    return input;
}

QString golden(const QString &name)
{
    QFile in(QDir(QString::fromUtf8(ORV_AGENT_GOLDEN_DIR)).filePath(name + u8(".txt")));
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

void expectGolden(const QString &name, const QString &text)
{
    const QString path = QDir(QString::fromUtf8(ORV_AGENT_GOLDEN_DIR)).filePath(name + u8(".txt"));
    if (qEnvironmentVariableIsSet("ORV_UPDATE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(text.toUtf8());
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "missing golden text " << path.toStdString()
                                              << " (run with ORV_UPDATE_GOLDEN=1 to write it)";
    const QString expected = QString::fromUtf8(in.readAll());
    if (expected == text)
        return;
    const QStringList want = expected.split(u'\n');
    const QStringList got = text.split(u'\n');
    qsizetype line = 0;
    while (line < want.size() && line < got.size() && want[line] == got[line])
        ++line;
    ADD_FAILURE() << name.toStdString() << " differs first at line " << line + 1 << ":\n  golden: "
                  << want.value(line).toStdString() << "\n  actual: " << got.value(line).toStdString();
}

} // namespace orv::test
