/*
 * Builds a RootView over a running AppState and checks the window from the outside: widgets are
 * found by type or object name, keys and clicks go through Qt, and the state is read back. The
 * RootViewTest fixture supplies the view's services, with prepared answers in place of the
 * screenshot and folder pickers; its open() has to run before a test uses the state or the view.
 * Tests work in both directions: they change the state and look for the widget, or work a widget
 * and look at the state. Much of the window reacts through posted events, so tests wait with
 * qWaitFor or flush deferred deletions before looking again. expectTheGate is the shared check for
 * panels that can run a recorded line again, and a few tests build a toolbar, a split area or a
 * report without the window.
 */
#include "models/CommandOutput.h"
#include "platform/Cancellation.h"
#include "tools/ProjectDiagnosticsService.h"
#include "ui/shell/ProjectOpsPanel.h"
#include "agent/ApprovalDecision.h"
#include "app/ContentStores.h"
#include "config/SettingsOpener.h"
#include "app/GitState.h"
#include "models/AgentFileMutation.h"
#include "config/MosaicPresetStore.h"
#include "support/AgentSessionTestAccess.h"
#include "support/EventDrain.h"
#include "support/RecordingTabOperations.h"
#include "support/ShownWhole.h"
#include "support/ui/ScreenReaderChecks.h"
#include "config/StandardDefaults.h"
#include "models/MosaicNode.h"
#include "platform/PathProbe.h"
#include "terminal/TerminalSession.h"
#include "ui/palette/ClipboardPanelView.h"
#include "ui/palette/CommandPaletteLogic.h"
#include "ui/palette/CommandPaletteView.h"
#include "ui/shell/NoticeBanner.h"
#include "platform/PathProbe.h"
#include "ui/agent/InlineResultsView.h"
#include "ui/agent/InputBarView.h"
#include "ui/agent/PlanPreviewView.h"
#include "ui/media/FileAnalysisBannerView.h"
#include "ui/media/TranscriptionBannerView.h"
#include "ui/shell/RootView.h"
#include "app/HistoryState.h"
#include "ui/history/HistoryGroupList.h"
#include "ui/history/HistoryGroupSection.h"
#include "ui/history/HistoryPanelView.h"
#include "ui/history/HistoryRowView.h"
#include "ui/shell/RootViewSplitArea.h"
#include "ui/shell/Toolbar.h"
#include "ui/agent/AgentRunningBadge.h"
#include "ui/agent/NotificationCenterButton.h"
#include "ui/shell/WelcomeOverlay.h"
#include "ui/explorer/ExplorerListView.h"
#include "ui/tabs/MosaicPaneView.h"
#include "ui/tabs/MosaicView.h"
#include "ui/tabs/TabItemView.h"
#include "ui/tabs/TerminalTabsView.h"
#include "platform/AtomicFile.h"
#include "ui/search/GlobalSearchView.h"
#include "ui/search/RecordedCommandGate.h"
#include "git/remote/RepoTechDetector.h"
#include "ui/remote/PRInboxView.h"
#include "ui/remote/RemoteRepoRow.h"
#include "ui/terminal/CommandCompletionBar.h"
#include "ui/terminal/OrvTerminalView.h"
#include "ui/terminal/TerminalViewRegistry.h"
#include "ui/workspaces/WorkspaceContinuityCard.h"
#include "ui/workspaces/WorkspacePanelView.h"
#include "utils/CrashLog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QGraphicsEffect>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QProcess>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>

#include "app/AppStateFixture.h"
#include "config/GeneralSettings.h"
#include "terminal/TerminalSettings.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Holds what one window needs and records what it asks of the outside: completion notices,
// screenshot requests and folder prompts. SetUp makes the stores, but neither the state nor the
// view exists until a test calls open(). That leaves a test room to prepare something on disk
// first, as the crash notice test does.
class RootViewTest : public test::AppStateTest {
public:
    // The base fixture goes first, because the stores below are built from its members base and
    // persistence.
    void SetUp() override
    {
        AppStateTest::SetUp();
        crashLog = std::make_unique<CrashLog>(base);
        presets = std::make_unique<MosaicPresetStore>(base, persistence->writer());
        defaults = std::make_unique<StandardDefaults>(base);
    }

    // The view was built on a reference to the state, so it has to go first. A test may already
    // have reset the view itself; resetting an empty pointer does nothing.
    void TearDown() override
    {
        view.reset();
        state.reset();
    }

    // Hands the view plain pointers to the fixture's members and callbacks that capture the
    // fixture. The view therefore must not outlive the test object. No dialog opens for a
    // screenshot or a folder: the callbacks store the request and return the answer the test has
    // set.
    RootView::Services services()
    {
        RootView::Services s;
        s.crashLog = crashLog.get();
        s.presets = presets.get();
        s.recents = recents.get();
        s.defaults = defaults.get();
        s.probe = &probe;
        s.sendCompletionNotice = [this](const CompletionNotice &notice) { notices.append(notice); };
        // The answer is read when the picker is called, not when the services are built, so a test
        // can change screenshotAnswer between two clicks.
        s.screenshotPicker = [this](QWidget *, const ScreenshotService::SaveRequest &request) {
            savedRequests.append(request);
            return screenshotAnswer;
        };
        s.directoryPicker = [this](QWidget *, const QString &start) {
            directoryPrompts.append(start);
            return directoryAnswer;
        };
        return s;
    }

    // The application state with one terminal tab selected, and the view on screen.
    void open()
    {
        // The state starts with a tab of its own, so after the next line it holds two, with the
        // new one active. Tests that step to the previous tab and back, or count tabs, rely on
        // this.
        state = start();
        state->openTab(TabMode::terminal, folder(QStringLiteral("projeto")), true);
        view = std::make_unique<RootView>(*state, services());
        view->resize(1000, 700);
        view->show();
        // Several tests compare QApplication::focusWidget(), which is null unless a window of the
        // application is active; showing the window is not enough for them.
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Needs an active tab, since the id is dereferenced unchecked. The session belongs to the tab
    // that is active at the time of the call and does not follow a later change of tab.
    std::shared_ptr<AgentSession> activeAgent() { return state->agents().ensure(*state->activeTabId()); }

    // The history is the witness for what ran: a line that was typed into the terminal adds an
    // entry, a refused or cancelled one adds none. The gate tests compare these lists before and
    // after an action, with order and repeats kept.
    QStringList typedLines() const
    {
        QStringList lines;
        for (const HistoryEntry &e : state->history().entries())
            lines.append(e.userInput);
        return lines;
    }

    // The gate's question over the window while it shows, else null.
    QDialog *gateQuestion() const
    {
        // A closed question can remain a child of the window until its deferred deletion runs, so
        // being found is not enough: it has to be visible as well.
        auto *box = view->findChild<QDialog *>(QString::fromLatin1(RecordedCommandGate::kConfirmationName));
        return box && box->isVisible() ? box : nullptr;
    }
    // Call it only while the question shows, as the result of gateQuestion() is used unchecked.
    // The plain text is returned, so markup in a command comes back as the characters that were
    // typed.
    QString gateLine() const
    {
        auto *shown = gateQuestion()->findChild<QPlainTextEdit *>(QString::fromLatin1(RecordedCommandGate::kLineName));
        return shown ? shown->toPlainText() : QString();
    }

    // Finds the button by its exact label and stops at the first match, because the click closes
    // the question whose buttons are being walked. A label that no button carries leaves the
    // question open, and the last assertion then fails.
    void answerGate(const QString &button)
    {
        QDialog *box = gateQuestion();
        ASSERT_TRUE(box);
        for (QAbstractButton *b : box->findChildren<QAbstractButton *>()) {
            if (b->text() == button) {
                b->click();
                break;
            }
        }
        // Deletions asked for with deleteLater() wait for the event loop; sending them here
        // removes the old question, so that the next search by name cannot meet it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(gateQuestion());
    }

    // One road that types a recorded line again, checked end to end: a read-only line
    // runs at once, a higher one asks over the window showing the whole line, a
    // cancelled question runs nothing, a yes runs it. With `recorded`, both lines are in
    // the history first, where the road finds them.
    void expectTheGate(const std::function<void(const QString &)> &road, bool recorded = false)
    {
        const QString readOnly = QStringLiteral("ls -la");
        // Markup would render in a rich-text question and could hide part of the line.
        const QString high = QStringLiteral("rm -rf build <b>tmp</b> && echo '<span style=\"font-size:0\">x</span>' ") +
                             QString(300, u'a') + QStringLiteral("FIM");
        // The history must hold both lines before the road is used, since a panel that lists
        // recorded commands can only offer what is there. Roads that build their own result leave
        // the flag off.
        for (const QString &line : {readOnly, high}) {
            if (recorded)
                state->history().append(HistoryEntry::terminalCommand(
                    line, state->activeTabId(), QStringLiteral("t"), QDateTime::currentDateTime()));
        }
        // Taken after the recording above, so the prepared entries do not count as runs. Starting
        // from an empty history with recorded set, before is [readOnly, high], and the list grows
        // to [readOnly, high, readOnly, high] by the second check of the high line.
        const QStringList before = typedLines();
        road(readOnly);
        EXPECT_FALSE(gateQuestion());
        ASSERT_EQ(typedLines(), before + QStringList{readOnly});

        road(high);
        // The question may appear after the road has returned, hence the wait; for the read-only
        // line its absence is checked at once, together with the new entry.
        ASSERT_TRUE(QTest::qWaitFor([&] { return gateQuestion() != nullptr; }));
        // Compares the complete line, with its tags and the marker that follows three hundred
        // letters. A question that rendered the markup, shortened the text or cut its end would
        // fail here.
        EXPECT_EQ(gateLine(), high);
        // Still one more than before, which is the read-only line: while the question is open the
        // high line has not run, and after the cancel the count must be the same.
        EXPECT_EQ(typedLines().size(), before.size() + 1);
        answerGate(QStringLiteral("Cancelar"));
        EXPECT_EQ(typedLines().size(), before.size() + 1);

        // The same line again after a cancel: the refusal must not be remembered, so the question
        // has to come back before a yes can run it.
        road(high);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gateQuestion() != nullptr; }));
        answerGate(QStringLiteral("Executar"));
        EXPECT_EQ(typedLines(), before + QStringList({readOnly, high}));

        // A line recorded with its secret masked would run with the mark in its place.
        const QString masked = QStringLiteral("mysql -p[oculto] -e 'select 1'");
        if (recorded)
            state->history().append(HistoryEntry::terminalCommand(masked, state->activeTabId(), QStringLiteral("t"),
                                                                  QDateTime::currentDateTime()));
        // Read after the masked line has been recorded, so that this entry is part of the expected
        // list. The road must then add nothing, ask nothing and leave the gate's own explanation
        // in the status.
        const QStringList kept = typedLines();
        road(masked);
        EXPECT_FALSE(gateQuestion());
        EXPECT_EQ(typedLines(), kept);
        EXPECT_EQ(state->panels().transientStatus(), RecordedCommandGate::kMaskedLine);
    }

    // Looks by the visible text and returns the first match, or null when there is none. The
    // overlay itself must exist, because the result of the search for it is used unchecked.
    QAbstractButton *welcomeButton(const QString &text) const
    {
        for (auto *b : view->findChild<WelcomeOverlay *>()->findChildren<QAbstractButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so everything the view points to stands above the
    // state and the view. Keep new services above those two.
    std::unique_ptr<CrashLog> crashLog;
    std::unique_ptr<MosaicPresetStore> presets;
    std::unique_ptr<StandardDefaults> defaults;
    PathProbe probe;
    std::unique_ptr<AppState> state;
    std::unique_ptr<RootView> view;

    QList<CompletionNotice> notices;
    QList<ScreenshotService::SaveRequest> savedRequests;
    // An empty optional stands for a cancelled picker, which is also the value a test starts with;
    // a string is the path the user chose. directoryAnswer works in the same way.
    std::optional<QString> screenshotAnswer;
    QStringList directoryPrompts;
    std::optional<QString> directoryAnswer;
};

// Follows the greeting from the first frame to its dismissal by a card. The card's label and the
// request it sends are different texts, so the signal's argument is checked and not only that it
// was emitted.
TEST_F(RootViewTest, WelcomeCoversTheIdleTerminalUntilAnExampleIsChosen)
{
    open();
    auto *overlay = view->findChild<WelcomeOverlay *>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(view->isWelcomeShown());
    // In the window's first frame, whole: no fade at start.
    EXPECT_TRUE(overlay->isVisible());
    // The overlay has an effect object for its fade, but at start it must be switched off: a
    // greeting that faded in would leave the first frame partly transparent.
    EXPECT_FALSE(overlay->graphicsEffect()->isEnabled());
    EXPECT_EQ(overlay->size(), overlay->parentWidget()->size());

    QSignalSpy requests(view.get(), &RootView::agentRequested);
    QAbstractButton *card = welcomeButton(QStringLiteral("Verificar minha conexão"));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().first().toString(), QStringLiteral("Teste a internet, mostre IP, DNS e ping."));
    EXPECT_FALSE(view->isWelcomeShown());
    // isWelcomeShown() turns false at once, while the widget may stay until its fade is over. The
    // flag is therefore checked directly and the widget with a wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay->isVisible(); }));

    // Dismissed for the life of the view: a new idle terminal tab shows none.
    state->openTab(TabMode::terminal, folder(QStringLiteral("outro")), true);
    EXPECT_FALSE(view->isWelcomeShown());
}

