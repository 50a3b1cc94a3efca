// A real /bin/bash in a real pseudo-terminal.
#include "terminal/PtySession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProcessProbes.h"
#include "support/EventDrain.h"
#include "support/QtPrinters.h"

using namespace orv;
using orv::test::childrenOf;
using orv::test::commandOf;
using orv::test::processGone;

namespace {

constexpr int kTimeoutMs = 10000;

struct Child {
    std::unique_ptr<PtySession> pty;
    QByteArray output;
    std::optional<int> exitStatus;
};

std::unique_ptr<Child> startBash(QStringList args, QSize grid = {80, 24})
{
    auto child = std::make_unique<Child>();
    QStringList env = PtySession::defaultEnvironment();
    env << QStringLiteral("PS1=$ ");
    auto pty = PtySession::start({QStringLiteral("/bin/bash"), args, env, grid, QDir::tempPath()});
    EXPECT_TRUE(pty.has_value()) << (pty ? "" : pty.error().detail.toStdString());
    if (!pty)
        return nullptr;
    child->pty = std::move(*pty);
    Child *raw = child.get();
    QObject::connect(raw->pty.get(), &PtySession::outputReceived, [raw](const QByteArray &b) { raw->output += b; });
    QObject::connect(raw->pty.get(), &PtySession::exited, [raw](int s) { raw->exitStatus = s; });
    return child;
}

bool waitForOutput(Child &c, const QByteArray &needle)
{
    return QTest::qWaitFor([&] { return c.output.contains(needle); }, kTimeoutMs);
}

TEST(PtySession, TypedLineComesBackThroughTheShell)
{
    auto bash = startBash({QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-i")});
    ASSERT_TRUE(bash);
    ASSERT_TRUE(waitForOutput(*bash, "$ "));
    bash->pty->write("echo round-$((20+22))-trip\r");
    EXPECT_TRUE(waitForOutput(*bash, "round-42-trip\r\n")) << bash->output.toStdString();
}

TEST(PtySession, TheChildSeesATerminalWithTheRequestedSizeAndItsChanges)
{
    auto bash = startBash({QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-i")}, {100, 30});
    ASSERT_TRUE(bash);
    ASSERT_TRUE(waitForOutput(*bash, "$ "));
    bash->pty->write("stty size; tty -s && echo is-a-tty\r");
    EXPECT_TRUE(waitForOutput(*bash, "30 100\r\n"));
    EXPECT_TRUE(waitForOutput(*bash, "is-a-tty"));

    bash->pty->resize(132, 43);
    bash->pty->write("stty size\r");
    EXPECT_TRUE(waitForOutput(*bash, "43 132\r\n")) << bash->output.toStdString();
}

TEST(PtySession, TheEnvironmentNamesTheTerminalAndArgvZeroIsTheProgramPath)
{
    auto bash = startBash({QStringLiteral("-c"), QStringLiteral("echo \"[$TERM|$COLORTERM|$0]\"; shopt -q login_shell || echo not-login")});
    ASSERT_TRUE(bash);
    EXPECT_TRUE(waitForOutput(*bash, "[xterm-256color|truecolor|/bin/bash]"));
    EXPECT_TRUE(waitForOutput(*bash, "not-login"));
}

TEST(PtySession, ExitIsReportedOnceWithTheStatusAfterTheLastOutput)
{
    auto bash = startBash({QStringLiteral("-c"), QStringLiteral("printf last-words; exit 7")});
    ASSERT_TRUE(bash);
    QSignalSpy exits(bash->pty.get(), &PtySession::exited);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bash->exitStatus.has_value(); }, kTimeoutMs));
    EXPECT_EQ(*bash->exitStatus, 7);
    EXPECT_TRUE(bash->output.contains("last-words"));
    test::drainPostedEvents();
    EXPECT_EQ(exits.count(), 1);
    EXPECT_FALSE(bash->pty->isRunning());
    bash->pty->write("ignored after exit\r"); // must not crash or block
}

TEST(PtySession, ExitOfAnInteractiveShellIsNoticed)
{
    auto bash = startBash({QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-i")});
    ASSERT_TRUE(bash);
    ASSERT_TRUE(waitForOutput(*bash, "$ "));
    bash->pty->write("exit 3\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bash->exitStatus.has_value(); }, kTimeoutMs));
    EXPECT_EQ(*bash->exitStatus, 3);
}

TEST(PtySession, TerminateEndsTheShellAndTheProgramsItStarted)
{
    // Without job control the background sleep shares the shell's process group.
    auto plain = startBash({QStringLiteral("-c"), QStringLiteral("sleep 1000 & echo child=$!; wait")});
    ASSERT_TRUE(plain);
    ASSERT_TRUE(waitForOutput(*plain, "\r\n"));
    const qint64 sleeper = plain->output.mid(plain->output.indexOf("child=") + 6).trimmed().toLongLong();
    ASSERT_GT(sleeper, 0);
    plain->pty->terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return plain->exitStatus.has_value(); }, kTimeoutMs));
    EXPECT_EQ(*plain->exitStatus, 128 + SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(sleeper); }, kTimeoutMs));

