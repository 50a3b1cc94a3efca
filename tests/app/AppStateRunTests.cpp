// What runs inside tabs: background processes, mosaic panes and typed lines, the agent
// state of tabs, the provider repair, workspaces, and the one-tail-per-operation rule.
#include "AppStateFixture.h"
#include "support/AgentSessionTestAccess.h"
#include "ai/ProviderSettings.h"
#include "app/HistoryState.h"
#include "config/GeneralSettings.h"
#include "config/HistoryStore.h"
#include "platform/AtomicFile.h"
#include "platform/Uuid.h"
#include "support/HeldPathExaminer.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimer>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// Drives a live AppState and checks what an operation leaves behind: files written by real shells,
// the tab list, agent sessions, saved workspaces and settings. Tests seed persistence, config,
// clock or path probe first, because start() builds the state from them, then run an operation and
// look at the result. The recurring measure is the difference in tabListRevision() taken just
// before and after, which shows how often the tab-list tail ran. Effects that arrive later, from a
// shell, a queued refresh or a path probe, are awaited with QTest::qWaitFor, which keeps the event
// loop turning; here it polls for up to 15 seconds.
bool waitForFile(const QString &path)
{
    return QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 15000);
}

// ---- Background processes -------------------------------------------------------------

using BackgroundTest = AppStateTest;

// One id carries the whole life of the command: the process, its terminal session and, once
// opened, its tab all share it. That is what lets the test find the same shell before and after
// the move into a tab.
TEST_F(BackgroundTest, ABackgroundCommandRunsAndItsTabGetsTheSameShell)
{
    const auto state = start();
    const QString work = folder(QStringLiteral("work"));
    const QUuid selectedBefore = state->activeTabId().value();
    QSignalSpy dismissed(state.get(), &AppState::dismissWelcomeOverlayRequested);

    // The third argument is the title. With none given, the command text itself becomes the title,
    // and the last argument sends the run to the background instead of a new tab.
    state->createTabAndRun(work, QStringLiteral("echo done > ran-here.txt"), std::nullopt, true);
    ASSERT_EQ(state->background().processes().size(), 1);
    // Copied by value because opening the process empties the list it came from, while its id and
    // title are still needed afterwards.
    const BackgroundProcess process = state->background().processes().first();
    EXPECT_EQ(process.title, QStringLiteral("echo done > ran-here.txt"));
    EXPECT_EQ(state->tabs().size(), 1);
    EXPECT_EQ(state->activeTabId(), selectedBefore);
    // Relative output: the shell entered the folder before it ran the command.
    ASSERT_TRUE(waitForFile(work + QStringLiteral("/ran-here.txt")));

    // Holding the shared pointer serves two checks: pointer equality later proves that opening the
    // tab did not make a second shell, and the object can still be asked about its state after the
    // kill.
    const auto shell = state->sessionManager().session(process.id, std::nullopt);
    state->openBackgroundProcess(process.id);
    EXPECT_TRUE(state->background().processes().isEmpty());
    EXPECT_EQ(state->activeTabId(), process.id);
    EXPECT_EQ(state->activeTab()->title, process.title);
    EXPECT_EQ(state->sessionManager().session(process.id, std::nullopt), shell);
    EXPECT_TRUE(shell->hasStarted());
    // The spy was set up before the background run, so this single signal covers both calls
    // together.
    EXPECT_EQ(dismissed.count(), 1);

    // Killing a process opened in a tab, even a pinned one, closes that tab.
    state->togglePin(process.id);
    state->killBackgroundProcess(process.id);
    EXPECT_EQ(state->tabs().size(), 1);
    EXPECT_FALSE(shell->hasStarted());
}

// The foreground path differs from the background one in timing: the command is handed over when
// the tab is created but is typed only after the shell starts.
TEST_F(BackgroundTest, AForegroundRunOpensATabWhoseShellTypesTheCommandInItsFolder)
{
    const auto state = start();
    // start() gives one tab and this adds a second, so the tab made by the run is the third and
    // must be titled "Terminal 3".
    state->openTab(TabMode::terminal, home, true);
    const QString work = folder(QStringLiteral("work"));
    // A log session has to be open before the run, otherwise there would be no log text in which
    // to look for the command.
    logger->startSession(QStringLiteral("pedido"), QStringLiteral("Ollama"), QStringLiteral("m"));
    QSignalSpy dismissed(state.get(), &AppState::dismissWelcomeOverlayRequested);
    const int version = state->tabListRevision();

    state->createTabAndRun(work, QStringLiteral("touch typed-here"), std::nullopt, false);
    const TerminalTab tab = *state->activeTab();
    EXPECT_EQ(tab.title, QStringLiteral("Terminal 3"));
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(recents->recents().first().path, work);
    EXPECT_TRUE(logger->currentLogText().value_or(QString()).contains(QStringLiteral("touch typed-here")));
    // The run adds a tab, selects it, records the folder and writes to the log, yet all of that
    // must end in a single tail.
    EXPECT_EQ(state->tabListRevision() - version, 1);

    const auto shell = state->sessionManager().session(tab.id, std::nullopt);
    EXPECT_FALSE(shell->hasStarted()); // the tab's view starts it
    // No view exists in this test, so it does the view's part. The command waiting in the session
    // then runs and leaves its file in the folder.
    shell->startIfNeeded();
    EXPECT_TRUE(waitForFile(work + QStringLiteral("/typed-here")));
}

// Killing all is counted as one tail per process, so three processes raise the revision by three.
TEST_F(BackgroundTest, KillingEndsEachShellWithItsOwnTail)
{
    const auto state = start();
    const QString work = folder(QStringLiteral("work"));
    // A long sleep keeps the shells running for the length of the test, so a stopped shell can be
    // put down to the kill and not to a command that had already finished.
    for (int i = 0; i < 3; ++i)
        state->createTabAndRun(work, QStringLiteral("sleep 30"), QStringLiteral("job %1").arg(i), true);
    // The pointers are gathered before the kill, since afterwards the process list is empty and
    // gives no ids to look the sessions up by. hasStarted() turns false again once a shell has
    // been ended.
    QList<std::shared_ptr<TerminalSession>> shells;
    for (const BackgroundProcess &p : state->background().processes())
        shells.append(state->sessionManager().session(p.id, std::nullopt));

    int version = state->tabListRevision();
    state->killAllBackgroundProcesses();
    EXPECT_TRUE(state->background().processes().isEmpty());
    EXPECT_EQ(state->tabListRevision() - version, 3);
    for (const auto &shell : shells)
        EXPECT_FALSE(shell->hasStarted());

    version = state->tabListRevision();
    // An id that matches no process still runs one tail, but closes no tab.
    state->killBackgroundProcess(QUuid::createUuid());
    EXPECT_EQ(state->tabListRevision() - version, 1);
    EXPECT_EQ(state->tabs().size(), 1);
}

// ---- Mosaic panes and typed lines -----------------------------------------------------

using MosaicTest = AppStateTest;