// With no input bar on screen, typing is meant for the shell under the greeting.
// The cards of the transcription and analysis queues used to sit on the window's bottom
// edge, over the input bar and its pickers.
TEST_F(RootViewTest, MediaCardsSitAboveTheInputBarWithinTheContent)
{
    open();
    auto *transcription = view->findChild<TranscriptionBannerView *>();
    auto *analysis = view->findChild<FileAnalysisBannerView *>();
    ASSERT_TRUE(transcription && analysis);
    ASSERT_TRUE(view->inputBar()->isVisible());
    transcription->show();
    analysis->show();
    // The second size is both narrower and lower than the first, so the cards have to be placed
    // again from the bar's new position instead of keeping the old one.
    for (const QSize size : {QSize(1000, 720), QSize(720, 560)}) {
        view->resize(size);
        QCoreApplication::processEvents();
        // The bar may sit deeper in the widget tree, so its corner is mapped to the window. A
        // card's geometry() is in the coordinates of its own parent, and the comparison holds
        // because both start from the window's origin.
        const QRect bar(view->inputBar()->mapTo(view.get(), QPoint()), view->inputBar()->size());
        // The casts bring the two card types to one pointer type, which a braced list in a range
        // loop needs.
        for (const QWidget *card : {static_cast<QWidget *>(transcription), static_cast<QWidget *>(analysis)}) {
            SCOPED_TRACE(card->objectName().toStdString());
            EXPECT_FALSE(card->geometry().intersects(bar));
            EXPECT_GE(card->geometry().top(), 0);
        }
        EXPECT_FALSE(transcription->geometry().intersects(analysis->geometry()));
        EXPECT_LT(analysis->geometry().bottom(), transcription->geometry().top()) << "analysis above transcription";
    }
    // The bar grows with what is typed: the cards move up with it.
    view->inputBar()->setMinimumHeight(view->inputBar()->height() + 80);
    // The new minimum height reaches the cards through layout events, so these have to be
    // delivered before anything is measured.
    QCoreApplication::processEvents();
    const QRect taller(view->inputBar()->mapTo(view.get(), QPoint()), view->inputBar()->size());
    EXPECT_FALSE(transcription->geometry().intersects(taller));
}

// Calls handleKeyPress directly to see its return value: false means the key was not consumed. The
// Shift event carries no text and must leave the greeting up, while the letter removes it and
// still goes on to its target.
TEST_F(RootViewTest, TypingStepsPastTheWelcome)
{
    open();
    ASSERT_TRUE(view->isWelcomeShown());
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    view->handleKeyPress(shift);
    EXPECT_TRUE(view->isWelcomeShown()) << "a modifier alone types nothing";
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, QStringLiteral("l"));
    EXPECT_FALSE(view->handleKeyPress(letter)) << "the key still reaches the focused widget";
    EXPECT_FALSE(view->isWelcomeShown());
}

// Walks one run through start, end, later changes and clearing, and watches the greeting, the
// badge and the notices along the way. The phase given to AgentSessionTestAccess::set decides
// whether the session counts as running; the fields alone do not.
TEST_F(RootViewTest, RunningAgentHidesTheWelcomeAndItsEndAnnouncesOnce)
{
    open();
    EXPECT_EQ(view->runningBadge(), nullptr) << "made with the first run";
    auto agent = activeAgent();
    AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) {
        s.agentStatus = QStringLiteral("Executando");
        s.startTime = QDateTime::currentDateTimeUtc();
    }, AgentPhase::running);
    EXPECT_FALSE(view->isWelcomeShown());
    EXPECT_TRUE(notices.isEmpty());
    // The badge leads the toolbar's trailing side, just before the bell.
    AgentRunningBadge *badge = view->runningBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return badge->isVisible(); }));
    // Both must share a parent before their geometries can be compared, as geometry() is relative
    // to it.
    EXPECT_EQ(badge->parentWidget(), view->notificationBell()->parentWidget());
    EXPECT_LT(badge->geometry().right(), view->notificationBell()->geometry().left());

    StepResult step;
    step.command = QStringLiteral("ping -c 1 127.0.0.1");
    step.output.stdoutText = QStringLiteral("1 packets transmitted");
    // Status, end time and results are set in one change together with the idle phase, so the view
    // sees a finished run and not a half-filled one. One notice must follow without waiting.
    AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) {
        s.agentStatus = QStringLiteral("Concluído");
        s.endTime = QDateTime::currentDateTimeUtc();
        s.agentResults = {step};
    }, AgentPhase::idle);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !badge->isVisible(); }));
    EXPECT_EQ(notices.first().summary, QStringLiteral("Concluído"));
    // The run sets no runningUserMessage, so the notice carries the command of its single step as
    // the user's input.
    EXPECT_EQ(notices.first().userInput, step.command);
    EXPECT_EQ(notices.first().tabTitle, state->activeTab()->title);

    // The ended run stays in view through later changes; it is announced once.
    AgentSessionTestAccess::set(*agent, [](AgentSessionState &) {});
    // An empty change and a trip to another tab and back each give the view a reason to look at
    // the finished run again. The notice count has to stay at one through both.
    state->selectNextTab();
    state->selectPreviousTab();
    EXPECT_EQ(notices.size(), 1);

    // With everything cleared the welcome stays away: the run ended it.
    AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) {
        s.agentStatus.reset();
        s.agentResults.clear();
    });
    EXPECT_FALSE(view->isWelcomeShown());
}

// A run that changed files in a repository folder offers "Revisar" on its completion
// card; the review it opens is the state's, and closing the sheet ends it.
TEST_F(RootViewTest, TheCompletionCardsReviewOpensTheStatesReviewSheet)
{
    open();
    const QString repo = state->activeTab()->currentDirectory;
    // The folder has to be a repository before the session reports its change, because the review
    // button is offered for repository folders. The git program must be installed for this test to
    // pass.
    QProcess git;
    git.setWorkingDirectory(repo);
    git.start(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")});
    ASSERT_TRUE(git.waitForFinished(10000));
    auto agent = activeAgent();
    AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) {
        s.agentStatus = QStringLiteral("Concluído");
        // The mutation names a file inside the repository, which ties the run to that folder. The
        // test does not create the file: the path alone is enough for the button to appear.
        s.latestFileMutation = AgentFileMutation{QUuid::createUuid(), {repo + u"/novo.txt"_s}, {}, {}};
    }, AgentPhase::idle);
    QToolButton *review = nullptr;
    // The predicate assigns as it searches, so the wait ends with the pointer already filled. The
    // button comes later than the session change, hence the limit of five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (review = view->findChild<QToolButton *>(u"completionReview"_s)); }, 5000));
    EXPECT_EQ(review->text(), u"Revisar"_s);
    review->click();
    ASSERT_TRUE(state->git().agentReviewModel());
    QDialog *sheet = view->agentReviewSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());

    // Closing the sheet through reject() must end the model in the state as well as the dialog in
    // the view. Both are checked without letting events run, so neither may wait for a later turn
    // of the event loop.
    sheet->reject();
    EXPECT_FALSE(state->git().agentReviewModel());
    EXPECT_FALSE(view->agentReviewSheet());
}

