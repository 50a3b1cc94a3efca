// Terminal sessions and their registry, with real shells in real pseudo-terminals.
#include "config/StoreWriter.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/PathProbe.h"
#include "platform/Uuid.h"
#include "terminal/TerminalBlockArchive.h"
#include "terminal/TerminalSession.h"
#include "safety/SessionSecretValues.h"
#include "terminal/TerminalSessionManager.h"
#include "terminal/TerminalSettings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "ProcessProbes.h"
#include "support/EventDrain.h"
#include "support/HeldPathExaminer.h"
#include "support/InMemorySecretStore.h"
#include "support/LogCapture.h"
#include "support/ManualTimerSource.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;
using orv::test::childrenOf;
using orv::test::commandOf;
using orv::test::processGone;

namespace {

// Upper bound for every wait on a shell. qWaitFor returns as soon as its condition holds, so the
// generous limit costs time only when a test fails.
constexpr int kSessionTimeoutMs = 15000;

// HOME points into the sandbox while it lives, so the shells read none of the
// machine's own startup files.
struct HomeOverride {
    // The old value is read in the initialiser list, before the body overwrites the variable.
    explicit HomeOverride(const QString &home) : previous(qgetenv("HOME"))
    {
        // The folder must exist before any shell starts, because a shell that receives no cd is
        // expected to be standing in it.
        QDir().mkpath(home);
        qputenv("HOME", home.toLocal8Bit());
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~HomeOverride() { qputenv("HOME", previous); }
    QByteArray previous;
};

// Everything a session needs, in a temporary folder.
struct Sandbox {
    // The bundle holds raw pointers into the sandbox, so the sandbox has to outlive every session
    // built from it; the tests declare it first for that reason. Members such as probe, timers and
    // secrets are not filled in here, and a test that needs one assigns it on the returned copy.
    TerminalSession::Services services(const QString &shell = QStringLiteral("/bin/bash"))
    {
        return {archive.get(), config.get(), shell, dir.filePath(QStringLiteral("shell-integration"))};
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    // Declaration order matters from here down. The folder comes first because the home, the
    // archive and the persistence take their paths from it, and it is destroyed last, after HOME
    // has been put back and the stores are gone.
    QTemporaryDir dir;
    HomeOverride home{dir.filePath(QStringLiteral("home"))};
    test::InMemorySecretStore secrets;
    // Shared by the archive and the persistence, so it is declared before both and destroyed after
    // them.
    StoreWriter writer;
    std::unique_ptr<TerminalBlockArchive> archive =
        std::make_unique<TerminalBlockArchive>(dir.filePath(QStringLiteral("blocks")), writer);
    std::unique_ptr<OrvPersistence> persistence =
        std::make_unique<OrvPersistence>(dir.filePath(QStringLiteral("base")), writer);
    // Built on the persistence and the secret store above, hence last in and first out.
    std::unique_ptr<ConfigStore> config = std::make_unique<ConfigStore>(*persistence, secrets);
};

// Gives an empty string both for a file that cannot be opened and for one with nothing in it yet.
// The waits below rely on that: the shell's redirection creates the file before printf fills it,
// so they poll until the text is non-empty.
QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// ---- registry ---------------------------------------------------------------------

TEST(TerminalSessionManager, OneSessionPerIdentifierUntilDestroyed)
{
    Sandbox box;
    TerminalSessionManager manager(box.services());
    const QUuid id = QUuid::createUuid();
    const auto first = manager.session(id, box.path(QStringLiteral("a")));
    // The second request names another folder on purpose: the existing session is returned and
    // keeps folder "a", so the directory argument counts only when the session is created.
    const auto again = manager.session(id, box.path(QStringLiteral("b")));
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(again->initialDirectory(), box.path(QStringLiteral("a")));
    // Looking a session up starts no process; that takes the explicit call below.
    EXPECT_FALSE(first->hasStarted());
    EXPECT_EQ(first->interactiveControl()->policy(), (InteractiveSessionPolicy{45, 60, false}));

    first->startIfNeeded();
    ASSERT_TRUE(first->hasStarted());
    // Taken while the shell is alive, since the number is needed after the session has been
    // destroyed to see that the process is really gone.
    const qint64 pid = first->processId();
    ASSERT_GT(pid, 0);

    test::LogCapture log;
    manager.destroySession(id);
    EXPECT_TRUE(log.contains(QStringLiteral("terminal"), u"Destroyed terminal session for tab " + uuidText(id)));
    // The test still holds its own pointer, so the session can be questioned after the registry
    // has let go of it.
    EXPECT_FALSE(first->hasStarted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pid); }, kSessionTimeoutMs));
    // Because the first session is still held here, its address cannot have been reused, and a
    // different pointer proves that a new session was made.
    EXPECT_NE(manager.session(id, std::nullopt).get(), first.get());

