#include "agent/ApprovalDecision.h"
#include "agent/DryRunPlanner.h"
#include "git/GitRepoPrograms.h"
#include "ExecutorTestSupport.h"
#include "models/CanonicalJson.h"

#include <QCryptographicHash>

using namespace orv;
using namespace orv::test;

namespace {

ExecutionPlan build(const AgentPlan &plan, const QString &base = u8("/tmp/x"),
                    const FolderPlanning &folders = FolderPlanning::standard())
{
    return DryRunPlanner::buildPlan(plan, QUuid::createUuid(), u8("TAB"), u8("pedido"), base, folders);
}

ExecutionStep fileStep(const char *actionJson, const QString &base = u8("/tmp/x"),
                       const FolderPlanning &folders = FolderPlanning::standard())
{
    const AgentPlan plan = planFrom(QByteArray(R"({"title":"t","fileActions":[)") + actionJson + "]}");
    const ExecutionPlan built = build(plan, base, folders);
    EXPECT_EQ(built.steps.size(), 1);
    return built.steps.value(0);
}

class ScriptedFolders final : public FolderPlanning {
public:
    std::expected<SortPlan, QString> organizeByType(const QString &root) const override
    {
        if (fail)
            return std::unexpected(u8("cannot list"));
        SortPlan plan;
        if (moves == 0)
            return plan;
        plan.folderNames = {u8("pdf"), u8("txt")};
        for (int i = 0; i < moves; ++i)
            plan.moves.append({root + u8("/f%1.txt").arg(i), root + u8("/txt/f%1.txt").arg(i), u8("txt")});
        plan.collisionCount = 1;
        plan.skippedDirectories = 2;
        return plan;
    }
    std::expected<FlattenPlan, QString> flatten(const QString &root, bool removeEmpty, int maxEntries) const override
    {
        lastLimit = maxEntries;
        if (fail)
            return std::unexpected(u8("O inventário ultrapassou"));
        FlattenPlan plan;
        for (int i = 0; i < moves; ++i)
            plan.moves.append({root + u8("/sub/f%1").arg(i), root + u8("/f%1").arg(i)});
        if (removeEmpty) {
            for (int i = 0; i < 10; ++i)
                plan.foldersToRemove.append(root + u8("/sub%1").arg(i));
        }
        return plan;
    }
    bool fail = false;
    int moves = 30;
    mutable int lastLimit = 0;
};

} // namespace

TEST(DryRunPlanner, StepsComeInTheFixedOrderChainedWithStableIdentifiers)
{
    const AgentPlan plan = planFrom(R"({"title":"Tudo",
        "memoryUpdates":[{"action":"add","content":"a"},{"action":"add","content":"b"},{"action":"add","content":"c"}],
        "skillCreation":{"name":"deploy","instruction":"x"},
        "mcpToolCalls":[{"server":"gh","tool":"getIssues","arguments":{}}],
        "gitActions":[{"type":"stage"}],
        "fileActions":[{"type":"createFolder","params":{"name":"docs"}}],
        "orvToolCalls":[{"name":"read_file","arguments":{}}],
        "commands":[{"command":"ls","reason":"ver","expectedRisk":"readOnly"}]})");
    const ExecutionPlan built = build(plan);
    ASSERT_EQ(built.steps.size(), 7);
    const QList<ExecutionStepKind> kinds{ExecutionStepKind::toolCall,   ExecutionStepKind::skillCreation,
                                         ExecutionStepKind::mcpToolCall, ExecutionStepKind::gitAction,
                                         ExecutionStepKind::fileCreateFolder, ExecutionStepKind::toolCall,
                                         ExecutionStepKind::shellCommand};
    for (qsizetype i = 0; i < built.steps.size(); ++i) {
        const ExecutionStep &step = built.steps.at(i);
        EXPECT_EQ(step.kind, kinds.at(i)) << i;
        EXPECT_EQ(step.id, DryRunPlanner::stableStepID(plan, int(i)));
        EXPECT_EQ(step.status, ExecutionStepStatus::planned);
        EXPECT_TRUE(step.dryRun);
        EXPECT_EQ(step.tabId, u8("TAB"));
        EXPECT_EQ(step.dependencies, i == 0 ? QList<QUuid>{} : QList<QUuid>{built.steps.at(i - 1).id});
    }
    EXPECT_EQ(built.steps.at(0).detail, u8("3 atualização(ões), sem expor conteúdo no checklist"));
    EXPECT_EQ(built.steps.at(1).title, u8("Criar skill: deploy"));
    EXPECT_EQ(built.steps.at(2).title, u8("gh.getIssues"));

    // The identifier is the first half of SHA-256 over the plan without criteria, contract and verdict.
    AgentPlan bare = plan;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(*CanonicalJson::write(bare.toJson()));
    hash.addData("|step:3");
    const QString hex = QString::fromLatin1(hash.result().toHex().left(32));
    EXPECT_EQ(uuidText(built.steps.at(3).id).remove(QLatin1Char('-')).toLower(), hex);
}