// A plan preview with nothing run yet has the whole results column: the empty run view
// below it takes no room until the run has something to show.
TEST_F(RootViewTest, APlanPreviewHasTheResultsColumnToItselfUntilTheRunShowsSomething)
{
    open();
    auto agent = activeAgent();
    AgentPlan plan;
    plan.title = QStringLiteral("Ler o uso");
    plan.explanation = QStringLiteral("Leitura do uso de CPU e disco.");
    AgentCommand command;
    command.command = QStringLiteral("cat uso.txt");
    plan.commands = {command};
    // The plan is stored before the phase changes to awaitingApproval, so the preview has its
    // content when the phase calls for it.
    AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) { s.previewPlan = plan; });
    AgentSessionTestAccess::setPhase(*agent, AgentPhase::awaitingApproval);
    auto *preview = view->findChild<PlanPreviewView *>();
    auto *results = view->findChild<InlineResultsView *>();
    ASSERT_TRUE(preview && results);
    // The preview is waited for first; only then does the hidden results view mean something,
    // since before that neither need be on screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isVisible(); }, 2000));
    EXPECT_FALSE(results->isVisible());

    AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) { s.agentStatus = QStringLiteral("Executando"); },
                                AgentPhase::running);
    EXPECT_TRUE(results->isVisible());
}

// In a window of the default size the preview's rows used to sit below its visible
// part: the commands being approved could only be read by scrolling.
TEST_F(RootViewTest, ThePreviewsCommandRowsShowWithoutScrollingInADefaultWindow)
{
    open();
    view->resize(900, 620);
    auto agent = activeAgent();
    AgentPlan plan;
    plan.title = u"Ler o uso"_s;
    plan.explanation = u"Leitura do uso de disco da pasta e dos arquivos temporários."_s;
    // The first command has two lines, which makes its row taller than the others. Together with
    // the analysis, the criteria and the risk reason it fills the preview enough to push the rows
    // down if the column did not grow.
    plan.commands = {{u"du -sh . && echo 'resumo'\nls -la /tmp"_s, u"Tamanho"_s, u"readOnly"_s},
                     {u"df -h ."_s, u"Disco"_s, u"readOnly"_s},
                     {u"find . -maxdepth 1 -type f -size +10M"_s, u"Grandes"_s, u"readOnly"_s}};
    plan.analysis = PlanAnalysis{u"Quer saber o uso"_s, u"a pasta"_s, {}, {}};
    plan.successCriteria = QList<SuccessCriterion>{};
    for (int i = 0; i < 3; ++i) {
        SuccessCriterion criterion;
        criterion.id = QString::number(i);
        criterion.description = u"O comando termina com exit code 0."_s;
        plan.successCriteria->append(criterion);
    }
    ExecutionPlan steps;
    steps.id = QUuid::createUuid();
    // One execution step for each command, titled with the command itself; the later check for
    // three previewStep rows follows from these three.
    for (const AgentCommand &command : plan.commands) {
        ExecutionStep step;
        step.id = QUuid::createUuid();
        step.title = command.command;
        steps.steps.append(step);
    }
    AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) {
        s.previewPlan = plan;
        s.executionPlan = steps;
        // The guard results are computed from the same plan instead of written by hand, so they
        // match its commands in number and order.
        s.previewGuardResults = ApprovalDecision::guardResults(plan, ApprovalMode::riskBased);
        s.previewRisk = RiskLevel::medium;
        s.previewRiskReason = u"`find` pode alterar arquivos."_s;
    });
    AgentSessionTestAccess::setPhase(*agent, AgentPhase::awaitingApproval);
    auto *preview = view->findChild<PlanPreviewView *>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isVisible(); }, 2000));
    // The split area follows the room the rows need.
    (void)QTest::qWaitFor([&] {
        auto *area = preview->findChild<QScrollArea *>();
        const QList<QWidget *> shown = preview->findChildren<QWidget *>(u"previewStep"_s);
        // A row counts as shown when its whole rectangle, moved into the viewport's coordinates,
        // lies inside it. The isEmpty() test is needed because all_of is true for an empty list
        // and would end the wait before any row exists.
        return area && !shown.isEmpty() && std::all_of(shown.begin(), shown.end(), [&](QWidget *row) {
                   return area->viewport()->rect().contains(QRect(row->mapTo(area->viewport(), QPoint()), row->size()));
               });
    }, 2000);

    const QList<QWidget *> rows = preview->findChildren<QWidget *>(u"previewStep"_s);
    ASSERT_EQ(rows.size(), 3);
    auto *scroll = preview->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // With the scroll bar at zero the rows are in view from the start. A preview that had scrolled
    // itself down to them would otherwise pass the check below.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    const QRect visible = scroll->viewport()->rect();
    for (QWidget *row : rows) {
        // In a viewport 300 high, which spans 0 to 299, a row at y = 260 with a height of 50 ends
        // at 309 and fails, though its top can be seen.
        const QRect inViewport(row->mapTo(scroll->viewport(), QPoint()), row->size());
        EXPECT_TRUE(visible.contains(inViewport)) << "row at " << inViewport.y() << ".." << inViewport.bottom()
                                                  << " of a viewport " << visible.height() << " high";
    }
    // A row can be inside the viewport while the viewport itself reaches past the window, so the
    // preview's own rectangle is checked against the window too.
    const QRect previewInView(preview->mapTo(view.get(), QPoint()), preview->size());
    EXPECT_TRUE(view->rect().contains(previewInView));
}

// After a follow-up round the completion card sat below the column's visible part, cut
// off under the earlier rounds' steps in a window of the default size.
TEST_F(RootViewTest, TheCompletionCardOfAChainIsReadWholeInADefaultWindow)
{
    open();
    view->resize(900, 620);
    auto agent = activeAgent();
    QList<StepResult> results;
    // Four finished steps, passo-1 to passo-4, stand above the card and take up the height that
    // once pushed it out of view.
    for (int round = 1; round <= 4; ++round) {
        StepResult step;
        step.id = QUuid::createUuid();
        step.command = u"echo passo-%1"_s.arg(round);
        step.output.stdoutText = u"passo-%1"_s.arg(round);
        results.append(step);
    }
    // The results, times, verdict and long closing status arrive in one change, so the card is
    // built from a complete run. The end lies seven seconds after the start, and the length of the
    // status makes the card several lines high.
    AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) {
        s.runningUserMessage = u"conte devagar"_s;
        s.agentResults = results;
        s.startTime = QDateTime::currentDateTimeUtc();
        s.endTime = s.startTime->addSecs(7);
        s.planVerdict = PlanVerdict{PlanVerdict::Status::success, {}, {}, {}};
        s.agentStatus = u"Concluído e verificado: contei até quatro, um passo por rodada, e conferi a saída de cada "
                        u"um deles antes de seguir para o próximo."_s;
    });
    auto *results_ = view->findChild<InlineResultsView *>();
    ASSERT_NE(results_, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results_->findChild<QWidget *>(u"completionCard"_s) != nullptr; }, 2000));
    // The split area follows the room the card needs.
    (void)QTest::qWaitFor([&] {
        auto *shown = results_->findChild<QWidget *>(u"completionCard"_s);
        auto *area = results_->findChild<QScrollArea *>();
        return shown && area
               && area->viewport()->rect().contains(QRect(shown->mapTo(area->viewport(), QPoint()), shown->size()));
    }, 2000);

    // Searched again after the wait, since the column may have been rebuilt as it changed size; an
    // earlier pointer could belong to a card that is gone.
    auto *card = results_->findChild<QWidget *>(u"completionCard"_s);
    auto *scroll = results_->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    const QRect inViewport(card->mapTo(scroll->viewport(), QPoint()), card->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport))
        << "card at " << inViewport.y() << ".." << inViewport.bottom() << " of a viewport "
        << scroll->viewport()->height() << " high";
}

// The crash text must be on disk before open(), because the notice is picked up while the window
// starts. Reading it removes the file, so the next start has nothing to report.
TEST_F(RootViewTest, TheLastSessionsCrashBecomesTheActiveTabsErrorOnce)
{
    crashLog->save(QStringLiteral("SIGABRT - Abort"));
    open();
    const auto error = state->agents().errorMessage();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->startsWith(QStringLiteral("O app fechou inesperadamente na última sessão.\n[")));
    EXPECT_TRUE(error->contains(QStringLiteral("SIGABRT - Abort")));
    EXPECT_FALSE(QFileInfo::exists(crashLog->filePath()));

    // The notice was read and deleted, yet shown nowhere: it shows in the input bar's
    // error banner, under the tab's content.
    const auto banner = [&] { return view->inputBar()->findChild<QWidget *>(QStringLiteral("inputErrorBanner")); };
    // Both lookups search anew at each call, so a banner that is rebuilt between two tabs is still
    // found. A missing label gives an empty text, which fails the comparison instead of crashing.
    const auto bannerText = [&] {
        auto *text = view->inputBar()->findChild<QLabel *>(QStringLiteral("inputErrorText"));
        return text ? text->text() : QString();
    };
    ASSERT_NE(banner(), nullptr);
    EXPECT_TRUE(banner()->isVisible());
    EXPECT_EQ(bannerText(), *error);
    EXPECT_FALSE(view->errorNotice()->isVisible()) << "shown once, in the bar";
    state->openTab(TabMode::terminal, folder(QStringLiteral("outra")), true);
    // The error belongs to one tab: it hides when another becomes active and comes back on return.
    // Hiding it this way must not clear it, whereas the dismiss button below does.
    EXPECT_FALSE(banner()->isVisible()) << "it is the error of the tab that was active";
    state->selectPreviousTab();
    EXPECT_TRUE(banner()->isVisible());
    view->inputBar()->findChild<QAbstractButton *>(QStringLiteral("inputErrorDismiss"))->click();
    EXPECT_FALSE(banner()->isVisible());
    EXPECT_EQ(state->agents().errorMessage(), std::nullopt);
}