    // An unknown identifier changes nothing and is still logged.
    const QUuid unknown = QUuid::createUuid();
    manager.destroySession(unknown);
    EXPECT_TRUE(log.contains(QStringLiteral("terminal"), u"Destroyed terminal session for tab " + uuidText(unknown)));
}

// ---- starting ---------------------------------------------------------------------

TEST(TerminalSession, StartsInTheFolderAndTypesThePendingCommandAfterTheCd)
{
    Sandbox box;
    const QString folder = box.path(QStringLiteral("project"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString out = box.path(QStringLiteral("out.txt"));
    // $PWD sits in double quotes inside the typed line, so the shell expands it when the command
    // runs and the file records where the shell really was. printf '%s' adds no line end, which
    // lets the content be compared exactly.
    TerminalSession session(QUuid::createUuid(), folder,
                            u"printf '%s' \"$PWD\" > '" + out + u"'", box.services());
    session.startIfNeeded();
    session.startIfNeeded(); // once only
    EXPECT_EQ(session.shellState(), TerminalSession::ShellState::Running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out) && !readFile(out).isEmpty(); }, kSessionTimeoutMs));
    EXPECT_EQ(readFile(out), folder);
    // The command is handed out once: after it has been typed nothing is left pending that a later
    // start could repeat.
    EXPECT_FALSE(session.pendingCommand().has_value());
}

// Without an integration folder the shell starts plain: nothing is installed on its behalf
// in some folder of the application's, and it runs none of the integration's hooks.
TEST(TerminalSession, WithoutAnIntegrationFolderTheShellStartsPlain)
{
    Sandbox box;
    TerminalSession::Services services = box.services();
    // An empty path is how a caller asks for no integration; the rest of the bundle stays as in
    // the other tests.
    services.integrationDirectory.clear();
    const QString out = box.path(QStringLiteral("out.txt"));
    // In bash, type -t prints "function" for a defined hook and fails silently for an unknown
    // name, so the fallback writes "none" exactly when the hook was never loaded.
    TerminalSession session(QUuid::createUuid(), box.path(QString()),
                            u"printf '%s' \"$(type -t __orvane_precmd || echo none)\" > '" + out + u"'", services);
    session.startIfNeeded();
    EXPECT_EQ(session.shellState(), TerminalSession::ShellState::Running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out) && !readFile(out).isEmpty(); }, kSessionTimeoutMs));
    EXPECT_EQ(readFile(out), QStringLiteral("none"));
}

TEST(TerminalSession, NoCdIsTypedForTheHomeFolderOrAMissingOne)
{
    Sandbox box;
    for (const QString &folder : {AppPaths::homeDirectory(), box.path(QStringLiteral("missing"))}) {
        SCOPED_TRACE(folder.toStdString());
        const QString out = box.path(QStringLiteral("pwd.txt"));
        // Both rounds write to the same file, so the first round's answer would satisfy the second
        // round's wait if it were left there.
        QFile::remove(out);
        TerminalSession session(QUuid::createUuid(), folder, u"printf '%s' \"$PWD\" > '" + out + u"'",
                                box.services());
        session.startIfNeeded();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !readFile(out).isEmpty(); }, kSessionTimeoutMs));
        // The same result is expected in both rounds: a missing folder falls back to the home
        // folder, and the command still runs.
        EXPECT_EQ(readFile(out), AppPaths::homeDirectory());
        // The folder alone would not show whether a needless cd had been typed, so the screen is
        // searched as well. The typed command itself does not contain "cd ".
        EXPECT_FALSE(session.screen()->visibleLines().join(u'\n').contains(QStringLiteral("cd ")));
    }
}

