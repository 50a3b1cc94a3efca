// The desktop services on the session bus: the launcher badge signal and the
// notifications, against a stand-in notification service. Needs the private session
// bus of scripts/test; without a bus the tests are skipped.
#include "app/DockPresenter.h"
#include "app/NotificationManager.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv::test {

// A stand-in for the desktop's notification service: records Notify calls and can
// emit the service's signals.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Call> calls;
    QStringList capabilities{u"actions"_s, u"body"_s};

public Q_SLOTS:
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        calls.append({appName, summary, body, actions, hints});
        return uint(calls.size());
    }
    QStringList GetCapabilities() { return capabilities; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

// Collects the launcher-entry signals sent by one connection.
class BadgeListener : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> updates;
    QStringList uris;
public Q_SLOTS:
    void onUpdate(const QString &uri, const QVariantMap &properties)
    {
        uris << uri;
        updates << properties;
    }
};

namespace {

bool haveSessionBus()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected();
}

void settle(int ms = 100)
{
    QTest::qWait(ms);
}

class DesktopBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveSessionBus())
            GTEST_SKIP() << "no session bus (run through scripts/test)";
    }
    // A connection of its own per role, so messages really cross the bus.
    static QDBusConnection connection(const QString &name)
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }
};

TEST_F(DesktopBus, TheBadgeSignalCarriesTheCountAndIsNotRepeated)
{
    QDBusConnection sender = connection(u"badge-sender"_s);
    QDBusConnection receiver = connection(u"badge-receiver"_s);
    BadgeListener listener;
    ASSERT_TRUE(receiver.connect(sender.baseService(), QString::fromLatin1(DockPresenter::kObjectPath),
                                 QString::fromLatin1(DockPresenter::kInterface), u"Update"_s, &listener,
                                 SLOT(onUpdate(QString, QVariantMap))));
    settle();

    bool enabled = true;
    DockPresenter dock([&enabled] { return enabled; }, sender);
    dock.updateAgentBadge(0); // nothing shown yet: nothing to remove
    dock.updateAgentBadge(2);
    dock.updateAgentBadge(2);
    dock.updateAgentBadge(-1);
    enabled = false;
    dock.updateAgentBadge(3);
    enabled = true;
    dock.updateAgentBadge(12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.updates.size() == 3; }, 5000));
    settle();
    ASSERT_EQ(listener.updates.size(), 3);

    EXPECT_EQ(listener.uris.first(), u"application://orvaneterm.desktop"_s);
    EXPECT_EQ(listener.updates[0].value(u"count"_s).toLongLong(), 2);
    EXPECT_EQ(listener.updates[0].value(u"count"_s).typeId(), QMetaType::LongLong);
    EXPECT_TRUE(listener.updates[0].value(u"count-visible"_s).toBool());
    EXPECT_FALSE(listener.updates[1].value(u"count-visible"_s).toBool());
    EXPECT_EQ(listener.updates[2].value(u"count"_s).toLongLong(), 12);
    EXPECT_EQ(dock.badge(), 12);
}

class Notifications : public DesktopBus {
protected:
    void SetUp() override
    {
        DesktopBus::SetUp();
        if (IsSkipped())
            return;
        // A well-known name of this process alone: tests run side by side on one bus.
        m_serviceName = u"org.freedesktop.Notifications.Test_"_s + QString::number(::getpid());
        m_serviceBus = std::make_unique<QDBusConnection>(connection(u"fake-notifications"_s));
        ASSERT_TRUE(m_serviceBus->registerObject(QString::fromLatin1(NotificationManager::kPath), &m_service,
                                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(m_serviceBus->registerService(m_serviceName));
        m_manager = std::make_unique<NotificationManager>(connection(u"manager"_s), m_serviceName);
        m_manager->setEnvironment({[this] { return m_active; }, [this] { ++m_activations; },
                                   [this](const QString &text) { m_clipboard = text; }});
        m_manager->setup();
        settle();
    }
    void TearDown() override
    {
        if (m_serviceBus) {
            m_serviceBus->unregisterService(m_serviceName);
            m_serviceBus->unregisterObject(QString::fromLatin1(NotificationManager::kPath));
        }
    }
    // Sends one agent notification and returns its id once the service has it.
    uint sendOne(const QString &output = u"saída"_s)
    {
        const qsizetype before = m_service.calls.size();
        m_manager->sendAgentComplete(u"feito"_s, u"liste os arquivos"_s, output, u"api"_s, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_service.calls.size() == before + 1; }, 5000));
        settle(); // the manager learns the id from the reply
        return uint(m_service.calls.size());
    }

    FakeNotificationService m_service;
    QString m_serviceName;
    std::unique_ptr<QDBusConnection> m_serviceBus;
    std::unique_ptr<NotificationManager> m_manager;
    bool m_active = false;
    int m_activations = 0;
    QString m_clipboard;
};

