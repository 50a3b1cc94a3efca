// The real executable started twice: the second start hands its address to the running
// one and ends. Each test runs in its own temporary home and XDG folders, with its own
// single-instance socket, so no real instance is ever reached.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives the built executable as separate processes and judges them from outside, by exit codes,
// stderr output, the socket file and the tabs saved on exit. SetUp builds one environment that
// every process of a test shares, so a second start finds the first through the same socket path.
// A test calls startFirst, then runSecond, then waitForHandOvers, and last quitAndReadTabs,
// because the tab file is read only after the first process has ended. The bad command line test
// needs no first instance and checks that no socket appears.
class SecondStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (const char *name : {"home", "data", "config", "run", "project"})
            QDir(m_root.path()).mkpath(QString::fromLatin1(name));
        // The XDG rules want the runtime folder to be open to its owner alone, while mkpath leaves
        // the permissions to the umask.
        QFile::setPermissions(path(u"run"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(u"HOME"_s, path(u"home"_s));
        m_environment.insert(u"XDG_DATA_HOME"_s, path(u"data"_s));
        m_environment.insert(u"XDG_CONFIG_HOME"_s, path(u"config"_s));
        m_environment.insert(u"XDG_RUNTIME_DIR"_s, path(u"run"_s));
        m_environment.insert(u"ORV_SINGLE_INSTANCE_NAME"_s, path(u"run/test-instance.socket"_s));
        m_environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // waitForHandOvers follows the first process through its stderr, so info messages must be
        // switched on for the child.
        m_environment.insert(u"QT_LOGGING_RULES"_s, u"com.vorda.orvoperator.general.info=true"_s);
        m_environment.insert(u"SHELL"_s, u"/bin/bash"_s);
        m_environment.remove(u"DISPLAY"_s);
        m_environment.remove(u"WAYLAND_DISPLAY"_s);
    }
    void TearDown() override
    {
        // Still running here means the test stopped before quitAndReadTabs. The process is killed
        // while the temporary folder still exists.
        if (m_first.state() != QProcess::NotRunning) {
            m_first.kill();
            m_first.waitForFinished(5000);
        }
    }

    QString path(const QString &name) const { return m_root.path() + u'/' + name; }

    void startFirst(const QStringList &arguments)
    {
        m_first.setProcessEnvironment(m_environment);
        m_first.start(QStringLiteral(ORV_APP_BINARY), arguments);
        ASSERT_TRUE(m_first.waitForStarted(10000));
        // The socket file is the sign that the first instance can be reached; a second start
        // launched earlier could find nobody to hand its address to.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path(u"run/test-instance.socket"_s)); }, 20000))
            << m_first.readAllStandardError().toStdString();
    }

    // Runs a second start to its end; returns its exit code.
    int runSecond(const QStringList &arguments)
    {
        QProcess second;
        second.setProcessEnvironment(m_environment);
        second.start(QStringLiteral(ORV_APP_BINARY), arguments);
        // A timeout and a crash both become -1, so neither can pass for the expected exit code 0.
        if (!second.waitForFinished(20000))
            return -1;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    // Waits until the first instance has logged `count` hand-overs.
    bool waitForHandOvers(int count)
    {
        return QTest::qWaitFor(
            [&] {
                // Reading drains the process buffer, so the text is collected in a member. The
                // count therefore runs from the start of the process: a test that waited for 1
                // must wait for 2 next.
                m_firstErrors += m_first.readAllStandardError();
                return m_firstErrors.count("Hand-over from another start") >= count;
            },
            20000);
    }

    // Ends the first instance as the session would (SIGTERM) and reads its saved tabs.
    QJsonArray quitAndReadTabs()
    {
        m_first.terminate();
        EXPECT_TRUE(m_first.waitForFinished(20000));
        EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
        QFile file(path(u"data/OrvOperator/session_tabs.json"_s));
        // With no saved file the result is an empty array, and the caller's search for a tab then
        // fails.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(u"tabs").toArray();
    }

    static bool hasExplorerTabOn(const QJsonArray &tabs, const QString &directory)
    {
        for (const QJsonValue &tab : tabs) {
            // Mode and folder must match on the same tab; a terminal on that folder does not
            // count.
            if (tab[u"tabMode"].toString() == u"explorer" && tab[u"currentDirectory"].toString() == directory)
                return true;
        }
        return false;
    }

    // Members are destroyed in reverse order, so the process object goes before the folder its
    // child works in.
    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    QProcess m_first;
    QByteArray m_firstErrors;
};

TEST_F(SecondStart, HandsItsAddressToTheRunningInstanceAndEnds)
{
    startFirst({});
    // Encoding the path turns each slash into %2F, so it stays one query value.
    const QString address = u"orvaneterm://newTab?type=explorer&path="_s
                            + QString::fromLatin1(QUrl::toPercentEncoding(path(u"project"_s)));
    EXPECT_EQ(runSecond({address}), 0);
    ASSERT_TRUE(waitForHandOvers(1)) << m_firstErrors.toStdString();
    EXPECT_EQ(runSecond({}), 0) << "a plain second start only brings the window forward";
    ASSERT_TRUE(waitForHandOvers(2));
    EXPECT_TRUE(hasExplorerTabOn(quitAndReadTabs(), path(u"project"_s)));
}

TEST_F(SecondStart, AnAddressOfAColdStartIsHandledOnceTheWindowExists)
{
    // Here the address comes with the very first start, so no other process hands it over.
    startFirst({u"orvaneterm://newTab?type=explorer&path="_s + path(u"project"_s)});
    // A later hand-over is handled after everything queued before it.
    EXPECT_EQ(runSecond({}), 0);
    ASSERT_TRUE(waitForHandOvers(1)) << m_firstErrors.toStdString();
    EXPECT_TRUE(hasExplorerTabOn(quitAndReadTabs(), path(u"project"_s)));
}

TEST_F(SecondStart, ABadCommandLineEndsWithAnErrorAndStartsNothing)
{
    QProcess start;
    start.setProcessEnvironment(m_environment);
    start.start(QStringLiteral(ORV_APP_BINARY), {u"--run"_s});
    ASSERT_TRUE(start.waitForFinished(20000));
    EXPECT_EQ(start.exitCode(), 1);
    EXPECT_EQ(start.readAllStandardError().trimmed(), QByteArray("Error: --run requires a command"));
    // No socket means the process ended without becoming the running instance.
    EXPECT_FALSE(QFile::exists(path(u"run/test-instance.socket"_s)));
}

} // namespace