// Follows how a pane's focus decides which session gets typed lines. The three panes are two
// terminals and then an explorer, so the first two pane ids line up with the two shell ids by
// position, and the third has no shell to match.
TEST_F(MosaicTest, TypedLinesReachTheFocusedTerminalPane)
{
    const auto state = start();
    const QString work = folder(QStringLiteral("work"));
    const MosaicNode layout = MosaicNode::threePane(work);
    const QList<QUuid> panes = layout.allPaneIds();
    const QList<QUuid> shells = layout.allTerminalSessionIds();

    int version = state->tabListRevision();
    state->addMosaicTab(layout, QStringLiteral("Mosaico"));
    EXPECT_EQ(state->tabListRevision() - version, 1);
    const TerminalTab tab = *state->activeTab();
    EXPECT_EQ(state->tabs().last().id, tab.id);
    EXPECT_EQ(state->tabList().focusedMosaicPaneIds().value(tab.id), panes.first());
    EXPECT_EQ(state->tabList().effectiveSessionId(tab), shells.first());

    version = state->tabListRevision();
    // A new mosaic tab already has its first pane focused, so asking for it again changes nothing
    // and must not run a tail. Moving to the second pane is a real change and runs one.
    state->setFocusedPane(panes.first(), tab.id);
    EXPECT_EQ(state->tabListRevision(), version);
    state->setFocusedPane(panes.at(1), tab.id);
    EXPECT_EQ(state->tabListRevision() - version, 1);
    EXPECT_EQ(state->tabList().effectiveSessionId(tab), shells.at(1));

    // An explorer pane has no shell: lines go to one under the tab's own id, made in
    // the tab's folder.
    state->setFocusedPane(panes.at(2), tab.id);
    EXPECT_EQ(state->tabList().effectiveSessionId(tab), tab.id);
    state->sendTerminalCommand(QStringLiteral("ls"));
    // The "/elsewhere" folder would count only if this call had to create the session. Getting the
    // tab's folder back proves that sendTerminalCommand had already made the session there.
    EXPECT_EQ(state->sessionManager().session(tab.id, QStringLiteral("/elsewhere"))->initialDirectory(),
              tab.currentDirectory);
}

// Shells belong to panes through the session id in the pane's content. A new layout must therefore
// end the sessions whose panes are gone and leave the others running, and the terminal log is used
// to see which were ended.
TEST_F(MosaicTest, ALayoutChangeEndsOnlyTheShellsOfRemovedPanes)
{
    const auto state = start();
    const MosaicNode layout = MosaicNode::twoColumns(home);
    state->addMosaicTab(layout, QStringLiteral("Mosaico"));
    const QUuid tabId = state->activeTabId().value();
    const QUuid kept = layout.first().id();
    const QUuid removed = layout.second().id();
    LogCapture log;
    // Narrows the captured terminal messages to those reporting a destroyed session, so unrelated
    // lines of the same category cannot upset the exact comparison further down.
    auto destroyedLines = [&] {
        QStringList lines = log.messages(QStringLiteral("terminal"));
        lines.removeIf([](const QString &m) { return !m.startsWith(QStringLiteral("Destroyed")); });
        return lines;
    };

    // A new ratio keeps the same pane ids: the split moves to 0.3, no shell ends and the focus
    // stays on the first pane.
    state->updateMosaicLayout(tabId, layout.updatingRatio(layout.id(), 0.3));
    EXPECT_TRUE(destroyedLines().isEmpty());
    EXPECT_EQ(state->tabList().focusedMosaicPaneIds().value(tabId), kept);

    // The pane about to be removed is focused on purpose, so that the removal also has to move the
    // focus to a pane that still exists.
    state->setFocusedPane(removed, tabId);
    const int version = state->tabListRevision();
    // Taking one pane out of two columns leaves the other, so there is a layout to dereference.
    // The session id in the expected message comes from the removed pane's content, not from the
    // pane's own id.
    state->updateMosaicLayout(tabId, *layout.removingPane(removed));
    EXPECT_EQ(destroyedLines(), QStringList{QStringLiteral("Destroyed terminal session for tab ") +
                                            uuidText(layout.second().content().sessionId)});
    EXPECT_EQ(state->tabList().focusedMosaicPaneIds().value(tabId), kept);
    EXPECT_EQ(state->tabListRevision() - version, 1);
}

// Session ids are the keys to the shells, so two tabs with equal ids would type into one shell.
// The first tab keeps the ids of the given layout and the second, made from the same layout, must
// get new ones. Its focus has to name a pane of the new layout, since the old pane ids mean
// nothing there.
TEST_F(MosaicTest, ADuplicatedLayoutGetsItsOwnShells)
{
    const auto state = start();
    const MosaicNode layout = MosaicNode::twoColumns(home);
    state->addMosaicTab(layout, QStringLiteral("A"));
    state->addMosaicTab(layout, QStringLiteral("B"));
    const QList<QUuid> first = state->tabs().at(1).mosaicLayout->allTerminalSessionIds();
    const QList<QUuid> second = state->tabs().at(2).mosaicLayout->allTerminalSessionIds();
    EXPECT_EQ(first, layout.allTerminalSessionIds());
    for (const QUuid &id : second)
        EXPECT_FALSE(first.contains(id));
    EXPECT_EQ(state->tabList().focusedMosaicPaneIds().value(state->tabs().at(2).id),
              state->tabs().at(2).mosaicLayout->allPaneIds().first());
}

// The run log must hold the line before the shell sees it (or drops it).
SessionLogger *g_logger = nullptr;
// Stays without a value until the drop message is seen. A missing log is stored as an empty
// string, so "never dropped" and "dropped with nothing logged" remain distinguishable.
std::optional<QString> g_logAtDrop;
QtMessageHandler g_previousHandler = nullptr;

// Qt takes a plain function pointer here, which cannot capture, so the logger and the result
// travel through globals. Each message is passed on to the previous handler, which keeps other
// output and captures working.
void recordLogAtDrop(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QStringLiteral("Cannot send command")))
        g_logAtDrop = g_logger->currentLogText().value_or(QString());
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The shell has not been started, so the line is dropped with a message at the very point where it
// would have been sent. Reading the run log inside that message shows what had been written by
// then; a check after the call could not tell which step came first.
TEST_F(MosaicTest, ATypedLineIsInTheRunLogBeforeItIsSent)
{
    const auto state = start();
    logger->startSession(QStringLiteral("pedido"), QStringLiteral("Ollama"), QStringLiteral("m"));
    // The globals must be set before the handler goes in, because the handler reads the logger
    // through them.
    g_logger = logger.get();
    g_logAtDrop.reset();
    g_previousHandler = qInstallMessageHandler(recordLogAtDrop);
    state->sendTerminalCommand(QStringLiteral("git status --short"));
    // The previous handler is put back before the first assertion, since a failed ASSERT leaves
    // the test at once and would otherwise leave this one installed.
    qInstallMessageHandler(g_previousHandler);
    ASSERT_TRUE(g_logAtDrop);
    EXPECT_TRUE(g_logAtDrop->contains(QStringLiteral("git status --short")));

    // The line joined the history under its tab, and the next start reads it back.
    const TerminalTab tab = *state->activeTab();
    ASSERT_EQ(state->history().entries().size(), 1);
    const HistoryEntry entry = state->history().entries().first();
    EXPECT_EQ(entry.type, HistoryEntryType::terminalCommand);
    EXPECT_EQ(entry.commands, QStringList{QStringLiteral("git status --short")});
    EXPECT_EQ(entry.tabId, tab.id);
    EXPECT_EQ(entry.tabTitle, tab.title);
    // The flush puts the entry on disk before a second state is started over the same files. The
    // equal entry id shows that it was read back and not made anew.
    state->history().store().flush();
    const auto again = start();
    ASSERT_EQ(again->history().entries().size(), 1);
    EXPECT_EQ(again->history().entries().first().id, entry.id);
}

