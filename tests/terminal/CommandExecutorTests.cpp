/*
 * Runs real shell commands through CommandExecutor and checks the record that comes back: both
 * streams, the exit code, the time-out flag and the command line with its secrets masked. Runner
 * supplies a temporary working folder and short waits, and its run() blocks on a worker thread
 * until the command has ended. SudoRun puts a script named sudo first on PATH, so password
 * handling can be tried without real privileges. The table tests at the end call the classifying
 * functions directly and start no process.
 */
#include "terminal/CommandExecutor.h"

#include "platform/AtomicFile.h"
#include "safety/SessionSecretValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "ProcessProbes.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace std::chrono_literals;

namespace {

// Runs `work` on a worker thread, as the agent does, and hands back its result.
template <typename F>
CommandOutput onWorker(F work)
{
    CommandOutput out;
    // The lambda writes to locals of this function by reference, which is sound because wait()
    // returns only after the thread has ended. The wait also makes the result visible here, and a
    // QThread must not be destroyed while it runs.
    std::unique_ptr<QThread> thread(QThread::create([&] { out = work(); }));
    thread->start();
    thread->wait();
    return out;
}

bool diesWithin(qint64 pid, std::chrono::milliseconds limit)
{
    // A killed process takes a moment to disappear, so this polls and returns as soon as it is
    // gone instead of sleeping for the full limit.
    return QTest::qWaitFor([pid] { return test::processGone(pid); }, int(limit.count()));
}

class Runner : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so files such as "made" or "started" cannot be
    // left over from another one.
    QTemporaryDir tmp;

    QString path(const QString &name) const { return tmp.filePath(name); }

    CommandExecutor::Tuning tuning() const
    {
        CommandExecutor::Tuning t;
        // Fractions of a second, so that tests with children that ignore signals stay short. The
        // private folder lies inside tmp, where SudoRun can list what a run leaves behind.
        t.interruptAfterTimeout = 200ms;
        t.interruptAfterCancel = 200ms;
        t.killAfterInterrupt = 300ms;
        t.privateFolder = path(QStringLiteral("private"));
        return t;
    }

    CommandOutput run(const QString &command, std::optional<double> timeout = 20,
                      const std::optional<QString> &password = {}, const CommandExecutor::PromptCallback &onPrompt = {},
                      const CancellationToken &token = {}, std::optional<CommandExecutor::Tuning> custom = {})
    {
        const CommandExecutor::Tuning t = custom.value_or(tuning());
        // Passing the arguments by reference is fine because onWorker blocks until the run has
        // ended. A test that must act during the run, such as cancelling it, has to start its own
        // thread.
        return onWorker([&] { return CommandExecutor::run(command, tmp.path(), timeout, password, onPrompt, token, t); });
    }

    // A missing file reads as a marker text, so a comparison fails with a clear message, and
    // turning it into a number fails too.
    QByteArray contents(const QString &name) const { return readWholeFile(path(name)).value_or("<missing>"); }
};

TEST_F(Runner, ExitCodeAndStreamsComeBackSeparately)
{
    const CommandOutput failing = run(QStringLiteral("echo out; echo err >&2; exit 3"));
    EXPECT_EQ(failing.stdoutText, QStringLiteral("out\n"));
    EXPECT_EQ(failing.stderrText, QStringLiteral("err\n"));
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_FALSE(failing.succeeded());
    EXPECT_EQ(failing.command, QStringLiteral("echo out; echo err >&2; exit 3"));

    const CommandOutput quiet = run(QStringLiteral("true"));
    EXPECT_TRUE(quiet.succeeded());
    EXPECT_EQ(quiet.combinedOutput(), QString());
}

TEST_F(Runner, ChildRunsInTheFolderWithNullInputAndTheRunnerVariables)
{
    const CommandOutput out =
        run(QStringLiteral("pwd; cat; printf '%s %s %s' \"$TERM\" \"$NONINTERACTIVE\" \"$HOMEBREW_NO_AUTO_UPDATE\""));
    EXPECT_EQ(out.stdoutText, QDir(tmp.path()).canonicalPath() + QStringLiteral("\nxterm-256color 1 1"));
    EXPECT_EQ(out.exitCode, 0);
}

TEST_F(Runner, MissingWorkingFolderFailsToStart)
{
    test::LogCapture log;
    const CommandOutput out = onWorker([&] {
        // Calls the executor directly because run() passes the existing temporary folder.
        return CommandExecutor::run(QStringLiteral("true"), path(QStringLiteral("nowhere")), 5, {}, {}, {}, tuning());
    });
    EXPECT_EQ(out.exitCode, -1);
    EXPECT_TRUE(out.stderrText.startsWith(QStringLiteral("Failed to execute: "))) << out.stderrText.toStdString();
    EXPECT_FALSE(out.timedOut);
    EXPECT_TRUE(log.contains(QStringLiteral("terminal"), QStringLiteral("Failed to start process: ")));
}