// What the stores will not save stays on screen, above the content, until it is closed.
TEST_F(RootViewTest, AStoreKeptUnreadShowsInTheWindowUntilClosed)
{
    open();
    EXPECT_FALSE(view->storeNotice()->isVisible());
    state->panels().addStoreNotice(QStringLiteral("favorites.json não pôde ser lido (x) e foi mantido como está."));
    state->panels().addStoreNotice(QStringLiteral("config.json não pôde ser lido (y) e foi mantido como está."));
    ASSERT_TRUE(view->storeNotice()->isVisible());
    // Two notices give two lines and so a single line break. The second must be added to the first
    // and not replace it.
    EXPECT_EQ(view->storeNotice()->text().count(u'\n'), 1) << "one line per file";
    EXPECT_FALSE(view->errorNotice()->isVisible()) << "not the tab's error";
    // Closing the banner clears the stored notice as well; otherwise it could return with the next
    // change of the panel state.
    view->storeNotice()->closeButton()->click();
    EXPECT_FALSE(view->storeNotice()->isVisible());
    EXPECT_FALSE(state->panels().storeNotice().has_value());
}

// A new terminal, a clicked tab and the terminal at start-up did not take the keyboard:
// the "+" button or the previous tab kept it, and what the user typed was lost.
TEST_F(RootViewTest, TheTerminalOfTheSelectedTabOrFocusedPaneTakesTheKeyboard)
{
    open();
    // Gives the screen behind the widget that has the keyboard, or null when that widget is no
    // terminal. Screens are compared instead of views because a screen belongs to the session,
    // whichever view shows it.
    const auto keyboardScreen = [] {
        auto *terminal = qobject_cast<OrvTerminalView *>(QApplication::focusWidget());
        return terminal ? terminal->screen() : nullptr;
    };
    // Reads the active tab at each call, so the same helper serves after a tab is opened or
    // selected. It must not be used while a mosaic is active, whose panes have terminals of their
    // own.
    const auto activeScreen = [&] { return state->sessionManager().session(*state->activeTabId(), {})->screen(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboardScreen() == activeScreen(); })) << "at start-up";

    // Typing while the greeting shows reaches the shell beneath it.
    ASSERT_TRUE(view->isWelcomeShown());
    std::shared_ptr<TerminalSession> first = state->sessionManager().session(*state->activeTabId(), {});
    // The shell has to work out the sum: the typed text holds the expression 6*7, so chegou-42 at
    // the start of a line can come only from the command's output, not from the echo of the keys.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("echo chegou-$((6*7))\r"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->getTerminalText(20).contains(QStringLiteral("\nchegou-42")); },
                                10000))
        << first->getTerminalText(20).toStdString();
    EXPECT_FALSE(view->isWelcomeShown());

    auto *strip = view->findChild<TerminalTabsView *>();
    QMenu *menu = strip->newTabButton()->menu();
    // The menu is never opened here, so the signal that comes before opening is sent by hand, to
    // let a menu that fills itself at that moment have its actions.
    Q_EMIT menu->aboutToShow();
    QAction *newTerminal = nullptr;
    for (QAction *action : menu->actions())
        newTerminal = action->text() == QStringLiteral("Novo Terminal") ? action : newTerminal;
    ASSERT_NE(newTerminal, nullptr);
    newTerminal->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyboardScreen() == activeScreen(); })) << "a new terminal";

    TabItemView *firstItem = nullptr;
    // The item is found by the id of the first session, which is also the id of its tab. The
    // item's position in the strip is not assumed.
    for (TabItemView *item : strip->tabItems())
        firstItem = item->tab().id == first->id() ? item : firstItem;
    ASSERT_NE(firstItem, nullptr);
    // Clicks near the left edge at half height, on the item itself. The click on its label is a
    // separate case further down, since a child widget can take the mouse first.
    QTest::mouseClick(firstItem, Qt::LeftButton, {}, QPoint(4, firstItem->height() / 2));
    ASSERT_EQ(state->activeTabId(), first->id());
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyboardScreen() == first->screen(); })) << "a clicked tab";

    // A click on the label of the tab already shown, the keyboard elsewhere, left the
    // keyboard with the strip, and typed keys went nowhere.
    auto *field = new QLineEdit(view.get());
    field->show();
    field->setFocus();
    // The field has to hold the keyboard before the label is clicked, or the terminal could still
    // have it from the step before and the check would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }));
    QLabel *title = nullptr;
    for (QLabel *label : firstItem->findChildren<QLabel *>())
        title = label->text() == firstItem->chip().title ? label : title;
    ASSERT_NE(title, nullptr);
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyboardScreen() == first->screen(); })) << "a clicked label";
    delete field;

    state->addMosaicTab(MosaicNode::twoColumns(folder(QStringLiteral("mosaico"))), QStringLiteral("Mosaico"));
    // The mosaic's view is built after the tab is added, so it is waited for. Two columns give two
    // panes, in order from left to right, and the keyboard must start in the first.
    MosaicView *mosaic = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (mosaic = view->findChild<MosaicView *>()) != nullptr; }));
    ASSERT_EQ(mosaic->paneViews().size(), 2);
    MosaicPaneView *left = mosaic->paneViews()[0];
    MosaicPaneView *right = mosaic->paneViews()[1];
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyboardScreen() == left->terminalView()->screen(); }))
        << "a new mosaic: its first pane";
    QTest::mouseClick(right, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyboardScreen() == right->terminalView()->screen(); }))
        << "the focused pane";
}

// The views lived in a global table without an owner: they outlived the window and
// were left for the shut-down of the application.
TEST_F(RootViewTest, TheTerminalViewsEndWithTheWindowWhileTheSessionsLiveOn)
{
    open();
    // A QPointer turns null when its object is destroyed, which lets the test ask about the view
    // after the window is gone.
    QPointer<OrvTerminalView> terminal;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (terminal = view->findChild<OrvTerminalView *>()) != nullptr; }));
    state->openTab(TabMode::terminal, folder(QStringLiteral("segunda")), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->terminalViews()->viewCount() == 2; }));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return terminal->parentWidget()->objectName() == QStringLiteral("terminalViewParking"); }))
        << "the hidden tab's view waits, owned, for its next host";
    // Destroys the window while the state lives on. The three tabs counted below are the one the
    // state starts with, the one from open() and the one opened here.
    view.reset();
    EXPECT_TRUE(terminal.isNull());
    EXPECT_EQ(state->tabs().size(), 3) << "the state and its sessions are untouched";
}

// Sends the same keys with a plain field and then with the terminal focused, as the two differ: a
// terminal keeps Ctrl+K for the shell, while the palette answers to Ctrl+Shift+K. The shortcuts
// hang on a monitor that is installed while the view is on screen.
TEST_F(RootViewTest, ShortcutsFollowTheFocusWhileTheViewIsOnScreen)
{
    open();
    ASSERT_TRUE(view->isKeyMonitorInstalled());
    auto *field = new QLineEdit(view.get());
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }));

    // Ctrl+Shift+T is "Novo Terminal" (a menu command) with every focus; the timeline
    // takes Alt as well.
    QTest::keyClick(field, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::terminal);
    QTest::keyClick(field, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::timeline);
    EXPECT_TRUE(field->text().isEmpty()); // swallowed

    // The same keys open the search and close it again, both times sent to the field, so the
    // shortcut works whichever side of the toggle is showing.
    QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(state->panels().isShowingGlobalSearch());
    QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(state->panels().isShowingGlobalSearch());

    // Ctrl+= adds one to whatever size is stored, but Ctrl+0 goes to 13 and not back to the size
    // read here.
    const double size = state->configStore().get(Settings::terminalFontSize);
    QTest::keyClick(field, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(state->configStore().get(Settings::terminalFontSize), size + 1);
    QTest::keyClick(field, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(state->configStore().get(Settings::terminalFontSize), 13);

    QTest::keyClick(field, Qt::Key_X);
    EXPECT_EQ(field->text(), QStringLiteral("x"));

    // Back on the terminal tab, with its terminal focused: Ctrl+K is the shell's.
    state->selectPreviousTab();
    ASSERT_EQ(state->activeTab()->tabMode, TabMode::terminal);
    OrvTerminalView *terminal = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        terminal = view->findChild<OrvTerminalView *>();
        return terminal && terminal->isVisible();
    }));
    terminal->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == terminal; }));
    QTest::keyClick(terminal, Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(state->panels().isShowingCommandPalette());
    QTest::keyClick(terminal, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(state->panels().isShowingCommandPalette());
    // The font-size keys are the application's there too, and the shell sees none of them.
    QByteArray typed;
    // Collects the bytes the terminal would send to the shell. The sizes then go from 13 to 14,
    // down twice to 12 and back to 13, and the buffer has to stay empty through all of these keys.
    QObject::connect(terminal, &OrvTerminalView::inputProduced, view.get(), [&](const QByteArray &b) { typed += b; });
    QTest::keyClick(terminal, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(state->configStore().get(Settings::terminalFontSize), 14);
    QTest::keyClick(terminal, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(terminal, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(state->configStore().get(Settings::terminalFontSize), 12);
    QTest::keyClick(terminal, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(state->configStore().get(Settings::terminalFontSize), 13);
    EXPECT_TRUE(typed.isEmpty()) << typed.toStdString();

    view->hide();
    EXPECT_FALSE(view->isKeyMonitorInstalled());
}

// Covers three ways to a new tab: a request with a folder, one with an empty path, which opens
// nothing, and the start-folder prompt.
TEST_F(RootViewTest, FolderRequestsOpenNewTabs)
{
    open();
    const QString projeto = folder(QStringLiteral("projeto"));
    const qsizetype before = state->tabs().size();
    state->requestWorkspaceOpenTerminal(projeto);
    ASSERT_EQ(state->tabs().size(), before + 1);
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::terminal);
    EXPECT_EQ(state->activeTab()->currentDirectory, projeto);
    state->requestWorkspaceOpenExplorer(QString());
    EXPECT_EQ(state->tabs().size(), before + 1);

    // The start-folder prompt of a new terminal.
    directoryAnswer = folder(QStringLiteral("escolhida"));
    // The answer is set before the flag, since raising the flag is what calls the picker. The flag
    // falls again once the answer has been dealt with, and that is what the wait watches.
    state->panels().setIsShowingDirectoryPicker(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->panels().isShowingDirectoryPicker(); }));
    // The picker must have been called once, with the default directory from the settings as its
    // starting folder.
    EXPECT_EQ(directoryPrompts, QStringList{state->configStore().get(Settings::defaultDirectory)});
    EXPECT_EQ(state->activeTab()->currentDirectory, *directoryAnswer);

    // With no answer the prompt counts as cancelled: the flag still has to fall, or the next
    // request could not raise it, and the number of tabs stays the same.
    directoryAnswer.reset();
    const qsizetype count = state->tabs().size();
    state->panels().setIsShowingDirectoryPicker(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->panels().isShowingDirectoryPicker(); }));
    EXPECT_EQ(state->tabs().size(), count);
}

