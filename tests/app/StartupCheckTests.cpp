// The start-up check: the hooks the application cannot run without, named when unset.
#include "AppStateFixture.h"

#include "app/AgentSessions.h"
#include "app/ApplicationRoot.h"
#include "app/AreaServices.h"
#include "app/GitState.h"
#include "app/HistoryState.h"
#include "config/SettingsOpener.h"
#include "config/StoreWriter.h"
#include "git/GitStagingModel.h"
#include "git/GitViewModel.h"
#include "mcp/MCPManager.h"
#include "memory/CockpitProfileStore.h"
#include "memory/HistoryAnalyzer.h"
#include "memory/MemoryStore.h"
#include "memory/PersonalizationContext.h"
#include "memory/PersonalizationSources.h"
#include "memory/ProjectRulesLoader.h"
#include "memory/SystemProfileService.h"
#include "support/LogCapture.h"
#include "support/ManualTimerSource.h"
#include "terminal/SudoManager.h"
#include "utils/CrashLog.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QProcess>

#include <atomic>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// Checks what ApplicationRoot reports and wires when the application starts: unset hooks are
// named, history is analysed after set delays, the machine's profile is collected on demand, and a
// git step reloads its tab. SetUp makes a state and then a root over the fixture's services, while
// tests that need the full wiring build the state from the root's stateServices instead. The
// stores below are handed to the root and later compared by address, so they must outlive both.
class StartupCheck : public AppStateTest {
public:
    void SetUp() override
    {
        AppStateTest::SetUp();
        app = start();
        rootParts = std::make_unique<ApplicationRoot>(ApplicationRoot::Parts{
            {*config, *persistence, *workspaces, *recents, *sharedDefaults, *logger, *dock, {}, home},
            writer, *logger, crashLog, executionLog, rollback, sudo, mcp, &memory});
    }
    void TearDown() override
    {
        // The state goes before the base tears down and before rootParts, which lives until the
        // fixture is destroyed. A state made from stateServices uses the root's services, so it
        // must not outlive them.
        app.reset();
        AppStateTest::TearDown();
    }

    // Members are initialised in declaration order, so the writer has to precede executionLog and
    // memory, which take it in their initialisers.
    StoreWriter writer;
    CrashLog crashLog{root.filePath(u"crash"_s)};
    ExecutionLogStore executionLog{root.filePath(u"runs"_s), writer};
    RollbackStore rollback{root.filePath(u"rollback"_s)};
    SudoManager sudo{secrets};
    MCPManager mcp{secrets};
    MemoryStore memory{root.filePath(u"memory"_s), writer};
    std::unique_ptr<AppState> app;
    // Declared last so that it is destroyed first, while the stores it was given still exist.
    std::unique_ptr<ApplicationRoot> rootParts;
};

TEST_F(StartupCheck, NamesEachHookLeftUnsetInTheLogAndOnScreen)
{
    LogCapture log;
    EXPECT_FALSE(rootParts->checkStartup(*app));
    // What the state is made with comes through constructors; the listeners are the
    // shell's to connect once its window exists.
    const QStringList expected = {u"settings opener"_s, u"undo manual restore"_s};
    // The whole list is compared, so one more unset hook or another order fails too.
    EXPECT_EQ(missingStartupHooks(rootParts->requiredHooks(*app)), expected);
    for (const QString &name : expected)
        EXPECT_TRUE(log.contains(u"general"_s, u"Start-up hook not set: "_s + name)) << name.toStdString();
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(app->panels().storeNotice().has_value());
    EXPECT_TRUE(app->panels().storeNotice()->contains(u"(settings opener, undo manual restore)"_s));
}