// The runner is the last door before a shell: a blocked line must not get through it
// even when a caller forgot the guard.
TEST_F(Runner, BlockedLineNeverStarts)
{
    test::LogCapture log;
    // The harmless first command is the probe: had any part of the line been run, the file "made"
    // would exist. The blocked program stands behind both a ";" and a wrapper command, so looking
    // at the first word would not find it.
    const CommandOutput out = run(QStringLiteral("touch made; timeout 5 mkfs.ext4 /dev/null"));
    EXPECT_EQ(out.exitCode, -1);
    EXPECT_EQ(out.stderrText,
              QStringLiteral("This command is blocked for safety. It could cause irreversible damage to your system."));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("made"))));
    EXPECT_TRUE(log.contains(QStringLiteral("terminal"), QStringLiteral("Blocked command refused: ")));
}

TEST_F(Runner, RecordKeepsTheLineWithItsSecretsMasked)
{
    // The secret sits in a shell comment and never reaches the output, so the kind in
    // redactedSecrets can only come from the command line.
    const CommandOutput out = run(QStringLiteral("echo done # DB_PASSWORD=hunter22"));
    EXPECT_EQ(out.stdoutText, QStringLiteral("done\n"));
    EXPECT_EQ(out.command, QStringLiteral("echo done # DB_PASSWORD=[oculto]"));
    EXPECT_EQ(out.redactedSecrets, QStringList{QStringLiteral("variável de ambiente")});
}

struct StopCase {
    std::string_view name;
    const char *command; // %1 is the file that receives the grandchild's pid
};

class TimeOut : public Runner, public ::testing::WithParamInterface<StopCase> {};

// A child that ignores SIGTERM used to keep the run (and the agent) waiting forever.
TEST_P(TimeOut, StopsTheWholeGroupEvenWhatIgnoresTheSignals)
{
    test::LogCapture log;
    const QString pidFile = path(QStringLiteral("grandchild.pid"));
    QElapsedTimer clock;
    clock.start();
    // Half a second is also the time the grandchild has to write its pid. The texts below say "0s"
    // because the limit is shown in whole seconds, rounded down.
    const CommandOutput out = run(QString::fromUtf8(GetParam().command).arg(pidFile), 0.5);
    EXPECT_LT(clock.elapsed(), 10000); // bounded, not a speed target

    EXPECT_TRUE(out.timedOut);
    EXPECT_FALSE(out.succeeded());
    // A shell reports death by a signal as 128 plus its number: 143 for SIGTERM, 137 for SIGKILL.
    // Which one ended the child differs between the cases, so only the range is checked.
    EXPECT_GT(out.exitCode, 128); // ended by a signal
    EXPECT_TRUE(out.stderrText.endsWith(QStringLiteral("\n[TIMEOUT after 0s]"))) << out.stderrText.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("terminal"), QStringLiteral("Command timed out after 0s: ")));

    bool ok = false;
    const qint64 grandchild = contents(QStringLiteral("grandchild.pid")).trimmed().toLongLong(&ok);
    // Stops here if no pid was written, since the check below would then look at process 0.
    ASSERT_TRUE(ok);
    EXPECT_TRUE(diesWithin(grandchild, 3s)) << "grandchild " << grandchild << " survived";
}

// The inner sh gets the file's path as $0, writes its own pid there and loops. The outer shell
// stays in wait. Signals ignored through an empty trap are not caught by TERM or INT, so only
// SIGKILL ends such a process. In the second case the outer shell dies at the first signal, and
// the grandchild must still be stopped after its parent is gone.
INSTANTIATE_TEST_SUITE_P(
    CommandExecutor, TimeOut,
    ::testing::Values(
        StopCase{"shell_and_grandchild_ignore_term_and_int",
                 "trap '' TERM INT; sh -c 'trap \"\" TERM INT; echo $$ > \"$0\"; while :; do sleep 0.05; done' '%1' & wait"},
        StopCase{"only_the_grandchild_ignores_them",
                 "sh -c 'trap \"\" TERM INT; echo $$ > \"$0\"; while :; do sleep 0.05; done' '%1' & wait"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Runner, CancellationStopsTheRunningChild)
{
    test::LogCapture log;
    CancellationToken token;
    CommandOutput out;
    // The thread is made by hand, not through onWorker, because this one has to stay free to
    // cancel while the child runs.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        out = CommandExecutor::run(QStringLiteral("touch started; sleep 30"), tmp.path(), 20, {}, {}, token, tuning());
    }));
    QElapsedTimer clock;
    clock.start();
    worker->start();
    // Waiting for the file makes sure that the cancellation meets a running child. Cancelling
    // earlier would test the path of the next test instead.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path(QStringLiteral("started"))); }, 10000));
    token.cancel();
    worker->wait();
    // Far below the 30 seconds of the sleep and the 20 of the time-out, so neither of them can
    // have ended the run.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(out.exitCode, 128 + 15); // SIGTERM
    EXPECT_FALSE(out.timedOut);
    EXPECT_TRUE(log.contains(QStringLiteral("terminal"), QStringLiteral("Task cancelled, terminating process: touch")));
}

