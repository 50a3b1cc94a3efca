// The composition root as the application builds it: the state made from the root's
// services (its agent sessions' ones among them), against a loopback model. What the state
// gives the sessions itself (the inbox's notices) must reach them beside the root's backends.
#include "AppStateFixture.h"
#include "support/AgentIdle.h"

#include "agent/TabKindRegistry.h"
#include "ai/ProviderSettings.h"
#include "app/AgentNotificationCenter.h"
#include "app/AgentSessions.h"
#include "app/ApplicationRoot.h"
#include "app/AreaServices.h"
#include "app/DesktopServices.h"
#include "config/OrvAuthorizedLocationStore.h"
#include "media/FileAnalysisJobController.h"
#include "app/EditorState.h"
#include "app/GitState.h"
#include "config/StoreWriter.h"
#include "editor/EditorBuffer.h"
#include "mcp/MCPManager.h"
#include "memory/CockpitProfileStore.h"
#include "memory/MemoryStore.h"
#include "support/fakes/OllamaFake.h"
#include "terminal/SudoManager.h"
#include "utils/CrashLog.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"
#include "ui/shell/ApplicationTabKinds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

QString createFolderPlan(const QString &title, const QString &folderName)
{
    const QJsonObject action{{u"type"_s, u"createFolder"_s}, {u"params"_s, QJsonObject{{u"name"_s, folderName}}}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"title"_s, title},
                                                       {u"explanation"_s, u"Cria a pasta pedida."_s},
                                                       {u"commands"_s, QJsonArray{}},
                                                       {u"fileActions"_s, QJsonArray{action}},
                                                       {u"finalNote"_s, u"Pasta criada."_s}})
                                 .toJson(QJsonDocument::Compact));
}

class ComposedRoot : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        TerminalSession::Services sessions;
        sessions.config = config.get();
        sessions.shellPath = u"/bin/bash"_s;
        sessions.integrationDirectory = root.filePath(u"shell-integration"_s);
        AppState::Services services{*config, *persistence, *workspaces, *recents, *sharedDefaults,
                                    *logger, *dock,        sessions,    home};
        services.disk = &disk;
        composition = std::make_unique<ApplicationRoot>(ApplicationRoot::Parts{
            services, writer, *logger, crashLog, executionLog, rollback, sudo, mcp, &memory});
        // As the application's start does it.
        app = std::make_unique<AppState>(composition->stateServices(tabKinds.kinds));

        config->set(Settings::ollamaBaseURL, ollama.baseUrl().toString());
        ollama.setModels({u"qwen2.5-coder:7b"_s});
        // Once the scripted replies are used up the model says it is done.
        ollama.setReplyText(QString::fromUtf8(
            QJsonDocument(QJsonObject{{u"title"_s, u"Concluído"_s},
                                      {u"explanation"_s, u"Conferi o resultado."_s},
                                      {u"commands"_s, QJsonArray{}},
                                      {u"finalNote"_s, u"Tudo pronto."_s}})
                .toJson(QJsonDocument::Compact)));
    }

    void TearDown() override
    {
        if (app) {
            EXPECT_TRUE(waitUntilIdle(app->agents()));
        }
        app.reset();
        composition.reset();
        AppStateTest::TearDown();
    }

    // A terminal tab on a git working tree that asks before every plan.
    QUuid openRepositoryTab()
    {
        const QString repo = folder(u"repo"_s);
        EXPECT_EQ(QProcess::execute(u"git"_s, {u"init"_s, u"-q"_s, repo}), 0);
        app->openTab(TabMode::terminal, repo, true);
        app->modifyActiveTab([](TerminalTab &tab) {
            tab.tabMode = TabMode::terminal;
            tab.provider = ProviderType::ollama;
            tab.model = u"qwen2.5-coder:7b"_s;
            tab.approvalMode = ApprovalMode::alwaysAsk;
        });
        return *app->activeTabId();
    }

    std::optional<AgentNotification> entry(const QString &id) const
    {
        for (const AgentNotification &n : app->notifications().notifications()) {
            if (n.id == id)
                return n;
        }
        return std::nullopt;
    }

    StoreWriter writer;
    CrashLog crashLog{root.filePath(u"crash"_s)};
    ExecutionLogStore executionLog{root.filePath(u"runs"_s), writer};
    RollbackStore rollback{root.filePath(u"rollback"_s)};
    SudoManager sudo{secrets};
    MCPManager mcp{secrets};
    MemoryStore memory{root.filePath(u"memory"_s), writer};
    OllamaFake ollama;
    std::unique_ptr<ApplicationRoot> composition;
    std::unique_ptr<AppState> app;
};

