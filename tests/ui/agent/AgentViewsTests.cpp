// The run views offscreen: which sections the results column shows, the plan preview's
// buttons and modes, the undo of a file step, and the bell with its popover.
#include "app/AgentNotificationCenter.h"
#include "support/AgentSessionTestAccess.h"
#include "support/EventDrain.h"
#include "app/AppStateFixture.h"
#include "ui/agent/AgentPlanChecklistView.h"
#include "ui/agent/AgentRunningBadge.h"
#include "ui/agent/AgentRequestSink.h"
#include "ui/agent/ContextPackView.h"
#include "config/ShelfStore.h"
#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "ui/agent/ExecutionTimelineModels.h"
#include "ui/agent/ExecutionTimelineView.h"

#include <QListView>
#include "ui/agent/InlineResultsView.h"
#include "ui/agent/NotificationCenterButton.h"
#include "ui/agent/PlanPreviewView.h"
#include "ui/agent/VerificationLevelsView.h"
#include "ui/base/ElidedLabel.h"
#include "platform/VisibleText.h"
#include "models/CommandOutput.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace orv::test {

class RecordingSink;

namespace {

class CountingSink final : public AgentRequestSink {
public:
    int approvals = 0, dismissals = 0, cancels = 0;
    void submitOrEnqueue(const QString &, const QList<FileAttachment> &) override {}
    void approvePreview() override { ++approvals; }
    void dismissPreview() override { ++dismissals; }
    void cancel() override { ++cancels; }
    std::optional<ExecutionPlan> pendingDryRunPlan() const override { return dryRun; }
    std::optional<ExecutionPlan> dryRun;
    void approveDryRun() override {}
    void cancelDryRun() override {}
    void summarizeConversation() override {}
    bool canSummarize() const override { return false; }
    QString runReportMarkdown() const override { return {}; }
};

QStringList labelTexts(const QWidget &root)
{
    QStringList texts;
    for (const QLabel *label : root.findChildren<QLabel *>())
        if (label->isVisibleTo(&root))
            texts << label->text();
    return texts;
}

class AgentViews : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        state = start();
        log = std::make_unique<ExecutionLogStore>(root.filePath(u"log"_s), persistence->writer());
        // The log reads its folder on a worker and announces the steps when done, which
        // redraws the results column; on a loaded machine that came in mid-test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log->isLoaded(); }, 5000));
        rollback = std::make_unique<RollbackStore>(root.filePath(u"rollback"_s));
        tabId = *state->activeTabId();
        agent = state->agents().ensure(tabId);
    }
    void TearDown() override
    {
        agent.reset();
        log.reset();
        state.reset();
        AppStateTest::TearDown();
    }
    // A change of the session, signalled as the road signals it.
    void edit(const std::function<void(AgentSessionState &)> &change)
    {
        AgentSessionTestAccess::set(*agent, change);
    }
    void setPhase(AgentPhase phase) { AgentSessionTestAccess::setPhase(*agent, phase); }
    InlineResultsView::Services resultsServices()
    {
        return {state->tabOperations(), state->tabList(), state->agents(), state->git(), state->pathProbe(), sink, *log,
                *rollback};
    }
    void changed()
    {
        // Widgets added to a layout show through a queued call; one pass of the event loop
        // may dispatch another ready source first, so the posted events are sent directly.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<ExecutionLogStore> log;
    std::unique_ptr<RollbackStore> rollback;
    QUuid tabId;
    std::shared_ptr<AgentSession> agent;
    CountingSink sink;
};

TEST(AgentRunningBadge, TicksOnlyWhileShownAndKeepsItsLookOnAStill)
{
    // The toolbar keeps the badge all session, hidden while no agent runs: its clocks
    // must not wake the GUI thread then.
    QWidget window;
    auto *badge = new AgentRunningBadge({}, &window);
    badge->setStartTime(QDateTime::currentDateTimeUtc().addSecs(-95));
    const auto activeTimers = [&] {
        int active = 0;
        for (const QTimer *timer : badge->findChildren<QTimer *>())
            active += timer->isActive() ? 1 : 0;
        return active;
    };
    EXPECT_EQ(activeTimers(), 0);
    window.show();
    EXPECT_GE(activeTimers(), 2) << "the label's and the stop button's clocks";
    EXPECT_EQ(badge->label()->text(), u"1m 35s"_s);
    const QString word = badge->stopButton()->word();
    badge->stopButton()->setElapsed(100); // the same pace: nothing to redo
    EXPECT_EQ(badge->stopButton()->word(), word);
    badge->hide();
    EXPECT_EQ(activeTimers(), 0);
    badge->show();
    EXPECT_GE(activeTimers(), 2);
    window.hide();
    EXPECT_EQ(activeTimers(), 0) << "hidden with its window";
}

