// The run views offscreen: which sections the results column shows, the plan preview's
// buttons and modes, the undo of a file step, and the bell with its popover.
#include "app/AgentNotificationCenter.h"
#include "app/AppStateFixture.h"
#include "ui/agent/AgentRequestSink.h"
#include "ui/agent/InlineResultsView.h"
#include "ui/agent/NotificationCenterButton.h"
#include "ui/agent/PlanPreviewView.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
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
        log = std::make_unique<ExecutionLogStore>(root.filePath(u"log"_s));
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
    void changed()
    {
        state->agents().notifyChanged();
        QCoreApplication::processEvents(); // widgets added to a layout show on the next turn
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<ExecutionLogStore> log;
    std::unique_ptr<RollbackStore> rollback;
    QUuid tabId;
    std::shared_ptr<TabAgentState> agent;
    CountingSink sink;
};

TEST_F(AgentViews, TheResultsColumnFollowsTheRunFromThinkingToCompletion)
{
    InlineResultsView column({*state, sink, *log, *rollback});
    column.resize(700, 500);
    column.show();
    agent->conversationTurns.append(ConversationTurn{});
    changed();
    EXPECT_FALSE(column.hasContent()) << "earlier turns alone show nothing";

    agent->isAgentRunning = true;
    agent->agentStatus = u"Pensando…"_s;
    agent->runningUserMessage = u"liste os arquivos"_s;
    agent->startTime = QDateTime::currentDateTimeUtc();
    AgentPlan plan;
    plan.title = u"Listar"_s;
    plan.commands = {{u"ls"_s, {}, u"readOnly"_s}, {u"du -sh ."_s, {}, u"low"_s}};
    agent->runningPlan = plan;
    StepResult first;
    first.id = QUuid::createUuid();
    first.command = u"ls"_s;
    first.output.exitCode = 0;
    first.output.stdoutText = u"a\nb"_s;
    agent->agentResults = {first};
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
    agent->agentResults.append(second);
    changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(column.findChildren<QPlainTextEdit *>().size(), 1);

    agent->isAgentRunning = false;
    agent->agentStatus = u"Pronto: 2 arquivos."_s;
    agent->endTime = agent->startTime->addSecs(65);
    changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(column.findChild<QWidget *>(u"thinkingCard"_s), nullptr);
    ASSERT_NE(column.findChild<QWidget *>(u"completionCard"_s), nullptr);
    EXPECT_EQ(column.findChild<QLabel *>(u"completionTitle"_s)->text(), u"Resposta concluída"_s);
    EXPECT_EQ(column.findChild<QLabel *>(u"completionTime"_s)->text(), u"(1m 05s)"_s);
    column.findChild<QToolButton *>(u"completionClose"_s)->click();
    EXPECT_FALSE(agent->agentStatus.has_value());
    EXPECT_TRUE(agent->agentResults.isEmpty());
    EXPECT_FALSE(column.hasContent());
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

    InlineResultsView column({*state, sink, *log, *rollback});
    column.show();
    StepResult result;
    result.id = QUuid::createUuid();
    result.command = u"write_file criado.txt"_s;
    result.output.exitCode = 0;
    result.filePath = file;
    result.executionStepId = step.id;
    agent->agentResults = {result};
    agent->agentStatus = u"feito"_s;
    changed();
    auto *undo = column.findChild<QToolButton *>(u"undoButton"_s);
    ASSERT_NE(undo, nullptr);
    undo->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return column.findChild<QToolButton *>(u"undoButton"_s) == nullptr; }, 5000));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(log->steps().first().status, ExecutionStepStatus::rolledBack);
}

TEST_F(AgentViews, ThePreviewApprovesDismissesAndKeepsManualModeFromRunning)
{
    PlanPreviewView preview(*state, sink);
    EXPECT_FALSE(preview.refresh());
    AgentPlan plan;
    plan.title = u"Limpar caches"_s;
    plan.commands = {{u"ls"_s, {}, u"low"_s}, {u"rm -rf /"_s, {}, u"low"_s}};
    agent->previewPlan = plan;
    agent->isShowingPlanPreview = true;
    agent->previewGuardResults = {{u"ls"_s, RiskLevel::readOnly, false, false, {}},
                                  {u"rm -rf /"_s, RiskLevel::blocked, true, true, u"perigoso"_s}};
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

} // namespace
} // namespace orv::test
