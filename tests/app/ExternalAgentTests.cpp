// Outside coding agents seen in terminal blocks: which lines start one, what their
// output says, and what the monitor reports.
#include "app/AgentNotificationCenter.h"
#include "app/AppStateFixture.h"
#include "integration/ExternalAgentMonitor.h"
#include "terminal/TerminalSessionManager.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

using AgentKind = ExternalAgent::Kind;
using AgentStatus = ExternalAgent::Status;

TEST(ExternalAgentDetector, RecognisesTheToolsByTheirProgramNameOnly)
{
    // A path before the program, leading assignments, an earlier command joined by && and a bash
    // -c string are looked through: "/opt/homebrew/bin/codex exec" gives codex. Launchers such as
    // npx and env are not, an argument of echo doesn't count, and the match is case-sensitive.
    const struct {
        QString line;
        std::optional<AgentKind> kind;
    } cases[] = {
        {u"claude"_s, AgentKind::claudeCode},
        {u"claude-code --resume abc"_s, AgentKind::claudeCode},
        {u"/opt/homebrew/bin/codex exec 'fix it'"_s, AgentKind::codex},
        {u"DEBUG=1 gemini"_s, AgentKind::geminiCLI},
        {u"cd ~/src/app && opencode"_s, AgentKind::openCode},
        {u"bash -c 'codex'"_s, AgentKind::codex},
        {u"npx opencode"_s, std::nullopt},
        {u"env claude"_s, std::nullopt},
        {u"Claude"_s, std::nullopt},
        {u"echo codex"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    // Optionals are compared, so a missed tool and a wrongly detected one both fail.
    for (const auto &c : cases)
        EXPECT_EQ(ExternalAgentDetector::detect(c.line), c.kind) << c.line.toStdString();
}

TEST(ExternalAgentDetector, TheOutputTailDecidesTheStatusApprovalFirst)
{
    // Long enough to push a phrase before it out of the tail that is examined while the agent
    // runs.
    const QString filler(600, u'x');
    // A running agent is judged by the end of its output, so "[y/n]" followed by 600 characters is
    // just work. Once it has ended, the filler no longer hides a failure phrase, and an unanswered
    // question no longer counts: "[y/n]" then gives done. Case and accents are ignored, so
    // "Dígite" is found as "digite".
    const struct {
        const char *name;
        QString output;
        bool alive;
        AgentStatus status;
    } cases[] = {
        {"approval question in title case", u"Edit file?\nDo You Want To Proceed (Y/N)"_s, true, AgentStatus::awaitingApproval},
        {"approval wins over failure", u"fatal error: x\n[y/n]"_s, true, AgentStatus::awaitingApproval},
        {"input", u"Waiting for input…"_s, true, AgentStatus::needsInput},
        {"portuguese input, accents folded", u"Dígite sua mensagem"_s, true, AgentStatus::needsInput},
        {"failure while running", u"Traceback (most recent call last):"_s, true, AgentStatus::failed},
        {"approval scrolled out of the tail", u"[y/n]"_s + filler, true, AgentStatus::working},
        {"plain work", u"thinking"_s, true, AgentStatus::working},
        {"ended with a failure anywhere", u"fatal error"_s + filler, false, AgentStatus::failed},
        {"ended cleanly", u"[y/n]"_s, false, AgentStatus::done},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExternalAgentDetector::status(c.output, c.alive), c.status) << c.name;
}

TEST(ExternalAgentDetector, OnlyQuestionsAndFailuresDemandAttention)
{
    for (AgentStatus s : {AgentStatus::needsInput, AgentStatus::awaitingApproval, AgentStatus::failed})
        EXPECT_TRUE(ExternalAgent::demandsAttention(s)) << ExternalAgent::toRaw(s).toStdString();
    for (AgentStatus s : {AgentStatus::working, AgentStatus::done, AgentStatus::unknown})
        EXPECT_FALSE(ExternalAgent::demandsAttention(s)) << ExternalAgent::toRaw(s).toStdString();
}

// Collects what the monitor reports, in order. The list is declared before the monitor because the
// monitor's callback appends to it: members are built in this order and destroyed in reverse.
class ExternalAgentMonitorTest : public ::testing::Test {
protected:
    QList<ExternalAgent> published;
    ExternalAgentMonitor monitor{[this](const ExternalAgent &agent) { published.append(agent); }};
    const QUuid block = QUuid::createUuid();
    const QUuid tab = QUuid::createUuid();
};

TEST_F(ExternalAgentMonitorTest, PublishesChangesOnlyAndTheEndOnce)
{
    monitor.commandStarted(block, u"claude"_s, tab);
    ASSERT_TRUE(monitor.isFollowing(block));
    EXPECT_TRUE(published.isEmpty()) << "nothing at the start";
    // The five reports below read as working, approval, approval, working and done. The first
    // matches the state a followed block starts in and the repeated question changes nothing,
    // which leaves three published.
    monitor.outputChanged(block, u"working on it"_s);
    monitor.outputChanged(block, u"Allow this edit? (y/n)"_s);
    monitor.outputChanged(block, u"Allow this edit? (y/n)"_s);
    monitor.outputChanged(block, u"done thinking"_s);
    monitor.commandFinished(block, 0, u"bye"_s);

    ASSERT_EQ(published.size(), 3);
    EXPECT_EQ(published[0].status, AgentStatus::awaitingApproval);
    EXPECT_EQ(published[0].tabId, tab);
    EXPECT_EQ(published[0].kind, AgentKind::claudeCode);
    EXPECT_EQ(published[1].status, AgentStatus::working);
    EXPECT_EQ(published[2].status, AgentStatus::done);
    // The id stays the same from one status to the next, so a receiver can update an earlier
    // report instead of adding another.
    EXPECT_EQ(published[2].id, published[0].id);
    EXPECT_FALSE(monitor.agent(block));
    // A finished block is forgotten: later reports change nothing.
    monitor.outputChanged(block, u"[y/n]"_s);
    // Exit code 1 would mean failed if the block were still followed.
    monitor.commandFinished(block, 1, {});
    EXPECT_EQ(published.size(), 3);
}

TEST_F(ExternalAgentMonitorTest, TheExitCodeOrAFailurePhraseEndsItFailed)
{
    monitor.commandStarted(block, u"codex"_s, tab);
    // A non-zero exit code is enough, however harmless the text. No output was reported before it,
    // and the end is published all the same.
    monitor.commandFinished(block, 3, u"all good"_s);
    const QUuid other = QUuid::createUuid();
    monitor.commandStarted(other, u"gemini"_s, tab);
    // The reverse case: exit code 0, but the closing output holds a failure phrase, here in
    // capitals to show that case is ignored at the end too.
    monitor.commandFinished(other, 0, u"TRACEBACK (MOST RECENT CALL LAST):"_s);
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[0].status, AgentStatus::failed);
    EXPECT_EQ(published[1].status, AgentStatus::failed);
}

TEST_F(ExternalAgentMonitorTest, BlocksOfOtherCommandsAreNotFollowed)
{
    monitor.commandStarted(block, u"ls -la"_s, tab);
    // Both this text and the failing end below would be published for an agent. The block is
    // ignored because its command line named none.
    monitor.outputChanged(block, u"[y/n]"_s);
    monitor.commandFinished(block, 1, u"fatal error"_s);
    EXPECT_FALSE(monitor.isFollowing(block));
    EXPECT_TRUE(published.isEmpty());
}

// A real shell of the application runs an outside agent that stops to ask: the inbox
// says so while it waits, and forgets it once it has ended.
using ExternalAgentInbox = AppStateTest;

TEST_F(ExternalAgentInbox, AWaitingAgentRaisesANoticeUntilItEnds)
{
    const QString bin = folder(u"bin"_s);
    // The file name matters: detection goes by the program's name, so this script is taken for
    // Claude Code.
    const QString claude = bin + u"/claude"_s;
    {
        // The inner scope closes the file, which flushes the text to disk before the shell runs
        // it.
        QFile script(claude);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The sleep keeps the question open for three seconds, long enough for the notice to be
        // seen. The script then exits with 0, which counts as done.
        script.write("#!/bin/bash\necho 'Edit main.c?'\necho 'Do you want to proceed? (y/n)'\nsleep 3\n");
    }
    // Bash has to open the script as well as execute it, so the owner needs both permissions.
    QFile::setPermissions(claude, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const auto state = start();
    state->openTab(TabMode::terminal, home, true);
    const auto shell = state->sessionManager().session(*state->activeTabId(), std::nullopt);
    shell->startIfNeeded();
    // Agents are followed by command block, so the command waits until the block recorder has the
    // shell's integration working.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->blockRecorder()->isShellIntegrationActive(); }, 20000));
    // Sent with its full path, so the result doesn't depend on PATH or on a claude installed on
    // the machine.
    shell->sendCommand(claude);

    AgentNotificationCenter &inbox = state->notifications();
    // Waiting runs the event loop, which lets the shell's output arrive. The assertion also guards
    // the calls to first() below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inbox.notifications().isEmpty(); }, 20000));
    EXPECT_EQ(inbox.notifications().first().title, u"Claude Code está aguardando aprovação"_s);
    EXPECT_EQ(inbox.notifications().first().source.type, AgentNotification::Source::Type::externalAgent);
    // Nobody dismisses the notice: the agent's end has to remove it. The limit of 20 seconds
    // leaves ample room for the script's three.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inbox.notifications().isEmpty(); }, 20000)) << "ended cleanly: done";
}

} // namespace
} // namespace orv::test