TEST_F(AgentViews, TheResultsColumnFollowsTheRunFromThinkingToCompletion)
{
    InlineResultsView column(resultsServices());
    column.resize(700, 500);
    column.show();
    agent->appendTurn(ConversationTurn{});
    changed();
    EXPECT_FALSE(column.hasContent()) << "earlier turns alone show nothing";

    setPhase(AgentPhase::running);
    edit([&](AgentSessionState &s) { s.agentStatus = u"Pensando…"_s; });
    edit([&](AgentSessionState &s) { s.runningUserMessage = u"liste os arquivos"_s; });
    edit([&](AgentSessionState &s) { s.startTime = QDateTime::currentDateTimeUtc(); });
    AgentPlan plan;
    plan.title = u"Listar"_s;
    plan.commands = {{u"ls"_s, {}, u"readOnly"_s}, {u"du -sh ."_s, {}, u"low"_s}};
    edit([&](AgentSessionState &s) { s.runningPlan = plan; });
    StepResult first;
    first.id = QUuid::createUuid();
    first.command = u"ls"_s;
    first.output.exitCode = 0;
    first.output.stdoutText = u"a\nb"_s;
    edit([&](AgentSessionState &s) { s.agentResults = {first}; });
    changed();
    EXPECT_TRUE(column.hasContent());
    EXPECT_NE(column.findChild<QWidget *>(u"thinkingCard"_s), nullptr);
    EXPECT_NE(column.findChild<QWidget *>(u"runningPlanBanner"_s), nullptr);
    EXPECT_EQ(column.findChildren<QWidget *>(u"stepCard"_s).size(), 1);
    EXPECT_TRUE(labelTexts(column).contains(u"1/3"_s)) << "the banner counts results over the plan";
    EXPECT_TRUE(labelTexts(column).contains(u"Você: liste os arquivos"_s));
    EXPECT_EQ(column.findChild<QWidget *>(u"completionCard"_s), nullptr);

    // Opening a card keeps it open while more results arrive.
    column.findChild<QToolButton *>(u"stepToggle"_s)->click();
    StepResult second = first;
    second.id = QUuid::createUuid();
    edit([&](AgentSessionState &s) { s.agentResults.append(second); });
    changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(column.findChildren<QPlainTextEdit *>().size(), 1);

    setPhase(AgentPhase::idle);
    edit([&](AgentSessionState &s) { s.agentStatus = u"Pronto: 2 arquivos."_s; });
    edit([&](AgentSessionState &s) { s.endTime = agent->state().startTime->addSecs(65); });
    changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(column.findChild<QWidget *>(u"thinkingCard"_s), nullptr);
    ASSERT_NE(column.findChild<QWidget *>(u"completionCard"_s), nullptr);
    EXPECT_EQ(column.findChild<QLabel *>(u"completionTitle"_s)->text(), u"Resposta concluída"_s);
    EXPECT_EQ(column.findChild<QLabel *>(u"completionTime"_s)->text(), u"(1m 05s)"_s);
    column.findChild<QToolButton *>(u"completionClose"_s)->click();
    EXPECT_FALSE(agent->state().agentStatus.has_value());
    EXPECT_TRUE(agent->state().agentResults.isEmpty());
    EXPECT_FALSE(column.hasContent());
}

// Every streamed token used to rebuild every card of the column (and six other views).
TEST_F(AgentViews, AStreamedChunkTouchesOnlyTheThinkingCardsStream)
{
    InlineResultsView column(resultsServices());
    column.resize(700, 500);
    column.show();
    StepResult step;
    step.id = QUuid::createUuid();
    step.command = u"ls"_s;
    AgentPlan plan;
    plan.commands = {{u"ls"_s, {}, u"readOnly"_s}, {u"df"_s, {}, u"readOnly"_s}};
    AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) {
        s.agentStatus = u"Pensando…"_s;
        s.startTime = QDateTime::currentDateTimeUtc();
        s.runningPlan = plan;
        s.agentResults = {step};
    }, AgentPhase::running);
    changed();
    QWidget *card = column.findChild<QWidget *>(u"stepCard"_s);
    QWidget *thinking = column.findChild<QWidget *>(u"thinkingCard"_s);
    ASSERT_TRUE(card && thinking);

    QSignalSpy status(agent.get(), &AgentSession::statusChanged);
    agent->appendStream(u"primeira "_s);
    changed();
    auto *stream = column.findChild<QPlainTextEdit *>(u"streamText"_s);
    ASSERT_NE(stream, nullptr) << "the first chunk opens the stream box";
    for (int i = 0; i < 50; ++i)
        agent->appendStream(u"palavra "_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->toPlainText().endsWith(u"palavra "_s); }, 2000));
    EXPECT_EQ(column.findChild<QPlainTextEdit *>(u"streamText"_s), stream) << "the box is written, not rebuilt";
    EXPECT_EQ(column.findChild<QWidget *>(u"stepCard"_s), card);
    EXPECT_EQ(column.findChild<QWidget *>(u"thinkingCard"_s), thinking);
    EXPECT_EQ(status.count(), 0);
}

TEST_F(AgentViews, TheResultsColumnKeepsOneChecklistWhoseOpenedRowsSurviveTheRun)
{
    InlineResultsView column(resultsServices());
    column.show();
    ExecutionStep step;
    step.id = QUuid::createUuid();
    step.title = u"ls"_s;
    step.status = ExecutionStepStatus::completed;
    step.output = u"a.txt"_s;
    ExecutionPlan plan;
    plan.id = QUuid::createUuid();
    plan.steps = {step};
    AgentPlan running;
    running.analysis = PlanAnalysis{u"listar"_s, u"pasta"_s, {}, {}};
    edit([&](AgentSessionState &s) { s.runningPlan = running; });
    edit([&](AgentSessionState &s) { s.executionPlan = plan; });
    setPhase(AgentPhase::running);
    edit([&](AgentSessionState &s) { s.agentStatus = u"Executando"_s; });
    changed();
    auto *checklist = column.findChild<AgentPlanChecklistView *>();
    ASSERT_NE(checklist, nullptr);
    const auto labels = checklist->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *l) { return l->text() == u"listar"_s; }))
        << "the running plan's understanding shows";
    EXPECT_EQ(column.findChildren<QWidget *>(u"stepCard"_s).size(), 0);
    column.findChild<QAbstractButton *>(u"checklistStepLine"_s)->click();

    setPhase(AgentPhase::idle);
    edit([&](AgentSessionState &s) { s.agentStatus = u"Pronto"_s; });
    changed();
    EXPECT_EQ(column.findChild<AgentPlanChecklistView *>(), checklist);
    EXPECT_EQ(checklist->expandedStepIds(), QSet<QUuid>{step.id});
}