// Whether the folder is one used to be asked on the window's thread: a hung mount froze it.
TEST(TerminalSession, TheFolderCheckRunsOffThisThreadAndTheStartLinesWaitForIt)
{
    Sandbox box;
    const QString folder = box.path(QStringLiteral("mount"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString out = box.path(QStringLiteral("out.txt"));
    // Holds back the answer for this one folder until release() is called, which stands for a
    // mount that does not respond.
    test::HeldPathExaminer held({folder});
    PathProbe probe(held.examiner());
    // Delays elapse only through advance(), so the test decides exactly when typing may happen.
    // The examiner, the probe and the timers are all declared before the session that uses them,
    // and so outlive it.
    test::ManualTimerSource timers;
    TerminalSession::Services services = box.services();
    services.probe = &probe;
    services.timers = &timers;
    TerminalSession session(QUuid::createUuid(), folder, u"printf '%s' \"$PWD\" > '" + out + u"'", services);

    session.startIfNeeded();
    // The shell is already running while the folder is still in question; only the typing is held
    // back, and startIfNeeded() has returned without the answer.
    EXPECT_EQ(session.shellState(), TerminalSession::ShellState::Running);
    // Waiting until the check has reached the examiner makes sure the time advanced next passes
    // while the question is open, not before it was asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.waiting() == 1; }, kSessionTimeoutMs));
    // Well past the typing delay the command still waits for the answer, never typed
    // in another folder.
    timers.advance(3 * TerminalSession::kStartTypingDelay);
    // Anything the advanced timers have posted gets its chance to run first; otherwise the checks
    // that nothing was typed could pass merely by being early.
    test::drainPostedEvents();
    EXPECT_EQ(held.waiting(), 1);
    EXPECT_TRUE(session.pendingCommand().has_value());
    EXPECT_FALSE(QFile::exists(out));

    held.release();
    // The answer types the cd; the command follows after its own delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.pendingCommand().has_value(); }, kSessionTimeoutMs));
    // The pending command is emptied when it is scheduled, not when it is typed. The wait above
    // therefore has to come first: time advanced before that timer exists would not count towards
    // it.
    timers.advance(TerminalSession::kCommandAfterCdDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readFile(out).isEmpty(); }, kSessionTimeoutMs));
    EXPECT_EQ(readFile(out), folder);
}

// One run per shell, so that a shell that is not installed shows as skipped instead
// of passing having tested nothing.
class FolderNames : public ::testing::TestWithParam<QString> {};

// Each name is created as a real folder and the shell is asked where it ended up, so the quoting
// is judged by the shell itself and not by comparing strings.
TEST_P(FolderNames, AreEnteredLiterallyByTheShell)
{
    const QString shell = GetParam();
    // The shell is checked before the sandbox is built, so a skipped run creates nothing.
    if (!QFileInfo(shell).isExecutable())
        GTEST_SKIP() << shell.toStdString() << " is not installed";
    Sandbox box;
    // The first name gathers characters that shells expand or treat as syntax: quotes, a variable,
    // backticks, history, a backslash and a glob. The second has a line feed, an escape, a tab and
    // a delete, which a terminal's line editor would act on if they were typed raw.
    const QStringList names = {QStringLiteral("it's $HOME `id` \"q\" !x \\y *"),
                               QStringLiteral("line\nbreak \x1b[31m\ttab\x7f")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The trace carries the index because the names themselves contain control characters that
        // would garble the report.
        SCOPED_TRACE("name " + std::to_string(i));
        const QString folder = box.path(names[i]);
        ASSERT_TRUE(QDir().mkpath(folder));
        // The output file is named by index for the same reason: its path goes between plain
        // single quotes in the command and must not need quoting of its own.
        const QString out = box.path(QStringLiteral("pwd-%1.txt").arg(i));
        QFile::remove(out);
        TerminalSession session(QUuid::createUuid(), folder, u"printf '%s' \"$PWD\" > '" + out + u"'",
                                box.services(shell));
        session.startIfNeeded();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !readFile(out).isEmpty(); }, kSessionTimeoutMs))
            << session.getTerminalText(30).toStdString();
        EXPECT_EQ(readFile(out), folder);
    }
}

// The last argument names each run after the shell's file name, such as "bash", because a test
// name may not contain the slashes of the full path.
INSTANTIATE_TEST_SUITE_P(EveryShell, FolderNames,
                         ::testing::Values(QStringLiteral("/bin/bash"), QStringLiteral("/bin/zsh"),
                                           QStringLiteral("/usr/bin/fish")),
                         [](const auto &info) { return QFileInfo(info.param).fileName().toStdString(); });