TEST(DryRunPlanner, IdentifiersIgnoreCriteriaContractAndVerdictButFollowEverythingElse)
{
    const AgentPlan plan = planFrom(R"({"title":"t","commands":[{"command":"ls","expectedRisk":"readOnly"},
        {"command":"ls","expectedRisk":"readOnly"}]})");
    AgentPlan withCriteria = plan;
    withCriteria.successCriteria = QList<SuccessCriterion>{{u8("c"), u8("d"), SuccessCriterion::Kind::exitCode, std::nullopt, {}}};
    withCriteria.objectiveContract = ObjectiveContract{};
    withCriteria.verdict = PlanVerdict{};
    AgentPlan changed = plan;
    changed.commands[0].command = u8("ls -la");

    const ExecutionPlan a = build(plan), b = build(withCriteria), c = build(changed);
    EXPECT_EQ(a.steps.at(0).id, b.steps.at(0).id);
    EXPECT_NE(a.steps.at(0).id, a.steps.at(1).id); // the same command at another position
    EXPECT_NE(a.steps.at(0).id, c.steps.at(0).id);
    EXPECT_NE(a.steps.at(1).id, c.steps.at(1).id);
    EXPECT_NE(a.id, build(plan).id); // the plan's own id is not stable
}

TEST(DryRunPlanner, RisksOfCommandsAndMCPCallsFollowTheirRules)
{
    const AgentPlan plan = planFrom(R"({"title":"t",
        "mcpToolCalls":[{"server":"s","tool":"getIssues","arguments":{}},{"server":"s","tool":"createIssue","arguments":{}},
                        {"server":"s","tool":"getIssues","arguments":{},"expectedRisk":"high"},
                        {"server":"s","tool":"createIssue","arguments":{},"expectedRisk":"HIGH"}],
        "commands":[{"command":"ls","expectedRisk":"readOnly"},{"command":"ls","expectedRisk":"readonly"},
                    {"command":"echo TOKEN=ghp_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","expectedRisk":"low"}]})");
    // The server says getIssues only reads; the plan's word and the tool's name never lower a risk.
    const MCPCallRisk::ReadOnlyHints hints{{u8("s.getIssues"), true}};
    const ExecutionPlan built = DryRunPlanner::buildPlan(plan, QUuid::createUuid(), u8("TAB"), u8("pedido"), u8("/"),
                                                         FolderPlanning::standard(), hints);
    ASSERT_EQ(built.steps.size(), 7);
    EXPECT_EQ(built.steps.at(0).risk, RiskLevel::readOnly);
    EXPECT_EQ(built.steps.at(1).risk, RiskLevel::medium);
    EXPECT_EQ(built.steps.at(2).risk, RiskLevel::high);
    EXPECT_EQ(built.steps.at(3).risk, RiskLevel::high); // "HIGH" read leniently, as it only raises
    EXPECT_EQ(build(plan).steps.at(0).risk, RiskLevel::medium); // without the server's word: a change
    EXPECT_EQ(built.steps.at(4).risk, RiskLevel::readOnly);
    // "readonly" is no raw value: a command falls back to high (the normaliser keeps unknown words).
    AgentPlan raw = plan;
    raw.commands[1].expectedRisk = u8("readonly");
    EXPECT_EQ(build(raw).steps.at(5).risk, RiskLevel::high);
    // A command is shown without its secrets.
    EXPECT_FALSE(built.steps.at(6).title.contains(u8("ghp_")));
}

struct GitCase {
    const char *json;
    const char *title;
    RiskLevel risk;
};