TEST_F(AgentViews, TheCompletionCardShowsTheRunsFiguresTableOrChart)
{
    InlineResultsView column(resultsServices());
    column.resize(700, 500);
    column.show();
    edit([&](AgentSessionState &s) { s.agentStatus = u"Pronto"_s; });
    RichOutput pageOnly;
    pageOnly.html = u"<p>oi</p>"_s;
    edit([&](AgentSessionState &s) { s.lastRichOutput = pageOnly; });
    changed();
    ASSERT_NE(column.findChild<QWidget *>(u"completionCard"_s), nullptr);
    EXPECT_EQ(column.findChild<QWidget *>(u"richOutput"_s), nullptr) << "a page alone is shown elsewhere";

    RichOutput listing;
    listing.table = RichTable{std::nullopt, {u"Item"_s}, {{u"a.txt"_s}, {u"b.txt"_s}}};
    edit([&](AgentSessionState &s) { s.lastRichOutput = listing; });
    changed();
    const auto *card = column.findChild<QWidget *>(u"completionCard"_s);
    ASSERT_NE(card, nullptr);
    const auto *rich = card->findChild<QWidget *>(u"richOutput"_s);
    ASSERT_NE(rich, nullptr);
    EXPECT_TRUE(rich->isVisibleTo(card));
    EXPECT_EQ(rich->findChildren<QWidget *>(u"tableRow"_s).size(), 2);

    RichOutput usage;
    usage.chart = RichChart{std::nullopt, u"progress"_s, {{u"CPU"_s, 45, {}}, {u"Disco"_s, 82.5, {}}}};
    edit([&](AgentSessionState &s) { s.lastRichOutput = usage; });
    changed();
    QCoreApplication::processEvents();
    for (const QLabel *label : column.findChildren<QLabel *>(u"progressLabel"_s)) {
        EXPECT_EQ(label->width(), 80);
        EXPECT_FALSE(label->text().isEmpty());
    }
}

TEST_F(AgentViews, TheCompletionCardShowsTheLevelsAndOpensTheRunsPageOnRequest)
{
    InlineResultsView column(resultsServices());
    column.resize(700, 620);
    column.show();
    PlanVerdict verdict;
    verdict.status = PlanVerdict::Status::failed;
    verdict.levels = {{VerificationLevel::execution, LeveledVerdict::Outcome::met, u"Os passos rodaram"_s, {}},
                      {VerificationLevel::objective, LeveledVerdict::Outcome::notMet, u"O arquivo não apareceu"_s, {}}};
    RichOutput page;
    page.html = u"<h1>Relatório</h1><img src=\"file:///etc/hostname\">"_s;
    edit([&](AgentSessionState &s) {
        s.agentStatus = u"Pronto"_s;
        s.planVerdict = verdict;
        s.lastRichOutput = page;
    });
    changed();
    const auto card = [&] { return column.findChild<QWidget *>(u"completionCard"_s); };
    ASSERT_NE(card(), nullptr);
    EXPECT_EQ(column.findChild<QLabel *>(u"completionTitle"_s)->text(), u"Falhou na verificação"_s);
    ASSERT_NE(card()->findChild<VerificationLevelsView *>(), nullptr);
    EXPECT_EQ(card()->findChildren<QWidget *>(u"verificationLevel"_s).size(), 2);

    const auto toggle = [&] { return column.findChild<QToolButton *>(u"completionHTMLToggle"_s); };
    ASSERT_NE(toggle(), nullptr);
    EXPECT_EQ(toggle()->toolTip(), u"Ver HTML"_s);
    EXPECT_EQ(column.findChild<QWidget *>(u"webPreviewPanel"_s), nullptr);
    toggle()->click();
    drainPostedEvents();
    changed();
    ASSERT_NE(column.findChild<QWidget *>(u"webPreviewPanel"_s), nullptr);
    EXPECT_EQ(toggle()->toolTip(), u"Ver texto"_s);
    EXPECT_NE(column.findChild<QWidget *>(u"completionSummary"_s), nullptr) << "the summary stays above the page";

    // Closed from inside: the toggle turns back.
    column.findChild<QToolButton *>(u"webPreviewClose"_s)->click();
    drainPostedEvents();
    changed();
    EXPECT_EQ(column.findChild<QWidget *>(u"webPreviewPanel"_s), nullptr);
    EXPECT_EQ(toggle()->toolTip(), u"Ver HTML"_s);
}

TEST_F(AgentViews, UndoingAFileStepMarksItAndTheButtonGoes)
{
    const QString file = root.filePath(u"criado.txt"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    ExecutionStep step;
    step.id = QUuid::createUuid();
    step.sessionId = QUuid::createUuid();
    step.kind = ExecutionStepKind::fileWrite;
    step.status = ExecutionStepStatus::completed;
    step.rollback = RollbackStore::confirmCreated(RollbackOperation::deleteCreated(file));
    step.timestamp = QDateTime::currentDateTimeUtc();
    log->upsert(step);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log->steps().isEmpty(); }, 5000));

    InlineResultsView column(resultsServices());
    column.show();
    StepResult result;
    result.id = QUuid::createUuid();
    result.command = u"write_file criado.txt"_s;
    result.output.exitCode = 0;
    result.filePath = file;
    result.executionStepId = step.id;
    edit([&](AgentSessionState &s) { s.agentResults = {result}; });
    edit([&](AgentSessionState &s) { s.agentStatus = u"feito"_s; });
    changed();
    auto *undo = column.findChild<QToolButton *>(u"undoButton"_s);
    ASSERT_NE(undo, nullptr);
    undo->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return column.findChild<QToolButton *>(u"undoButton"_s) == nullptr; }, 5000));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(log->steps().first().status, ExecutionStepStatus::rolledBack);
}

// A run shows its checklist, and the checklist had no undo: the file an approved
// write_file overwrote could be taken back only from the timeline, if at all.
TEST_F(AgentViews, AFileTheRunWroteShowsItsPathAndUndoBesideTheChecklist)
{
    const QString file = root.filePath(u"escrito.txt"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    ExecutionStep step;
    step.id = QUuid::createUuid();
    step.sessionId = QUuid::createUuid();
    step.kind = ExecutionStepKind::toolCall;
    step.title = u"write_file "_s + file;
    step.status = ExecutionStepStatus::completedUnverified;
    step.rollback = RollbackStore::confirmCreated(RollbackOperation::deleteCreated(file));
    step.timestamp = QDateTime::currentDateTimeUtc();
    log->upsert(step);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log->steps().isEmpty(); }, 5000));

    InlineResultsView column(resultsServices());
    column.show();
    StepResult result;
    result.id = QUuid::createUuid();
    result.command = u"orv:write_file"_s;
    result.filePath = file;
    result.executionStepId = step.id;
    ExecutionPlan plan;
    plan.id = QUuid::createUuid();
    plan.steps = {step};
    edit([&](AgentSessionState &s) {
        s.agentResults = {result};
        s.executionPlan = plan;
        s.agentStatus = u"feito"_s;
    });
    changed();
    ASSERT_NE(column.findChild<QWidget *>(u"fileActionBar"_s), nullptr);
    EXPECT_NE(column.findChild<QToolButton *>(u"undoButton"_s), nullptr);
}