// history.json used to keep the credentials of a typed line (and of a plan) in the clear.
TEST_F(MosaicTest, TheHistoryKeepsLinesMaskedInMemoryAndOnDiskAndMasksAnOlderFile)
{
    // Three shapes of credential in one line: a password glued to the -p option, an assignment to
    // an environment variable, and a bearer token inside a quoted header. The text around them
    // must survive the masking unchanged.
    const QString line = u"mysql -u root -pS3cr3tPw loja; export DB_PASS=pw-typed-1 && curl -H 'Authorization: "
                         u"Bearer tok-abcdef-123456'"_s;
    {
        // This state lives in its own block so that it is gone before the history file is replaced
        // below; the older file is then read by a new state.
        const auto state = start();
        state->sendTerminalCommand(line);
        // Nothing in this line marks the word as a secret. It is masked because the same value was
        // assigned to DB_PASS in the line before, so the masking also has to cover values it has
        // already met.
        state->sendTerminalCommand(u"echo pw-typed-1"_s);
        ASSERT_EQ(state->history().entries().size(), 2);
        EXPECT_EQ(state->history().entries().first().userInput,
                  u"mysql -u root -p[oculto] loja; export DB_PASS=[oculto] && curl -H 'Authorization: Bearer [oculto]'"_s);
        EXPECT_EQ(state->history().entries().last().commands, QStringList{u"echo [oculto]"_s});
        state->history().store().flush();
        // Looks at the raw bytes of the file rather than the parsed entries, so a secret left in
        // any field would be found.
        const QByteArray file = readWholeFile(state->history().store().filePath()).value_or(QByteArray());
        for (const char *secret : {"S3cr3tPw", "pw-typed-1", "tok-abcdef-123456"})
            EXPECT_FALSE(file.contains(secret)) << secret;
    }
    // A file written before lines were masked is masked when read and rewritten at once.
    const QString path = base + u"/history.json"_s;
    // The entry goes to disk directly as JSON, without passing through the history of a running
    // AppState, to play the part of the older file.
    const HistoryEntry old = HistoryEntry::terminalCommand(u"export GH_TOKEN=ghtok-old-7"_s, std::nullopt,
                                                           std::nullopt, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(writeFileAtomically(path, QJsonDocument(QJsonArray{old.toJson()}).toJson()).has_value());
    const auto state = start();
    ASSERT_EQ(state->history().entries().size(), 1);
    EXPECT_EQ(state->history().entries().first().userInput, u"export GH_TOKEN=[oculto]"_s);
    // Waits for the rewritten file. The entries in memory could be masked while the disk still
    // held the old text, so both are checked.
    state->history().store().flush();
    EXPECT_FALSE(readWholeFile(path).value_or(QByteArray()).contains("ghtok-old-7"));
}

TEST_F(MosaicTest, WithoutASelectedTabNothingIsSentOrLogged)
{
    // With this setting on, closing the only tab leaves no tab selected, which is the state this
    // test needs. It has to be set before the tab is closed.
    config->set(Settings::askDirectoryOnNewTab, true);
    const auto state = start();
    state->closeTab(state->tabs().first().id, false);
    logger->startSession(QStringLiteral("pedido"), QStringLiteral("Ollama"), QStringLiteral("m"));
    const QString before = logger->currentLogText().value_or(QString());
    // Taken after the close, which runs a tail of its own, so any further rise would come from the
    // typed line.
    const int version = state->tabListRevision();
    state->sendTerminalCommand(QStringLiteral("ls"));
    EXPECT_EQ(logger->currentLogText().value_or(QString()), before);
    EXPECT_EQ(state->tabListRevision(), version);
    EXPECT_TRUE(state->history().entries().isEmpty());
}

// Three of the four paths are spellings of one: "/a/./b", "/a/b" and "/a/c/../b" all reduce to
// "/a/b". With the duplicates gone and the rest sorted, "/a/b" and "/z" remain. Cleaning has to
// come before removing duplicates, or the three spellings would count as different.
TEST_F(MosaicTest, TheExplorerSelectionIsStandardisedSortedAndDistinct)
{
    const auto state = start();
    const QUuid tabId = state->activeTabId().value();
    const auto session = state->agents().ensure(tabId);
    QSignalSpy selection(session.get(), &AgentSession::selectionChanged);
    state->agents().updateExplorerSelection(tabId, {"/z", "/a/./b", "/a/b", "/a/c/../b"});
    EXPECT_EQ(session->state().explorerSelectionPaths, (QStringList{"/a/b", "/z"}));
    EXPECT_EQ(selection.count(), 1);

    state->agents().updateExplorerSelection(tabId, {"/a/b", "/z"});
    EXPECT_EQ(selection.count(), 1) << "the same selection is no change";
}

// ---- Agent state of the selected tab --------------------------------------------------

using AgentAccessTest = AppStateTest;

// These calls address whichever tab is selected. With none selected there is no session to write
// to, so the message is lost by design: no signal, no tail, and the readers answer with no value.
TEST_F(AgentAccessTest, WritesWithoutASelectedTabAreDroppedAndTouchNoTab)
{
    config->set(Settings::askDirectoryOnNewTab, true);
    const auto state = start();
    const QUuid closed = state->tabs().first().id;
    state->closeTab(closed, false);
    const int version = state->tabListRevision();
    QSignalSpy status(&state->agents(), &AgentSessions::activeStatusChanged);
    state->agents().setErrorMessage(QStringLiteral("falhou"));
    EXPECT_EQ(state->tabListRevision(), version);
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(state->agents().errorMessage(), std::nullopt);
    EXPECT_EQ(state->agents().agentElapsedTime(), std::nullopt);
    EXPECT_EQ(state->agents().activeSession(), nullptr);
}

// Opening a page is a change of the tab's agent, not of the tab list: its own signal
// follows once, and no tab-list tail runs.
TEST_F(AgentAccessTest, OpeningThePageSignalsTheAgentOnce)
{
    const auto state = start();
    const int version = state->tabListRevision();
    // The spy listens on AgentSessions and not on the tab's own session, because a tab that has
    // just started has no session yet to connect to.
    QSignalSpy browser(&state->agents(), &AgentSessions::activeBrowserChanged);
    state->agents().openBrowser(QUrl(QStringLiteral("https://a.org")));
    EXPECT_EQ(browser.count(), 1);
    EXPECT_EQ(state->tabListRevision(), version);
    EXPECT_EQ(state->agents().browserURL(), QUrl(QStringLiteral("https://a.org")));
}

// Every reader of the selected tab's agent used to make the tab an agent state; an
// idle tab then took the "Cancelado" status when the application went to the background.
TEST_F(AgentAccessTest, ReadingTheSelectedTabsAgentMakesNoState)
{
    const auto state = start();
    const QUuid tabId = state->activeTabId().value();
    // Reading goes through a const reference. On a fresh tab the readers must answer with their
    // empty values: no value, an empty list, false or zero.
    const AgentSessions &agents = state->agents();
    EXPECT_EQ(agents.activeSession(), nullptr);
    EXPECT_EQ(agents.agentStatus(), std::nullopt);
    EXPECT_TRUE(agents.agentResults().isEmpty());
    EXPECT_EQ(agents.errorMessage(), std::nullopt);
    EXPECT_EQ(agents.suggestedCommand(), std::nullopt);
    EXPECT_FALSE(agents.isShowingSudoPrompt());
    EXPECT_EQ(agents.agentElapsedTime(), std::nullopt);
    EXPECT_EQ(agents.agentRunProgress(), std::nullopt);
    EXPECT_FALSE(agents.isAgentRunning());
    EXPECT_EQ(agents.lastRichOutput(), std::nullopt);
    EXPECT_EQ(agents.agentStartTime(), std::nullopt);
    EXPECT_EQ(agents.browserURL(), std::nullopt);
    EXPECT_FALSE(agents.isShowingPlanPreview());
    EXPECT_EQ(agents.previewPlan(), std::nullopt);
    EXPECT_EQ(agents.planVerdict(), std::nullopt);
    EXPECT_EQ(agents.runningPlan(), std::nullopt);
    EXPECT_EQ(agents.runningPlanRound(), 0);
    EXPECT_EQ(agents.thinkingPhase(), std::nullopt);
    EXPECT_TRUE(agents.thinkingDetails().isEmpty());
    EXPECT_EQ(agents.streamingText(), std::nullopt);
    EXPECT_FALSE(agents.isShowingToolInstall());
    EXPECT_EQ(agents.runningCount(), 0);
    // find() looks a session up without making one, whereas ensure() creates it. That makes it the
    // right witness that none of the reads above left a session behind.
    EXPECT_EQ(agents.find(tabId), nullptr);

    // Cancelling everything touches existing sessions only, so an idle tab still has none. The
    // first write is what creates one, as the next lines show.
    state->agents().cancelAllAgents();
    EXPECT_EQ(agents.find(tabId), nullptr);
    state->agents().setAgentStatus(QStringLiteral("Executando"));
    ASSERT_NE(agents.find(tabId), nullptr);
    EXPECT_EQ(agents.agentStatus(), QStringLiteral("Executando"));
}

TEST_F(AgentAccessTest, ElapsedTimeFollowsTheClockUntilTheRunEnds)
{
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC);
    // The lambda holds a reference to the local time, so changing that variable moves the
    // application's clock without waiting. It must be in place before start().
    clock = [&] { return now; };
    const auto state = start();
    EXPECT_EQ(state->agents().agentElapsedTime(), std::nullopt);
    const auto agent = state->agents().ensure(*state->activeTabId());
    // Sets the start time directly, so the elapsed time can be followed without an agent really
    // running. Five seconds later it reads 5, then 10.
    AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) { s.startTime = now; });
    now = now.addSecs(5);
    EXPECT_EQ(state->agents().agentElapsedTime(), 5.0);
    now = now.addSecs(5);
    EXPECT_EQ(state->agents().agentElapsedTime(), 10.0);
    // Once an end time exists it replaces the clock: the end is start plus 7, so the answer stays
    // 7 even though the clock then moves on by another minute.
    AgentSessionTestAccess::set(*agent, [](AgentSessionState &s) { s.endTime = s.startTime->addSecs(7); });
    now = now.addSecs(60);
    EXPECT_EQ(state->agents().agentElapsedTime(), 7.0);
}