TEST_F(Notifications, AgentCompleteCarriesTitlesActionsAndTheBeginningOfTheSummary)
{
    const QString summary = QString(u"é"_s).repeated(250);
    m_manager->sendAgentComplete(summary, u"pedido"_s, u"x"_s, std::nullopt, false);
    m_manager->sendAgentComplete(u"<b>erro</b> & fim"_s, u"pedido"_s, u"x"_s, u"api"_s, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.calls.size() == 2; }, 5000));

    const auto &ok = m_service.calls[0];
    EXPECT_EQ(ok.appName, u"OrvaneTerm"_s);
    EXPECT_EQ(ok.summary, u"Agente finalizado"_s);
    EXPECT_EQ(ok.body, u"OrvaneTerm\n"_s + QString(u"é"_s).repeated(200));
    EXPECT_EQ(ok.actions, (QStringList{u"default"_s, u"Ver Resultado"_s, u"VIEW_RESULT"_s, u"Ver Resultado"_s,
                                       u"RETRY"_s, u"Repetir"_s, u"COPY_OUTPUT"_s, u"Copiar Output"_s}));
    EXPECT_EQ(ok.hints.value(u"sound-name"_s).toString(), u"message-new-instant"_s);
    EXPECT_EQ(ok.hints.value(u"desktop-entry"_s).toString(), u"orvaneterm"_s);
    EXPECT_EQ(ok.hints.value(u"category"_s).toString(), u"x-orvaneterm.AGENT_COMPLETE"_s);

    const auto &failed = m_service.calls[1];
    EXPECT_EQ(failed.summary, u"Agente falhou"_s);
    EXPECT_EQ(failed.body, u"api\n<b>erro</b> & fim"_s) << "a service without markup gets the text as it is";
    EXPECT_EQ(failed.hints.value(u"sound-name"_s).toString(), u"dialog-error"_s);
}

TEST_F(Notifications, AMarkupServiceGetsEscapedBodies)
{
    m_service.capabilities << u"body-markup"_s;
    m_manager->setup();
    settle();
    m_manager->sendAgentComplete(u"<img src=x> & ok"_s, u"p"_s, u"o"_s, u"<tab>"_s, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.calls.size() == 1; }, 5000));
    EXPECT_EQ(m_service.calls[0].body, u"&lt;tab&gt;\n&lt;img src=x&gt; &amp; ok"_s);
}

TEST_F(Notifications, NothingIsSentWhileTheApplicationIsActiveButAlertsAre)
{
    m_active = true;
    m_manager->sendAgentComplete(u"feito"_s, u"p"_s, u"o"_s, std::nullopt, false);
    m_manager->sendDataIntegrityAlert(u"Memórias ilegíveis"_s, u"movidas"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.calls.size() == 1; }, 5000));
    settle();
    ASSERT_EQ(m_service.calls.size(), 1);
    EXPECT_EQ(m_service.calls[0].summary, u"Memórias ilegíveis"_s);
    EXPECT_TRUE(m_service.calls[0].actions.isEmpty());
    EXPECT_FALSE(m_service.calls[0].hints.contains(u"category"_s)) << "the alert has no category";
    EXPECT_EQ(m_service.calls[0].hints.value(u"sound-name"_s).toString(), u"dialog-error"_s);
}

TEST_F(Notifications, ActionsShowRetryAndCopy)
{
    QString retried;
    int viewed = 0;
    m_manager->onRetry = [&](const QString &text) { retried = text; };
    m_manager->onViewResult = [&] { ++viewed; };

    const uint id = sendOne(QString(u"o"_s).repeated(10'000));
    Q_EMIT m_service.ActionInvoked(id, u"COPY_OUTPUT"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_clipboard.size() == 4000; }, 5000));
    EXPECT_EQ(m_activations, 0) << "copying leaves the application where it is";

    Q_EMIT m_service.ActionInvoked(id, u"RETRY"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return retried == u"liste os arquivos"_s; }, 5000));
    EXPECT_EQ(m_activations, 1);

    Q_EMIT m_service.ActionInvoked(id, u"default"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewed == 1; }, 5000));
    EXPECT_EQ(m_activations, 2);

    // Another program's notification, and ours once closed, do nothing.
    Q_EMIT m_service.ActionInvoked(id + 100, u"VIEW_RESULT"_s);
    Q_EMIT m_service.NotificationClosed(id, 2);
    Q_EMIT m_service.ActionInvoked(id, u"VIEW_RESULT"_s);
    settle();
    EXPECT_EQ(viewed, 1);
}

TEST_F(Notifications, CopyingAnEmptyOutputLeavesTheClipboardAlone)
{
    m_clipboard = u"antes"_s;
    const uint id = sendOne(QString());
    Q_EMIT m_service.ActionInvoked(id, u"COPY_OUTPUT"_s);
    settle();
    EXPECT_EQ(m_clipboard, u"antes"_s);
}

} // namespace
} // namespace orv::test

#include "DesktopBusTests.moc"