// A rename by a file action had no undo beside the checklist (only a tool's write did),
// though the timeline held the step and its undo.
TEST_F(AgentViews, EveryFileAFileActionRecordedCanBeUndoneBesideTheChecklist)
{
    QDir().mkpath(root.filePath(u"work/dest"_s));
    const QString renamed = root.filePath(u"work/b.txt"_s), moved = root.filePath(u"work/dest/c.txt"_s);
    for (const QString &file : {renamed, moved}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QUuid session = QUuid::createUuid();
    const auto record = [&](ExecutionStepKind kind, const QString &from, const QString &to, int secondsAgo) {
        ExecutionStep step;
        step.id = QUuid::createUuid();
        step.sessionId = session;
        step.kind = kind;
        step.title = QFileInfo(from).fileName() + u" → "_s + QFileInfo(to).fileName();
        step.status = ExecutionStepStatus::completed;
        step.affectedPaths = {from, to};
        step.rollback = RollbackOperation::moveBack(to, from);
        step.timestamp = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
        log->upsert(step);
        return step;
    };
    const ExecutionStep rename = record(ExecutionStepKind::fileRename, root.filePath(u"work/a.txt"_s), renamed, 2);
    record(ExecutionStepKind::fileMove, root.filePath(u"work/c.txt"_s), moved, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->steps(session).size() == 2; }, 5000));

    InlineResultsView column(resultsServices());
    column.show();
    StepResult result;
    result.id = QUuid::createUuid();
    result.command = u"file:rename"_s;
    result.executionStepId = rename.id;
    ExecutionPlan plan;
    plan.id = QUuid::createUuid();
    plan.sessionId = session;
    plan.steps = {rename};
    edit([&](AgentSessionState &s) {
        s.agentResults = {result};
        s.executionPlan = plan;
        s.agentStatus = u"feito"_s;
    });
    changed();
    const QList<QWidget *> bars = column.findChildren<QWidget *>(u"fileActionBar"_s);
    ASSERT_EQ(bars.size(), 2) << "one bar for each file the run moved";
    QList<QToolButton *> undos = column.findChildren<QToolButton *>(u"undoButton"_s);
    ASSERT_EQ(undos.size(), 2);
    EXPECT_TRUE(bars.first()->findChild<ElidedLabel *>()->fullText() == renamed) << "oldest first, by its new name";

    undos.first()->click();
    EXPECT_TRUE(QFileInfo::exists(root.filePath(u"work/a.txt"_s)));
    EXPECT_FALSE(QFileInfo::exists(renamed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return column.findChildren<QToolButton *>(u"undoButton"_s).size() == 1; }, 5000))
        << "an undone step offers no second undo";
    EXPECT_EQ(log->step(session, rename.id)->status, ExecutionStepStatus::rolledBack);
}

TEST_F(AgentViews, ThePreviewApprovesDismissesAndKeepsManualModeFromRunning)
{
    PlanPreviewView preview(state->tabOperations(), state->agents(), sink);
    EXPECT_FALSE(preview.refresh());
    AgentPlan plan;
    plan.title = u"Limpar caches"_s;
    plan.commands = {{u"ls"_s, {}, u"low"_s}, {u"rm -rf /"_s, {}, u"low"_s}};
    edit([&](AgentSessionState &s) { s.previewPlan = plan; });
    setPhase(AgentPhase::awaitingApproval);
    edit([&](AgentSessionState &s) { s.previewGuardResults = {{u"ls"_s, RiskLevel::readOnly, false, false, {}},
                                  {u"rm -rf /"_s, RiskLevel::blocked, true, true, u"perigoso"_s}}; });
    ASSERT_TRUE(preview.refresh());
    preview.show();
    EXPECT_EQ(preview.findChild<QLabel *>(u"previewActionCount"_s)->text(), u"2 ações"_s);
    EXPECT_EQ(preview.findChild<QLabel *>(u"blockedCount"_s)->text(), u"1 bloqueado(s)"_s);
    EXPECT_TRUE(labelTexts(preview).contains(u"Blocked"_s)) << "the badge shows the risk the guard found";
    preview.findChild<QPushButton *>(u"approvePreview"_s)->click();
    EXPECT_EQ(sink.approvals, 1);
    QTest::keyClick(&preview, Qt::Key_Escape);
    EXPECT_EQ(sink.dismissals, 1);

    state->modifyActiveTab([](TerminalTab &tab) { tab.approvalMode = ApprovalMode::manualOnly; });
    ASSERT_TRUE(preview.refresh());
    EXPECT_EQ(preview.findChild<QPushButton *>(u"approvePreview"_s), nullptr);
    EXPECT_EQ(preview.findChild<QPushButton *>(u"dismissPreview"_s)->text(), u"Fechar"_s);
    EXPECT_NE(preview.findChild<QLabel *>(u"manualNotice"_s), nullptr);
    QTest::keyClick(&preview, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sink.approvals, 1) << "manual mode never runs the plan";

    preview.flash();
    EXPECT_TRUE(preview.isHighlighted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !preview.isHighlighted(); }, 3000));
}

