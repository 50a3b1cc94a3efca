// The same secrets planted in a line typed into a tab's shell, in a plan the model
// proposes and in a plan that is approved and runs, through the composition root, the
// real application state, a real bash and the loopback model fakes: afterwards no file
// of the data folder and no request any fake received holds one of them.
#include "AppStateFixture.h"
#include "support/AgentIdle.h"

#include "ai/ConversationTitleStore.h"
#include "ai/ProviderSettings.h"
#include "app/AgentSessions.h"
#include "app/AreaServices.h"
#include "app/ApplicationRoot.h"
#include "app/HistoryState.h"
#include "config/HistoryStore.h"
#include "config/StoreWriter.h"
#include "mcp/MCPManager.h"
#include "memory/MemoryStore.h"
#include "platform/AtomicFile.h"
#include "support/fakes/OllamaFake.h"
#include "support/fakes/OpenAIFake.h"
#include "terminal/SudoManager.h"
#include "terminal/TerminalBlockArchive.h"
#include "terminal/TerminalSession.h"
#include "utils/CrashLog.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// Each value is planted in one of the forms the redactor or the session must catch.
const QString kBearer = u"orvBearerT0k3nF1ve9x"_s; // Authorization: Bearer …
// The values differ from each other, so a leak report also tells which of the planted forms got
// through.
const QString kMysql = u"orvMyPw4417"_s;          // mysql -p…
const QString kGhToken = u"orvGhTok8812"_s;       // GH_TOKEN=…
const QString kDbPass = u"orvDbPass6290"_s;       // export DB_PASS=… and later echo $DB_PASS
const QString kApiKey = u"orvApiKey3358"_s;       // export API_KEY=… by the approved plan

// Builds a model reply as compact JSON, with the same reason and risk for every command. An empty
// command list gives a plan with nothing to run, which serves below as the fake's standing answer.
QString planJson(const QString &title, const QStringList &commands)
{
    QJsonArray list;
    for (const QString &command : commands)
        list.append(QJsonObject{{u"command"_s, command}, {u"reason"_s, u"ver"_s}, {u"expectedRisk"_s, u"readOnly"_s}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"title"_s, title},
                                                       {u"explanation"_s, u"Conferir o acesso."_s},
                                                       {u"commands"_s, list},
                                                       {u"finalNote"_s, QString()}})
                                 .toJson(QJsonDocument::Compact));
}

