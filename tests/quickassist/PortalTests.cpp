// The screenshot portal client against a fake portal that speaks the documented D-Bus
// interface (org.freedesktop.portal.Screenshot and its Request object), on a private
// bus of the test's own, so that no portal of the machine answers instead.
#include "quickassist/ScreenshotPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace orv {
namespace {

// A dbus-daemon with no services to start, listening in a folder of its own.
class PrivateBus {
public:
    // Each early return leaves m_address empty, and that is the single sign of failure: ok() reads
    // it, and the tests skip instead of failing on a machine where the daemon can't run.
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() || !m_dir.isValid())
            return;
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        // unix:dir= lets the daemon choose a socket name inside the folder, so the address isn't
        // known until it prints it. The policy lets a connection own whatever name it asks for,
        // which FakePortal needs to take the portal's name.
        config.write("<busconfig><type>session</type><listen>unix:dir=" + m_dir.path().toUtf8() +
                     "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        // Closing flushes the text to disk before the daemon starts and reads it.
        config.close();
        // --nofork keeps the daemon as the direct child of m_daemon, so that kill() in the
        // destructor reaches it.
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                                       QStringLiteral("--config-file=") + config.fileName()});
        if (!m_daemon.waitForStarted(5000))
            return;
        QByteArray line;
        // The address may arrive in pieces, so reading goes on until the newline. Five seconds
        // without output end the loop.
        while (!line.endsWith('\n') && m_daemon.waitForReadyRead(5000))
            line += m_daemon.readAllStandardOutput();
        m_address = QString::fromUtf8(line.trimmed());
    }
    ~PrivateBus()
    {
        // Qt keeps named connections in a registry for the whole process. A name left there would
        // give the next test its old connection, to a daemon that is gone, instead of a new one.
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
    bool ok() const { return !m_address.isEmpty(); }

    QDBusConnection connect(const QString &name)
    {
        // Remembered so that the destructor can drop it; a connection opened past this method
        // would outlive the bus.
        m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    // Declared before the daemon, so it is destroyed after it and the folder outlasts the process
    // that listens there.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

// Answers Screenshot with the Request path the caller's token names, then the
// Response that `response` and `uri` say, as the portal does.
class FakePortal : public QDBusVirtualObject {
public:
    // Takes the portal's well-known name at once, so a fake must be built before the client sends
    // its request.
    FakePortal(QDBusConnection bus, uint response, QString uri)
        : m_bus(std::move(bus)), m_response(response), m_uri(std::move(uri))
    {
        m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this);
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // False tells QtDBus that the message wasn't handled, and the caller then gets an error
        // reply.
        if (message.interface() != u"org.freedesktop.portal.Screenshot" || message.member() != u"Screenshot")
            return false;
        // The options are the second argument, after the parent window. They are kept in a public
        // member so that a test can check what the client sent.
        options = qdbus_cast<QVariantMap>(message.arguments().value(1));
        // A unique name such as ":1.5" loses its colon and becomes "1_5", since an object path
        // allows neither colon nor dot. With the token "abc" the path ends in "request/1_5/abc".
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' +
                             options.value(QStringLiteral("handle_token")).toString();
        QDBusConnection(connection).send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        // The answer comes later, once the user has marked the area.
        QTimer::singleShot(0, [bus = m_bus, path, response = m_response, uri = m_uri] {
            // The lambda works on copies, so it doesn't touch the fake when it runs. The signal
            // leaves from the same path that the reply named.
            QDBusMessage signal =
                QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            QVariantMap results;
            // A cancel or a refusal passes an empty uri, and then the key is left out altogether.
            if (!uri.isEmpty())
                results.insert(QStringLiteral("uri"), uri);
            signal << response << results;
            QDBusConnection(bus).send(signal);
        });
        return true;
    }

    QVariantMap options;

private:
    QDBusConnection m_bus;
    uint m_response;
    QString m_uri;
};

// Client and fake share this thread, so the wait has to keep the event loop turning for both. An
// empty optional means that no answer came within five seconds.
std::optional<ScreenshotPortal::Result> ask(ScreenshotPortal &portal)
{
    std::optional<ScreenshotPortal::Result> result;
    portal.request(true, [&](ScreenshotPortal::Result r) { result = std::move(r); });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 5000);
    return result;
}

TEST(ScreenshotPortal, TheMarkedAreaComesBackAsAnImageAndItsPassingFileGoes)
{
    PrivateBus bus;
    if (!bus.ok())
        GTEST_SKIP() << "dbus-daemon is not available";
    // Placed under the temporary path on purpose: the removal checked below is expected of files
    // in such a folder.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orv-portal-XXXXXX"));
    const QString file = dir.filePath(QStringLiteral("Captura.png"));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(file));
    FakePortal fake(bus.connect(QStringLiteral("portal")), 0, QUrl::fromLocalFile(file).toString());
    ScreenshotPortal portal(bus.connect(QStringLiteral("client")));

    const auto result = ask(portal);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->failure.isEmpty());
    // PNG loses no pixels, but the loaded image may have another format, so it is converted before
    // the comparison.
    EXPECT_EQ(result->image.convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_FALSE(QFile::exists(file)) << "a file in a temporary folder is removed once read";
    // Shows that the true given by ask() reached the portal as an option.
    EXPECT_EQ(fake.options.value(QStringLiteral("interactive")).toBool(), true);
}

TEST(ScreenshotPortal, ACancelOrARefusalOrNoPortalAtAllEachAnswerOnce)
{
    PrivateBus bus;
    if (!bus.ok())
        GTEST_SKIP() << "dbus-daemon is not available";
    {
        // Nobody owns the portal's name on this bus yet, so this case has to come before the
        // fakes.
        ScreenshotPortal portal(bus.connect(QStringLiteral("alone")));
        const auto result = ask(portal);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->image.isNull());
        EXPECT_EQ(result->failure, ScreenshotPortal::unavailableText());
    }
    {
        // Response 1 is the user's cancel: neither an image nor a failure text comes back.
        FakePortal fake(bus.connect(QStringLiteral("cancelling")), 1, {});
        ScreenshotPortal portal(bus.connect(QStringLiteral("client1")));
        const auto result = ask(portal);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->image.isNull());
        EXPECT_TRUE(result->failure.isEmpty()) << "a cancel is no failure";
    }
    // The connection outlives the fake's scope and still owns the portal's name. It must go before
    // the next fake can take that name over.
    QDBusConnection::disconnectFromBus(QStringLiteral("cancelling"));
    {
        // Response 2 differs from a cancel in that it must carry a failure text; the wording is
        // left open.
        FakePortal fake(bus.connect(QStringLiteral("refusing")), 2, {});
        ScreenshotPortal portal(bus.connect(QStringLiteral("client2")));
        const auto result = ask(portal);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->image.isNull());
        EXPECT_FALSE(result->failure.isEmpty());
    }
}

} // namespace
} // namespace orv