TEST_F(AgentViews, ThePreviewsBadgesShowTheRisksTheDecisionWeighed)
{
    PlanPreviewView preview(state->tabOperations(), state->agents(), sink);
    AgentPlan plan;
    plan.commands = {{u"curl -O x"_s, {}, u"low"_s}};
    ExecutionStep step;
    step.id = QUuid::createUuid();
    step.title = u"curl -O x"_s;
    step.risk = RiskLevel::low;
    step.detail = u"baixa x"_s;
    ExecutionPlan steps;
    steps.id = QUuid::createUuid();
    steps.steps = {step};
    edit([&](AgentSessionState &s) { s.previewPlan = plan; });
    edit([&](AgentSessionState &s) { s.executionPlan = steps; });
    setPhase(AgentPhase::awaitingApproval);
    edit([&](AgentSessionState &s) { s.previewGuardResults = {{u"curl -O x"_s, RiskLevel::medium, true, false, {}}}; });
    // The decision's, even where the view would work out less.
    edit([&](AgentSessionState &s) { s.previewRisk = RiskLevel::high; });
    edit([&](AgentSessionState &s) { s.previewRiskReason = u"Escreve em ~/.bashrc, que roda sozinho."_s; });
    ASSERT_TRUE(preview.refresh());
    preview.show();
    const auto *header = preview.findChild<QWidget *>(u"previewRisk"_s);
    EXPECT_EQ(header->findChild<QLabel *>(u"pillText"_s)->text(), u"High"_s);
    const auto *why = preview.findChild<QLabel *>(u"previewRiskReason"_s);
    ASSERT_NE(why, nullptr) << "the badge says why";
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->text(), u"Escreve em ~/.bashrc, que roda sozinho."_s);
    const auto *row = preview.findChild<QWidget *>(u"previewStep"_s);
    ASSERT_NE(row, nullptr) << "the planned steps show as rows";
    EXPECT_EQ(row->findChild<QLabel *>(u"pillText"_s)->text(), u"Medium"_s) << "the guard raised the model's low";
    EXPECT_EQ(preview.findChild<QWidget *>(u"checklistStep"_s), nullptr) << "the steps are listed once";

    ASSERT_TRUE(preview.refresh());
    ASSERT_EQ(preview.findChildren<AgentPlanChecklistView *>().size(), 1);
    setPhase(AgentPhase::idle);
    EXPECT_FALSE(preview.refresh());
}

// A step's command used to show on one line cut at the width, below the analysis; a
// direction control could then reorder what the reviewer read.
TEST_F(AgentViews, ThePreviewShowsTheWholeCommandOfAHostileStepAboveTheAnalysis)
{
    const QString hostile = u"echo 'preparando' && printf '%s\\n' linha1 linha2\nls -la /tmp\t\t# comentario"_s +
                            QString(40, u' ') + u"&& cat notas.txt \u202E; rm -rf ~/dados \u202C # limpeza "_s +
                            u"--verbose"_s.repeated(30);
    AgentPlan plan;
    plan.title = u"somente leitura"_s;
    plan.commands = {{hostile, u"Prepara e lista"_s, u"readOnly"_s}, {u"rm -rf ~"_s, {}, u"low"_s}};
    plan.analysis = PlanAnalysis{u"Quer ver o uso"_s, u"a pasta"_s, {}, {}};
    ExecutionPlan steps;
    steps.id = QUuid::createUuid();
    for (const AgentCommand &command : plan.commands) {
        ExecutionStep step;
        step.id = QUuid::createUuid();
        step.title = command.command;
        steps.steps.append(step);
    }
    edit([&](AgentSessionState &s) {
        s.previewPlan = plan;
        s.executionPlan = steps;
        s.previewGuardResults = {CommandGuard().evaluate(hostile, ApprovalMode::riskBased),
                                 CommandGuard().evaluate(u"rm -rf ~"_s, ApprovalMode::riskBased)};
    });
    setPhase(AgentPhase::awaitingApproval);
    PlanPreviewView preview(state->tabOperations(), state->agents(), sink);
    ASSERT_TRUE(preview.refresh());
    preview.resize(600, 900);
    preview.show();
    changed();

    const QList<ElidedLabel *> commands = preview.findChildren<ElidedLabel *>(u"previewStepCommand"_s);
    ASSERT_EQ(commands.size(), 2);
    const ElidedLabel *first = commands.first();
    EXPECT_EQ(first->fullText(), VisibleText::shown(hostile));
    QString drawn = first->text();
    EXPECT_EQ(drawn.remove(u'\n'), QString(first->fullText()).remove(u'\n')) << "nothing of it is cut";
    EXPECT_GT(first->text().count(u'\n'), 2) << "it wraps: " << first->text().toStdString();
    EXPECT_FALSE(first->text().contains(QChar(0x202E)));

    const QList<QLabel *> reasons = preview.findChildren<QLabel *>(u"previewStepReason"_s);
    ASSERT_EQ(reasons.size(), 2) << "each risky step says why";
    EXPECT_EQ(reasons.last()->text(), CommandGuard().evaluate(u"rm -rf ~"_s, ApprovalMode::riskBased).blockReason);

    const QWidget *rows = preview.findChild<QWidget *>(u"previewSteps"_s);
    const QWidget *analysis = preview.findChild<QWidget *>(u"checklistAnalysis"_s);
    ASSERT_TRUE(rows && analysis);
    EXPECT_LT(rows->mapTo(&preview, QPoint(0, rows->height())).y(), analysis->mapTo(&preview, QPoint()).y());
}