// Builds the stores by hand under one temporary data folder, hands them to ApplicationRoot and
// makes the application state from that. Whatever lands under data is searched at the end of the
// test, while the home folder and the project lie in outside and are not.
class SecretsLeaveNoCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid() && outside.isValid());
        // The application's folders, as a start in a fresh account lays them out.
        previous = {qgetenv("XDG_DATA_HOME"), qgetenv("HOME")};
        // Both variables are set before any store or shell exists, so that whatever looks them up
        // later finds the temporary folders and not those of the account running the tests.
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        qputenv("HOME", outside.filePath(u"home"_s).toLocal8Bit());
        base = data.filePath(u"OrvOperator"_s);
        QDir().mkpath(base);
        QDir().mkpath(outside.filePath(u"home"_s));
        project = outside.filePath(u"proj"_s);
        QDir().mkpath(project);

        persistence = std::make_unique<OrvPersistence>(base, writer);
        config = std::make_unique<ConfigStore>(*persistence, keys);
        workspaces = std::make_unique<OrvWorkspaceStore>(base, writer);
        // Lies beside the base folder but still inside data, so the final search covers it too.
        sharedDefaults = std::make_unique<SharedDefaults>(data.filePath(u"QZ4T7W2RDM.group.com.vorda.orvaneterm"_s), writer);
        recents = std::make_unique<RecentDirectoriesStore>(base, *sharedDefaults, writer);
        logger = std::make_unique<SessionLogger>(base + u"/logs"_s);
        // No bus connection was ever opened under this name, so Qt hands back a disconnected one
        // and the dock code cannot reach the desktop's session bus.
        dock = std::make_unique<DockPresenter>([] { return true; }, QDBusConnection(u"orv-no-bus"_s));
        archive = std::make_unique<TerminalBlockArchive>(base + u"/blocks"_s, persistence->writer());
        crashLog = std::make_unique<CrashLog>(base + u"/crash"_s);
        executionLog = std::make_unique<ExecutionLogStore>(base + u"/sessions"_s, persistence->writer());
        rollback = std::make_unique<RollbackStore>(base + u"/rollback"_s);
        sudo = std::make_unique<SudoManager>(keys);
        mcp = std::make_unique<MCPManager>(keys);
        memory = std::make_unique<MemoryStore>(base, persistence->writer());

        // The key is the one the fake declares as its default, so the client and the fake agree on
        // it.
        ASSERT_TRUE(config->setSecret(Settings::openAIAPIKey, QString::fromLatin1(OpenAIFake::kDefaultKey)));
        config->set(Settings::openAIBaseURL, openAI.endpoint().toString());
        config->set(Settings::ollamaBaseURL, ollama.baseUrl().toString());
        // Answers the requests that come after the plans queued by the test. With no commands in
        // it, a run that asks again is told that nothing is left to do.
        openAI.setReplyText(planJson(u"Concluído"_s, {}));
        // Plain words rather than a plan, because the test looks to this fake for the
        // conversation's title.
        ollama.setReplyText(u"Acesso ao banco de dados"_s);

        TerminalSession::Services sessions;
        sessions.archive = archive.get();
        sessions.config = config.get();
        sessions.shellPath = u"/bin/bash"_s;
        // The integration files go under the base folder too, so they are among the files
        // searched.
        sessions.integrationDirectory = base + u"/shell-integration"_s;
        // The parts are handed over by reference or plain pointer while the fixture keeps owning
        // them, so they all have to outlive the root. The values are matched by position and must
        // follow the order of the fields.
        root = std::make_unique<ApplicationRoot>(ApplicationRoot::Parts{
            {*config, *persistence, *workspaces, *recents, *sharedDefaults, *logger, *dock, sessions,
             outside.filePath(u"home"_s)},
            persistence->writer(), *logger, *crashLog, *executionLog, *rollback, *sudo, *mcp, memory.get()});
        app = std::make_unique<AppState>(root->stateServices(tabKinds.kinds));

        app->openTab(TabMode::terminal, project, true);
        // With alwaysAsk each proposed plan stops at its preview, which the test waits for before
        // it dismisses or approves the plan.
        app->modifyActiveTab([](TerminalTab &tab) {
            tab.tabMode = TabMode::terminal;
            tab.provider = ProviderType::openAI;
            tab.model = u"gpt-4o"_s;
            tab.approvalMode = ApprovalMode::alwaysAsk;
        });
        tabId = *app->activeTabId();
    }

    void TearDown() override
    {
        // Nothing to wait for if the set-up failed before the app was made.
        if (app) {
            EXPECT_TRUE(waitUntilIdle(app->agents()));
        }
        // The reverse of the set-up: the state was made from the root's services, and the root
        // refers to the stores, which go last, as members of the fixture.
        app.reset();
        root.reset();
        // Put back only once the app and the root are gone, so neither can see the real folders
        // while shutting down.
        qputenv("XDG_DATA_HOME", previous.first);
        qputenv("HOME", previous.second);
    }

    std::shared_ptr<AgentSession> agent() const { return app->agents().ensure(tabId); }
    // Waits up to 30 seconds. qWaitFor keeps the event loop turning meanwhile, which the shell's
    // output and the fakes' replies need in order to arrive.
    static bool settle(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }

    // The two folders are declared first, so they are removed after the stores that write into
    // them.
    QTemporaryDir data;    // XDG_DATA_HOME
    QTemporaryDir outside; // the home folder and the project: the user's, not ours
    std::pair<QByteArray, QByteArray> previous;
    QString base;
    QString project;
    InMemorySecretStore keys;
    OpenAIFake openAI;
    OllamaFake ollama;
    // Declared above the stores that receive it, so it is still there while they are destroyed.
    StoreWriter writer;
    std::unique_ptr<OrvPersistence> persistence;
    std::unique_ptr<ConfigStore> config;
    std::unique_ptr<OrvWorkspaceStore> workspaces;
    std::unique_ptr<SharedDefaults> sharedDefaults;
    std::unique_ptr<RecentDirectoriesStore> recents;
    std::unique_ptr<SessionLogger> logger;
    std::unique_ptr<DockPresenter> dock;
    std::unique_ptr<TerminalBlockArchive> archive;
    std::unique_ptr<CrashLog> crashLog;
    std::unique_ptr<ExecutionLogStore> executionLog;
    std::unique_ptr<RollbackStore> rollback;
    std::unique_ptr<SudoManager> sudo;
    std::unique_ptr<MCPManager> mcp;
    std::unique_ptr<MemoryStore> memory;
    // Stands above app, which is made from its kinds, and so outlives it.
    ApplicationTabKinds tabKinds = makeApplicationTabKinds();
    std::unique_ptr<ApplicationRoot> root;
    std::unique_ptr<AppState> app;
    QUuid tabId;
};

