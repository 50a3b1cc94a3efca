// The questions a run asks the user: the sudo sheet and the missing-tool card open for
// the active tab's question, hand the answer to the waiting run once, and close when the
// question is answered elsewhere.
#include "app/AgentSessions.h"
#include "app/AppStateFixture.h"
#include "support/AgentSessionTestAccess.h"
#include "support/InMemorySecretStore.h"
#include "terminal/SudoManager.h"
#include "ui/agent/AgentQuestionSheets.h"
#include "ui/agent/ToolInstallPromptView.h"
#include "ui/terminal/SudoPromptView.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// Runs the sheets against a real AppState and the session of its active tab. Tests do not start an
// agent run; they put the question into the session's state and watch the sheet, the state and the
// answer.
class QuestionSheets : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        app = start();
        agent = app->agents().ensure(*app->activeTabId());
        host.resize(900, 620);
        host.show();
        // Built last, because it is handed the agents, the sudo manager and the host that the
        // lines above prepared.
        sheets = new AgentQuestionSheets(app->agents(), sudo, host);
    }
    // The sheets go first, while the agents, the sudo manager and the host they were given still
    // exist. The session reference and then the state follow, and the base fixture comes last.
    void TearDown() override
    {
        delete sheets;
        agent.reset();
        app.reset();
        AppStateTest::TearDown();
    }
    // The second call is needed because a plain sendPostedEvents does not carry out deleteLater
    // when no event loop is running. Without it a closed sheet could still be found.
    static void flush()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Finds a button by its exact text and returns null when there is none, so a changed caption
    // shows up as a failed lookup.
    static QPushButton *button(const QWidget &root, const QString &text)
    {
        for (QPushButton *b : root.findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // Sets the request and the matching phase in one step, then flushes, so that a sheet opened by
    // the change exists when this returns.
    void ask(const SudoPasswordRequest &request)
    {
        AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) { s.pendingSudoRequest = request; },
                                    AgentPhase::awaitingSudo);
        flush();
    }

    std::unique_ptr<AppState> app;
    std::shared_ptr<AgentSession> agent;
    // Declared before the sudo manager, which is initialised with it. Members are destroyed in
    // reverse order, so the store also outlives the manager.
    InMemorySecretStore secrets;
    SudoManager sudo{secrets};
    QWidget host;
    AgentQuestionSheets *sheets = nullptr;
};

TEST_F(QuestionSheets, TheSudoSheetAnswersTheWaitingRunOnceAndCloses)
{
    // The session gets a copy of this request. The test keeps its own and sees the answer through
    // it, so copies of a continuation must share one outcome.
    const SudoPasswordRequest request{u"sudo true"_s, SudoContinuation()};
    ask(request);
    QDialog *sheet = sheets->sudoSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    auto *field = sheet->findChild<QLineEdit *>(u"passwordField"_s);
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, u"segredo"_s);
    // Return in the field submits the sheet; no button is pressed in this test.
    QTest::keyClick(field, Qt::Key_Return);
    flush();

    // Asserted before wait(), so that a question left unanswered fails here and the test does not
    // go on to wait for it.
    ASSERT_TRUE(request.continuation.isResumed());
    const SudoPasswordResponse answer = request.continuation.wait();
    EXPECT_EQ(answer.password, u"segredo"_s);
    // The option to save was not touched, so a typed password alone must not ask for it to be
    // stored.
    EXPECT_FALSE(answer.save);
    EXPECT_FALSE(agent->state().pendingSudoRequest);
    EXPECT_EQ(sheets->sudoSheet(), nullptr);
}

TEST_F(QuestionSheets, AQuestionAnsweredElsewhereClosesItsSheetWithoutASecondAnswer)
{
    const SudoPasswordRequest first{u"sudo true"_s, SudoContinuation()};
    ask(first);
    // Closing may delete the dialog during the flush. QPointer then turns null, where a raw
    // pointer would dangle in the check below.
    QPointer<QDialog> sheet = sheets->sudoSheet();
    ASSERT_NE(sheet, nullptr);
    // The tab's stop answers the question with a refusal and takes it away.
    agent->cancel();
    flush();
    EXPECT_TRUE(first.continuation.isResumed());
    // A refusal is an answer without a password, so the waiting side is resumed either way.
    EXPECT_FALSE(first.continuation.wait().password);
    EXPECT_TRUE(!sheet || !sheet->isVisible());

    // A later question gets a sheet of its own.
    const SudoPasswordRequest second{u"sudo ls"_s, SudoContinuation()};
    ask(second);
    ASSERT_NE(sheets->sudoSheet(), nullptr);
    // Opening the second sheet must not answer it: the refusal given to the first question stays
    // with that question.
    EXPECT_FALSE(second.continuation.isResumed());
    sheets->sudoSheet()->reject(); // Escape: a refusal
    flush();
    EXPECT_TRUE(second.continuation.isResumed());
    EXPECT_FALSE(second.continuation.wait().password);
}

TEST_F(QuestionSheets, TheMissingToolCardSendsOneAnswerAndClosingItSkips)
{
    MissingToolInfo info;
    info.toolName = u"wget"_s;
    info.failedCommand = u"wget https://example.org"_s;
    info.installSuggestion = ToolInstallSuggestion{u"sudo apt-get install -y wget"_s, u"baixa arquivos"_s,
                                                   RiskLevel::medium, u"curl -L"_s, MissingToolKind::aptPackage};
    // Both rounds append to this one list, so it shows the total number of answers as well as
    // their order. The continuations hold a reference to it, so it is declared outside the lambda.
    QList<ToolInstallResponse> answers;
    const auto askTool = [&] {
        // Each question gets a resolver of its own, so the answer given in the first round does
        // not block the one in the second. The request in the state shares ownership and keeps it
        // alive after the lambda returns.
        auto resolver = std::make_shared<ToolInstallResolver>();
        resolver->setContinuation([&answers](ToolInstallResponse r) { answers.append(r); });
        AgentSessionTestAccess::set(*agent, [&](AgentSessionState &s) { s.pendingToolInstall = ToolInstallRequest{info, resolver}; },
                                    AgentPhase::awaitingToolInstall);
        flush();
    };

    askTool();
    QDialog *sheet = sheets->toolSheet();
    ASSERT_NE(sheet, nullptr);
    auto *card = sheet->findChild<ToolInstallPromptView *>();
    ASSERT_NE(card, nullptr);
    // Read right after opening, so this is the value the countdown starts from.
    EXPECT_EQ(card->secondsRemaining(), 90);
    QPushButton *alternative = button(*card, u"Usar alternativa"_s);
    ASSERT_NE(alternative, nullptr);
    EXPECT_EQ(button(*card, u"Instalar"_s)->toolTip(), u"sudo apt-get install -y wget"_s);
    // The two clicks come with no flush between them, so the second arrives before posted clean-up
    // has run. It must not add a second answer to the list.
    alternative->click();
    alternative->click();
    flush();
    EXPECT_EQ(answers, QList<ToolInstallResponse>{ToolInstallResponse::useAlternative});
    EXPECT_FALSE(agent->state().pendingToolInstall);
    EXPECT_EQ(sheets->toolSheet(), nullptr);

    askTool();
    ASSERT_NE(sheets->toolSheet(), nullptr);
    // Closing the card without choosing counts as skip. The list still holds the first round's
    // answer, so two entries are expected.
    sheets->toolSheet()->reject();
    flush();
    EXPECT_EQ(answers, (QList<ToolInstallResponse>{ToolInstallResponse::useAlternative, ToolInstallResponse::skip}));
}

} // namespace
} // namespace orv::test