// The expected lines show one quoting style per shell family. The trailing "&& clear" wipes the
// typed cd only when it succeeded, so an error message stays visible.
TEST(TerminalSession, ACdLineIsOnlyOfferedWhereTheShellCanQuoteTheName)
{
    // POSIX single quotes cannot contain a single quote: the string is closed, an escaped quote is
    // written, and a new string is opened, turning b'c into 'b'\''c'.
    EXPECT_EQ(changeDirectoryLine(QStringLiteral("/bin/bash"), QStringLiteral("/tmp/a b'c")),
              QStringLiteral("cd '/tmp/a b'\\''c' && clear"));
    // A line feed typed raw would submit the line halfway, so it becomes the octal escape \012
    // inside $'...'.
    EXPECT_EQ(changeDirectoryLine(QStringLiteral("/bin/zsh"), QStringLiteral("/tmp/a\nb")),
              QStringLiteral("cd $'/tmp/a\\012b' && clear"));
    // Fish takes the escape outside the quotes, so the string is closed around \x0a. Inside its
    // single quotes \' is valid, so the apostrophe needs no closing and reopening.
    EXPECT_EQ(changeDirectoryLine(QStringLiteral("/usr/bin/fish"), QStringLiteral("/tmp/a\nb'")),
              QStringLiteral("cd '/tmp/a'\\x0a'b\\'' && clear"));
    EXPECT_EQ(changeDirectoryLine(QStringLiteral("/bin/sh"), QStringLiteral("/tmp/it's")),
              QStringLiteral("cd '/tmp/it'\\''s' && clear"));
    // No line is offered here instead of a wrong one: the plain sh style has no escape for a line
    // feed, and the "!" in the second name is refused for tcsh. Callers must handle the empty
    // optional.
    EXPECT_FALSE(changeDirectoryLine(QStringLiteral("/bin/dash"), QStringLiteral("/tmp/a\nb")).has_value());
    EXPECT_FALSE(changeDirectoryLine(QStringLiteral("/bin/tcsh"), QStringLiteral("/tmp/a!b")).has_value());
}

TEST(TerminalSession, AShellThatCannotStartSaysSoInItsOwnTerminal)
{
    Sandbox box;
    TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt,
                            box.services(QStringLiteral("/nonexistent/zsh")));
    test::LogCapture log;
    session.startIfNeeded();
    // The failure is known by the time startIfNeeded() returns, so nothing has to be waited for.
    EXPECT_EQ(session.shellState(), TerminalSession::ShellState::FailedToStart);
    EXPECT_TRUE(session.getTerminalText(5).contains(QStringLiteral("/nonexistent/zsh")));
    // The message begins in the top left cell, and palette colour 1 is the terminal's red.
    EXPECT_EQ(session.screen()->cell(0, 0).foreground, TerminalColor::palette(1));
}

TEST(TerminalSession, AZeroSizedViewDefersTheStart)
{
    Sandbox box;
    TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt, box.services());
    // A view that has not been laid out yet reports no size, and a shell started then would get a
    // terminal with no columns or rows.
    session.resize(0, 0);
    test::LogCapture log;
    session.startIfNeeded();
    EXPECT_FALSE(session.hasStarted());
    EXPECT_TRUE(log.contains(QStringLiteral("terminal"), QStringLiteral("Terminal view has zero frame, deferring process start")));
    // Deferring leaves the session unstarted, so the same call goes through once there is a real
    // size.
    session.resize(90, 20);
    session.startIfNeeded();
    EXPECT_TRUE(session.hasStarted());
}

// ---- typing and echoing ----------------------------------------------------------