// history.json used to keep a plan's and a typed line's credentials in the clear, and
// the output of `echo $DB_PASS` was stored and sent as printed.
TEST_F(SecretsLeaveNoCopy, NoPlantedValueInAnyFileOrRequest)
{
    const QStringList planted{kBearer, kMysql, kGhToken, kDbPass, kApiKey};
    const auto shell = app->sessionManager().session(tabId, project);
    shell->startIfNeeded();
    // The steps below count recorded blocks, so no line is sent until the shell integration
    // reports that it is active.
    ASSERT_TRUE(settle([&] { return shell->blockRecorder()->isShellIntegrationActive(); }));
    // True once there are at least n blocks and the newest has finished. The size is tested first,
    // so last() is not reached on an empty list for the counts used here, 1 and 2.
    const auto blocksDone = [&](int n) {
        const QList<TerminalBlock> &blocks = shell->blockRecorder()->blocks();
        return blocks.size() >= n && !blocks.last().isRunning();
    };

    // Typed lines: the credentials on the line, then a variable's value printed.
    app->sendTerminalCommand(u"true mysql -u root -p"_s + kMysql + u" -H 'Authorization: Bearer "_s + kBearer +
                             u"'; export DB_PASS="_s + kDbPass + u" GH_TOKEN="_s + kGhToken);
    // The command true ignores its arguments, so no mysql client is needed. The exports after the
    // semicolon do take effect and prepare the next line.
    ASSERT_TRUE(settle([&] { return blocksDone(1); }));
    // This line holds only the variable names. The values show up in its output alone, so they can
    // be hidden only by remembering what the line before exported.
    app->sendTerminalCommand(u"echo \"db=$DB_PASS gh=$GH_TOKEN\""_s);
    ASSERT_TRUE(settle([&] { return blocksDone(2); }));
    // Looks for the marker right after db=, which proves that the output was recorded and the
    // value replaced, not that the output was merely empty.
    EXPECT_TRUE(shell->blockRecorder()->blocks().last().output.startsWith(u"db=[oculto]"_s))
        << shell->blockRecorder()->blocks().last().output.toStdString();

    // A plan the model proposes and the user dismisses.
    openAI.enqueue(OpenAIFake::chatCompletion(
        planJson(u"Banco"_s, {u"mysql -u root -p"_s + kMysql + u" -e 'show databases'"_s,
                              u"curl -s -H \"Authorization: Bearer "_s + kBearer + u"\" http://127.0.0.1:9/"_s})));
    app->agents().submitOrEnqueue(u"veja os bancos de dados"_s);
    ASSERT_TRUE(settle([&] { return agent()->isShowingPlanPreview(); }));
    // Neither command runs, so for this plan the values could remain only in what was kept or sent
    // about the proposal.
    app->agents().dismissPlanPreview();
    ASSERT_TRUE(waitUntilIdle(app->agents()));

    // A plan that is approved and runs: its lines and its output carry the values.
    openAI.enqueue(OpenAIFake::chatCompletion(planJson(
        u"Token"_s, {u"export API_KEY="_s + kApiKey + u" GH_TOKEN="_s + kGhToken + u" && echo \"k=$API_KEY\""_s,
                     u"echo 'Authorization: Bearer "_s + kBearer + u"' db="_s + kDbPass})));
    app->agents().submitOrEnqueue(u"confira o token do GitHub"_s);
    // The first command sets API_KEY and prints it in the same line, and the second prints two
    // values written out literally. The secrets are thus in the commands and in the output of both
    // steps.
    ASSERT_TRUE(settle([&] { return agent()->isShowingPlanPreview(); }));
    app->agents().approvePlanPreview();
    // A stored turn is required as well, because an agent that is idle with no preview on show
    // does not prove that the approved plan has run. The error message is printed if the wait
    // times out.
    ASSERT_TRUE(settle([&] {
        return !agent()->isAgentRunning() && !agent()->isShowingPlanPreview()
            && !agent()->state().conversationTurns.isEmpty();
    })) << agent()->state().errorMessage.value_or(u"-"_s).toStdString();
    ASSERT_TRUE(waitUntilIdle(app->agents()));
    ASSERT_FALSE(agent()->state().conversationTurns.first().stepBriefs.isEmpty());
    // The first step prints k= and then the key, so the kept start of its output must show the
    // marker in the key's place.
    EXPECT_TRUE(agent()->state().conversationTurns.first().stepBriefs.first().stdoutHead.contains(u"k=[oculto]"_s));
    // The run's title was asked for, and the stores have written what they hold.
    ASSERT_TRUE(settle([&] { return ollama.requestCount() >= 1; }));
    ASSERT_TRUE(settle([&] { return app->areas().conversationTitles().title(tabId).has_value(); }));
    // Writes still waiting would reach the disk after the search and escape it, so both the
    // history store and the shared writer are emptied first.
    app->history().store().flush();
    persistence->writer().flush();
    (void)logger->currentLogText();
    // Together with the file count below, these checks keep the search from passing just because
    // nothing was stored.
    ASSERT_TRUE(QFileInfo::exists(app->history().store().filePath()));
    ASSERT_TRUE(QFileInfo::exists(base + u"/blocks"_s));

    QStringList leaks;
    // Starts at the data folder and not at the base inside it, and takes in hidden files and
    // subfolders.
    QDirIterator files(data.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int fileCount = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        ++fileCount;
        // The bytes are searched as they are, so a value is found in JSON, logs or plain text
        // without parsing. A file that cannot be read counts as empty.
        const QByteArray bytes = readWholeFile(path).value_or(QByteArray());
        for (const QString &secret : planted) {
            if (bytes.contains(secret.toUtf8()))
                leaks << secret + u" in "_s + QDir(data.path()).relativeFilePath(path);
        }
    }
    EXPECT_GE(fileCount, 3);
    QList<HttpRequest> requests = openAI.requests();
    requests += ollama.requests();
    // The test queues two plans, so a third request means that a run went back to the model, and
    // its body is searched as well.
    EXPECT_GE(openAI.requestCount(), 3);
    for (qsizetype i = 0; i < requests.size(); ++i) {
        for (const QString &secret : planted) {
            // The excerpt is 400 characters long and starts 300 before the value: one found at
            // 1000 shows 700 to 1099.
            if (requests[i].body.contains(secret.toUtf8()))
                leaks << secret + u" in request "_s + QString::number(i) + u" to "_s + QString::fromUtf8(requests[i].path())
                             + u": "_s + QString::fromUtf8(requests[i].body).mid(QString::fromUtf8(requests[i].body).indexOf(secret) - 300, 400);
        }
    }
    // Leaks are collected and not asserted one by one, so a single run reports every place at
    // once.
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join(u'\n').toStdString();
}

} // namespace
} // namespace orv::test