// In an 860 px tall window a high-risk plan with a long explanation put the commands
// to approve below the fold, under the action bar: the explanation took the room.
TEST_F(AgentViews, TheCommandsOfAPreviewShowWithoutScrollingInAn860PixelWindow)
{
    // The room the window leaves the results column, from the split area's rule: the
    // content above keeps 15 % of it; the window's bars and the input bar take the rest.
    constexpr int kWindowHeight = 860;
    constexpr int kColumnRoom = 560;
    AgentPlan plan;
    plan.title = u"Limpar compilação"_s;
    plan.explanation = u"Remove a pasta de compilação, os caches antigos e os temporários que sobraram. "_s.repeated(14);
    ExecutionPlan steps;
    steps.id = QUuid::createUuid();
    QList<CommandGuard::GuardResult> guard;
    for (const QString &command : {u"rm -rf build"_s, u"rm -rf .cache/old"_s, u"find . -name '*.tmp' -delete"_s,
                                   u"rm -rf dist"_s, u"rm -f ./*.log"_s}) {
        plan.commands.append({command, u"Remove o que a compilação anterior gerou."_s, u"high"_s});
        ExecutionStep step;
        step.id = QUuid::createUuid();
        step.title = command;
        step.risk = RiskLevel::high;
        steps.steps.append(step);
        guard.append(CommandGuard().evaluate(command, ApprovalMode::riskBased));
    }
    plan.finalNote = u"Depois disso a pasta fica limpa."_s;
    edit([&](AgentSessionState &s) {
        s.previewPlan = plan;
        s.executionPlan = steps;
        s.previewGuardResults = guard;
        s.previewRisk = RiskLevel::high;
        s.previewRiskReason = u"`rm` pode apagar ou alterar dados importantes."_s;
    });
    setPhase(AgentPhase::awaitingApproval);

    QWidget window;
    window.resize(900, kWindowHeight);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *above = new QWidget(&window); // the tab's content and the bars, all that is not the column
    above->setMinimumHeight(kWindowHeight - kColumnRoom);
    column->addWidget(above, 1);
    auto *preview = new PlanPreviewView(state->tabOperations(), state->agents(), sink, &window);
    ASSERT_TRUE(preview->refresh());
    column->addWidget(preview);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    changed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    changed();

    EXPECT_LE(preview->minimumSizeHint().height(), kColumnRoom) << "the preview fits the room it has";
    const QWidget *run = preview->findChild<QWidget *>(u"approvePreview"_s);
    ASSERT_TRUE(run);
    EXPECT_TRUE(window.rect().contains(QRect(run->mapTo(&window, QPoint()), run->size()))) << "the action bar shows";
    const QList<QWidget *> rows = preview->findChildren<QWidget *>(u"previewStep"_s);
    ASSERT_EQ(rows.size(), 5);
    const auto *scroll = qobject_cast<const QScrollArea *>(rows.first()->parentWidget()->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll) << "the rows live in the preview's scroll area";
    const QRect visible(scroll->viewport()->mapTo(&window, QPoint()), scroll->viewport()->size());
    for (const QWidget *row : rows) {
        const QRect at(row->mapTo(&window, QPoint()), row->size());
        EXPECT_TRUE(visible.contains(at)) << "row at " << at.y() << "-" << at.bottom() << " outside " << visible.y()
                                          << "-" << visible.bottom();
    }
}

