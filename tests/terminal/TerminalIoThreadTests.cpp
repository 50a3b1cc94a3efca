// A real program's output through the pty thread and the parse thread.
#include "terminal/PtySession.h"
#include "terminal/TerminalIoThread.h"
#include "terminal/TerminalScreen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>

using namespace orv;

namespace {

constexpr int kIoThreadTimeoutMs = 20000;

// While the parser is held up, reading stops once the backlog is full, so the
// program blocks instead of its output piling up; once the parser goes on,
// everything reaches the screen and the owner in order, and the exit comes
// after the last byte.
TEST(TerminalIoThread, AHeldUpParserHoldsTheProgramBackAndTheExitComesAfterTheLastByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("written"));
    constexpr qsizetype kFlood = 4 * 1024 * 1024;
    // Titles among the output: one of them is parsed on the parse thread (a small
    // chunk may be parsed on the pty thread while the parser is idle), which then
    // waits in the title's handler until released.
    const QString script = QStringLiteral("for i in $(seq 200); do printf '\\033]0;t%d\\007' $i; printf '%.0sy' {1..2048}; done; "
                                          "head -c %1 /dev/zero | tr '\\0' x; touch '%2'; printf END; exit 3")
                               .arg(kFlood)
                               .arg(marker);

    TerminalScreen screen({80, 24});
    std::binary_semaphore release{0};
    std::atomic<bool> held{false};
    QObject::connect(
        &screen, &TerminalScreen::titleChanged, &screen,
        [&](const QString &) {
            if (QThread::currentThread()->objectName() == u"terminal-parse" && !held.exchange(true))
                (void)release.try_acquire_for(std::chrono::seconds(15));
        },
        Qt::DirectConnection);

    TerminalIoThread io(&screen);
    qsizetype received = 0;
    bool endSeenBeforeExit = false;
    std::optional<int> exitStatus;
    QByteArray tail;
    QObject::connect(&io, &TerminalIoThread::outputReceived, [&](const TerminalTranscript &output) {
        received += output.text.size();
        tail = QByteArray(tail + output.text).right(16);
    });
    QObject::connect(&io, &TerminalIoThread::exited, [&](int status) {
        endSeenBeforeExit = tail.endsWith("END");
        exitStatus = status;
    });
    QStringList env = PtySession::defaultEnvironment();
    ASSERT_TRUE(io.start({QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script}, env, {80, 24}, QDir::tempPath()}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, kIoThreadTimeoutMs));
    EXPECT_FALSE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 2000))
        << "the program wrote everything while nothing was parsed";
    release.release();

    ASSERT_TRUE(QTest::qWaitFor([&] { return exitStatus.has_value(); }, kIoThreadTimeoutMs));
    EXPECT_EQ(*exitStatus, 3);
    EXPECT_TRUE(endSeenBeforeExit);
    // Every printed character, in order; the titles are no text.
    EXPECT_EQ(received, 200 * 2048 + kFlood + 3);
    EXPECT_EQ(screen.title(), QStringLiteral("t200"));
    EXPECT_TRUE(screen.lineText(screen.cursor().row).trimmed().endsWith(QStringLiteral("xEND")));
}

} // namespace