TEST_F(StartupCheck, TheRootsWiringAndTheShellsHooksLeaveNothingUnset)
{
    // As the application does: the state over the root's services.
    app.reset();
    app = std::make_unique<AppState>(rootParts->stateServices(tabKinds.kinds));
    rootParts->wireHistoryAnalysis(*app);
    QObject shell;
    // The slots are empty because being connected is what makes the hook count as set.
    QObject::connect(&app->settingsOpener(), &SettingsOpener::openInAppRequested, &shell, [](SettingsPane) {});
    QObject::connect(&rollback, &RollbackStore::manualRestoreNeeded, &shell, [](const QString &, const QString &) {});
    LogCapture log;
    EXPECT_TRUE(rootParts->checkStartup(*app));
    EXPECT_TRUE(log.messages(u"general"_s).filter(u"Start-up hook"_s).isEmpty());
    EXPECT_FALSE(app->panels().storeNotice().has_value());
    ExecutorServices run = app->agents().services().executorServices();
    EXPECT_EQ(run.executionLog, &executionLog) << "the run writes to the root's stores";
    EXPECT_TRUE(run.files && run.nativeTools && run.mcp && run.memory);
    const PersonalizationServices personal = app->agents().services().personalization;
    EXPECT_EQ(personal.memories, &memory) << "the prompts read the root's memories";
    EXPECT_EQ(personal.systemProfile, &rootParts->systemProfile());
    EXPECT_EQ(personal.insights, &rootParts->historyAnalyzer());
}

TEST_F(StartupCheck, HistoryIsAnalysedFiveSecondsAfterStartAndThreeAfterEachEntry)
{
    // Time moves only through advance(), so the delays need no real waiting. It is declared before
    // the root that holds its address.
    ManualTimerSource timers;
    ApplicationRoot timed(ApplicationRoot::Parts{
        {*config, *persistence, *workspaces, *recents, *sharedDefaults, *logger, *dock, {}, home},
        writer, *logger, crashLog, executionLog, rollback, sudo, mcp, &memory, nullptr, &timers});
    const auto entry = [](const QString &line) {
        return HistoryEntry::terminalCommand(line, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
    };
    // Both entries are added before the wiring, so they fall under the five-second start delay and
    // not the three-second one for a new entry.
    app->history().append(entry(u"ls"_s));
    app->history().append(entry(u"pwd"_s));
    timed.wireHistoryAnalysis(*app);
    HistoryAnalyzer &analyzer = timed.historyAnalyzer();
    EXPECT_EQ(timed.areas().personalization().insights, &analyzer);
    // Stops one millisecond short, then takes the last step: for 5000 that is 4999 and 1. The
    // analysis itself finishes in real time, hence the separate wait before the report is read.
    const auto analysedAfter = [&](int ms) {
        timers.advance(std::chrono::milliseconds(ms - 1));
        EXPECT_FALSE(analyzer.isAnalyzing()) << "not before " << ms << " ms";
        timers.advance(std::chrono::milliseconds(1));
        EXPECT_TRUE(analyzer.isAnalyzing());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !analyzer.isAnalyzing(); }, 5000));
        return analyzer.report().totalEntries;
    };
    EXPECT_EQ(analysedAfter(5000), 2);
    app->history().append(entry(u"git status"_s));
    EXPECT_EQ(analysedAfter(3000), 3);
}