// The tail for the model used to start at the second row of a wrapped export line, whose
// value then went out unmasked, and the echo of a secret variable went out as printed.
TEST(TerminalSession, TheTextForTheModelMasksWrappedSecretsAndTheSessionsValues)
{
    Sandbox box;
    SessionSecretValues secrets;
    TerminalSession::Services services = box.services();
    // Declared before the session because only its address is passed on.
    services.secrets = &secrets;
    TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt, services);
    // At 24 columns the 40 characters of the key cannot fit on one row, so a tail counted in rows
    // can begin in the middle of the value.
    session.resize(24, 6);
    session.startIfNeeded();
    const QString key = u"wJalrXUtnFEMIK7MDENGbPxRfiCYzEXAMPLEKEY0"_s;
    session.sendCommand(u"export DB_PASS=pw-session-99"_s);
    // The arithmetic separates the typed line from its result: the screen shows "$((6*7))" as soon
    // as the line is typed, but "-42" only after the shell has run it.
    session.sendCommand(u"echo $DB_PASS-$((6*7))"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.getTerminalText(50).contains(u"-42"_s); }, kSessionTimeoutMs));
    // The masked value leaves the "-42" next to it intact, so the mask covers the secret and not
    // the whole line.
    EXPECT_TRUE(session.getTerminalText(50).contains(u"[oculto]-42"_s)) << session.getTerminalText(50).toStdString();
    EXPECT_FALSE(session.getTerminalText(50).contains(u"pw-session-99"_s));
    session.sendCommand(u"export AWS_SECRET_ACCESS_KEY="_s + key + u"; echo ok-$((40+2))"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.getTerminalText(50).contains(u"ok-42"_s); }, kSessionTimeoutMs));

    // Whatever line the tail starts at, no piece of either value is in it.
    for (int lines = 1; lines <= 12; ++lines) {
        // Tails of 1 to 12 lines move the starting row through the wrapped command.
        const QString tail = session.getTerminalText(lines);
        SCOPED_TRACE(tail.toStdString());
        EXPECT_FALSE(tail.contains(u"pw-session-99"_s));
        // Searching for the whole key would miss a fragment left by the wrapping, so every run of
        // six characters is tried: with 40 characters, starts 0 to 34.
        for (qsizetype at = 0; at + 6 <= key.size(); ++at)
            ASSERT_FALSE(tail.contains(key.mid(at, 6))) << "piece at " << at;
    }
}

TEST(TerminalSession, CommandsAreTypedOnlyIntoAStartedShell)
{
    Sandbox box;
    TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt, box.services());
    {
        // The capture lives in its own scope, so it ends before the shell is started.
        test::LogCapture log;
        session.sendCommand(QStringLiteral("echo never"));
        EXPECT_TRUE(log.contains(QStringLiteral("terminal"), QStringLiteral("Cannot send command: terminal not started")));
    }
    session.startIfNeeded();
    session.sendCommand(QStringLiteral("echo typed-$((6*7))"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.getTerminalText(50).contains(QStringLiteral("typed-42")); },
                                kSessionTimeoutMs));
    // From another thread the line is moved to the session's thread.
    std::thread([&] { session.sendCommand(QStringLiteral("echo from-$((1+1))-threads")); }).join();
    // The join blocks this thread, so the moved line is handled only once qWaitFor lets the event
    // loop run.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return session.getTerminalText(50).contains(QStringLiteral("from-2-threads")); }, kSessionTimeoutMs));
}

TEST(TerminalSession, AgentOutputIsEchoedWithItsTrailer)
{
    struct Case {
        const char *name;
        QString output;
        qint32 exitCode;
        QStringList lines;
    };
    // Line feeds with and without a carriage return must both bring the next line back to column
    // 0, and a final line feed must not put an empty row before the trailer.
    const Case cases[] = {
        {"empty_output_shows_only_the_trailer", QString(), 0, {QStringLiteral("▸ agent ok (exit 0)")}},
        {"crlf_lines", QStringLiteral("a\r\nb"), 0, {u"a"_qs, u"b"_qs, QStringLiteral("▸ agent ok (exit 0)")}},
        {"bare_line_feeds", QStringLiteral("a\nb\n"), 0, {u"a"_qs, u"b"_qs, QStringLiteral("▸ agent ok (exit 0)")}},
        {"failure_with_negative_status", QStringLiteral("oops"), -2, {u"oops"_qs, QStringLiteral("▸ agent exit -2")}},
    };
    Sandbox box;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The shell is never started, so the screen holds the echo alone and rows can be counted
        // from 0.
        TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt, box.services());
        session.echoAgentOutput(c.output, c.exitCode);
        EXPECT_EQ(session.getTerminalText(10), c.lines.join(u'\n'));
        // The trailer is the last expected line: for output "a\r\nb" the lines are a, b and the
        // trailer, which puts it on row 2 and the cursor on row 3, column 0.
        const int trailerRow = int(c.lines.size()) - 1;
        const TerminalCell mark = session.screen()->cell(trailerRow, 0);
        EXPECT_TRUE(mark.attributes.testFlag(CellAttribute::Dim));
        // Success keeps the default colour, and any other status is drawn in palette colour 1,
        // negative ones included.
        EXPECT_EQ(mark.foreground, c.exitCode == 0 ? TerminalColor() : TerminalColor::palette(1));
        EXPECT_EQ(session.screen()->cursor(), (CellPosition{trailerRow + 1, 0}));
    }
}