// The panel is reached from the toolbar and closes by its own button or its window;
// a resume brings the active workspace's card to the top of the window.
TEST_F(RootViewTest, WorkspacesOpenFromTheToolbarAndAResumeShowsItsCard)
{
    open();
    auto *action = view->findChild<QAction *>(QStringLiteral("toolbar.workspaces"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->toolTip(), u"Workspaces");

    action->trigger();
    ASSERT_TRUE(state->panels().isShowingWorkspacePanel());
    auto *sheet = view->findChild<QDialog *>(QStringLiteral("workspaceSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    auto *panel = sheet->findChild<WorkspacePanelView *>();
    ASSERT_TRUE(panel);
    panel->newNameField()->setText(QStringLiteral("Projeto"));
    // Saving takes the name from the field filled just before and makes the new workspace the
    // active one; the toolbar's tooltip follows from that.
    panel->saveCurrent();
    const std::optional<OrvWorkspace> saved = state->workspaces().activeWorkspace();
    ASSERT_TRUE(saved);
    EXPECT_EQ(action->toolTip(), u"Workspace: Projeto");

    panel->closeButton()->click();
    EXPECT_FALSE(state->panels().isShowingWorkspacePanel());
    // The closed sheet stays a child of the window until its deferred deletion is sent. Without
    // this line the search by name would still find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view->findChild<QDialog *>(QStringLiteral("workspaceSheet")));

    action->trigger();
    // Each opening makes a new sheet, so the pointer has to be fetched again; the old one was
    // deleted above.
    sheet = view->findChild<QDialog *>(QStringLiteral("workspaceSheet"));
    ASSERT_TRUE(sheet);
    sheet->reject();
    EXPECT_FALSE(state->panels().isShowingWorkspacePanel());
    EXPECT_FALSE(view->findChild<WorkspaceContinuityCard *>());
    // The revision is read before the resume, so that tailRan gets the number of the tab list as
    // it was and not one the resume has already moved on.
    const int version = state->tabListRevision();
    state->resumeWorkspace(saved->id);
    ASSERT_TRUE(tailRan(*state, version));
    auto *card = view->findChild<WorkspaceContinuityCard *>();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->workspaceId(), saved->id);
    // The card sits at a fixed distance from the top and is centred on the window's width, so a
    // change to either placement rule shows here.
    EXPECT_EQ(card->geometry().top(), WorkspaceContinuityCard::kTopInset);
    EXPECT_EQ(card->geometry().center().x(), view->rect().center().x());

    card->saveButton()->click();
    EXPECT_FALSE(state->panels().isShowingWorkspaceContinuity());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view->findChild<WorkspaceContinuityCard *>());
}

// Replays recorded lines from the side panel. It begins with a line that is blocked and one that
// is harmless, then puts the panel through the shared gate check, which needs the lines recorded
// since the panel offers nothing else.
TEST_F(RootViewTest, HistoryPanelShowsAtTheRightAndReplaysThroughTheGuard)
{
    open();
    auto *action = view->findChild<QAction *>(QStringLiteral("toolbar.history"));
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->toolTip().startsWith(u"Histórico ("));
    action->trigger();
    ASSERT_TRUE(state->panels().isShowingHistory());
    auto *panel = view->findChild<HistoryPanelView *>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 3000));
    // Maps the panel's right edge into the window: it must equal the window's width, so no gap is
    // left and nothing is cut off.
    EXPECT_EQ(panel->mapTo(view.get(), QPoint(panel->width(), 0)).x(), view->width());

    // A blocked line is not typed again; the reason shows instead.
    state->history().append(HistoryEntry::terminalCommand(QStringLiteral("rm -rf /"), state->activeTabId(),
                                                          QStringLiteral("t"), QDateTime::currentDateTime()));
    state->history().append(HistoryEntry::terminalCommand(QStringLiteral("echo de novo"), state->activeTabId(),
                                                          QStringLiteral("t"), QDateTime::currentDateTime()));
    QList<HistoryRowView *> rows = panel->groupList()->sections().value(0)->rows();
    ASSERT_EQ(rows.size(), 2);
    // Rows run from newest to oldest: rows[1] is the blocked line, appended first, and rows[0] the
    // harmless echo. The blocked one leaves the history at two entries, the echo brings it to
    // three.
    rows[1]->replayButton()->click();
    EXPECT_EQ(state->history().entries().size(), 2);
    ASSERT_TRUE(state->panels().transientStatus());
    EXPECT_FALSE(state->panels().transientStatus()->isEmpty());
    rows[0]->replayButton()->click();
    ASSERT_EQ(state->history().entries().size(), 3);
    EXPECT_EQ(state->history().entries().last().userInput, u"echo de novo");

    expectTheGate(
        [&](const QString &line) {
            // The rows are read again at each call because every run adds to the history. A line
            // may then stand in several rows; the first match will do, as they hold the same
            // command.
            for (HistoryRowView *row : panel->groupList()->sections().value(0)->rows()) {
                if (row->entry().userInput == line) {
                    row->replayButton()->click();
                    return;
                }
            }
            ADD_FAILURE() << "no row for " << line.toStdString();
        },
        true);

    panel->closeButton()->click();
    EXPECT_FALSE(state->panels().isShowingHistory());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view->findChild<HistoryPanelView *>());
}

// Takes the same button through its three outcomes: a saved picture, a cancelled picker and a path
// that cannot be written. Only the last may leave a message.
TEST_F(RootViewTest, ScreenshotIsSavedWhereTheUserChooses)
{
    open();
    auto *toolbar = view->findChild<Toolbar *>();
    ASSERT_NE(toolbar, nullptr);
    auto *camera = toolbar->findChild<QAction *>(QStringLiteral("toolbar.screenshot"));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->toolTip(), QStringLiteral("Screenshot do App"));
    EXPECT_EQ(toolbar->findChild<QAction *>(QStringLiteral("toolbar.cockpit"))->toolTip(),
              QStringLiteral("Cockpit multi-repo (Ctrl+Alt+Shift+K)"));

    const QString target = root.filePath(QStringLiteral("shot.png"));
    screenshotAnswer = target;
    camera->trigger();
    ASSERT_EQ(savedRequests.size(), 1);
    // The suggested name is the program's prefix, a date with hyphens and a run of six digits.
    // Digits and hyphens keep it usable as a file name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^OrvaneTerm-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.png$"))
                    .match(savedRequests.first().suggestedName)
                    .hasMatch());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PNG file starts with a fixed signature of eight bytes; its first four are enough to tell
    // that a picture was written and not an empty or foreign file.
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG"));
    EXPECT_EQ(state->panels().transientStatus(), std::nullopt);

    screenshotAnswer.reset(); // cancelled: nothing written, nothing said
    camera->trigger();
    EXPECT_EQ(state->panels().transientStatus(), std::nullopt);

    // The folders in this path do not exist, so writing must fail even though the picker gave an
    // answer.
    screenshotAnswer = root.filePath(QStringLiteral("sem/pasta/shot.png"));
    camera->trigger();
    ASSERT_TRUE(state->panels().transientStatus().has_value());
    EXPECT_TRUE(state->panels().transientStatus()->startsWith(QStringLiteral("Falha ao salvar screenshot: ")));
    // The message has to be longer than its prefix: the cause of the failure must follow the
    // colon.
    EXPECT_GT(state->panels().transientStatus()->size(), QStringLiteral("Falha ao salvar screenshot: ").size());
    // The failure used to be set and shown nowhere: the input bar's status line shows it.
    auto *statusLine = view->inputBar()->findChild<QLabel *>(QStringLiteral("inputStatusLine"));
    ASSERT_NE(statusLine, nullptr);
    EXPECT_TRUE(statusLine->isVisible());
    EXPECT_EQ(statusLine->text(), *state->panels().transientStatus());
}

// Adds nothing to the base fixture; it gives the toolbar tests a suite of their own with the
// persistence and workspaces, while the window and the application state are not created.
class ToolbarTest : public test::AppStateTest {};

// Built over recorded tab operations, without the application state.
TEST_F(ToolbarTest, ItsButtonsReachTheTabOperationsThePanelsAndTheSettings)
{
    test::RecordingTabOperations tabs;
    PanelState panels(*persistence);
    WorkspaceState active(*workspaces);
    SettingsOpener settings;
    // The toolbar is declared last, so it is destroyed before the objects handed to it.
    Toolbar toolbar(Toolbar::Services{tabs, panels, active, settings});
    const auto trigger = [&toolbar](const QString &name) {
        QAction *action = toolbar.findChild<QAction *>(name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        action->trigger();
    };

    trigger(u"toolbar.cockpit"_s);
    trigger(u"toolbar.timeline"_s);
    EXPECT_EQ(tabs.calls, (QStringList{u"openTab cockpit"_s, u"openTab timeline"_s}));
    // The starting value is read instead of assumed, since the button toggles: the check is that
    // the value changed, whichever way.
    const bool browserShown = panels.isShowingFileBrowser();
    trigger(u"toolbar.fileBrowser"_s);
    EXPECT_NE(panels.isShowingFileBrowser(), browserShown);
    trigger(u"toolbar.workspaces"_s);
    EXPECT_TRUE(panels.isShowingWorkspacePanel());
    trigger(u"toolbar.settings"_s);
    EXPECT_TRUE(settings.pendingPane() == SettingsPane::providers) << "no window connected: the pane waits";
    EXPECT_EQ(tabs.calls.size(), 2) << "the panels and the settings are not tab operations";
}

// The save dialog opened in the folder the application was started from.
TEST(ScreenshotDialog, OpensInThePicturesFolderOrElseTheHomeFolder)
{
    QTemporaryDir home;
    // The variables belong to the whole process, so their old values are kept and put back at the
    // end for the tests that run afterwards.
    const QByteArray previousHome = qgetenv("HOME");
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit()); // no user-dirs.dirs
    // With the home moved to a fresh temporary folder, the pictures folder has a path but does not
    // exist yet. The first request must fall back to the home folder, and the second, after the
    // folder is made, must use it.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    EXPECT_EQ(ScreenshotService::saveRequest(QDateTime::currentDateTime()).directory, home.path());
    ASSERT_TRUE(QDir().mkpath(pictures));
    EXPECT_EQ(ScreenshotService::saveRequest(QDateTime::currentDateTime()).directory, pictures);
    EXPECT_TRUE(pictures.startsWith(home.path()));
    qputenv("HOME", previousHome);
    // A null result from qgetenv means the variable was not set, which is different from being set
    // to nothing, so it is removed instead of written back empty.
    if (previousConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previousConfig);
}