    // An interactive shell ignores SIGTERM and runs its foreground job in a group of
    // its own; the hang-up still ends both.
    auto interactive = startBash({QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-i")});
    ASSERT_TRUE(interactive);
    ASSERT_TRUE(waitForOutput(*interactive, "$ "));
    interactive->pty->write("sleep 1000\r");
    // Once the child runs sleep itself, the shell has made it the foreground job.
    QList<qint64> kids;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            kids = childrenOf(interactive->pty->processId());
            return !kids.isEmpty() && commandOf(kids.first()) == "sleep";
        },
        kTimeoutMs));
    interactive->pty->terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return interactive->exitStatus.has_value(); }, kTimeoutMs));
    EXPECT_TRUE(processGone(interactive->pty->processId()));
    for (qint64 kid : kids)
        EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(kid); }, kTimeoutMs)) << kid;
}

TEST(PtySession, AProgramThatCannotStartIsAnErrorNotAProcess)
{
    auto pty = PtySession::start({QStringLiteral("/nonexistent/shell"), {}, std::nullopt, {80, 24}, {}});
    ASSERT_FALSE(pty.has_value());
    EXPECT_TRUE(pty.error().message.contains(QStringLiteral("/nonexistent/shell")));
    EXPECT_EQ(pty.error().code, ENOENT);
}

// The child runs in the parent's memory until it execs, with every signal blocked
// meanwhile: what it starts with is the default, whatever the parent had.
TEST(PtySession, TheChildStartsWithDefaultSignalsAndTheParentKeepsItsOwn)
{
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    struct sigaction ignore {}, previousUsr2 {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &previousUsr2), 0);

    auto c = startBash({QStringLiteral("--norc"), QStringLiteral("-c"),
                        QStringLiteral("grep -E '^Sig(Blk|Ign)' /proc/self/status; echo done")});

    sigset_t after;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_TRUE(sigismember(&after, SIGUSR1)) << "the parent's own mask is put back";
    EXPECT_FALSE(sigismember(&after, SIGTERM));
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGUSR2, &previousUsr2, nullptr);

    ASSERT_TRUE(c);
    ASSERT_TRUE(waitForOutput(*c, "done")) << c->output.toStdString();
    EXPECT_TRUE(c->output.contains("SigBlk:\t0000000000000000")) << c->output.toStdString();
    EXPECT_TRUE(c->output.contains("SigIgn:\t0000000000000000")) << c->output.toStdString();
}

TEST(PtySession, LargeInputIsDeliveredWhole)
{
    // More than the terminal's input queue holds: the rest waits for the reader.
    auto cat = startBash({QStringLiteral("-c"), QStringLiteral("stty raw -echo; echo ready; head -c 200000 | wc -c")});
    ASSERT_TRUE(cat);
    // Written before stty has run, the input would be echoed and cut into lines.
    ASSERT_TRUE(waitForOutput(*cat, "ready"));
    cat->pty->write(QByteArray(200000, 'x'));
    EXPECT_TRUE(waitForOutput(*cat, "200000")) << cat->output.right(200).toStdString();
}