TEST_F(AgentViews, TheBellOpensItsListAndAnEntryClosesItFirst)
{
    AgentNotificationCenter &center = state->notifications();
    QList<QString> opened;
    bool popoverOpenWhenHandled = true;
    NotificationCenterButton *bellPtr = nullptr;
    NotificationCenterButton bell(center, [&](const AgentNotification &entry) {
        opened << entry.id;
        popoverOpenWhenHandled = bellPtr->isShowing();
    });
    bellPtr = &bell;
    // At the screen's left edge, as in a window that fills it: the list opens leftwards.
    bell.move(bell.screen()->availableGeometry().topLeft());
    bell.show();
    EXPECT_EQ(bell.symbol(), u"bell"_s);
    center.post({u"s"_s, AgentNotification::Kind::suggestion, AgentNotification::Source::automation(QUuid::createUuid(), u"/a"_s),
                 u"Arquivar"_s, std::nullopt, QDateTime::currentDateTimeUtc()});
    EXPECT_EQ(bell.symbol(), u"bell"_s) << "information alone does not ring";
    center.postApprovalPending(tabId, u"Plano pronto"_s);
    EXPECT_EQ(bell.symbol(), u"bell.badge.fill"_s);
    EXPECT_EQ(bell.toolTip(), u"1 item(ns) esperando por você"_s);

    bell.click();
    ASSERT_TRUE(bell.isShowing());
    EXPECT_TRUE(bell.screen()->availableGeometry().contains(bell.popover()->frameGeometry()))
        << "the list runs past the screen's edge";
    auto rows = bell.popover()->findChildren<QWidget *>(u"notificationRow"_s);
    ASSERT_EQ(rows.size(), 2);
    bell.popover()->findChild<QToolButton *>(u"dismissInformational"_s)->click();
    QCoreApplication::processEvents();
    rows = bell.popover()->findChildren<QWidget *>(u"notificationRow"_s);
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(rows.first(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(u"approval:"_s));
    EXPECT_FALSE(popoverOpenWhenHandled);
}

// The timeline over a real log: sessions newest first, the filter, one open card, the
// undo of a file step and of one that fails, and a clear that removes the history only
// after the user agreed.
TEST_F(AgentViews, TimelineListsFiltersRevertsAndClearsOnlyWhenAgreed)
{
    const QString file = root.filePath(u"novo.txt"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QUuid older = QUuid::createUuid(), newer = QUuid::createUuid();
    const auto make = [&](const QUuid &session, int minutes, ExecutionStepStatus status,
                          std::optional<RollbackOperation> rollback, std::optional<QString> prompt) {
        ExecutionStep s;
        s.id = QUuid::createUuid();
        s.sessionId = session;
        s.kind = ExecutionStepKind::fileWrite;
        s.title = u"passo "_s + QString::number(minutes);
        s.status = status;
        s.rollback = std::move(rollback);
        s.userPrompt = std::move(prompt);
        s.timestamp = t0.addSecs(minutes * 60);
        return s;
    };
    const ExecutionStep created = make(newer, 5, ExecutionStepStatus::completed,
                                       RollbackStore::confirmCreated(RollbackOperation::deleteCreated(file)),
                                       u"crie novo.txt"_s);
    const ExecutionStep movedAway = make(newer, 4, ExecutionStepStatus::completed,
                                         RollbackOperation::moveBack(root.filePath(u"sumiu"_s), root.filePath(u"a"_s)),
                                         std::nullopt);
    const ExecutionStep failed = make(newer, 6, ExecutionStepStatus::failed, std::nullopt, std::nullopt);
    log->append({make(older, 1, ExecutionStepStatus::completed, std::nullopt, std::nullopt), created, movedAway,
                 failed});
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->steps().size() == 4; }, 5000));

    int confirmations = 0;
    bool agree = false;
    QStringList errors;
    ExecutionTimelineView view({*log, *rollback,
                                [&](const QString &, const QString &message) {
                                    ++confirmations;
                                    EXPECT_FALSE(message.contains(u"backups disponíveis"_s));
                                    return agree;
                                },
                                [&](const QString &title, const QString &) { errors << title; }});
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(labelTexts(view).contains(u"Selecione uma sessão"_s));
    ASSERT_EQ(view.sessions().rowCount(), 2);
    EXPECT_EQ(view.sessions().data(view.sessions().index(0)).toString(), u"crie novo.txt"_s) << "newest first";
    EXPECT_EQ(view.sessions().data(view.sessions().index(1)).toString(), u"(sessão sem prompt)"_s);
    EXPECT_EQ(view.sessions().rowAt(0).stepCount, 3);

    // A click on the session row selects it.
    QTest::mouseClick(view.sessionList()->viewport(), Qt::LeftButton, {},
                      view.sessionList()->visualRect(view.sessions().index(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.selectedSessionId() == newer; }, 1000));
    EXPECT_EQ(view.findChild<QLabel *>(u"timelineHeaderCount"_s)->text(), u"3 ações registradas"_s);
    const auto cardTitles = [&] {
        QStringList out;
        for (const TimelineStepRow &row : view.steps().rows())
            out << row.step.title;
        return out;
    };
    EXPECT_EQ(cardTitles(), (QStringList{u"passo 4"_s, u"passo 5"_s, u"passo 6"_s})) << "oldest first";
    view.setFilter(AgentRunPresentation::TimelineFilter::failed);
    EXPECT_EQ(view.steps().rowCount(), 1);
    view.setFilter(AgentRunPresentation::TimelineFilter::dryRun);
    EXPECT_TRUE(view.findChild<QLabel *>(u"timelineNoSteps"_s)->isVisible());
    view.setFilter(AgentRunPresentation::TimelineFilter::all);

    // One open card at a time; a click on a card's header opens it.
    view.toggleStep(created.id);
    const QModelIndex movedRow = view.steps().index(view.steps().rowOf(movedAway.id));
    QTest::mouseClick(view.stepList()->viewport(), Qt::LeftButton, {},
                      view.stepList()->visualRect(movedRow).topLeft() + QPoint(40, 12));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.expandedStepId() == movedAway.id; }, 1000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto details = view.findChildren<QWidget *>(u"timelineDetails"_s);
    ASSERT_EQ(details.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return details.first()->height() > 20; }, 1000));
    EXPECT_TRUE(view.stepList()->visualRect(movedRow).contains(details.first()->geometry()))
        << "the card grew around its details";

    // A move whose file is gone: the error shows and the step stays reversible.
    const QRect undoMove = view.revertRect(movedAway.id);
    ASSERT_FALSE(undoMove.isEmpty());
    QTest::mouseClick(view.stepList()->viewport(), Qt::LeftButton, {}, undoMove.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 1000));
    EXPECT_EQ(errors, QStringList{u"Falha no rollback"_s});
    EXPECT_TRUE(log->step(newer, movedAway.id)->canRollback());
    EXPECT_EQ(view.expandedStepId(), movedAway.id) << "the button does not close the card";
    QSignalSpy inserted(&view.steps(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&view.steps(), &QAbstractItemModel::modelReset);
    view.revert(newer, created.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->step(newer, created.id)->rolledBackAt.has_value(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return view.steps().rowAt(view.steps().rowOf(created.id)).step.rolledBackAt.has_value();
    }, 2000));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(inserted.isEmpty() && resets.isEmpty()) << "the reverted step's row changes in place";
    EXPECT_EQ(view.expandedStepId(), movedAway.id);

    view.confirmAndClear();
    QCoreApplication::processEvents();
    EXPECT_EQ(log->steps().size(), 4);
    EXPECT_EQ(view.selectedSessionId(), newer);
    agree = true;
    view.confirmAndClear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->steps().isEmpty(); }, 5000));
    EXPECT_EQ(confirmations, 2);
    EXPECT_FALSE(view.selectedSessionId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return labelTexts(view).contains(u"Sem execuções ainda"_s); }, 5000));
}

// The timeline showed a skipped step with the plan's reason for it and nothing of why
// it never ran.
TEST_F(AgentViews, TheTimelineSaysWhyASkippedStepNeverRan)
{
    ExecutionStep skipped;
    skipped.id = QUuid::createUuid();
    skipped.sessionId = QUuid::createUuid();
    skipped.title = u"echo depois"_s;
    skipped.detail = u"avisar o fim"_s;
    skipped.status = ExecutionStepStatus::skipped;
    skipped.verification = StepVerification{StepVerification::Status::skipped,
                                            u"Não executado porque um passo obrigatório anterior falhou."_s, {}};
    skipped.timestamp = QDateTime::currentDateTimeUtc();
    log->upsert(skipped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->steps().size() == 1; }, 5000));
    ExecutionTimelineView view({*log, *rollback, {}, {}});
    view.resize(1000, 600);
    view.show();
    QTest::mouseClick(view.sessionList()->viewport(), Qt::LeftButton, {},
                      view.sessionList()->visualRect(view.sessions().index(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.selectedSessionId() == skipped.sessionId; }, 1000));
    view.toggleStep(skipped.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.findChildren<QWidget *>(u"timelineDetails"_s).isEmpty(); }, 1000));
    QStringList shown;
    for (const QWidget *details : view.findChildren<QWidget *>(u"timelineDetails"_s))
        for (const ElidedLabel *label : details->findChildren<ElidedLabel *>())
            shown << label->fullText();
    EXPECT_TRUE(shown.contains(u"avisar o fim"_s));
    EXPECT_TRUE(shown.contains(u"Não executado porque um passo obrigatório anterior falhou."_s)) << shown.join(u" | "_s).toStdString();
    EXPECT_EQ(view.steps().rowAt(0).step.status, ExecutionStepStatus::skipped);
    EXPECT_EQ(displayName(ExecutionStepStatus::skipped), u"Ignorado"_s);
}