// Checks the share of the height that goes to the upper part. At 500 high the ratio starts at 0.6,
// so the content gets 300, the handle 5 and the results the remaining 195.
TEST(RootViewSplit, TheHandleMovesTheDividerWithThePointer)
{
    auto *content = new QWidget;
    auto *results = new QWidget;
    RootViewSplitArea area(content, results);
    area.resize(400, 500);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    EXPECT_FALSE(results->isVisible());
    EXPECT_EQ(content->height(), 500);

    area.setResultsShown(true);
    EXPECT_EQ(content->height(), 300);
    EXPECT_EQ(area.dragHandle()->height(), 5);
    EXPECT_EQ(content->height() + area.dragHandle()->height() + results->height(), 500);

    QWidget *handle = area.dragHandle();
    const QPointF local(200, 2);
    // Taken once, before the drag. The handle moves along with the divider, so after the first
    // move the local positions sent here no longer match it, while the global ones still follow
    // the pointer.
    const QPointF global = handle->mapToGlobal(local);
    auto send = [&](QEvent::Type type, double dy, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local + QPointF(0, dy), global + QPointF(0, dy), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
    // The same position is sent twice on purpose. The ratio is worked out from where the drag
    // began, 0.6 + 50 / 500 = 0.7; adding up the moves would give 0.8.
    send(QEvent::MouseMove, 50, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, 50, Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(area.terminalRatio(), 0.7);
    // A move of 1000 either way is twice the height of the area. The result would be -1.4 or 2.6,
    // and it is held at 0.15 and 0.85, so both parts keep some room.
    send(QEvent::MouseMove, -1000, Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(area.terminalRatio(), 0.15);
    send(QEvent::MouseMove, 1000, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 1000, Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(area.terminalRatio(), 0.85);

    // The ratio outlives the column.
    area.setResultsShown(false);
    area.setResultsShown(true);
    EXPECT_DOUBLE_EQ(area.terminalRatio(), 0.85);

    area.focusPlanPreview();
    // The ratio arrives at 0.55 over time, hence the wait. The exact comparison works only if the
    // last step stores that same value instead of stopping close to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.terminalRatio() == 0.55; }));
}

} // namespace

namespace {

TEST_F(RootViewTest, TheClipboardToolbarActionOpensThePanelAndFecharClosesIt)
{
    open();
    auto *action = view->findChild<QAction *>(QStringLiteral("toolbar.clipboard"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QStringLiteral("Histórico de clipboard e trechos"));
    action->trigger();
    EXPECT_TRUE(state->panels().isShowingClipboardPanel());
    auto *sheet = view->findChild<QDialog *>(QStringLiteral("clipboardSheet"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->findChild<ClipboardPanelView *>());
    sheet->findChild<QPushButton *>(QStringLiteral("clipboardClose"))->click();
    EXPECT_FALSE(state->panels().isShowingClipboardPanel());
    // The flag falls with the click, but the dialog is deleted later, so its absence is waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->findChild<QDialog *>(QStringLiteral("clipboardSheet")); }));
}

} // namespace

namespace {

// Opens the palette by keyboard from the window itself, runs a row and closes a second opening
// with Escape. The number of tabs tells whether something ran: one more after Return, no change
// after Escape.
TEST_F(RootViewTest, ThePaletteOpensOverTheWindowRunsARowAndClosesWithEscape)
{
    open();
    QTest::keyClick(view.get(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(state->panels().isShowingCommandPalette());
    auto *palette = view->findChild<CommandPaletteView *>();
    ASSERT_TRUE(palette && palette->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == palette->searchField(); }));

    const qsizetype tabs = state->tabs().size();
    QTest::keyClicks(palette->searchField(), QStringLiteral("nova aba de terminal"));
    QTest::keyClick(palette->searchField(), Qt::Key_Return);
    EXPECT_FALSE(state->panels().isShowingCommandPalette());
    EXPECT_EQ(state->tabs().size(), tabs + 1);
    // The old palette must be gone before the next one opens, or the search by type below could
    // return the one that is closing, with its text still in the field.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->findChild<CommandPaletteView *>(); }));

    // A new opening starts empty; Escape closes without running anything.
    state->panels().setIsShowingCommandPalette(true);
    palette = view->findChild<CommandPaletteView *>();
    ASSERT_TRUE(palette);
    EXPECT_TRUE(palette->searchField()->text().isEmpty());
    QTest::keyClick(palette->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(state->panels().isShowingCommandPalette());
    EXPECT_EQ(state->tabs().size(), tabs + 1);
}

// Each call of the road opens a new palette, looks for the recorded line and runs its row. The
// lines have to be in the history first, which the final true asks for.
TEST_F(RootViewTest, ThePalettesHistoryRowsRunThroughTheGate)
{
    open();
    expectTheGate(
        [&](const QString &line) {
            // Removes the palette left by the previous call, so that the search below finds the
            // new one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            state->panels().setIsShowingCommandPalette(true);
            auto *palette = view->findChild<CommandPaletteView *>();
            ASSERT_TRUE(palette);
            palette->logic().setQuery(line);
            const QList<CommandPaletteItem> results = palette->logic().results();
            // A query can also match rows of other kinds, so both the kind and the exact title are
            // compared. The position in this same list is what runAt expects.
            const auto row =
                std::find_if(results.cbegin(), results.cend(), [&](const CommandPaletteItem &item) {
                    return item.kind == CommandPaletteItem::Kind::historyCommand && item.title == line;
                });
            ASSERT_NE(row, results.cend()) << line.toStdString();
            palette->logic().runAt(int(row - results.cbegin()));
            EXPECT_FALSE(state->panels().isShowingCommandPalette());
        },
        true);
}

// The findings come in the order A, B, A, with one of each level and a last one that has no second
// value. That order is what makes the grouping test worthwhile.
ProjectDiagnostics sampleDiagnostics(const QString &directory)
{
    using F = ProjectDiagnostics::Finding;
    ProjectDiagnostics d;
    d.directory = directory;
    d.findings = {F{u"A"_s, u"um"_s, u"d1"_s, F::Level::ok, u"18"_s, u"18"_s},
                  F{u"B"_s, u"dois"_s, u"d2"_s, F::Level::attention, u"running"_s, u"exited"_s},
                  F{u"A"_s, u"três"_s, u"d3"_s, F::Level::missing, u".env"_s, std::nullopt}};
    d.collectedAt = QDateTime::currentDateTime();
    return d;
}

// Groups are listed once, in the order they first appear, so A, B, A gives A and B. The report
// does not gather them: it keeps the order of the findings, with A on the first and third line.
TEST(ProjectOpsReport, GroupsKeepFirstAppearanceAndTheReportListsEveryFinding)
{
    ProjectDiagnostics d = sampleDiagnostics(u"/srv/app"_s);
    EXPECT_EQ(ProjectOpsPanel::groups(d), QStringList({u"A"_s, u"B"_s}));
    d.projectKinds = {u"Node.js"_s, u"Python"_s};
    d.listeningPorts = {u"*:3000  ← node (pid 1)"_s};
    EXPECT_EQ(ProjectOpsPanel::markdown(d), u"# Diagnóstico do projeto\n\n`/srv/app`\n\nTipo: Node.js, Python\n\n"
                                            u"- **A · um**: d1\n- **B · dois**: d2\n- **A · três**: d3\n\n"
                                            u"## Portas em escuta\n- *:3000  ← node (pid 1)"_s);
    // Without kinds, findings or ports, their lines and the ports heading are left out altogether
    // instead of standing there empty.
    ProjectDiagnostics bare;
    bare.directory = u"/x"_s;
    EXPECT_EQ(ProjectOpsPanel::markdown(bare), u"# Diagnóstico do projeto\n\n`/x`\n"_s)
        << "nothing found: the report ends with the empty line after the folder";
}

TEST_F(RootViewTest, ThePaletteFlagOpensTheProjectPanelWhichReadsTheActiveFolder)
{
    open();
    const QString project = state->activeTab()->currentDirectory;
    state->panels().setIsShowingProjectOps(true);
    auto *sheet = view->findChild<QDialog *>(QStringLiteral("projectOpsSheet"));
    ASSERT_TRUE(sheet);
    auto *panel = sheet->findChild<ProjectOpsPanel *>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->currentDirectory(), project);
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("projectOpsFolder"))->toolTip(), project);
    // The real reading of an empty folder lands: only the ports, nothing to attend to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->findChild<QLabel *>(QStringLiteral("projectOpsAttention")); },
                                20000));
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("projectOpsAttention"))->text(), u"Nada pedindo atenção"_s);
    for (auto *b : sheet->findChildren<QPushButton *>()) {
        if (b->text() == u"Fechar")
            b->click();
    }
    EXPECT_FALSE(state->panels().isShowingProjectOps());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->findChild<QDialog *>(QStringLiteral("projectOpsSheet")); }));
}

// The values are matched by position, so their order must follow the members of
// ProjectOpsPanel::Services. They come from the given state, which therefore has to outlive the
// panel; in these tests the panel is a local and goes before TearDown.
ProjectOpsPanel::Services projectOpsServices(AppState &state)
{
    return {state.tabOperations(), state.tabList(),  state.configStore(), state.contents().routines(),
            state.agents(),        state.contents().clipboard()};
}