// The machine's profile is made stale (no file yet), yet starting probes nothing: the
// first prompt that carries the profile collects it.
TEST_F(StartupCheck, APlainStartProbesNothingAndThePromptThatNeedsTheProfileCollectsIt)
{
    // Atomic, so the collector may run on another thread, and declared before the root whose
    // collector refers to it.
    std::atomic<int> collections = 0;
    ApplicationRoot counted(ApplicationRoot::Parts{
        {*config, *persistence, *workspaces, *recents, *sharedDefaults, *logger, *dock, {}, home},
        writer, *logger, crashLog, executionLog, rollback, sudo, mcp, &memory, nullptr, nullptr, [&collections] {
            ++collections;
            SystemProfile collected;
            collected.hardware.chip = u"AMD EPYC"_s;
            collected.collectedAt = QDateTime::currentDateTimeUtc();
            return collected;
        }});
    // Made after the root whose hooks it holds, so it goes first.
    const auto countedApp = std::make_unique<AppState>(counted.stateServices(tabKinds.kinds));
    counted.wireHistoryAnalysis(*countedApp);
    // Turning the event loop gives a probe queued by the wiring the chance to show itself before
    // the checks.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(counted.systemProfile().isStale());
    EXPECT_FALSE(counted.systemProfile().isRefreshing());
    EXPECT_EQ(collections, 0);

    const PersonalizationServices p = counted.areas().personalization();
    ASSERT_EQ(p.systemProfile, &counted.systemProfile());
    (void)PersonalizationContext::systemBlock(
        PersonalizationContext::currentSnapshot(*p.config, *p.memories, *p.profile, p.systemProfile, p.insights),
        std::nullopt, *p.rules);
    // This wait would also end at once if no refresh had begun; the count of exactly 1 below rules
    // that out, along with a second collection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !counted.systemProfile().isRefreshing(); }, 5000));
    EXPECT_EQ(collections, 1);
    EXPECT_EQ(counted.systemProfile().profile().hardware.chip, u"AMD EPYC"_s);
}

TEST(StartupHooks, AHookWithoutATestCountsAsUnset)
{
    // Hook a passes its test, b has no test to call and c answers false, so b and c are returned
    // in the order given.
    EXPECT_EQ(missingStartupHooks({{u"a"_s, [] { return true; }}, {u"b"_s, {}}, {u"c"_s, [] { return false; }}}),
              (QStringList{u"b"_s, u"c"_s}));
    EXPECT_TRUE(startupNotice({}).isEmpty());
}

TEST_F(StartupCheck, APlansGitStepReloadsTheGitTabsOfItsRepository)
{
    app.reset();
    app = std::make_unique<AppState>(rootParts->stateServices(tabKinds.kinds));
    const QString repo = folder(u"repo"_s);
    // The identity is passed with -c so that commit works without any git configuration on the
    // machine.
    const auto git = [&repo](const QStringList &args) {
        QProcess process;
        process.setWorkingDirectory(repo);
        process.start(u"/usr/bin/git"_s, QStringList{u"-c"_s, u"user.name=Ana"_s, u"-c"_s, u"user.email=ana@example.com"_s} + args);
        process.waitForFinished(-1);
        EXPECT_EQ(process.exitCode(), 0) << args.join(u' ').toStdString();
    };
    git({u"init"_s, u"-q"_s, u"-b"_s, u"topic"_s});
    git({u"commit"_s, u"-q"_s, u"--allow-empty"_s, u"-m"_s, u"first"_s});
    app->openTab(TabMode::git, repo, true);
    GitViewModel *model = app->git().gitViewModel(*app->activeTabId());
    ASSERT_TRUE(model);
    bool loaded = false;
    // The first load must be over before the step runs, or the isLoading check further down could
    // be seeing that load instead of the reload.
    model->initialLoad([&] { loaded = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 20000));

    // An empty untracked file is the only change after the empty commit, so staging everything
    // leaves exactly one staged file.
    QFile file(repo + u"/new.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const ExecutorServices run = app->agents().services().executorServices();
    ASSERT_TRUE(run.git);
    const QList<ActionOutcome> outcomes =
        run.git->execute({GitAction{u"stage"_s, QMap<QString, QString>{{u"all"_s, u"true"_s}}, std::nullopt}}, repo, {});
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].success) << outcomes[0].message.toStdString();
    // Delivers the posted notifications without running the whole event loop, so the reload is
    // seen while still in progress.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(model->isLoading()) << "the tab's model reloads";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isLoading(); }, 20000));
    EXPECT_EQ(model->staging().stagedFiles().size(), 1);
}

} // namespace
} // namespace orv::test