// The total is the finished results plus the commands of the running plan: one result and three
// commands give 1 of 4. The plan's commands are thus counted on top of the results already there,
// not as including them.
TEST_F(AgentAccessTest, ProgressOfARunningPlanCountsResultsAndCommands)
{
    const auto state = start();
    EXPECT_EQ(state->agents().agentRunProgress(), std::nullopt);
    AgentPlan plan;
    plan.commands = QList<AgentCommand>(3);
    const auto agent = state->agents().ensure(*state->activeTabId());
    AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) {
        s.runningPlan = plan;
        s.agentResults = QList<StepResult>(1);
    });
    EXPECT_EQ(state->agents().agentRunProgress(), (AgentRunProgress{1, 4}));
}

TEST_F(AgentAccessTest, ClearingTheConversationKeepsTheRestOfTheRun)
{
    const auto state = start();
    state->agents().setAgentStatus(QStringLiteral("Executando"));
    state->agents().setAgentResults(QList<StepResult>(2));
    // Relies on the status set above having created the tab's session; before that first write
    // activeSession() is null.
    state->agents().activeSession()->appendTurn(ConversationTurn{});
    state->agents().clearActiveTabConversation();
    EXPECT_TRUE(state->agents().activeSession()->state().conversationTurns.isEmpty());
    EXPECT_EQ(state->agents().agentStatus(), QStringLiteral("Executando"));
    EXPECT_EQ(state->agents().agentResults().size(), 2);
}

// The suggestion is stored on the tab's agent, but the shell that runs it is chosen by the focused
// pane. The second pane is focused here so that a run in the first one would not pass for the
// right result.
TEST_F(AgentAccessTest, TheSuggestedCommandRunsInTheFocusedPaneShell)
{
    const auto state = start();
    const QString work = folder(QStringLiteral("work"));
    const MosaicNode layout = MosaicNode::twoColumns(work);
    state->addMosaicTab(layout, QStringLiteral("Mosaico"));
    const QUuid tabId = state->activeTabId().value();
    state->setFocusedPane(layout.second().id(), tabId);
    // The pane's session is started by hand, as no view does so here. It has to be running before
    // the command is sent for the marker file to appear.
    const auto paneShell = state->sessionManager().session(layout.second().content().sessionId, work);
    paneShell->startIfNeeded();

    const QString marker = work + QStringLiteral("/suggested-ran");
    // The path is put in single quotes so that a space in the temporary folder's name does not
    // split it into two arguments.
    state->agents().setSuggestedCommand(SuggestedCommand{QStringLiteral("touch '") + marker + u'\''});
    state->agents().setErrorMessage(QStringLiteral("Falha no plano"));
    const int version = state->tabListRevision();
    // Set up after the suggestion and the error were written, so the signals counted belong to
    // runSuggestedCommand() alone.
    QSignalSpy status(&state->agents(), &AgentSessions::activeStatusChanged);
    state->runSuggestedCommand();
    EXPECT_EQ(state->agents().suggestedCommand(), std::nullopt);
    EXPECT_EQ(state->agents().errorMessage(), std::nullopt);
    // The agent's own signals carry it; the tab list is untouched.
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(state->tabListRevision(), version);
    EXPECT_TRUE(waitForFile(marker)) << paneShell->getTerminalText(40).toStdString();
}