TEST_F(Runner, AlreadyCancelledRunStartsNoChild)
{
    CancellationToken token;
    token.cancel();
    // The token is cancelled before the call, so the record holds only the message and the exit
    // code -1, the same code as for a command that could not start.
    const CommandOutput out = run(QStringLiteral("touch made"), 5, {}, {}, token);
    EXPECT_EQ(out.exitCode, -1);
    EXPECT_EQ(out.stderrText, QStringLiteral("Cancelado"));
    EXPECT_EQ(out.stdoutText, QString());
    EXPECT_FALSE(out.timedOut);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("made"))));
}

TEST_F(Runner, LongOutputKeepsItsStartAndEndAroundAMark)
{
    CommandExecutor::Tuning small = tuning();
    small.maxStreamBytes = 1000;
    const CommandOutput out =
        run(QStringLiteral("head -c 100000 /dev/zero | tr '\\0' a; printf END"), 20, {}, {}, {}, small);
    // The output is 100000 letters plus "END", 100003 bytes. A limit of 1000 keeps 500 from each
    // end, so 99003 are left out, and the last 500 are 497 letters and "END". The mark comes on
    // top of the limit, which is why the size is compared with 1100.
    EXPECT_TRUE(out.stdoutText.startsWith(QString(500, u'a') + QStringLiteral("\n... [truncated: 99003 bytes omitted] ...\n")))
        << out.stdoutText.left(600).toStdString();
    EXPECT_TRUE(out.stdoutText.endsWith(QString(497, u'a') + QStringLiteral("END")));
    EXPECT_LT(out.stdoutText.size(), 1100);
}

// Output with one bad byte used to come back as an empty text.
TEST_F(Runner, InvalidUtf8BecomesReplacementCharacters)
{
    // Octal 377 is the byte 0xFF, which no valid UTF-8 contains. It turns into one replacement
    // character, and the "é" after it still decodes.
    const CommandOutput out = run(QStringLiteral("printf 'ok\\377 é\\n'; printf 'fine' >&2"));
    EXPECT_EQ(out.stdoutText, QStringLiteral("ok\uFFFD é\n"));
    EXPECT_EQ(out.stderrText, QStringLiteral("fine"));
}

TEST_F(Runner, QuestionIsReportedOnceOffTheCallersThread)
{
    QMutex lock;
    QStringList questions;
    QThread *callbackThread = nullptr;
    QThread *callerThread = nullptr;
    // Runs on a thread that is neither the caller's nor the main one, so whatever it touches needs
    // the lock.
    const auto onPrompt = [&](const QString &question) {
        QMutexLocker guard(&lock);
        questions.append(question);
        callbackThread = QThread::currentThread();
    };
    onWorker([&] {
        callerThread = QThread::currentThread();
        return CommandExecutor::run(
            QStringLiteral("printf 'Continue? [y/n] '; sleep 0.3; printf '\\nAre you sure? (y/n) '; sleep 0.3"),
            tmp.path(), 20, {}, onPrompt, {}, tuning());
    });
    EXPECT_EQ(questions, QStringList{QStringLiteral("Continue? [y/n]")});
    EXPECT_NE(callbackThread, callerThread);
    EXPECT_NE(callbackThread, QCoreApplication::instance()->thread());
}

TEST_F(Runner, SecretsInEitherStreamAreRedacted)
{
    const QString token = QStringLiteral("ghp_") + QString(36, u'x');
    const CommandOutput out = run(QStringLiteral("echo 'token %1'; echo 'DB_PASSWORD=hunter22' >&2").arg(token));
    EXPECT_EQ(out.stdoutText, QStringLiteral("token [oculto]\n"));
    EXPECT_EQ(out.stderrText, QStringLiteral("DB_PASSWORD=[oculto]\n"));
    // The command line holds both secrets as well, yet each kind is listed once.
    EXPECT_EQ(out.redactedSecrets, (QStringList{QStringLiteral("token do GitHub"), QStringLiteral("variável de ambiente")}));
}

