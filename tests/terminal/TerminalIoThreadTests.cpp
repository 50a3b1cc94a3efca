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
#include <optional>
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

// Keys typed on the owner's thread have their answers read there, while the pty
// thread reads whatever the owner's thread leaves (large answers, output between
// keys): every byte still reaches the screen once and in order, and at least
// some answers are parsed on the owner's thread itself.
TEST(TerminalIoThread, AnswersToKeysArriveInOrderWhicheverThreadReadsThem)
{
    // Each key is answered with its number, also as the title (whose signal comes
    // from the thread that parsed it); every third answer is a large block first.
    const QString script = QStringLiteral(
        "stty raw -echo; printf '<ready>'; i=0; while IFS= read -r -n1 -d '' c; do i=$((i+1)); "
        "if (( i % 3 == 0 )); then printf '%.0s.' {1..9000}; fi; printf '<%d>\033]0;%d\007' $i $i; "
        "[ \"$c\" = q ] && exit 0; done");
    TerminalScreen screen({80, 24});
    std::atomic<int> parsedOnOwner{0};
    QThread *const owner = QThread::currentThread();
    QObject::connect(
        &screen, &TerminalScreen::titleChanged, &screen,
        [&](const QString &) {
            if (QThread::currentThread() == owner)
                ++parsedOnOwner;
        },
        Qt::DirectConnection);
    TerminalIoThread io(&screen);
    QByteArray text;
    std::optional<int> exitStatus;
    QObject::connect(&io, &TerminalIoThread::outputReceived,
                     [&](const TerminalTranscript &output) { text += output.text; });
    QObject::connect(&io, &TerminalIoThread::exited, [&](int status) { exitStatus = status; });
    ASSERT_TRUE(io.start({QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script}, PtySession::defaultEnvironment(),
                          {80, 24}, QDir::tempPath()}));
    // The program has set its terminal up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text == "<ready>"; }, kIoThreadTimeoutMs)) << text.toStdString();

    constexpr int kKeys = 60;
    QByteArray expected = "<ready>";
    for (int i = 1; i <= kKeys; ++i) {
        if (i % 3 == 0)
            expected += QByteArray(9000, '.');
        const QByteArray answer = QByteArray("<") + QByteArray::number(i) + QByteArray(">");
        expected += answer;
        io.write(i == kKeys ? QByteArray("q") : QByteArray("k"));
        // Some keys answered before the next one, some typed into a pending answer.
        if (i % 4 != 0)
            (void)QTest::qWaitFor([&] { return text.endsWith(answer); }, 2000);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitStatus.has_value(); }, kIoThreadTimeoutMs));
    EXPECT_EQ(*exitStatus, 0);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "the answers came out of order or incomplete";
    EXPECT_GT(parsedOnOwner.load(), 0) << "no answer was parsed on the owner's thread";
}

} // namespace