// Compares the two ways to cancel. cancelAgent() acts on the selected tab, here A, and
// cancelAllAgents() on every existing session; the pause reason differs in wording and carries the
// number of waiting messages. A session with nothing waiting is marked cancelled but its queue is
// not paused.
TEST_F(AgentAccessTest, CancellingPausesWaitingQueuesWithTheirCount)
{
    persistence->saveTabs(savedStrip({"A", "B"}), 0, std::nullopt);
    const auto state = start();
    const auto a = state->agents().ensure(idOf(*state, QStringLiteral("A")));
    const auto b = state->agents().ensure(idOf(*state, QStringLiteral("B")));
    // Three messages wait behind a running phase, so the pause reason must name 3 and the phase
    // must end as paused rather than idle.
    AgentSessionTestAccess::set(*a, [](AgentSessionState &s) { s.queue = QList<QueuedMessage>(3); },
                                AgentPhase::running);

    state->agents().cancelAgent();
    EXPECT_EQ(a->state().queuePauseReason, QStringLiteral("Execução cancelada. 3 item(ns) aguardando."));
    EXPECT_FALSE(a->isAgentRunning());
    EXPECT_EQ(a->phase(), AgentPhase::paused);

    // Discarding the queue brings the session from paused back to idle, so the second half starts
    // without the pause of the first.
    a->discardQueue();
    EXPECT_EQ(a->phase(), AgentPhase::idle);
    // No phase is given this time: one message waits in a session that is not running, and
    // cancelling everything must still pause it.
    AgentSessionTestAccess::set(*a, [](AgentSessionState &s) { s.queue = QList<QueuedMessage>(1); });
    const int version = state->tabListRevision();
    QSignalSpy queue(a.get(), &AgentSession::queueChanged);
    state->agents().cancelAllAgents();
    EXPECT_EQ(a->state().queuePauseReason, QStringLiteral("Execução interrompida. 1 item(ns) aguardando."));
    EXPECT_EQ(queue.count(), 1);
    EXPECT_FALSE(b->state().queuePaused);
    EXPECT_EQ(b->state().agentStatus, QStringLiteral("Cancelado"));
    EXPECT_EQ(state->tabListRevision(), version);
}

// Messages "0" to "50" make 51 turns, one above the limit, so "0" is dropped and "1" becomes the
// oldest. The prompt gets the newest 20 of the 50 that are left, "31" to "50".
TEST(AgentSession, KeepsTheNewestFiftyTurnsAndHoldsAPausedQueue)
{
    AgentSession session(QUuid::createUuid(), std::make_shared<AgentSessionServices>());
    for (int i = 0; i < 51; ++i) {
        ConversationTurn turn;
        turn.userMessage = QString::number(i);
        session.appendTurn(turn);
    }
    ASSERT_EQ(session.state().conversationTurns.size(), 50);
    EXPECT_EQ(session.state().conversationTurns.first().userMessage, QStringLiteral("1"));
    EXPECT_EQ(session.recentTurnsForPrompt().size(), 20);
    EXPECT_EQ(session.recentTurnsForPrompt().first().userMessage, QStringLiteral("31"));

    // One message waits in a paused queue. Advancing must leave both the message and the phase
    // alone, since otherwise a cancelled run would carry on by itself.
    AgentSessionTestAccess::set(session, [](AgentSessionState &s) {
        s.queue = QList<QueuedMessage>(1);
        s.queuePaused = true;
    }, AgentPhase::paused);
    session.advanceQueue();
    EXPECT_EQ(session.state().queue.size(), 1);
    EXPECT_EQ(session.phase(), AgentPhase::paused);
}

// cancel() does its full work without a run in progress: it sets the status and end time, drops
// the plan and resets its round from 2 to 0, and records a cancelled verdict. The waiting message
// is kept and the queue is paused, so nothing the user queued is lost.
TEST(AgentSession, CancellingAnIdleSessionStillMarksItCancelled)
{
    AgentSession session(QUuid::createUuid(), std::make_shared<AgentSessionServices>());
    AgentSessionTestAccess::set(session, [](AgentSessionState &s) {
        s.runningPlan = AgentPlan{};
        s.runningPlanRound = 2;
        s.queue = QList<QueuedMessage>(1);
    });
    session.cancel();
    EXPECT_EQ(session.state().agentStatus, QStringLiteral("Cancelado"));
    EXPECT_TRUE(session.state().endTime.has_value());
    EXPECT_EQ(session.state().runningPlan, std::nullopt);
    EXPECT_EQ(session.state().runningPlanRound, 0);
    ASSERT_TRUE(session.state().planVerdict);
    EXPECT_EQ(session.state().planVerdict->status, PlanVerdict::Status::cancelled);
    EXPECT_EQ(session.state().queue.size(), 1);
    EXPECT_TRUE(session.state().queuePaused);
}

// ---- Provider repair ------------------------------------------------------------------

struct RepairCase {
    // Also becomes the GoogleTest parameter name, so it must be unique within the suite and made
    // of letters, digits and underscores.
    const char *name;
    // Written to persistence before start-up, as the settings the user already had.
    QHash<QString, QString> settings;
    QString tabProvider;
    QString tabModel;
    // Providers reported as usable. A tab whose provider is absent here may have to move to
    // another.
    QList<ProviderType> available;
    // Models listed per provider. A provider may have a list without being usable, and may be
    // usable without having a list.
    QMap<ProviderType, QStringList> models;
    // Providers whose entry in the model list is just a fallback, which must not be taken as proof
    // that the user's model does not exist.
    QList<ProviderType> fallback;
    ProviderType expectedProvider;
    QString expectedModel;
    // Keys to compare after the repair. An entry without a value means that the key must not have
    // been written at all.
    QHash<QString, std::optional<QString>> expectedSettings;
    // Compared with the revision itself and not with a difference, because restoring the saved tab
    // at start-up leaves it at zero.
    int tails;
};

// Joins the fixture with a parameter, so every case runs on its own fresh fixture and no setting
// leaks from one case into the next.
class ProviderRepair : public AppStateTest, public ::testing::WithParamInterface<RepairCase> {};