// A value the line gives a secret-named variable used to come back as printed.
TEST_F(Runner, ALearnedValueIsMaskedInTheRecordOfThisAndLaterRuns)
{
    // Shared by both runs and passed by pointer, so it has to outlive them. The first run learns
    // the value from the export.
    SessionSecretValues secrets;
    const CommandExecutor::Tuning t = tuning();
    const auto runWith = [&](const QString &command) {
        return onWorker([&] { return CommandExecutor::run(command, tmp.path(), 20, {}, {}, {}, t, &secrets); });
    };
    const CommandOutput first = runWith(QStringLiteral("export API_KEY=k-271828 && echo \"$API_KEY\" >&2"));
    EXPECT_EQ(first.command, QStringLiteral("export API_KEY=[oculto] && echo \"$API_KEY\" >&2"));
    EXPECT_EQ(first.stderrText, QStringLiteral("[oculto]\n"));
    EXPECT_TRUE(first.redactedSecrets.contains(SessionSecretValues::kindName()));
    // Nothing in this line marks the value as a secret. It is masked in the command and in the
    // output only because the earlier run stored it.
    const CommandOutput later = runWith(QStringLiteral("echo using k-271828"));
    EXPECT_EQ(later.command, QStringLiteral("echo using [oculto]"));
    EXPECT_EQ(later.stdoutText, QStringLiteral("using [oculto]\n"));
}

// sudo cannot run here, so a stand-in first on PATH plays it: with -A it asks
// $SUDO_ASKPASS for the password the way real sudo does (up to three tries) and runs
// the command; without -A it fails as sudo does with no terminal.
constexpr char kFakeSudo[] = R"(#!/bin/sh
[ "$1" = "-A" ] || { echo "sudo: a terminal is required to read the password" >&2; exit 1; }
shift
expected=$(cat "${0%/*}/expected")
tries=0
while [ "$tries" -lt 3 ]; do
  tries=$((tries + 1))
  answer=$("$SUDO_ASKPASS" "[sudo] password for tester: ") || { echo "sudo: no password was provided" >&2; exit 1; }
  if [ "$answer" = "$expected" ]; then exec "$@"; fi
  echo "Sorry, try again." >&2
done
echo "sudo: 3 incorrect password attempts" >&2
exit 1
)";

class SudoRun : public Runner {
protected:
    // Read when the fixture is built, before SetUp changes PATH, so TearDown can restore the
    // original.
    QByteArray savedPath = qgetenv("PATH");
    // The outer blanks and the $(id) would be lost or run if the password were trimmed or passed
    // through a shell unquoted, and the script would then refuse it.
    const QString password = QStringLiteral("  p@ss w0rd $(id) ");