// Its actions used to follow the findings and ports inside the scrolled page: a long
// reading put "Copiar diagnóstico" below the visible area.
TEST_F(RootViewTest, TheProjectPanelsActionsStayInViewOverALongReading)
{
    open();
    // Stands in for the command runner. It answers lsof with a header and forty lines for the
    // ports 3000 to 3039 and gives other commands a default output, so the list of ports alone
    // makes the reading long.
    ProjectDiagnosticsService service([](const QString &command, const std::optional<QString> &, double,
                                         const CancellationToken &) {
        CommandOutput out;
        if (command.startsWith(u"lsof"_s)) {
            out.exitCode = 0;
            out.stdoutText = u"COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n"_s;
            for (int port = 3000; port < 3040; ++port)
                out.stdoutText += u"node %1 ana 20u IPv4 1 0t0 TCP *:%1 (LISTEN)\n"_s.arg(port);
        }
        return out;
    });
    auto panel = std::make_unique<ProjectOpsPanel>(projectOpsServices(*state), service, [] {});
    // The smallest allowed size is the hardest case: if the button is whole here, a larger panel
    // has room for it as well.
    panel->resize(panel->minimumSize());
    panel->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->findChild<QWidget *>(QStringLiteral("projectOpsContent")); }, 5000));
    QPushButton *copy = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto *b : panel->findChildren<QPushButton *>())
            if (b->text() == u"Copiar diagnóstico" && b->isVisible())
                copy = b;
        return copy != nullptr;
    }));
    // Lets the layout settle once the button exists, since its position is measured right after.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.latest()->listeningPorts.size(), 40);
    EXPECT_TRUE(test::shownWhole(copy, panel.get())) << "at " << copy->mapTo(panel.get(), QPoint()).y() << " of "
                                                << panel->height();
}

TEST_F(RootViewTest, TheProjectPanelShowsOnlyTheCurrentFoldersReadingAndItsActionsLeaveIt)
{
    open();
    const QString project = state->activeTab()->currentDirectory;
    const QUuid projectTab = *state->activeTabId();
    // The runner returns an empty output at once, so the reading ends quickly and the test is
    // about which folder it belongs to, not what it holds.
    ProjectDiagnosticsService service([](const QString &, const std::optional<QString> &, double,
                                         const CancellationToken &) { return CommandOutput{}; });
    int closes = 0;
    // The callback is how the panel asks to be closed; it does not close itself here, so the same
    // panel can be used through several changes of tab and the requests counted.
    auto panel = std::make_unique<ProjectOpsPanel>(projectOpsServices(*state), service, [&] { ++closes; });
    panel->resize(700, 500);
    panel->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.isRunning(); }, 5000));
    ASSERT_TRUE(service.latest());
    EXPECT_EQ(service.latest()->directory, project);
    EXPECT_TRUE(panel->findChild<QWidget *>(QStringLiteral("projectOpsContent")));

    // A reading of another folder is not shown: the placeholder stays.
    state->openTab(TabMode::terminal, folder(QStringLiteral("outro")), true);
    test::drainPostedEvents(); // the old content is deleted later
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->findChild<QWidget *>(QStringLiteral("projectOpsPlaceholder")); }));
    EXPECT_FALSE(panel->findChild<QWidget *>(QStringLiteral("projectOpsContent")));

    // Back on the first folder the reading shows again; "Abrir terminal aqui" opens a new tab there.
    state->selectTab(projectTab);
    // The service keeps its last reading, and the panel shows it when the folder matches the
    // active tab's again. No new reading has to be started by the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->findChild<QWidget *>(QStringLiteral("projectOpsContent")); }));
    const qsizetype tabs = state->tabs().size();
    for (auto *b : panel->findChildren<QPushButton *>()) {
        if (b->text() == u"Abrir terminal aqui") {
            b->click();
            // The loop ends with the click, since the action changes the tabs and asks for the
            // panel to be closed. One tab more, in the same folder, and one request to close are
            // expected.
            break;
        }
    }
    EXPECT_EQ(state->tabs().size(), tabs + 1);
    EXPECT_EQ(state->activeTab()->currentDirectory, project);
    EXPECT_EQ(closes, 1);
}

// The global search panel comes with its flag, finds the active tab's files in the
// user's work, and Escape closes it.
TEST_F(RootViewTest, GlobalSearchFindsTheTabsFilesAndEscapeCloses)
{
    open();
    // The file goes into the folder that open() gave the active tab, because the results under
    // test are those from the tab's own files.
    ASSERT_TRUE(writeFileAtomically(folder(QStringLiteral("projeto")) + QStringLiteral("/relatorio-anual.md"), "x"));
    state->panels().setIsShowingGlobalSearch(true);
    auto *search = view->findChild<GlobalSearchView *>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->contentState(), QStringLiteral("empty"));
    // Points the file index at a program that does not exist, so results depend on the file
    // written above and not on what the machine has indexed.
    search->engine().setLocateIndex({}, QStringLiteral("no-such-locate-program"));
    QTest::keyClicks(search->field(), QStringLiteral("relatorio"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->contextResults().isEmpty(); }, 5000));
    EXPECT_EQ(search->contextResults().constFirst().title, QStringLiteral("relatorio-anual.md"));
    EXPECT_EQ(search->contentState(), QStringLiteral("results"));
    QTest::keyClick(search->field(), Qt::Key_Escape);
    EXPECT_FALSE(state->panels().isShowingGlobalSearch());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->findChild<GlobalSearchView *>() == nullptr; }));
}

// A click on a row's title used to stay in its label and open nothing.
TEST_F(RootViewTest, GlobalSearchOpensARowClickedOnItsTitle)
{
    open();
    ASSERT_TRUE(writeFileAtomically(folder(QStringLiteral("projeto")) + QStringLiteral("/relatorio-anual.md"), "x"));
    state->panels().setIsShowingGlobalSearch(true);
    auto *search = view->findChild<GlobalSearchView *>();
    ASSERT_NE(search, nullptr);
    search->engine().setLocateIndex({}, QStringLiteral("no-such-locate-program"));
    QTest::keyClicks(search->field(), QStringLiteral("relatorio"));
    auto *list = search->findChild<QListWidget *>();
    ASSERT_TRUE(list);
    // The row's title as the list shows it now (the list is rebuilt as results come).
    const auto shownTitle = [&]() -> QLabel * {
        // Walks the widgets set on the list's items and compares label texts. Items without a
        // widget are skipped, and null means that the row is not there yet, which the wait below
        // uses as its condition.
        for (int i = 0; i < list->count(); ++i) {
            if (QWidget *row = list->itemWidget(list->item(i))) {
                for (QLabel *label : row->findChildren<QLabel *>()) {
                    if (label->text() == u"relatorio-anual.md")
                        return label;
                }
            }
        }
        return nullptr;
    };
    // Waits for the search to end as well as for the row: a late result would rebuild the list and
    // delete the label before it is clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->engine().isSearching() && shownTitle(); }, 5000));
    QLabel *title = shownTitle();
    // Through the window, as a real click is routed to the widget under the pointer.
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, title->mapTo(view.get(), title->rect().center()));
    EXPECT_FALSE(state->panels().isShowingGlobalSearch());
}

// Down then Return used to do nothing while only "Do seu trabalho" had rows, though the
// hints say "Navegar" and "Abrir": the keys walk every row shown, in order.
TEST_F(RootViewTest, GlobalSearchDownAndReturnOpenTheSelectedRow)
{
    open();
    const QString project = folder(QStringLiteral("projeto"));
    ASSERT_TRUE(writeFileAtomically(project + QStringLiteral("/relatorio-anual.md"), "x"));
    ASSERT_TRUE(writeFileAtomically(project + QStringLiteral("/relatorio-mensal.md"), "x"));
    state->panels().setIsShowingGlobalSearch(true);
    auto *search = view->findChild<GlobalSearchView *>();
    ASSERT_NE(search, nullptr);
    search->engine().setLocateIndex({}, QStringLiteral("true")); // the file index finds nothing
    QTest::keyClicks(search->field(), QStringLiteral("relatorio"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->contextResults().size() == 2 && !search->engine().isSearching(); },
                                5000));
    // With the file index empty, the two files of the tab's folder are the only rows, which is the
    // case the keys have to handle.
    ASSERT_TRUE(search->engine().results().isEmpty());
    // The path is copied before any key is sent, because Return closes the search and its results
    // go with it.
    const QString second = search->contextResults().at(1).action.text;
    // The first of the two rows starts out selected, so the selection goes from 0 to 1 and the
    // second press leaves it at 1 instead of wrapping round to the first row.
    QTest::keyClick(search->field(), Qt::Key_Down);
    QTest::keyClick(search->field(), Qt::Key_Down); // the last row keeps the selection
    QTest::keyClick(search->field(), Qt::Key_Return);
    EXPECT_FALSE(state->panels().isShowingGlobalSearch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->activeTab() && state->activeTab()->tabMode == TabMode::textEditor; }));
    EXPECT_EQ(state->activeTab()->editorFilePath, second);
}

// The range is a start and a length. In Relatorio.pdf the name takes 0 to 8 and the dot 9, so PDF
// gives {10, 3} whatever its case. An empty query gives no range, and neither does one with a
// leading space, which is not trimmed.
TEST(GlobalSearchHighlight, CutOnTheNameAndNeverOutOfRange)
{
    using Range = std::optional<std::pair<qsizetype, qsizetype>>;
    EXPECT_EQ(GlobalSearchView::highlightRange(QStringLiteral("Relatorio.pdf"), QStringLiteral("rel")), Range({0, 3}));
    EXPECT_EQ(GlobalSearchView::highlightRange(QStringLiteral("Relatorio.pdf"), QStringLiteral("PDF")), Range({10, 3}));
    EXPECT_EQ(GlobalSearchView::highlightRange(QStringLiteral("Relatorio.pdf"), QString()), Range());
    EXPECT_EQ(GlobalSearchView::highlightRange(QStringLiteral("Relatorio.pdf"), QStringLiteral(" rel")), Range());
    // Lower-casing "İ" gives two characters; the range still lies inside the name.
    const auto range = GlobalSearchView::highlightRange(QStringLiteral("\u0130stanbul"), QStringLiteral("i\u0307s"));
    // No range at all is also accepted. The name has 8 characters but 9 once lowered, so a range
    // measured on the lowered text could end one past the name; start plus length must stay within
    // 8.
    if (range) {
        EXPECT_LE(range->first + range->second, 8);
    }
}

// Hands runContext a result made by hand, so the test does not depend on the search finding one. A
// blocked line is refused outright: the panel closes, a reason appears in the status and the gate
// asks nothing.
TEST_F(RootViewTest, GlobalSearchNeverRunsABlockedRecordedCommand)
{
    open();
    state->panels().setIsShowingGlobalSearch(true);
    auto *search = view->findChild<GlobalSearchView *>();
    ASSERT_NE(search, nullptr);
    UnifiedSearchResult block;
    block.origin = UnifiedSearchResult::Origin::block;
    block.action = {UnifiedSearchResult::ActionKind::insertCommand, QStringLiteral("rm -rf /"), {}};
    search->runContext(block);
    EXPECT_FALSE(state->panels().isShowingGlobalSearch());
    const QString said = state->panels().transientStatus().value_or(QString());
    EXPECT_FALSE(said.isEmpty());
    // The status also reports copies, so the text must be something other than that message to
    // count as a refusal.
    EXPECT_NE(said, QStringLiteral("Copiado"));
    EXPECT_FALSE(gateQuestion());
}