// The notices were set by the state and then dropped when the root replaced the whole
// set of hooks: a waiting plan and a run's changes never reached the bell.
TEST_F(ComposedRoot, APlanWaitingForApprovalAndARunsChangesReachTheInbox)
{
    const QUuid tabId = openRepositoryTab();
    ollama.enqueue(OllamaFake::chat(createFolderPlan(u"Criar docs"_s, u"docs"_s)));

    app->agents().submitOrEnqueue(u"crie a pasta docs"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->agents().ensure(tabId)->isShowingPlanPreview(); }, 30000))
        << app->agents().ensure(tabId)->state().errorMessage.value_or(u"-"_s).toStdString();
    const auto approval = entry(AgentNotificationCenter::approvalId(tabId));
    ASSERT_TRUE(approval.has_value()) << "the waiting plan has no notice";
    EXPECT_EQ(approval->kind, AgentNotification::Kind::approvalPending);
    EXPECT_EQ(approval->title, u"Criar docs"_s);
    EXPECT_EQ(approval->detail, u"O plano está esperando sua aprovação."_s);

    app->agents().approvePlanPreview();
    EXPECT_FALSE(entry(AgentNotificationCenter::approvalId(tabId))) << "approving withdraws the notice";
    const QString reviewId = AgentNotificationCenter::reviewId(tabId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry(reviewId).has_value(); }, 30000))
        << "the run's changes have no review entry";
    EXPECT_TRUE(QFileInfo(root.filePath(u"repo/docs"_s)).isDir());
    EXPECT_EQ(entry(reviewId)->kind, AgentNotification::Kind::reviewReady);
    EXPECT_EQ(entry(reviewId)->title, u"Criar docs"_s);
    EXPECT_EQ(entry(reviewId)->detail, u"O agente mudou arquivos. Revise o diff antes de seguir."_s);
}

// The views reach the root's own instances: a second memory store over the same file would
// lose the other's writes, and an analysis queue of the state's own would open nothing.
TEST_F(ComposedRoot, TheStateGetsTheRootsAreaServices)
{
    EXPECT_EQ(&app->areas(), &composition->areas());
    EXPECT_EQ(&app->areas().memories(), &memory);
    // One set of desktop services: the runs' sudo and MCP servers are the views', and
    // the folders the user authorises are kept in the root's base folder.
    EXPECT_EQ(&app->desktop(), &composition->desktop());
    EXPECT_EQ(&app->desktop().mcp(), &mcp);
    EXPECT_EQ(&app->desktop().sudo(), &sudo);
    const QString granted = folder(u"granted"_s);
    ASSERT_TRUE(app->desktop().authorizedLocations().authorize(granted, QDateTime::currentDateTimeUtc()).has_value());
    writer.flush();
    EXPECT_TRUE(QFileInfo::exists(base + u"/authorized-locations.json"_s));

    composition->wireFileAnalysis(*app);
    const QString analysed = root.filePath(u"relatorio.md"_s);
    QFile file(analysed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Relatório\n");
    file.close();
    Q_EMIT composition->areas().fileAnalyses().openFileRequested(analysed);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<TerminalTab> tabs = app->tabs();
            return std::any_of(tabs.begin(), tabs.end(),
                               [&](const TerminalTab &tab) { return tab.editorFilePath == analysed; });
        },
        5000))
        << "the finished analysis did not open in the editor";
}