// Every git action writes, and git runs the repository's hooks and filters for it:
// none is below medium, so each previews under "Por Risco". Stage, commit, branch and
// stash used to be low and ran with no preview.
TEST(DryRunPlanner, GitStepsAreTitledAndRatedByType)
{
    const GitCase cases[] = {
        {R"({"type":"ADD"})", "Git: stage de arquivos", RiskLevel::medium},
        {R"({"type":"stage","params":{"all":"true"}})", "Git: stage de arquivos", RiskLevel::medium},
        {R"({"type":"stageAll"})", "Git: stage de arquivos", RiskLevel::medium},
        {R"({"type":"unstage","params":{"all":"true"}})", "Git: unstage", RiskLevel::medium},
        {R"({"type":"commit","params":{"message":"fix"}})", "Git: commit \"fix…\"", RiskLevel::medium},
        {R"({"type":"commit"})", "Git: commit ", RiskLevel::medium},
        {R"({"type":"amend"})", "Git: amend", RiskLevel::medium},
        {R"({"type":"checkout"})", "Git: checkout ?", RiskLevel::medium},
        {R"({"type":"branch","params":{"name":"nova"}})", "Git: criar branch nova", RiskLevel::medium},
        {R"({"type":"createBranch","params":{"name":"nova"}})", "Git: createBranch", RiskLevel::medium},
        {R"({"type":"deleteBranch","params":{"name":"velha"}})", "Git: deleteBranch", RiskLevel::medium},
        {R"({"type":"merge","params":{"branch":"dev"}})", "Git: merge dev", RiskLevel::high},
        {R"({"type":"Rebase"})", "Git: Rebase", RiskLevel::medium},
        {R"({"type":"reset"})", "Git: reset soft", RiskLevel::high},
        {R"({"type":"resetSoft","params":{"hash":"abc"}})", "Git: resetSoft", RiskLevel::medium},
        {R"({"type":"resetMixed","params":{"hash":"abc"}})", "Git: resetMixed", RiskLevel::medium},
        {R"({"type":"stash"})", "Git: stash", RiskLevel::medium},
        {R"({"type":"stashSave"})", "Git: stashSave", RiskLevel::medium},
        {R"({"type":"stashPop"})", "Git: stashPop", RiskLevel::medium},
        {R"({"type":"stashDrop"})", "Git: stashDrop", RiskLevel::medium},
        {R"({"type":"fetch"})", "Git: fetch", RiskLevel::medium},
        {R"({"type":"pull"})", "Git: pull", RiskLevel::medium},
        {R"({"type":"push"})", "Git: push", RiskLevel::medium},
        {R"({"type":"tag","params":{"name":"v1"}})", "Git: tag", RiskLevel::medium},
        {R"({"type":"revert","params":{"hash":"abc"}})", "Git: revert", RiskLevel::medium},
        {R"({"type":"cherryPick","params":{"hash":"abc"}})", "Git: cherryPick", RiskLevel::medium},
    };
    for (const GitCase &c : cases) {
        const AgentPlan plan =
            planFrom(QByteArray(R"({"title":"t","gitActions":[)") + c.json + "]}");
        const ExecutionStep step = build(plan).steps.value(0);
        EXPECT_EQ(step.title, u8(c.title)) << c.json;
        EXPECT_EQ(step.risk, c.risk) << c.json;
        EXPECT_EQ(step.kind, ExecutionStepKind::gitAction);
    }
}

// The folder's repository answers with its own programs.
class RepositoryFolders final : public FolderPlanning {
public:
    std::expected<SortPlan, QString> organizeByType(const QString &) const override { return SortPlan{}; }
    std::expected<FlattenPlan, QString> flatten(const QString &, bool, int) const override { return FlattenPlan{}; }
    QList<GitRepoProgram> repositoryPrograms(const QString &root) const override
    {
        asked.append(root);
        return programs;
    }
    QList<GitRepoProgram> programs;
    mutable QStringList asked;
};

// A model's "stage all" and "commit" used to run with no preview under "Por Risco".
TEST(DryRunPlanner, AModelsStageAndCommitStopAtThePreviewByRisk)
{
    const AgentPlan plan = planFrom(R"({"title":"t","gitActions":[
        {"type":"stage","params":{"all":"true"}},{"type":"commit","params":{"message":"x"}}]})");
    ApprovalDecision::Inputs in;
    in.plan = plan;
    in.executionPlan = build(plan);
    in.mode = ApprovalMode::riskBased;
    const ApprovalDecision::Outcome outcome = ApprovalDecision::decide(in);
    EXPECT_TRUE(outcome.showPreview);
    EXPECT_EQ(outcome.effectiveRisk, RiskLevel::medium);
}

