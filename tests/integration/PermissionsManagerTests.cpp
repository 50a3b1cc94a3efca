// The accessibility row follows the session's accessibility bus (org.a11y.Bus and its
// org.a11y.Status switches), here a fake service on a bus of the test's own (the shared
// test session may have a real launcher holding the name) that answers as the desktop's
// launcher does.
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "integration/PermissionsManager.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// org.a11y.Bus at /org/a11y/bus with the two switches. It lives on a thread of its own,
// so a blocking call from the test's thread gets its answer.
class FakeAccessibilityBus final : public QDBusVirtualObject {
public:
    std::atomic_bool isEnabled = false;
    std::atomic_bool screenReaderEnabled = false;

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != u"org.freedesktop.DBus.Properties")
            return false;
        const QVariantList args = message.arguments();
        if (args.isEmpty() || args.first().toString() != u"org.a11y.Status") {
            connection.send(message.createErrorReply(QDBusError::UnknownInterface, u"no such interface"_s));
            return true;
        }
        if (message.member() == u"GetAll") {
            const QVariantMap all{{u"IsEnabled"_s, bool(isEnabled)}, {u"ScreenReaderEnabled"_s, bool(screenReaderEnabled)}};
            connection.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        if (message.member() == u"Get" && args.size() == 2) {
            const QString name = args.at(1).toString();
            if (name != u"IsEnabled" && name != u"ScreenReaderEnabled") {
                connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
                return true;
            }
            const bool value = name == u"IsEnabled" ? bool(isEnabled) : bool(screenReaderEnabled);
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        return false;
    }
    QString introspect(const QString &) const override { return {}; }
};

class AccessibilityRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ownBus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not available";
        // What the manager reads is the process's session bus: this one, from its first use.
        qputenv("DBUS_SESSION_BUS_ADDRESS", ownBus.address().toUtf8());
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-a11y-bus"_s);
        ASSERT_TRUE(bus.isConnected());
        thread.start();
        fake.moveToThread(&thread);
        ASSERT_TRUE(bus.registerVirtualObject(u"/org/a11y/bus"_s, &fake));
        ASSERT_TRUE(bus.registerService(u"org.a11y.Bus"_s)) << "the name is free on a private bus";
    }
    void TearDown() override
    {
        bus.unregisterService(u"org.a11y.Bus"_s);
        bus.unregisterObject(u"/org/a11y/bus"_s);
        QDBusConnection::disconnectFromBus(bus.name());
        if (thread.isRunning()) {
            QThread *home = QThread::currentThread();
            QMetaObject::invokeMethod(&fake, [this, home] { fake.moveToThread(home); }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
        }
    }

    PermissionStatus accessibility(PermissionsManager &manager)
    {
        manager.checkAllPermissions();
        for (const PermissionItem &item : manager.permissions())
            if (item.id == u"accessibility")
                return item.status;
        return PermissionStatus::notDetermined;
    }

    QTemporaryDir dir;
    test::PrivateSessionBus ownBus{dir.path() + u"/bus-home"_s};
    QThread thread;
    FakeAccessibilityBus fake;
    QDBusConnection bus{u"unconnected"_s};
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
};

} // namespace

// The bus is on when toolkits are told to expose themselves, by either switch: a screen
// reader that runs turns it on as much as the desktop's setting does.
TEST_F(AccessibilityRead, EitherSwitchOfTheBusCountsAsOn)
{
    struct Case {
        const char *name;
        bool isEnabled;
        bool screenReader;
        PermissionStatus expected;
    } cases[] = {
        {"both off", false, false, PermissionStatus::denied},
        {"the desktop's switch", true, false, PermissionStatus::granted},
        {"a screen reader", false, true, PermissionStatus::granted},
        {"both on", true, true, PermissionStatus::granted},
    };
    PermissionsManager::Probes probes;
    probes.notificationServer = [] { return false; };
    probes.locationStatus = [] { return PermissionStatus::denied; };
    PermissionsManager manager(persistence, probes);
    for (const Case &c : cases) {
        fake.isEnabled = c.isEnabled;
        fake.screenReaderEnabled = c.screenReader;
        EXPECT_EQ(accessibility(manager), c.expected) << c.name;
    }
}