// Saves one tab with the case's provider and model, starts with a fake availability, lets the
// queued refresh run and then compares the tab, the settings and the number of tails.
TEST_P(ProviderRepair, SwitchesTabsToWhatIsUsable)
{
    const RepairCase &c = GetParam();
    for (auto it = c.settings.cbegin(); it != c.settings.cend(); ++it)
        persistence->setConfig(it.key(), it.value());
    SavedTab tab = savedTab(QStringLiteral("T"), folder(QStringLiteral("t")), TabMode::terminal);
    tab.provider = c.tabProvider;
    tab.model = c.tabModel;
    persistence->saveTabs({tab}, 0, std::nullopt);
    // Passed to start() by address and declared before the state, so it is destroyed after it and
    // outlives every use.
    FakeAvailability availability;
    availability.providers = c.available;
    availability.models = c.models;
    availability.fallback = c.fallback;

    const auto state = start(&availability);
    EXPECT_EQ(availability.refreshCount, 0); // queued, not run inside start-up
    ASSERT_TRUE(QTest::qWaitFor([&] { return availability.refreshCount == 1; }, 2000));
    EXPECT_EQ(state->tabs().first().provider, c.expectedProvider);
    EXPECT_EQ(state->tabs().first().model, c.expectedModel);
    for (auto it = c.expectedSettings.cbegin(); it != c.expectedSettings.cend(); ++it)
        EXPECT_EQ(persistence->getConfig(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(state->tabListRevision(), c.tails);
}

// A model that is not offered, "gpt-old" against "gpt-a" and "gpt-b", becomes the first offered
// and its setting follows. Moving to another provider changes the tab but writes no model setting.
// A usable provider with no list gives its built-in model, and a fallback list changes nothing.
// Replacing the unknown default "banana" runs one tail even though the tab was already right; with
// nothing to change there is none.
INSTANTIATE_TEST_SUITE_P(
    AppState, ProviderRepair,
    ::testing::Values(
        RepairCase{"an_unoffered_model_takes_the_first_offered_and_the_setting_follows",
                   {},
                   "openAI",
                   "gpt-old",
                   {ProviderType::openAI},
                   {{ProviderType::openAI, {"gpt-a", "gpt-b"}}},
                   {},
                   ProviderType::openAI,
                   "gpt-a",
                   {{"openAIModel", "gpt-a"}},
                   1},
        RepairCase{"an_unusable_provider_moves_to_the_best_one_without_writing_its_model",
                   {},
                   "gemini",
                   "gemini-x",
                   {ProviderType::ollama},
                   {{ProviderType::ollama, {"llama3"}}},
                   {},
                   ProviderType::ollama,
                   "llama3",
                   {{"ollamaModel", std::nullopt}, {"geminiModel", std::nullopt}},
                   1},
        RepairCase{"the_best_provider_without_models_gives_its_built_in_model",
                   {},
                   "gemini",
                   "gemini-x",
                   {ProviderType::openAI},
                   {},
                   {},
                   ProviderType::openAI,
                   "gpt-5.5",
                   {},
                   1},
        // The fallback list of an unreachable provider used to overwrite the user's model setting.
        RepairCase{"a_fallback_list_leaves_the_users_model_alone",
                   {{"ollamaModel", "mine:70b"}},
                   "ollama",
                   "mine:70b",
                   {},
                   {{ProviderType::ollama, {"qwen2.5-coder:7b"}}},
                   {ProviderType::ollama},
                   ProviderType::ollama,
                   "mine:70b",
                   {{"ollamaModel", "mine:70b"}},
                   0},
        RepairCase{"an_unknown_default_provider_becomes_the_best_one",
                   {{"defaultProvider", "banana"}},
                   "openAI",
                   "gpt-a",
                   {ProviderType::openAI},
                   {{ProviderType::openAI, {"gpt-a"}}},
                   {},
                   ProviderType::openAI,
                   "gpt-a",
                   {{"defaultProvider", "openAI"}},
                   1},
        RepairCase{"nothing_to_repair_runs_no_tail",
                   {{"defaultProvider", "openAI"}},
                   "openAI",
                   "gpt-a",
                   {ProviderType::openAI},
                   {{ProviderType::openAI, {"gpt-a"}}},
                   {},
                   ProviderType::openAI,
                   "gpt-a",
                   {},
                   0}),
    [](const auto &info) { return std::string(info.param.name); });

// The repair used to keep a reference into the tab list across the settings write, whose
// change signal runs listeners at once: a listener that closed a tab left the reference on
// the next tab, which took the repair, while the tab being repaired kept its unusable
// provider.
TEST_F(AppStateTest, ProviderRepairSurvivesAListenerThatClosesTabs)
{
    // The order matters: a usable tab comes first, then two whose providers are unusable. Closing
    // the first during the repair shifts A from index 1 to 0 and B from 2 to 1, so anything that
    // remembered a position would land on the wrong tab.
    SavedTab first = savedTab(QStringLiteral("X"), folder(QStringLiteral("x")), TabMode::terminal);
    first.provider = QStringLiteral("openAI");
    first.model = QStringLiteral("gpt-a");
    SavedTab repaired = savedTab(QStringLiteral("A"), folder(QStringLiteral("a")), TabMode::terminal);
    repaired.provider = QStringLiteral("gemini");
    repaired.model = QStringLiteral("gemini-x");
    SavedTab last = savedTab(QStringLiteral("B"), folder(QStringLiteral("b")), TabMode::terminal);
    last.provider = QStringLiteral("ollama");
    last.model = QStringLiteral("llama3");
    persistence->saveTabs({first, repaired, last}, 0, std::nullopt);
    FakeAvailability availability;
    availability.providers = {ProviderType::openAI};
    // Gemini is not usable but does have a model list. That makes the repair write its model
    // setting, from "gemini-x" to "gemini-y", and this write is the moment the listener waits for.
    availability.models = {{ProviderType::openAI, {"gpt-a"}}, {ProviderType::gemini, {"gemini-y"}}};

    const auto state = start(&availability);
    bool closed = false;
    // Runs directly inside the settings write, in the middle of the repair. The flag keeps it from
    // closing a tab twice when more changes arrive, and the state as context object ends the
    // connection when the state goes.
    QObject::connect(config.get(), &ConfigStore::changed, state.get(), [&] {
        if (closed || config->get(Settings::model(ProviderType::gemini)) != QStringLiteral("gemini-y"))
            return;
        closed = true;
        state->closeTab(*first.id, true);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return availability.refreshCount == 1; }, 2000));
    // Without this check the test could pass with the listener never having fired, in which case
    // no tab would have moved during the repair.
    ASSERT_TRUE(closed);
    ASSERT_EQ(titles(*state), (QStringList{"A", "B"}));
    for (const TerminalTab &tab : state->tabs()) {
        EXPECT_EQ(tab.provider, ProviderType::openAI) << tab.title.toStdString();
        EXPECT_EQ(tab.model, QStringLiteral("gpt-a")) << tab.title.toStdString();
    }
}

// ---- Workspaces -----------------------------------------------------------------------

using WorkspaceTest = AppStateTest;

// Three tabs over two folders give two resources, as tabs 1 and 3 share folder A, while all three
// tabs are saved. The "%2" in the name guards the status message: filling the name and the count
// in one after the other would put the count inside the name.
TEST_F(WorkspaceTest, SavingSuggestsOneResourcePerFolderAndBecomesActive)
{
    const QString a = folder(QStringLiteral("A"));
    QDir().mkpath(a + QStringLiteral("/.git"));
    const QString b = folder(QStringLiteral("B"));
    persistence->saveTabs({savedTab(QStringLiteral("1"), a, TabMode::terminal),
                           savedTab(QStringLiteral("2"), b), savedTab(QStringLiteral("3"), a, TabMode::git)},
                          0, std::nullopt);
    const auto state = start();
    // A name of nothing but white space is empty once trimmed, so nothing is saved and no value
    // comes back.
    EXPECT_EQ(state->saveCurrentAsWorkspace(QStringLiteral(" \n ")), std::nullopt);
    EXPECT_TRUE(workspaces->workspaces().isEmpty());

    const auto saved = state->saveCurrentAsWorkspace(QStringLiteral("  Projeto %2 "));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, QStringLiteral("Projeto %2"));
    EXPECT_EQ(state->workspaces().activeWorkspaceId(), saved->id);
    ASSERT_EQ(saved->resources.size(), 2);
    // The ".git" check answers off the window's thread.
    const auto kindOf = [&](int i) { return workspaces->workspace(saved->id)->resources.at(i).kind; };
    EXPECT_TRUE(QTest::qWaitFor([&] { return kindOf(0) == OrvWorkspaceResource::Kind::repository; }, 5000));
    EXPECT_EQ(workspaces->workspace(saved->id)->resources.at(0).label, QStringLiteral("A"));
    EXPECT_EQ(kindOf(1), OrvWorkspaceResource::Kind::folder);
    EXPECT_EQ(saved->tabs.size(), 3);
    EXPECT_EQ(state->panels().transientStatus(), QStringLiteral("Workspace \"Projeto %2\" salvo com 3 aba(s)"));
}