TEST(DryRunPlanner, AGitStepSaysWhichOfTheRepositorysProgramsItRuns)
{
    RepositoryFolders folders;
    folders.programs = {{u8("hook pre-commit"), u8("/r/.git/hooks/pre-commit")},
                        {u8("hook pre-push"), u8("/r/.git/hooks/pre-push")},
                        {u8("filter.lfs.clean"), u8("git-lfs clean")}};
    const AgentPlan plan = planFrom(R"({"title":"t","gitActions":[
        {"type":"stage","params":{"all":"true"},"reason":"tudo"},
        {"type":"commit","params":{"message":"x"}},
        {"type":"deleteBranch","params":{"name":"velha"},"reason":"limpar"}]})");
    const ExecutionPlan built = build(plan, u8("/r"), folders);
    ASSERT_EQ(built.steps.size(), 3);
    EXPECT_EQ(built.steps.at(0).detail, u8("tudo\nRoda programas do repositório: filter.lfs.clean"));
    EXPECT_EQ(built.steps.at(1).detail, u8("Roda programas do repositório: hook pre-commit, filter.lfs.clean"));
    EXPECT_EQ(built.steps.at(2).detail, u8("limpar")) << "no program of this repository runs for it";
    EXPECT_EQ(folders.asked, QStringList{u8("/r")}) << "read once per plan";

    folders.asked.clear();
    (void)build(planFrom(R"({"title":"t","commands":[{"command":"ls","expectedRisk":"readOnly"}]})"), u8("/r"), folders);
    EXPECT_TRUE(folders.asked.isEmpty()) << "a plan without git actions reads no repository";
}

struct FileCase {
    const char *json;
    ExecutionStepKind kind;
    RiskLevel risk;
    const char *title;
    const char *detail; // checked when not null
    QStringList paths;
};

TEST(DryRunPlanner, FileStepsNameTheirActionPathsKindAndRisk)
{
    using K = ExecutionStepKind;
    const FileCase cases[] = {
        {R"({"type":"CreateFolder","params":{"name":"Docs"}})", K::fileCreateFolder, RiskLevel::low, "Criar pasta: Docs",
         "Cria uma nova pasta dentro de /tmp/x.", {u8("/tmp/x/Docs")}},
        {R"({"type":"rename","params":{"oldName":"a","newName":"b"}})", K::fileRename, RiskLevel::medium,
         "Renomear: a → b", nullptr, {u8("/tmp/x/a"), u8("/tmp/x/b")}},
        {R"({"type":"delete"})", K::fileDelete, RiskLevel::high, "Mover 0 item(ns) para a Lixeira", nullptr, {}},
        {R"({"type":"delete","params":{"files":"[\"a.txt\"]"}})", K::fileDelete, RiskLevel::high,
         "Mover para Lixeira: a.txt", "Itens vão para a Lixeira (recuperáveis manualmente):\na.txt", {u8("/tmp/x/a.txt")}},
        {R"({"type":"move","params":{"files":"a.txt","destination":"/Volumes/B"}})", K::fileMove, RiskLevel::medium,
         "Mover 1 item(ns) → /Volumes/B", "Move:\na.txt\nPara: /Volumes/B", {u8("/tmp/x/a.txt"), u8("/Volumes/B")}},
        {R"({"type":"copy","params":{"files":"a.txt","destination":"Arquivo"}})", K::fileDuplicate, RiskLevel::medium,
         "Copiar 1 item(ns) → Arquivo", nullptr, {u8("/tmp/x/a.txt"), u8("/tmp/x/Arquivo")}},
        {R"({"type":"extract","params":{"files":"[\"dados.zip\"]"}})", K::fileCompress, RiskLevel::medium,
         "Extrair: dados.zip → dados", nullptr, {u8("/tmp/x/dados.zip")}},
        {R"({"type":"rotate","params":{"angle":"180"}})", K::fileWrite, RiskLevel::low, "Girar 0 imagem(ns) 180°",
         nullptr, {}},
        {R"({"type":"rotate"})", K::fileWrite, RiskLevel::low, "Girar 0 imagem(ns) 90°", nullptr, {}},
        {R"({"type":"mergepdf","params":{"output":"a.pdf"}})", K::fileWrite, RiskLevel::medium,
         "PDF: 0 arquivo(s) → a.pdf", nullptr, {}},
        {R"({"type":"doctext","params":{"file":"r.docx"}})", K::fileWrite, RiskLevel::low, "Extrair Markdown: r.docx",
         nullptr, {u8("/tmp/x/r.docx")}},
        {R"({"type":"openInFinder","params":{"file":""}})", K::fileOpen, RiskLevel::readOnly, "Mostrar pasta no gerenciador de arquivos",
         "", {u8("/tmp/x")}},
        {R"({"type":"openterminal"})", K::fileOpen, RiskLevel::readOnly, "Abrir terminal em /tmp/x", "", {u8("/tmp/x")}},
        {R"({"type":"Zip2","params":{"a":"b"}})", K::toolCall, RiskLevel::medium, "Ação: Zip2",
         "Parâmetros: [\"a\": \"b\"]", {}},
    };
    for (const FileCase &c : cases) {
        const ExecutionStep step = fileStep(c.json);
        EXPECT_EQ(step.kind, c.kind) << c.json;
        EXPECT_EQ(step.risk, c.risk) << c.json;
        EXPECT_EQ(step.title, u8(c.title)) << c.json;
        if (c.detail) {
            EXPECT_EQ(step.detail, u8(c.detail)) << c.json;
        }
        EXPECT_EQ(step.affectedPaths, c.paths) << c.json;
    }
}