// The agent's echo used to land on the shell's prompt line ("$ ▸ agent exit 143"), and
// after the run the prompt was gone until the shell drew its next one.
TEST(TerminalSession, TheAgentsEchoStartsBelowThePromptWhichComesBackAfterTheRun)
{
    Sandbox box;
    TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt, box.services());
    // Fed straight to the screen, as shell output would be, leaving the cursor after the prompt's
    // 13 characters. The echo has to notice that the row is occupied and move down first.
    session.screen()->feed("user@host:~$ ");
    session.echoText(QStringLiteral("▸ sleep 60\r\n"));
    // 143 is 128 plus 15, the usual status of a process ended by SIGTERM, and the trailer adds a
    // note that the run was cancelled.
    session.echoAgentOutput(QString(), 143);
    EXPECT_EQ(session.getTerminalText(10),
              QStringLiteral("user@host:~$\n▸ sleep 60\n▸ agent exit 143 (cancelado pelo usuário)"));
    session.restorePromptAfterEcho();
    EXPECT_EQ(session.getTerminalText(10), QStringLiteral("user@host:~$\n▸ sleep 60\n▸ agent exit 143 (cancelado "
                                                          "pelo usuário)\nuser@host:~$"));
    // Terminal text drops trailing spaces, so only the cursor shows that the prompt's final space
    // came back too: column 13, not 12.
    EXPECT_EQ(session.screen()->cursor(), (CellPosition{3, 13})) << "typing goes on after the prompt";
    // Once is enough: a second call draws nothing more.
    session.restorePromptAfterEcho();
    EXPECT_EQ(session.screen()->cursor(), (CellPosition{3, 13}));
}

// An OSC that a command never ended used to swallow the rest of its echoed output
// and the exit line, and one the shell's own output left open swallowed the echo.
TEST(TerminalSession, AnUnterminatedOscCannotSwallowTheAgentsEcho)
{
    struct Case {
        const char *name;
        QByteArray shellOutput; // what the shell printed before the echo
        QString output;
        qint32 exitCode;
        QStringList lines;
    };
    // In the first three cases the open sequence is inside the echoed text and must stop at the
    // next line end or at the end of the text; in the first of them the row it began on stays
    // empty. In the last case the screen's own parser is still inside the shell's title when the
    // echo arrives, so filtering the echoed text alone would not be enough.
    const Case cases[] = {
        {"open_in_the_middle_of_the_output", {}, QStringLiteral("before\n\x1b]0;never ended\nafter"), 2,
         {u"before"_qs, QString(), u"after"_qs, QStringLiteral("▸ agent exit 2")}},
        {"open_at_the_end_of_the_output", {}, QStringLiteral("done\x1b]8;;http://example.com"), 1,
         {u"done"_qs, QStringLiteral("▸ agent exit 1")}},
        {"an_open_dcs", {}, QStringLiteral("a\x1bPq#0;2;0;0;0\nb"), 0,
         {u"a"_qs, u"b"_qs, QStringLiteral("▸ agent ok (exit 0)")}},
        {"left_open_by_the_shell", "$ \x1b]0;half a title", QStringLiteral("out"), 0,
         {u"$"_qs, u"out"_qs, QStringLiteral("▸ agent ok (exit 0)")}},
    };
    Sandbox box;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt, box.services());
        // An empty array leaves the screen untouched, so the first three cases begin on a fresh
        // one.
        session.screen()->feed(c.shellOutput);
        session.echoAgentOutput(c.output, c.exitCode);
        EXPECT_EQ(session.getTerminalText(10), c.lines.join(u'\n'));
    }
}