// Resuming first saves the open tabs into the workspace being left and then replaces them. "Um"
// was saved with one tab and a second was opened since, so it must hold two afterwards.
TEST_F(WorkspaceTest, ResumingAnotherWorkspaceKeepsTheOneBeingLeftUpToDate)
{
    const auto state = start();
    const OrvWorkspace first = *state->saveCurrentAsWorkspace(QStringLiteral("Um"));
    state->openTab(TabMode::terminal, folder(QStringLiteral("extra")), true);
    state->togglePin(state->activeTabId().value());

    OrvWorkspace second;
    second.id = QUuid::createUuid();
    second.name = QStringLiteral("Dois");
    SavedTab kept = savedTab(QStringLiteral("K"), folder(QStringLiteral("K")), TabMode::terminal);
    // Saved as approving everything but expected back as risk-based: a resumed workspace must not
    // bring that wider approval with it.
    kept.approvalMode = QStringLiteral("autoAll");
    // The first folder was never created, so that tab is left out and counted in the message; the
    // second exists and becomes the active tab.
    second.tabs = {savedTab(QStringLiteral("X"), root.filePath(QStringLiteral("gone"))), kept};
    second.activeTabId = *kept.id;
    workspaces->upsert(second);

    const int version = state->tabListRevision();
    state->resumeWorkspace(second.id);
    // The tabs are replaced only after the folders have been examined, so the results below cannot
    // be read straight after the call.
    ASSERT_TRUE(tailRan(*state, version));
    EXPECT_EQ(workspaces->workspace(first.id)->tabs.size(), 2);
    EXPECT_EQ(titles(*state), QStringList{"K"}); // the pinned tab was closed too
    EXPECT_EQ(state->activeTabId(), kept.id);
    EXPECT_EQ(state->activeTab()->approvalMode, ApprovalMode::riskBased);
    EXPECT_EQ(state->workspaces().activeWorkspaceId(), second.id);
    EXPECT_TRUE(state->panels().isShowingWorkspaceContinuity());
    // Two tabs closed and one opened still count as one operation.
    EXPECT_EQ(state->tabListRevision() - version, 1);
    EXPECT_EQ(persistence->loadTabs()->tabs.size(), 1);
    EXPECT_EQ(state->panels().transientStatus(), QStringLiteral("1 aba(s) não reabriram: a pasta não existe mais"));
}

// Resuming used to stat every folder on the window's thread: a hung mount froze it.
TEST_F(WorkspaceTest, AHungFolderNeitherBlocksTheResumeNorLosesItsTab)
{
    const QString hung = folder(QStringLiteral("mount"));
    // Keeps the examination of this path unanswered, which imitates a mount that does not respond
    // without needing a real one.
    HeldPathExaminer held({hung});
    probe = std::make_unique<PathProbe>(held.examiner());
    // How long the resume waits for answers before it goes on without them; kept short so the test
    // does not have to sit through a long wait.
    probePatience = 200ms;
    OrvWorkspace workspace;
    workspace.id = QUuid::createUuid();
    workspace.name = QStringLiteral("W");
    workspace.tabs = {savedTab(QStringLiteral("M"), hung, TabMode::terminal),
                      savedTab(QStringLiteral("L"), folder(QStringLiteral("local"))),
                      savedTab(QStringLiteral("G"), root.filePath(QStringLiteral("gone")))};
    workspaces->upsert(workspace);

    const auto state = start();
    const int version = state->tabListRevision();
    state->resumeWorkspace(workspace.id);
    // Back at once, the event loop turning, the tabs as they were until the answers are in.
    bool ticked = false;
    // A zero timer fires only when control returns to the event loop, so the tick shows that
    // resuming did not hold it up. The condition below also requires the examination to be stuck
    // at that moment.
    QTimer::singleShot(0, [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked && held.waiting() == 1; }, 5000));
    EXPECT_EQ(titles(*state), QStringList{"home"});

    ASSERT_TRUE(tailRan(*state, version));
    // No answer is not the same as a missing folder: M stays because its folder gave none in time,
    // while G is dropped because its folder was found not to exist. Hence one tab in the message
    // and not two.
    EXPECT_EQ(titles(*state), (QStringList{"M", "L"}));
    EXPECT_EQ(state->workspaces().activeWorkspaceId(), workspace.id);
    EXPECT_EQ(state->panels().transientStatus(), QStringLiteral("1 aba(s) não reabriram: a pasta não existe mais"));
}

// Saving used to look for ".git" on the window's thread: a hung mount froze it.
TEST_F(WorkspaceTest, SavingBesideAHungRepositoryReturnsAtOnceAndMarksItWhenTheCheckAnswers)
{
    const QString hung = folder(QStringLiteral("mount"));
    QDir().mkpath(hung + QStringLiteral("/.git"));
    HeldPathExaminer held({hung});
    probe = std::make_unique<PathProbe>(held.examiner());
    persistence->saveTabs({savedTab(QStringLiteral("M"), hung, TabMode::terminal)}, 0, std::nullopt);
    const auto state = start();

    const auto saved = state->saveCurrentAsWorkspace(QStringLiteral("W"));
    ASSERT_TRUE(saved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.waiting() >= 1; }, 5000));
    // While the check is held, the resource is already saved as a plain folder. Its kind is
    // corrected later in the store and the save does not wait for it.
    EXPECT_EQ(workspaces->workspace(saved->id)->resources.at(0).kind, OrvWorkspaceResource::Kind::folder);
    // Lets the held examination answer, after which the existing ".git" folder turns the resource
    // into a repository.
    held.release();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return workspaces->workspace(saved->id)->resources.at(0).kind == OrvWorkspaceResource::Kind::repository;
    }, 5000));
}

// With no saved tab left to open, the resume falls back step by step: first to a folder among the
// resources, then to the default directory. Either way exactly one explorer tab is open at the
// end, never an empty strip.
TEST_F(WorkspaceTest, ResumingWithoutReopenableTabsOpensOneExplorer)
{
    const QString pinned = folder(QStringLiteral("pinned"));
    OrvWorkspace workspace;
    workspace.id = QUuid::createUuid();
    workspace.name = QStringLiteral("W");
    for (const char *gone : {"x", "y", "z"})
        workspace.tabs.append(savedTab(QString::fromLatin1(gone), root.filePath(QString::fromLatin1(gone))));
    // The order tests the choice: the address is not a folder and the second entry does not exist,
    // so the third is the first that can be used.
    workspace.resources = {
        OrvWorkspaceResource{
            QUuid::createUuid(), OrvWorkspaceResource::Kind::url, {}, QStringLiteral("https://x.org")},
        OrvWorkspaceResource{
            QUuid::createUuid(), OrvWorkspaceResource::Kind::folder, {}, root.filePath("missing")},
        OrvWorkspaceResource{QUuid::createUuid(), OrvWorkspaceResource::Kind::folder, {}, pinned}};
    workspaces->upsert(workspace);
    // This workspace has neither tabs nor resources, which leaves only the default directory to
    // open.
    OrvWorkspace empty;
    empty.id = QUuid::createUuid();
    workspaces->upsert(empty);
    const QString fallback = folder(QStringLiteral("default"));
    config->set(Settings::defaultDirectory, fallback);

    const auto state = start();
    int version = state->tabListRevision();
    state->resumeWorkspace(workspace.id);
    ASSERT_TRUE(tailRan(*state, version));
    ASSERT_EQ(state->tabs().size(), 1);
    EXPECT_EQ(state->activeTab()->currentDirectory, pinned);
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::explorer);
    EXPECT_EQ(state->panels().transientStatus(), QStringLiteral("3 aba(s) não reabriram: a pasta não existe mais"));

    // Starts counting after the first resume, whose message would otherwise be included. A
    // workspace without saved tabs has none that failed to reopen, so it must say nothing.
    QSignalSpy status(&state->panels(), &PanelState::transientStatusChanged);
    version = state->tabListRevision();
    state->resumeWorkspace(empty.id);
    ASSERT_TRUE(tailRan(*state, version));
    ASSERT_EQ(state->tabs().size(), 1);
    EXPECT_EQ(state->activeTab()->currentDirectory, fallback);
    EXPECT_EQ(status.count(), 0);
}