// The recorded flag stays off, because the result is built here from the line itself and the
// history is not searched for it.
TEST_F(RootViewTest, GlobalSearchRunsARecordedLineThroughTheGate)
{
    open();
    expectTheGate([&](const QString &line) {
        // A search panel from the call before may still be waiting for deletion and would be found
        // first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state->panels().setIsShowingGlobalSearch(true);
        auto *search = view->findChild<GlobalSearchView *>();
        ASSERT_NE(search, nullptr);
        UnifiedSearchResult block;
        block.origin = UnifiedSearchResult::Origin::block;
        block.action = {UnifiedSearchResult::ActionKind::insertCommand, line, {}};
        search->runContext(block);
    });
}
} // namespace

// Icon buttons without a name were read as "botão" and nothing more: the toolbar, the
// tab strip, the input bar and the views of every tab kind had some; the cockpit's
// empty state was read as two broken halves of its sentence.
TEST_F(RootViewTest, EveryButtonOfEveryTabKindHasANameAndEveryLabelReadsAsSentences)
{
    open();
    const QString work = folder(QStringLiteral("obra"));
    QFile note(work + QStringLiteral("/nota.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("texto\n");
    note.close();
    QProcess init;
    init.setWorkingDirectory(work);
    // The git tab gets an actual repository, so that its working view is checked and not a message
    // about a missing one.
    init.start(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")});
    ASSERT_TRUE(init.waitForFinished(20000));

    // The openers run in this order in one window and the tabs add up. The first does nothing,
    // since open() has already put a terminal on screen. A new kind of tab needs a line here to be
    // covered.
    const std::vector<std::pair<const char *, std::function<void()>>> kinds = {
        {"terminal", [] {}},
        {"explorer", [&] { state->openTab(TabMode::explorer, work, true); }},
        {"git", [&] { state->openTab(TabMode::git, work, true); }},
        {"editor", [&] { state->openTab(TabMode::textEditor, note.fileName(), true); }},
        {"disk", [&] { state->openTab(TabMode::diskAnalyzer, work); }},
        {"mosaic", [&] { state->addMosaicTab(MosaicNode::terminalAndExplorer(work), QStringLiteral("Mosaico")); }},
        {"settings", [&] { state->openSettingsTab(); }},
        {"cockpit", [&] { state->openTab(TabMode::cockpit); }},
        {"timeline", [&] { state->openTab(TabMode::timeline); }},
        {"remoteRepos", [&] { state->openTab(TabMode::remoteRepos); }},
        {"whatsapp", [&] { state->openTab(TabMode::whatsapp); }},
    };
    QStringList nameless;
    for (const auto &[kind, openKind] : kinds) {
        openKind();
        // Delivering the first round of events can post further ones, such as layout or deferred
        // building, so a second round runs before the window is read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (const QString &label : test::brokenLabelTexts(view.get()))
            nameless << QString::fromLatin1(kind) + QStringLiteral(": label ") + label;
        for (const QString &button : test::namelessButtons(view.get())) {
            const QString line = QString::fromLatin1(kind) + QStringLiteral(": ") + button;
            // Buttons of the same kind and description are reported once. The kind is part of the
            // line, so a toolbar button without a name appears once for each tab kind, and the
            // list shows where to look.
            if (!nameless.contains(line))
                nameless << line;
        }
    }
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join(u'\n').toStdString();
}

// The global search's rows, the remote repositories, the pull-request inbox and the
// completion chips were item widgets or painted rows that a screen reader met as one
// nameless widget each: each now reads as a list of its rows.
TEST_F(RootViewTest, ThePaintedListsTellTheirRowsToScreenReaders)
{
    open();
    const QString project = folder(QStringLiteral("projeto"));
    ASSERT_TRUE(writeFileAtomically(project + QStringLiteral("/relatorio-anual.md"), "x"));
    // Declared before the holder, so it is destroyed after the list that was given a reference to
    // it. The holder owns the widgets made for the cases below.
    RepoTechDetector detector;
    QWidget holder;

    // One list to check: make builds or finds the widget, rows is how many children it must
    // report, row is the index of the one that is read, and startsWith is how its spoken name must
    // begin.
    struct Case {
        const char *list;
        std::function<QWidget *()> make;
        int rows;
        int row;
        QString startsWith;
    };
    const std::vector<Case> cases = {
        {"global search",
         [&]() -> QWidget * {
             state->panels().setIsShowingGlobalSearch(true);
             auto *search = view->findChild<GlobalSearchView *>();
             search->engine().setLocateIndex({}, QStringLiteral("true")); // the file index finds nothing
             QTest::keyClicks(search->field(), QStringLiteral("relatorio"));
             EXPECT_TRUE(QTest::qWaitFor(
                 [&] { return !search->contextResults().isEmpty() && !search->engine().isSearching(); }, 5000));
             return search->findChild<QListWidget *>();
         },
         2, 1, u"relatorio-anual.md, "_s}, // "Do seu trabalho" above the file
        {"remote repositories",
         [&]() -> QWidget * {
             auto *list = new RemoteRepoListView(detector, &holder);
             RemoteRepository repo;
             repo.id = u"github-1"_s;
             repo.name = u"orvane"_s;
             repo.fullName = u"ana/orvane"_s;
             repo.description = u"Terminal e IA"_s;
             repo.language = u"C++"_s;
             repo.stars = 12;
             repo.isPrivate = true;
             repo.updatedAt = QDateTime::currentDateTime();
             list->setRepositories({repo}, {repo.id});
             return list;
         },
         1, 0, u"orvane, privado, Terminal e IA, C++, 12 estrelas, "_s},
        {"pull requests",
         [&]() -> QWidget * {
             auto *list = new PRInboxRowList(&holder);
             auto *column = new QVBoxLayout(list);
             PRInboxService::InboxRow row;
             row.repoName = u"orvane"_s;
             row.pr = {u"github-pr-7"_s, 7, u"Corrige o tema"_s, u"ana"_s, PRStatus::open,
                       QDateTime::currentDateTime(), u"tema"_s, u"main"_s, u"https://example.org/pr/7"_s};
             column->addWidget(new PRInboxRow(row, [] {}, [] {}, list));
             return list;
         },
         1, 0, u"#7, Corrige o tema, orvane, tema \u2192 main, ana, "_s},
        {"completions",
         [&]() -> QWidget * {
             auto *bar = new CommandCompletionBar(&holder);
             CommandCompletion status;
             status.value = u"status"_s;
             CommandCompletion stash = status;
             stash.value = u"stash"_s;
             // Two completions give two rows. The second is a copy of the first with another
             // value, so they differ only in the word they offer.
             bar->setCompletions({status, stash});
             return bar;
         },
         2, 0, u"status, histórico, Tab"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        QWidget *widget = c.make();
        ASSERT_TRUE(widget);
        // Asks Qt for what a screen reader would receive for this widget. The list must have its
        // own role and name, and its rows must be children of it.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(widget);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());
        ASSERT_EQ(list->childCount(), c.rows);
        QAccessibleInterface *row = list->child(c.row);
        ASSERT_EQ(row->role(), QAccessible::ListItem);
        const QString said = row->text(QAccessible::Name);
        // Compares the beginning only, since the repository and the pull request carry the current
        // time and the end of their names may vary with it.
        EXPECT_TRUE(said.startsWith(c.startsWith)) << said.toStdString();
        ASSERT_TRUE(row->actionInterface());
        // Press has to be the single action of a row, so that a screen reader can activate it
        // without a mouse.
        EXPECT_EQ(row->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    }
}

// A click in an explorer pane's listing left the focus on the other pane: the list's
// scroll area handled the release in a filter that ran before the pane's.
TEST_F(RootViewTest, AClickAnywhereInAMosaicPaneFocusesThatPane)
{
    open();
    const QString work = folder(QStringLiteral("mosaico"));
    // An empty file gives the listing at least one row to click, with free space left below it.
    QFile file(work + u"/a.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    state->addMosaicTab(MosaicNode::terminalAndExplorer(work), QStringLiteral("Mosaico"));
    const QUuid tabId = *state->activeTabId();
    MosaicView *mosaic = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (mosaic = view->findChild<MosaicView *>()) != nullptr; }));
    ASSERT_EQ(mosaic->paneViews().size(), 2);
    MosaicPaneView *terminal = mosaic->paneViews()[0];
    MosaicPaneView *explorer = mosaic->paneViews()[1];
    ExplorerListView *list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // A visible list may still be loading. Asking for the row at half a row's height makes
        // sure that there is one where the first click will land.
        list = explorer->findChild<ExplorerListView *>();
        return list && list->isVisible() && list->rowAt(QPoint(20, list->rowHeight() / 2)) >= 0;
    }));
    ASSERT_NE(terminal->terminalView(), nullptr);
    // The focused pane is kept for each tab under the tab's id, so it is read anew after each
    // click for this mosaic.
    const auto focused = [&] { return state->tabList().focusedMosaicPaneIds().value(tabId); };

    // The clicks go explorer, terminal, explorer, so each has to move the focus away from the
    // other pane. Two clicks in a row on one pane would let the second pass without doing
    // anything.
    const struct {
        const char *where;
        QWidget *widget;
        QPoint point;
        MosaicPaneView *pane;
    } clicks[] = {
        {"an explorer row", list->viewport(), QPoint(20, list->rowHeight() / 2), explorer},
        {"the terminal's screen", terminal->terminalView(), QPoint(30, 30), terminal},
        {"the explorer's empty space", list->viewport(), QPoint(20, list->viewport()->height() - 5), explorer},
    };
    for (const auto &click : clicks) {
        QTest::mouseClick(click.widget, Qt::LeftButton, {}, click.point);
        EXPECT_EQ(focused(), click.pane->paneId()) << click.where;
        // The header must agree with the state: the focus can be stored correctly while the pane
        // that is drawn as focused is still the other one.
        EXPECT_TRUE(click.pane->header().isFocused) << click.where;
    }
}