// The run's backends reach the window's editor only through what the root hands them:
// "openfile" opens an editor tab, and the editor tool edits that tab's open buffer.
TEST_F(ComposedRoot, ARunsOpenFileReachesTheEditorAndTheEditorToolEditsItsBuffer)
{
    const QString file = root.filePath(u"notes.txt"_s);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("olá mundo");
    }
    const ExecutorServices run = composition->executorServices();
    const QList<ActionOutcome> opened = run.files->execute(
        {FileAction{u"openfile"_s, QMap<QString, QString>{{u"file"_s, u"notes.txt"_s}}, std::nullopt}}, root.path(),
        ActionRecorder{QUuid::createUuid(), std::nullopt, std::nullopt, std::nullopt}, CancellationToken());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().message, u"Abrindo no editor: notes.txt"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const std::optional<TerminalTab> tab = app->activeTab();
        return tab && tab->tabMode == TabMode::textEditor && tab->editorFilePath == file;
    }, 5000)) << "the editor tab did not open";

    const std::unique_ptr<NativeToolSession> tools = run.nativeTools->openApproved(root.path(), 4000);
    const OrvToolResult patched = tools->execute(
        OrvToolCall{u"call-1"_s, u"patch_open_editor"_s,
                    {{u"find"_s, u"mundo"_s}, {u"replace"_s, u"editor"_s}, {u"path"_s, u"notes.txt"_s}}},
        CancellationToken());
    EXPECT_FALSE(patched.isError) << patched.content.toStdString();
    const std::shared_ptr<EditorBuffer> buffer = app->editors().openBuffer(*app->activeTabId());
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->fullText(), u"olá editor"_s);
    EXPECT_TRUE(buffer->isDirty()) << "an unsaved edit in the open editor";
}

// The editor's and the git tab's prompt blocks read the window's content through what
// the root hands the tab kinds, once the root has pointed it at the state.
TEST_F(ComposedRoot, TheEditorAndGitPromptBlocksReadTheTabsContentThroughTheRoot)
{
    const ApplicationTabKinds linked = makeApplicationTabKinds({&composition->editorBridge(), &composition->gitTabModels()});
    const QString file = root.filePath(u"notes.txt"_s);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("linha salva");
    }
    app->openTab(TabMode::textEditor, file);
    const TerminalTab editorTab = *app->activeTab();
    ASSERT_EQ(editorTab.tabMode, TabMode::textEditor);
    app->editors().editorBuffer(editorTab.id)->replaceRange({0, 5}, u"texto"_s, nullptr);
    const QString editorBlock = linked.kinds->kind(TabMode::textEditor).context({editorTab, std::nullopt, {}, {}});
    EXPECT_TRUE(editorBlock.contains(u"texto salva"_s)) << "the unsaved edit: " << editorBlock.toStdString();

    const QString repo = folder(u"repo"_s);
    ASSERT_EQ(QProcess::execute(u"git"_s, {u"init"_s, u"-q"_s, repo}), 0);
    app->openTab(TabMode::git, repo, true);
    const TerminalTab gitTab = *app->activeTab();
    ASSERT_TRUE(app->git().gitViewModel(gitTab.id));
    EXPECT_TRUE(linked.kinds->kind(TabMode::git).context({gitTab, std::nullopt, {}, {}})
                    .startsWith(u"=== CONTEXTO GIT ===\nRepositório: "_s + repo));
}

// A prompt built for a run reads the personalisation the root made: the root's memories
// and the stable profile in its base folder. A caller left out of the wiring would send
// prompts without them, and nothing else would notice.
TEST_F(ComposedRoot, ARunsPromptCarriesTheRootsMemoriesAndStableProfile)
{
    ASSERT_TRUE(memory.add(u"Prefiro pnpm em vez de npm"_s, MemoryCategory::preference, MemorySource::manual, true,
                           std::nullopt));
    const QString profileFile = root.filePath(u"perfil.md"_s);
    {
        QFile out(profileFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("Sou engenheira de dados e uso Debian.");
    }
    ASSERT_TRUE(app->areas().cockpitProfile().importFromUserFile(profileFile));
    const QUuid tabId = openRepositoryTab();
    ollama.enqueue(OllamaFake::chat(createFolderPlan(u"Criar docs"_s, u"docs"_s)));

    app->agents().submitOrEnqueue(u"crie a pasta docs"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->agents().ensure(tabId)->isShowingPlanPreview(); }, 30000))
        << app->agents().ensure(tabId)->state().errorMessage.value_or(u"-"_s).toStdString();
    QByteArray chat;
    for (const HttpRequest &request : ollama.requests()) {
        if (request.path() == "/api/chat")
            chat = request.body;
    }
    ASSERT_FALSE(chat.isEmpty()) << "no chat request reached the model";
    const QString prompt = QString::fromUtf8(chat);
    EXPECT_TRUE(prompt.contains(u"Prefiro pnpm em vez de npm"_s)) << "the root's memory is missing";
    EXPECT_TRUE(prompt.contains(u"Sou engenheira de dados e uso Debian."_s)) << "the stable profile is missing";
    app->agents().dismissPlanPreview();
}

} // namespace
} // namespace orv::test
