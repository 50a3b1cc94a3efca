// Handing files to the desktop on the test's private session bus, with a stand-in
// xdg-open on the PATH that writes down what it was given.
#include "platform/DesktopOpener.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/EventDrain.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) { shown.append(uris); }
};

class DesktopOpenerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray savedPath = qgetenv("PATH");
    QString opened = dir.filePath(u"opened.txt"_s);

    void SetUp() override
    {
        QDir().mkpath(dir.filePath(u"bin"_s));
        QFile script(dir.filePath(u"bin/xdg-open"_s));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + QFile::encodeName(opened) + "\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(dir.filePath(u"bin"_s)) + ':' + savedPath);
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    QString openedText()
    {
        QFile f(opened);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(DesktopOpenerTest, ADocumentOpensByItsAddressSoNoNameIsAnOption)
{
    ASSERT_TRUE(DesktopOpener::openWithDefaultApplication(u"/tmp/--help x.txt"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openedText().isEmpty(); }, 5000));
    EXPECT_EQ(openedText(), u"file:///tmp/--help x.txt\n"_s);
}

// Revealing used to wait up to two seconds on the GUI thread for the bus. Here the file
// manager answers on this very thread: a caller that waited for it would get no
// answer in time and open the folder instead.
TEST_F(DesktopOpenerTest, RevealAsksTheFileManagerWithoutWaitingElseOpensTheFolder)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const QString name = u"org.freedesktop.FileManager1"_s;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-file-manager"_s);
        FakeFileManager manager;
        ASSERT_TRUE(bus.registerObject(u"/org/freedesktop/FileManager1"_s, &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(name));
        DesktopOpener::reveal({u"/data/a b.txt"_s, u"/data/c.txt"_s});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 5000));
        EXPECT_EQ(manager.shown.first(), (QStringList{u"file:///data/a b.txt"_s, u"file:///data/c.txt"_s}));
        ASSERT_TRUE(test::drainGlobalPool()); // the reveal's work has ended
        EXPECT_TRUE(openedText().isEmpty()) << "the file manager answered";
        bus.unregisterService(name);
        bus.unregisterObject(u"/org/freedesktop/FileManager1"_s);
    }
    QDBusConnection::disconnectFromBus(u"fake-file-manager"_s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value(); }, 5000));

    DesktopOpener::reveal(u"/data/sub/x.txt"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openedText().isEmpty(); }, 5000));
    EXPECT_EQ(openedText(), u"file:///data/sub\n"_s);
}

} // namespace

#include "DesktopOpenerTests.moc"