// Without an active workspace a pin does nothing, not even a status message. With one, resources
// are kept by target, so pinning the same tab twice adds it once.
TEST_F(WorkspaceTest, PinningNeedsAnActiveWorkspaceAndKeepsOneResourcePerTarget)
{
    const QString repo = folder(QStringLiteral("repo"));
    QDir().mkpath(repo + QStringLiteral("/.git"));
    const auto state = start();
    QSignalSpy status(&state->panels(), &PanelState::transientStatusChanged);
    state->pinPathToActiveWorkspace(repo, true);
    EXPECT_EQ(status.count(), 0);

    const QUuid workspaceId = state->saveCurrentAsWorkspace(QStringLiteral("W"))->id;
    // Saving already suggests resources for the open tabs, so the pins are counted from this
    // number on: the repository lands at this index and the file at the next.
    const qsizetype suggested = workspaces->workspace(workspaceId)->resources.size();
    state->openTab(TabMode::explorer, repo, false);
    state->pinCurrentToActiveWorkspace();
    state->pinCurrentToActiveWorkspace();
    // The README is never created, yet it is pinned as a file: the kind follows from the editor
    // tab and does not depend on the disk.
    state->openTab(TabMode::textEditor, repo + QStringLiteral("/README.md"));
    state->pinCurrentToActiveWorkspace();

    const auto resources = [&] { return workspaces->workspace(workspaceId)->resources; };
    ASSERT_EQ(resources().size(), suggested + 2);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return resources().at(suggested).kind == OrvWorkspaceResource::Kind::repository; }, 5000));
    EXPECT_EQ(resources().at(suggested + 1).kind, OrvWorkspaceResource::Kind::file);
    EXPECT_EQ(resources().at(suggested + 1).target, repo + QStringLiteral("/README.md"));
    EXPECT_EQ(state->panels().transientStatus(), QStringLiteral("Fixado no workspace"));
}

TEST_F(WorkspaceTest, WorkspaceLevelTabsExistOnce)
{
    persistence->setConfig(QStringLiteral("defaultProvider"), QStringLiteral("gemini"));
    const auto state = start();
    state->openTab(TabMode::cockpit);
    // Moves the selection away so that the second opening has something to do: it must select the
    // existing Cockpit tab instead of adding another.
    state->selectTabAt(0);
    const int version = state->tabListRevision();
    state->openTab(TabMode::cockpit);
    EXPECT_EQ(state->tabListRevision() - version, 1);
    EXPECT_EQ(titles(*state), (QStringList{"home", "Cockpit"}));
    EXPECT_EQ(selectedTitle(*state), QStringLiteral("Cockpit"));
    EXPECT_EQ(state->activeTab()->provider, ProviderType::gemini);
    // The default provider was set but no model for it, so the tab takes that provider's built-in
    // model.
    EXPECT_EQ(state->activeTab()->model, QStringLiteral("gemini-2.5-pro"));
}

// A repository opens a git tab and an address opens the browser of the selected tab. An address
// that does not parse, here one with an unclosed bracket, is ignored and leaves the page that was
// open.
TEST_F(WorkspaceTest, ResourcesOpenByTheirKind)
{
    const auto state = start();
    const QString repo = folder(QStringLiteral("repo"));
    state->openWorkspaceResource({QUuid::createUuid(), OrvWorkspaceResource::Kind::repository, {}, repo});
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::git);
    state->openWorkspaceResource(
        {QUuid::createUuid(), OrvWorkspaceResource::Kind::url, {}, QStringLiteral("https://example.org/a")});
    EXPECT_EQ(state->agents().browserURL(), QUrl(QStringLiteral("https://example.org/a")));
    state->openWorkspaceResource(
        {QUuid::createUuid(), OrvWorkspaceResource::Kind::url, {}, QStringLiteral("http://[bad")});
    EXPECT_EQ(state->agents().browserURL(), QUrl(QStringLiteral("https://example.org/a")));
}

// ---- One tail per operation -----------------------------------------------------------

struct TailCase {
    const char *name;
    // Receives the fixture beside the state so that a case can create folders and use the home
    // path before or while it runs its operation.
    std::function<void(AppStateTest &, AppState &)> operation;
};

class OneTailPerOperation : public AppStateTest, public ::testing::WithParamInterface<TailCase> {};

// Requires a rise of exactly one, so an operation that forgets its tail fails just like one that
// runs it twice. The wait returns without being asserted because the comparison after it decides.
TEST_P(OneTailPerOperation, RaisesTheVersionByOne)
{
    const auto state = start();
    const int version = state->tabListRevision();
    GetParam().operation(*this, *state);
    tailRan(*state, version); // some finish once the path probe has answered
    EXPECT_EQ(state->tabListRevision() - version, 1);
}

// Several cases are made of smaller steps that could each have run a tail: closing the last tab,
// revealing a folder, or saving a workspace and resuming it. The count covers the whole lambda, so
// in the resume case the save must add nothing of its own.
INSTANTIATE_TEST_SUITE_P(
    AppState, OneTailPerOperation,
    ::testing::Values(
        TailCase{"opening_a_terminal", [](AppStateTest &t, AppState &s) { s.openTab(TabMode::terminal, t.folder("a")); }},
        TailCase{"reusing_an_explorer",
                 [](AppStateTest &t, AppState &s) { s.openTab(TabMode::explorer, t.home, false); }},
        TailCase{"opening_a_disk_tab",
                 [](AppStateTest &t, AppState &s) { s.openTab(TabMode::diskAnalyzer, t.folder("d")); }},
        TailCase{"opening_a_file", [](AppStateTest &, AppState &s) { s.openTab(TabMode::textEditor, "/tmp/x.txt"); }},
        TailCase{"revealing_a_folder",
                 [](AppStateTest &t, AppState &s) { s.revealInExplorer(t.folder("r")); }},
        TailCase{"closing_the_last_tab",
                 [](AppStateTest &, AppState &s) { s.closeTab(s.tabs().first().id, false); }},
        TailCase{"opening_a_workspace_tab",
                 [](AppStateTest &, AppState &s) { s.openTab(TabMode::timeline); }},
        TailCase{"resuming_a_workspace",
                 [](AppStateTest &, AppState &s) { s.resumeWorkspace(s.saveCurrentAsWorkspace("W")->id); }},
        TailCase{"adding_a_mosaic",
                 [](AppStateTest &t, AppState &s) { s.addMosaicTab(MosaicNode::grid2x2(t.home), "M"); }},
        TailCase{"running_in_the_background",
                 [](AppStateTest &t, AppState &s) { s.createTabAndRun(t.home, "true", std::nullopt, true); }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace orv::test
