/*
 * Checks how a crash is written to a single log file and reported once at the next start. The
 * plain tests save and load records directly, while the fatal ones fork a child, install the
 * handlers there, let it die and read the file it left behind. Parent and child share nothing but
 * the temporary folder and the wait status. The formatter that stamps the signal records is
 * compared with Qt's calendar separately.
 */
#include "utils/CrashHandler.h"
#include "utils/CrashLog.h"

#include "platform/AtomicFile.h"
#include "platform/DateCoding.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <csignal>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

// Gives each test its own folder path and the helpers to read the record. The OrvOperator folder
// is not created here, so writing a record includes making it.
class CrashLogFile : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dir() const { return tmp.filePath(QStringLiteral("OrvOperator")); }
    QString path() const { return dir() + u"/last_crash.log"; }

    // The record's time, checked to lie within [before, now]; the rest of the record.
    QString checkStampAndStrip(const QString &record, const QDateTime &before) const
    {
        static const QRegularExpression head(QStringLiteral(R"(^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\]\n)"));
        const QRegularExpressionMatch match = head.match(record);
        EXPECT_TRUE(match.hasMatch()) << record.toStdString();
        // A failed EXPECT does not stop the function, so it returns before the missing capture is
        // parsed.
        if (!match.hasMatch())
            return {};
        const auto stamp = parseIso8601(match.captured(1));
        EXPECT_TRUE(stamp.has_value());
        // The stamp has whole seconds only, so before is cut down to its second: a start at
        // 10:00:05.700 must accept a stamp of 10:00:05.
        EXPECT_GE(*stamp, before.addMSecs(-before.time().msec()));
        EXPECT_LE(*stamp, QDateTime::currentDateTimeUtc());
        return record.mid(match.capturedLength());
    }

    // A missing file reads as an empty string, which then fails the stamp check instead of ending
    // the test here.
    QString fileText() const { return QString::fromUtf8(readWholeFile(path()).value_or(QByteArray())); }
};

TEST_F(CrashLogFile, OnlyTheLastSavedRecordSurvivesWithTheTextAsGiven)
{
    CrashLog log(dir());
    EXPECT_EQ(log.filePath(), path());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    log.save(QStringLiteral("first"));
    log.save(QStringLiteral("AgentExecutor error: falhou\n  linha 2\n"));
    // The given text keeps its own final newline and the record adds two more, hence three at the
    // end.
    EXPECT_EQ(checkStampAndStrip(fileText(), before), QStringLiteral("AgentExecutor error: falhou\n  linha 2\n\n\n"));
}

TEST_F(CrashLogFile, LoadingReportsTheRecordOnceAndDeletesTheFile)
{
    CrashLog log(dir());
    EXPECT_FALSE(log.loadAndClear());
    log.save(QStringLiteral("boom"));
    const QString expected = fileText();
    EXPECT_EQ(log.loadAndClear(), expected);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(log.loadAndClear());
}

TEST_F(CrashLogFile, AFileThatIsNotUtf8IsDroppedAndDeleted)
{
    CrashLog log(dir());
    ASSERT_TRUE(writeFileAtomically(path(), QByteArray("[x]\n\xff\xfe\xc3(\n\n")).has_value());
    EXPECT_FALSE(log.loadAndClear());
    EXPECT_FALSE(QFile::exists(path()));
}

// The signal handler cannot use the C library's date functions; its own formatter
// must agree with Qt's calendar, leap days and century years included.
TEST(CrashTimestamp, AgreesWithQtForEdgeAndRandomTimes)
{
    std::vector<qint64> times = {0, 59, 86399, 951782400 /* 2000-02-29 */, 951868799, 4107542399 /* 2100-02-28 */,
                                 4107542400, 253402300799 /* 9999-12-31T23:59:59 */};
    std::mt19937_64 rng(20240501);
    std::uniform_int_distribution<qint64> any(0, 253402300799);
    for (int i = 0; i < 2000; ++i)
        times.push_back(any(rng));
    for (qint64 t : times) {
        // Exactly the length of "2000-02-29T00:00:00Z", with no room for a terminating zero, so
        // the length is passed on when the string is built.
        char out[20];
        CrashHandler::formatUtcTimestamp(t, out);
        ASSERT_EQ(QString::fromLatin1(out, 20), iso8601(QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc())))
            << "seconds " << t;
    }
}

// Runs `crash` in a child process with the handlers installed, and returns its wait status.
int crashInChild(const QString &dir, const std::function<void()> &crash)
{
    // The crash has to happen in another process, because it ends the process it happens in. If
    // crash() returns, the child leaves with status 0 through _exit and never runs the rest of the
    // tests.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_DUMPABLE, 0); // no core files from these deliberate crashes
        // Allocated without an owner so that the log still exists when the handler runs, whatever
        // has been unwound by then.
        CrashHandler::install(*new CrashLog(dir));
        crash();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

struct SignalCase {
    const char *name;
    int signalNumber;
    QString text;
};

class FatalSignal : public CrashLogFile, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(FatalSignal, IsRecordedAndEndsTheProcessWithThatSignal)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const int status = crashInChild(dir(), [signalNumber = GetParam().signalNumber] { ::raise(signalNumber); });
    // The child must die by the signal itself, not exit normally after recording it, so that its
    // parent still sees a crash.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().signalNumber);
    EXPECT_EQ(checkStampAndStrip(fileText(), before), GetParam().text + u"\n\n");
    // The record is the only file left; no temporary file remains beside it.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files), QStringList{QStringLiteral("last_crash.log")});
}

INSTANTIATE_TEST_SUITE_P(
    CrashHandler, FatalSignal,
    ::testing::Values(SignalCase{"segv", SIGSEGV, QStringLiteral("SIGSEGV - Segmentation Fault")},
                      SignalCase{"bus", SIGBUS, QStringLiteral("SIGBUS - Bus Error")},
                      SignalCase{"abrt", SIGABRT, QStringLiteral("SIGABRT - Abort")}),
    [](const auto &info) { return std::string(info.param.name); });

// The abort that follows an uncaught exception must not replace the exception's
// record with the bare SIGABRT text.
TEST_F(CrashLogFile, UncaughtExceptionIsRecordedWithItsTypeReasonAndStack)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const int status = crashInChild(dir(), [] {
        // Thrown on a second thread, so the handler must also catch failures outside the main one.
        // The exception ends the whole process, so join() never returns.
        std::thread([] { throw std::runtime_error("disco cheio"); }).join();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const QString record = checkStampAndStrip(fileText(), before);
    const QString head = QStringLiteral("[OrvOperator CRASH]\nException: std::runtime_error\nReason: disco cheio\nStack: ");
    ASSERT_TRUE(record.startsWith(head)) << record.toStdString();
    ASSERT_TRUE(record.endsWith(u"\n\n"));
    // The two closing newlines are cut off first; otherwise the split would add empty entries to
    // the stack count.
    const QStringList stack = record.mid(head.size()).chopped(2).split(u'\n');
    EXPECT_GE(stack.size(), 1);
    EXPECT_LE(stack.size(), 15);
}

} // namespace