TEST(DryRunPlanner, FolderReorganisationsPreviewTheirMovesOrFallBack)
{
    ScriptedFolders folders;
    const ExecutionStep flat = fileStep(R"({"type":"flatten"})", u8("/r"), folders);
    EXPECT_EQ(flat.title, u8("Achatar 30 item(ns) na raiz"));
    EXPECT_EQ(flat.risk, RiskLevel::high);
    EXPECT_EQ(folders.lastLimit, 50000);
    const QStringList lines = flat.detail.split(u8("\n"));
    EXPECT_EQ(lines.at(0), u8("f0 → f0"));
    EXPECT_EQ(lines.at(12), u8("… +18 movimentos"));
    EXPECT_EQ(lines.at(13), u8("Em seguida, 10 pasta(s) vazia(s) vão para a Lixeira."));
    EXPECT_EQ(flat.affectedPaths.size(), 70); // each move's two paths, then the folders to remove

    const ExecutionStep keep = fileStep(R"({"type":"flatten","params":{"removeEmpty":"FALSE"}})", u8("/r"), folders);
    EXPECT_FALSE(keep.detail.contains(u8("Em seguida")));

    folders.moves = 50;
    const ExecutionStep sorted = fileStep(R"({"type":"organize"})", u8("/r"), folders);
    EXPECT_EQ(sorted.title, u8("Organizar 50 arquivo(s) em 2 pasta(s) por tipo"));
    EXPECT_TRUE(sorted.detail.startsWith(u8("Pasta pdf/\nPasta txt/\nf0.txt → txt/")));
    EXPECT_TRUE(sorted.detail.contains(u8("Conflitos de nome resolvidos: 1 (sufixo \" (2)\").")));
    EXPECT_TRUE(sorted.detail.endsWith(u8("Pastas da raiz não são movidas: 2.")));
    EXPECT_EQ(sorted.affectedPaths.size(), 80); // cut from 102
    EXPECT_EQ(sorted.affectedPaths.first(), u8("/r/pdf"));
    folders.moves = 0;
    EXPECT_EQ(fileStep(R"({"type":"organizebytype"})", u8("/r"), folders).title,
              u8("Organizar por tipo (nada na raiz)"));

    folders.fail = true;
    const ExecutionStep fallback = fileStep(R"({"type":"flatten"})", u8("/r"), folders);
    EXPECT_EQ(fallback.title, u8("Achatar arquivos na raiz"));
    EXPECT_EQ(fallback.affectedPaths, QStringList{u8("/r")});
    EXPECT_EQ(fileStep(R"({"type":"organize"})", u8("/r"), folders).title, u8("Organizar arquivos por tipo"));
}