// Echoed output used to reach the emulator whole, so a query in it typed the
// terminal's answer into the user's shell.
TEST(TerminalSession, EchoedTextKeepsColoursButCannotQueryOrCommandTheTerminal)
{
    Sandbox box;
    TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt, box.services());
    // A reply from the screen is text meant for the shell's input, so even one emission here would
    // amount to typing on the user's behalf.
    QSignalSpy replies(session.screen(), &TerminalScreen::replyReady);
    QSignalSpy clipboard(session.screen(), &TerminalScreen::clipboardWriteRequested);
    QSignalSpy title(session.screen(), &TerminalScreen::titleChanged);
    // In order: a cursor position query, a device attributes query, a settings query in a DCS, a
    // clipboard write and a title change. Then come red text, a screen clear, a cursor home, a
    // bell and a backspace.
    session.echoText(QStringLiteral("\x1b[6n\x1b[c\x1bP$qm\x1b\\\x1b]52;c;cm0gLXJm\x07\x1b]2;x\x1b\\"
                                    "\x1b[31mred\x1b[0m\x1b[2J\x1b[Hok\x07\x08!\r\n\tend"));
    EXPECT_EQ(replies.count(), 0);
    EXPECT_EQ(clipboard.count(), 0);
    EXPECT_EQ(title.count(), 0);
    // Each dropped control would show in this text: the clear would have removed "red", the home
    // would have written over it, and the backspace would have turned "ok!" into "o!". The tab is
    // honoured and moves "end" to column 8.
    EXPECT_EQ(session.getTerminalText(5), QStringLiteral("redok!\n        end"));
    EXPECT_EQ(session.screen()->cell(0, 0).foreground, TerminalColor::palette(1));
}

TEST(TerminalSession, EchoSafeTextTable)
{
    // Of the escape sequences in the table only complete colour and style ones, ending in "m",
    // pass through. Tabs, carriage returns and line feeds survive, while other control characters
    // go, U+0085 among them. An unterminated string sequence is dropped up to the line end but not
    // including it: "a", an open title and "\r\nb" give "a\r\nb". A sequence cut off by the end of
    // the text disappears entirely.
    const struct {
        const char *name;
        QString in;
        QString out;
    } cases[] = {
        {"plain_text_and_line_ends", QStringLiteral("a\tb\r\nc"), QStringLiteral("a\tb\r\nc")},
        {"sgr_kept", QStringLiteral("\x1b[1;38;5;208mx\x1b[m"), QStringLiteral("\x1b[1;38;5;208mx\x1b[m")},
        {"private_modes_dropped", QStringLiteral("\x1b[?1049hx\x1b[?2004h"), QStringLiteral("x")},
        {"device_status_dropped", QStringLiteral("\x1b[6nx"), QStringLiteral("x")},
        {"osc_to_bel_dropped", QStringLiteral("\x1b]0;t\x07x"), QStringLiteral("x")},
        {"osc_to_st_dropped", QStringLiteral("\x1b]52;c;YQ==\x1b\\x"), QStringLiteral("x")},
        {"charset_designation_dropped", QStringLiteral("\x1b(0x"), QStringLiteral("x")},
        {"keypad_mode_dropped", QStringLiteral("\x1b=x"), QStringLiteral("x")},
        {"controls_dropped", QStringLiteral("a\x05\x1a\x7f\u0085b"), QStringLiteral("ab")},
        {"unfinished_sequence_dropped", QStringLiteral("x\x1b[31"), QStringLiteral("x")},
        {"unterminated_osc_ends_at_the_line_end", QStringLiteral("a\x1b]2;t\r\nb"), QStringLiteral("a\r\nb")},
        {"unterminated_apc_ends_at_the_line_feed", QStringLiteral("a\x1b_x\ny"), QStringLiteral("a\ny")},
        {"unicode_kept", QString::fromUtf8("▸ ação 中"), QString::fromUtf8("▸ ação 中")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(echoSafeText(c.in), c.out);
    }
}

TEST(TerminalSession, TerminalTextIsTheVisibleScreen)
{
    Sandbox box;
    TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt, box.services());
    session.echoText(QStringLiteral("user@host:~$ "));
    // Asking for more lines than the screen has filled adds no blank ones, and the prompt's
    // trailing space is trimmed.
    EXPECT_EQ(session.getTerminalText(100), QStringLiteral("user@host:~$"));
    EXPECT_EQ(session.getTerminalText(0), QString());
}

// ---- the shell's end -------------------------------------------------------------