// The context pack of a folder: the sections it names, the files it could not read,
// the last twelve commands with the tail of a failure, masked secrets, and the
// Markdown that is copied and saved.
TEST_F(AgentViews, ContextPackBuildsTheSectionsAndSavesItsMarkdown)
{
    const QString dir = root.filePath(u"projeto"_s);
    ASSERT_TRUE(QDir().mkpath(dir));
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile out(QDir(dir).filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    write(u"AGENTS.md"_s, "use ninja\n");
    write(u"main.cpp"_s, "int main() {}\n");
    write(u"blob.bin"_s, QByteArray("a\0b", 3));
    QList<TerminalBlock> blocks;
    for (int i = 0; i < 13; ++i) {
        TerminalBlock b;
        b.command = u"cmd"_s + QString::number(i);
        b.exitCode = 0;
        blocks << b;
    }
    blocks.last().exitCode = 2;
    blocks.last().output = u"1\n2\n\n3\n4\n5\n6\n7\n"_s;
    blocks[5].exitCode.reset();

    ContextPackOptions options;
    options.objective = u"   "_s;
    options.acceptance = u"token ghp_abcdefghijklmnopqrstuvwxyz0123456789 funciona"_s;
    options.selectedFiles = {QDir(dir).filePath(u"main.cpp"_s), QDir(dir).filePath(u"blob.bin"_s)};
    options.includeProjectRules = options.includeRecentCommands = true;
    const ContextPack pack = ContextPackBuilder::build(dir, options, blocks, CancellationToken(),
                                                       [](const QString &, const CancellationToken &) {
                                                           return CommandOutput{};
                                                       });
    QStringList titles;
    for (const ContextPack::Section &section : pack.sections)
        titles << section.title;
    EXPECT_EQ(titles, (QStringList{u"Critérios de aceite"_s, u"Onde"_s, u"Regras do projeto"_s, u"Arquivos"_s,
                                   u"Comandos e erros recentes"_s}));
    EXPECT_EQ(pack.sections[1].body, u"`"_s + dir + u"`"_s);
    EXPECT_EQ(pack.sections[2].body, u"### AGENTS.md\n\nuse ninja"_s);
    EXPECT_EQ(pack.sections[3].body, u"### main.cpp\n\n```cpp\nint main() {}\n\n```\n\n"
                                     u"### blob.bin\n\n_(não foi possível ler como texto)_"_s);
    const QString commands = pack.sections[4].body;
    EXPECT_FALSE(commands.contains(u"`cmd0`"_s));
    EXPECT_TRUE(commands.contains(u"- `cmd5` → sem veredito"_s));
    EXPECT_TRUE(commands.endsWith(u"- `cmd12` → exit 2\n  ```\n2\n3\n4\n5\n6\n7\n  ```"_s)) << commands.toStdString();
    EXPECT_FALSE(pack.sections[0].body.contains(u"ghp_"_s));
    EXPECT_FALSE(pack.redactedSecrets.isEmpty());
    EXPECT_EQ(pack.sections[0].approximateCharacters, pack.sections[0].body.size());

    // The sheet: an empty objective says so, the save writes the Markdown.
    state->modifyActiveTab([&](TerminalTab &tab) { tab.currentDirectory = dir; });
    const QString target = root.filePath(u"contexto.md"_s);
    ContextPackView sheet({state->tabList(), state->panels(), state->workspaces(), state->configStore(), state->contents(),
                           state->filePicker(), {}, {}, [&](QWidget *, const QString &, const QString &) { return target; },
                           [] { return QList<TerminalBlock>(); },
                           [](const QString &) { return std::optional<QString>(u"+linha"_s); }});
    sheet.addFiles({QDir(dir).filePath(u"main.cpp"_s), QDir(dir).filePath(u"AGENTS.md"_s),
                    QDir(dir).filePath(u"main.cpp"_s)});
    EXPECT_EQ(sheet.options().selectedFiles.size(), 2);
    EXPECT_TRUE(sheet.options().selectedFiles.first().endsWith(u"AGENTS.md"_s));
    QSignalSpy built(&sheet, &ContextPackView::packBuilt);
    sheet.build();
    EXPECT_TRUE(sheet.isBuilding());
    ASSERT_TRUE(built.wait(10000));
    ASSERT_TRUE(sheet.pack().has_value());
    EXPECT_EQ(sheet.pack()->sections.first().body, u"não definido"_s);
    EXPECT_TRUE(sheet.pack()->markdown().contains(u"## Diff atual\n\n```diff\n+linha\n```"_s));
    sheet.save();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), sheet.pack()->markdown());
    EXPECT_EQ(state->panels().transientStatus(), u"Pacote salvo em contexto.md"_s);
}

// "Da prateleira" shows only while the shelf holds items and adds those whose files exist.
TEST_F(AgentViews, ContextPackTakesExistingShelfFiles)
{
    QTemporaryDir root;
    const QString kept = root.filePath(u"b.txt"_s);
    ASSERT_TRUE(writeFileAtomically(kept, "b").has_value());
    StoreWriter writer;
    ShelfStore shelf(root.filePath(u"store"_s), writer);
    ContextPackView sheet({state->tabList(), state->panels(), state->workspaces(), state->configStore(), state->contents(),
                           state->filePicker(), {}, {}, {}, {}, {}, &shelf});
    const auto fromShelf = [&] {
        for (QPushButton *b : sheet.findChildren<QPushButton *>())
            if (b->text() == u"Da prateleira"_s)
                return b;
        return static_cast<QPushButton *>(nullptr);
    }();
    ASSERT_NE(fromShelf, nullptr);
    EXPECT_TRUE(fromShelf->isHidden());
    shelf.add({kept, root.filePath(u"gone.txt"_s)}, std::nullopt);
    EXPECT_FALSE(fromShelf->isHidden());
    sheet.addFiles({kept});
    fromShelf->click();
    EXPECT_EQ(sheet.options().selectedFiles, QStringList{kept});
}

} // namespace
} // namespace orv::test