TEST(PtySession, PausedReadingHoldsTheProgramBackAndLosesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("written"));
    // 4 MiB is far more than the pty holds: the writer blocks until it is read.
    auto bash = startBash({QStringLiteral("-c"),
                           QStringLiteral("head -c 4194304 /dev/zero | tr '\\0' x; touch '%1'; printf END; exit 5")
                               .arg(marker)});
    ASSERT_TRUE(bash);
    bash->pty->setReadingPaused(true);
    // The writer fills what the terminal holds and waits there.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const qint64 child : test::childrenOf(bash->pty->processId())) {
                if (test::commandOf(child) == "tr" && test::blockedInWrite(child))
                    return true;
            }
            return false;
        },
        kTimeoutMs));
    test::drainPostedEvents();
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_LT(bash->output.size(), 4194304);
    bash->pty->setReadingPaused(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bash->exitStatus.has_value(); }, kTimeoutMs));
    EXPECT_EQ(*bash->exitStatus, 5);
    EXPECT_EQ(bash->output.count('x'), 4194304);
    EXPECT_TRUE(bash->output.endsWith("END"));

    // A program that ends while reading is paused: what it wrote still arrives.
    auto brief = startBash({QStringLiteral("-c"), QStringLiteral("sleep 0.3; printf last-words; exit 2")});
    ASSERT_TRUE(brief);
    brief->pty->setReadingPaused(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return brief->exitStatus.has_value(); }, kTimeoutMs));
    EXPECT_EQ(*brief->exitStatus, 2);
    EXPECT_TRUE(brief->output.contains("last-words"));
}

// The descriptors that a plain fork and exec from another thread would hand to a
// child, as the child itself lists them: "3 -> /dev/ptmx", one entry per line.
QStringList descriptorsOfAFreshChild()
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char ls[] = "/bin/ls", dashL[] = "-l", folder[] = "/proc/self/fd";
    char *argv[] = {ls, dashL, folder, nullptr};
    char *envp[] = {nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, ls, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    QByteArray listing;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            listing.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    ::close(out[0]);
    if (spawned == 0)
        ::waitpid(pid, nullptr, 0);
    QStringList entries;
    static const QRegularExpression entry(QStringLiteral(R"((\d+) -> (.*)$)"));
    for (const QByteArray &line : listing.split('\n')) {
        const QRegularExpressionMatch m = entry.match(QString::fromUtf8(line));
        if (m.hasMatch())
            entries.append(m.captured(1) + QStringLiteral(" -> ") + m.captured(2));
    }
    return entries;
}

// The terminal was made close-on-exec only after the shell had started, so a child
// that another thread started in that moment kept the terminal open: the shell's
// terminal then never hung up while that child lived.
TEST(PtySession, AChildStartedByAnotherThreadNeverInheritsTheTerminal)
{
    std::atomic<bool> stop{false};
    std::atomic<int> listings{0};
    std::mutex lock;
    QStringList leaked;
    std::thread spawner([&] {
        while (!stop) {
            const QStringList entries = descriptorsOfAFreshChild();
            listings += entries.isEmpty() ? 0 : 1;
            for (const QString &e : entries) {
                // 0 to 2 are the test's own streams, which may be a terminal.
                if (e.section(u' ', 0, 0).toInt() >= 3 && (e.endsWith(u"/dev/ptmx") || e.contains(u"/dev/pts/"))) {
                    const std::lock_guard guard(lock);
                    leaked.append(e);
                }
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        auto pty = PtySession::start({QStringLiteral("/bin/true"), {}, std::nullopt, {80, 24}, {}});
        if (!pty) { // no ASSERT here: the spawner must be joined first
            ADD_FAILURE() << pty.error().detail.toStdString();
            break;
        }
        const std::lock_guard guard(lock);
        if (!leaked.isEmpty())
            break;
    }
    stop = true;
    spawner.join();
    EXPECT_GT(listings.load(), 0) << "the witness never listed its descriptors";
    EXPECT_TRUE(leaked.isEmpty()) << leaked.join(u", ").toStdString();
}

} // namespace