// The shell used to go unnoticed: its last block stayed open and the tab did not know.
TEST(TerminalSession, TheShellsExitClosesTheOpenBlockAndIsReported)
{
    Sandbox box;
    TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt, box.services());
    // Connected before the start, so an exit at any later moment is counted.
    QSignalSpy ended(&session, &TerminalSession::shellEnded);
    session.startIfNeeded();
    // Command blocks depend on the shell's integration hooks. Typing before they are active could
    // leave "exit 3" without a block to close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.blockRecorder()->isShellIntegrationActive(); }, kSessionTimeoutMs))
        << session.getTerminalText(20).toStdString();
    session.sendCommand(QStringLiteral("exit 3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, kSessionTimeoutMs));
    EXPECT_EQ(ended.at(0).at(0).toInt(), 3);
    // An exited shell still counts as started, unlike one ended by terminate(), after which
    // hasStarted() is false.
    EXPECT_EQ(session.shellState(), TerminalSession::ShellState::Ended);
    EXPECT_TRUE(session.hasStarted()); // nothing restarts it
    ASSERT_FALSE(session.blockRecorder()->blocks().isEmpty());
    const TerminalBlock last = session.blockRecorder()->blocks().constLast();
    EXPECT_EQ(last.command, QStringLiteral("exit 3"));
    EXPECT_FALSE(last.isRunning());
    // The block closes without a status because the shell went away before it could report one for
    // the command. The 3 is the shell's own exit code and travels in the signal and in the closing
    // message.
    EXPECT_FALSE(last.exitCode.has_value());
    EXPECT_TRUE(session.getTerminalText(5).endsWith(QStringLiteral("O shell foi encerrado (código de saída 3).")));
    test::LogCapture log;
    // The refusal has its own message after the end, different from the one given before the
    // start.
    session.sendCommand(QStringLiteral("echo too late"));
    EXPECT_TRUE(log.contains(QStringLiteral("terminal"), QStringLiteral("Cannot send command: the shell has ended")));
}

TEST(TerminalSession, TerminateEndsTheShellWithoutCallingItAnExit)
{
    Sandbox box;
    TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt, box.services());
    QSignalSpy ended(&session, &TerminalSession::shellEnded);
    session.startIfNeeded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.blockRecorder()->isShellIntegrationActive(); }, kSessionTimeoutMs));
    session.sendCommand(QStringLiteral("sleep 1000"));
    // Read before terminate(), because the later checks need the process number of the ended
    // shell.
    const qint64 pid = session.processId();
    // Once the child runs sleep itself, the shell has made it the foreground job.
    QList<qint64> children;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Refreshed at each poll, since a freshly forked child still carries the shell's name
            // until it becomes sleep. The list is kept outside the lambda so the same children can
            // be checked after the termination.
            children = childrenOf(pid);
            return !children.isEmpty() && commandOf(children.first()) == "sleep";
        },
        kSessionTimeoutMs));
    // The block opens through the terminal's output and not through the process table, so seeing
    // sleep run does not yet mean that the recorder knows of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.blockRecorder()->hasOpenBlock(); }, kSessionTimeoutMs));
    test::LogCapture log;
    session.terminate();
    // The session's own state has changed by the time terminate() returns, whereas the processes
    // may take longer to disappear and are waited for below.
    EXPECT_FALSE(session.hasStarted());
    EXPECT_FALSE(session.blockRecorder()->hasOpenBlock());
    EXPECT_FALSE(session.blockRecorder()->blocks().constLast().exitCode.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("terminal"),
                             QStringLiteral("Terminated terminal session %1 (pid=%2)").arg(uuidText(session.id())).arg(pid)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pid); }, kSessionTimeoutMs));
    for (const qint64 child : children) // the command running in the foreground ends too
        EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(child); }, kSessionTimeoutMs)) << child;
    // A late shellEnded could still be queued after the process is gone; delivering the posted
    // events first makes the count of 0 meaningful.
    test::drainPostedEvents();
    EXPECT_EQ(ended.count(), 0);
}

TEST(TerminalSession, TheFontSizeFollowsTheSetting)
{
    Sandbox box;
    // Set before the session exists, to show that construction reads the stored value; the change
    // to 18 further down shows that a live session follows it.
    box.config->set(Settings::terminalFontSize, 15);
    TerminalSession session(QUuid::createUuid(), std::nullopt, std::nullopt, box.services());
    EXPECT_EQ(session.fontSize(), 15);
    QSignalSpy changed(&session, &TerminalSession::fontSizeChanged);
    box.config->set(Settings::terminalFontSize, 18);
    // Exactly one signal per change, and an ASSERT because the next line reads the first emission.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDouble(), 18);
    EXPECT_EQ(session.fontSize(), 18);
}

} // namespace