    void SetUp() override
    {
        const QString bin = path(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(writeFileAtomically(bin + QStringLiteral("/sudo"), kFakeSudo).has_value());
        // A new file has no execute bit, and the shell's search would pass over it without one.
        QFile::setPermissions(bin + QStringLiteral("/sudo"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(writeFileAtomically(bin + QStringLiteral("/expected"), password.toUtf8()).has_value());
        // In front of the old PATH, so this sudo is found before an installed one, while tools
        // such as tee and cat are still found behind it. The script reads "expected" from its own
        // folder.
        qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    QStringList helperFolders() const
    {
        // Empty both when the folder was never made and when everything in it has been removed.
        return QDir(path(QStringLiteral("private"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

// The password used to go into the command's stdin, which a pipeline into sudo needs
// for its own data, and "sudo " was rewritten inside any text.
TEST_F(SudoRun, PipelineKeepsItsInputAndThePasswordLeavesNoTrace)
{
    // tee writes what it reads, so a password sent through the pipe would end up in out.txt. The
    // closing env prints the environment, so a password placed there would show in the output.
    const QString command = QStringLiteral("echo hello | sudo tee out.txt; echo 'pseudo x'; env");
    const CommandOutput out = run(command, 20, password);
    EXPECT_EQ(out.exitCode, 0) << out.stderrText.toStdString();
    EXPECT_EQ(contents(QStringLiteral("out.txt")), "hello\n");
    EXPECT_TRUE(out.stdoutText.startsWith(QStringLiteral("hello\npseudo x\n")));
    // The record keeps the line as the caller wrote it, with no sign of how sudo was given its
    // password.
    EXPECT_EQ(out.command, command);
    EXPECT_FALSE(out.stdoutText.contains(QStringLiteral("p@ss"))); // not in the environment either
    EXPECT_FALSE(out.stderrText.contains(QStringLiteral("p@ss")));
    EXPECT_EQ(helperFolders(), QStringList());
}

TEST_F(SudoRun, WrongPasswordIsOfferedOnlyOnce)
{
    const CommandOutput out = run(QStringLiteral("sudo true"), 20, QStringLiteral("wrong"));
    // The script would ask three times. The first answer is refused, and the second request gets
    // none, so the script ends there and the same wrong password is not counted again.
    EXPECT_EQ(out.stderrText, QStringLiteral("Sorry, try again.\nsudo: no password was provided"));
    EXPECT_TRUE(CommandExecutor::isSudoPasswordError(out));
    EXPECT_EQ(helperFolders(), QStringList());
}

TEST_F(SudoRun, WithoutAPasswordSudoFailsAsWithoutATerminal)
{
    // With no password sudo is called without -A, so the script takes its first exit. That message
    // must still be recognised, as it is how a caller learns that a password is needed.
    const CommandOutput out = run(QStringLiteral("sudo true"));
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_TRUE(CommandExecutor::isSudoPasswordError(out));
}

TEST(CommandExecutorTables, DefaultTimeOutFollowsTheBaseCommand)
{
    // Only the first word counts, with its folder removed: "/usr/local/bin/brew" is brew and gets
    // 300 seconds, but "sudo brew upgrade" is judged as sudo and gets 60.
    const std::pair<const char *, double> cases[] = {
        {"brew install wget", 300}, {"ls", 60},   {"/usr/local/bin/brew list", 300}, {"sudo brew upgrade", 60},
        {"apt-get install -y jq", 300}, {"dnf upgrade", 300}, {"flatpak update", 300}, {"Git status", 60},
    };
    for (const auto &[line, seconds] : cases)
        EXPECT_EQ(CommandExecutor::timeoutFor(QString::fromUtf8(line)), seconds) << line;
}

// Only "sudo ", "| sudo" and "&& sudo" used to count: a sudo after ";", "||", a bare
// pipe, a line break or inside $( ) ran without the password and failed.
TEST(CommandExecutorTables, NeedsSudoSeesEverySudoTheShellWouldStart)
{
    // What counts is whether a shell would start sudo with a command. Operators need no blanks
    // around them, and wrappers such as env and bash -c are looked through. A sudo that is an
    // argument of echo, sits inside quoted text or stands alone does not count.
    const std::pair<const char *, bool> cases[] = {
        {"  sudo whoami", true},         {"echo x | sudo tee f", true}, {"make && sudo make install", true},
        {"cd /tmp; sudo ls", true},      {"cd /tmp;sudo ls", true},     {"echo x |sudo tee f", true},
        {"false || sudo ls", true},      {"echo $(sudo cat /etc/shadow)", true}, {"make\nsudo make install", true},
        {"env A=1 sudo ls", true},       {"bash -c 'sudo ls'", true},   {"echo pseudo x", false},
        {"echo sudo ls", false},         {"echo 'a; sudo b'", false},   {"sudo", false},
        {"doas ls", false},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(CommandExecutor::needsSudo(QString::fromUtf8(line)), expected) << line;
}

TEST(CommandExecutorTables, SudoPasswordErrorsAreRecognised)
{
    struct Case {
        const char *stdoutText;
        const char *stderrText;
        int exitCode;
        bool expected;
    };
    // The fixed sudo messages count in either stream, in any letter case and even with exit code
    // 0. The looser sign, "sudo" and "password" both present, needs a failed command, but the two
    // words may come from different streams.
    const Case cases[] = {
        {"", "sudo: a password is required", 1, true},
        {"", "sudo: a password is required", 0, true},
        {"", "sudo: no tty present and no askpass program specified", 1, true},
        {"A terminal is required to read the password", "", 1, true},
        {"", "wrong sudo password", 1, true},
        {"", "wrong sudo password", 0, false},
        {"sudo", "password", 1, true},
        {"", "Permission denied", 1, false},
    };
    for (const Case &c : cases) {
        CommandOutput out;
        out.stdoutText = QString::fromUtf8(c.stdoutText);
        out.stderrText = QString::fromUtf8(c.stderrText);
        out.exitCode = c.exitCode;
        EXPECT_EQ(CommandExecutor::isSudoPasswordError(out), c.expected) << c.stdoutText << "|" << c.stderrText;
    }
}

} // namespace
