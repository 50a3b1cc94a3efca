// The desktop services on the session bus: the launcher badge signal and the
// notifications, against a stand-in notification service. Needs the private session
// bus of scripts/test; without a bus the tests are skipped.
#include "app/DesktopBusService.h"
#include "app/DockPresenter.h"
#include "app/UrlDispatcher.h"
#include "integration/SpotlightIndexer.h"
#include "app/NotificationManager.h"
#include "support/EventDrain.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    // Holds the arguments the tests assert on. Notify drops the replaced id, the icon and the
    // timeout.
    struct Call {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Call> calls;
    // Without body-markup in this list, bodies are expected as plain text. A test that adds it
    // must call the manager's setup() again.
    QStringList capabilities{u"actions"_s, u"body"_s};

public Q_SLOTS:
    // The parameter types and their order form the D-Bus signature callers use, so the unused ones
    // must stay even though they have no names.
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        // The id returned is the number of calls so far: the first notification gets 1, the second
        // 2. sendOne() relies on this to work out the id without seeing the reply.
        calls.append({appName, summary, body, actions, hints});
        return uint(calls.size());
    }
    QStringList GetCapabilities() { return capabilities; }

Q_SIGNALS:
    // Exported with the object, so emitting one of these in a test sends it over the bus to the
    // manager.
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
        // Both lists grow together, so index i in one belongs to index i in the other.
        uris << uri;
        updates << properties;
    }
};

namespace {

bool haveSessionBus()
{
    // The variable is tested first, so sessionBus() is not called when no address is set.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected();
}

// The bus has handled what `connection` sent before: it answers a connection's
// messages in the order they came.
void handledByTheBus(const QDBusConnection &connection)
{
    // This call blocks until the bus replies. The bus's own name is registered as long as it runs,
    // so the expected answer is true.
    EXPECT_TRUE(connection.interface()->isServiceRegistered(u"org.freedesktop.DBus"_s).value());
}

// Base of the fixtures that need a bus. GTEST_SKIP returns from this SetUp alone, so a derived
// SetUp has to check IsSkipped() itself before going on.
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
        // Qt keeps connections by name within the process: asking again for the same name gives
        // the one already open, and it outlives the object returned here.
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }
};

TEST_F(DesktopBus, TheBadgeSignalCarriesTheCountAndIsNotRepeated)
{
    QDBusConnection sender = connection(u"badge-sender"_s);
    QDBusConnection receiver = connection(u"badge-receiver"_s);
    BadgeListener listener;
    // Matching on the sender's unique bus name keeps out badge signals from other test processes
    // on the same bus.
    ASSERT_TRUE(receiver.connect(sender.baseService(), QString::fromLatin1(DockPresenter::kObjectPath),
                                 QString::fromLatin1(DockPresenter::kInterface), u"Update"_s, &listener,
                                 SLOT(onUpdate(QString, QVariantMap))));
    handledByTheBus(receiver); // the match rule is in place

    // Captured by reference, so changing it takes effect at the presenter's next update.
    bool enabled = true;
    DockPresenter dock([&enabled] { return enabled; }, sender);
    dock.updateAgentBadge(0); // nothing shown yet: nothing to remove
    // Five signals are expected from here on: 2 shown, hidden by -1, 12 shown, hidden by the first
    // clear(), 12 shown again. The repeated 2, the 3 sent while disabled and the second clear()
    // add nothing.
    dock.updateAgentBadge(2);
    dock.updateAgentBadge(2);
    dock.updateAgentBadge(-1);
    enabled = false;
    dock.updateAgentBadge(3);
    enabled = true;
    dock.updateAgentBadge(12);
    // Switching the badge off in the settings removes it at once, once.
    dock.clear();
    dock.clear();
    // After clear() the presenter remembers no count, which is why the same 12 is sent again below
    // instead of being dropped as a repeat.
    EXPECT_EQ(dock.badge(), std::nullopt);
    dock.updateAgentBadge(12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.updates.size() == 5; }, 5000));
    // A marker sent after them comes after them all: the sixth signal is the marker.
    QDBusMessage marker = QDBusMessage::createSignal(QString::fromLatin1(DockPresenter::kObjectPath),
                                                     QString::fromLatin1(DockPresenter::kInterface), u"Update"_s);
    // A URI the presenter does not use, so the marker can be told from a real update.
    marker << u"marcador"_s << QVariantMap{};
    ASSERT_TRUE(sender.send(marker));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.uris.contains(u"marcador"_s); }, 5000));
    // Indexes start at 0, so 5 means exactly five updates came first. One extra signal, such as a
    // second 2, would push the marker to 6.
    ASSERT_EQ(listener.uris.indexOf(u"marcador"_s), 5) << listener.uris.join(u", "_s).toStdString();
    // With the marker gone from both lists, the checks below see the presenter's updates alone.
    listener.uris.removeLast();
    listener.updates.removeLast();

    EXPECT_EQ(listener.uris.first(), u"application://orvaneterm.desktop"_s);
    EXPECT_EQ(listener.updates[0].value(u"count"_s).toLongLong(), 2);
    // toLongLong() would also convert a 32-bit value, so the type is checked apart: the count has
    // to cross the bus as a 64-bit integer.
    EXPECT_EQ(listener.updates[0].value(u"count"_s).typeId(), QMetaType::LongLong);
    EXPECT_TRUE(listener.updates[0].value(u"count-visible"_s).toBool());
    EXPECT_FALSE(listener.updates[1].value(u"count-visible"_s).toBool());
    EXPECT_EQ(listener.updates[2].value(u"count"_s).toLongLong(), 12);
    EXPECT_FALSE(listener.updates[3].value(u"count-visible"_s).toBool());
    EXPECT_EQ(listener.updates[4].value(u"count"_s).toLongLong(), 12);
    EXPECT_EQ(dock.badge(), 12);
}

// Runs a real NotificationManager against the fake service, each on its own connection. Both live
// in this thread, so waiting has to keep the event loop turning; a blocking call would stop the
// service from answering.
class Notifications : public DesktopBus {
protected:
    void SetUp() override
    {
        DesktopBus::SetUp();
        // The base's skip ended only its own function. Without this check the set-up would carry
        // on with no bus.
        if (IsSkipped())
            return;
        // A well-known name of this process alone: tests run side by side on one bus.
        m_serviceName = u"org.freedesktop.Notifications.Test_"_s + QString::number(::getpid());
        m_serviceBus = std::make_unique<QDBusConnection>(connection(u"fake-notifications"_s));
        // The object is exported before the name is taken, so whoever sees the name also finds the
        // object behind it.
        ASSERT_TRUE(m_serviceBus->registerObject(QString::fromLatin1(NotificationManager::kPath), &m_service,
                                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(m_serviceBus->registerService(m_serviceName));
        // The connection name matters: handledByTheService() looks up "manager" again to send on
        // the same connection.
        m_manager = std::make_unique<NotificationManager>(connection(u"manager"_s), m_serviceName);
        // The manager's view of the application is faked: m_active says whether it is in front,
        // activations are counted, and copied text is kept instead of reaching the real clipboard.
        m_manager->setEnvironment({[this] { return m_active; }, [this] { ++m_activations; },
                                   [this](const QString &text) {
                                       m_clipboard = text;
                                       m_copies << text;
                                   }});
        m_manager->setup();
        // Lets the answers to setup() arrive before a test sends anything, since the service's
        // capabilities decide whether bodies are escaped.
        handledByTheService();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when no connection was made.
        if (m_serviceBus) {
            // Dropping the QDBusConnection object does not close the named connection, so the name
            // and the path are released by hand for the next test in this process.
            m_serviceBus->unregisterService(m_serviceName);
            m_serviceBus->unregisterObject(QString::fromLatin1(NotificationManager::kPath));
        }
    }
    // Sends one agent notification and returns its id once the service has it.
    uint sendOne(const QString &output = u"saída"_s)
    {
        // Counting from the present size lets a test call this more than once: with one call
        // recorded it waits for the second and returns 2.
        const qsizetype before = m_service.calls.size();
        m_manager->sendAgentComplete(u"feito"_s, u"liste os arquivos"_s, output, u"api"_s, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_service.calls.size() == before + 1; }, 5000));
        handledByTheService(); // the manager learns the id from the reply
        return uint(m_service.calls.size());
    }
    // A call of the manager's connection to the service, answered: the service has had
    // what the manager sent before, and the manager the answers to it (all in order).
    void handledByTheService()
    {
        // GetCapabilities is used because it leaves the recorded calls untouched, so the round
        // trip does not disturb the counts.
        const QDBusMessage call = QDBusMessage::createMethodCall(
            m_serviceName, QString::fromLatin1(NotificationManager::kPath),
            QString::fromLatin1(NotificationManager::kInterface), u"GetCapabilities"_s);
        // Sent on the manager's own connection, since the order of messages is kept within one
        // connection and not between two.
        const QDBusPendingCall pending = QDBusConnection(u"manager"_s).asyncCall(call);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000));
        test::drainPostedEvents();
    }
    // The service's signals reach the manager in order: once a copy asked for after them
    // is made, the manager has handled them all.
    void handledByTheManager()
    {
        // This adds a notification to m_service.calls and a copy to m_copies, so tests that count
        // either afterwards must allow for the marker.
        const uint marker = sendOne(u"marcador"_s);
        Q_EMIT m_service.ActionInvoked(marker, u"COPY_OUTPUT"_s);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_copies.contains(u"marcador"_s); }, 5000));
    }

    // Declared before the manager, so the service object is destroyed after it.
    FakeNotificationService m_service;
    QString m_serviceName;
    std::unique_ptr<QDBusConnection> m_serviceBus;
    std::unique_ptr<NotificationManager> m_manager;
    // Inactive by default, because agent notifications are held back while the application is in
    // front.
    bool m_active = false;
    int m_activations = 0;
    QString m_clipboard;
    QStringList m_copies; // every copy, in order
};

TEST_F(Notifications, AgentCompleteCarriesTitlesActionsAndTheBeginningOfTheSummary)
{
    // 250 characters against an expected 200. The letter takes two bytes in UTF-8, so a cut made
    // by bytes would give a different length.
    const QString summary = QString(u"é"_s).repeated(250);
    // With no name given, the body's first line falls back to the application's name; the second
    // call passes "api" and gets that instead.
    m_manager->sendAgentComplete(summary, u"pedido"_s, u"x"_s, std::nullopt, false);
    m_manager->sendAgentComplete(u"<b>erro</b> & fim"_s, u"pedido"_s, u"x"_s, u"api"_s, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.calls.size() == 2; }, 5000));

    const auto &ok = m_service.calls[0];
    EXPECT_EQ(ok.appName, u"OrvaneTerm"_s);
    EXPECT_EQ(ok.summary, u"Agente finalizado"_s);
    EXPECT_EQ(ok.body, u"OrvaneTerm\n"_s + QString(u"é"_s).repeated(200));
    // The list alternates key and label, so these eight strings are four actions. By the desktop
    // convention "default" is what a click on the notification itself invokes.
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
    // Changing the fake's list is not enough: setup() has to run again for the manager to learn of
    // it, and the wait lets the answer in before the send.
    m_service.capabilities << u"body-markup"_s;
    m_manager->setup();
    handledByTheService();
    m_manager->sendAgentComplete(u"<img src=x> & ok"_s, u"p"_s, u"o"_s, u"<tab>"_s, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.calls.size() == 1; }, 5000));
    // The name and the summary are both escaped, while the line break between them stays. An
    // ampersand turned into &amp; once shows the text is not escaped twice.
    EXPECT_EQ(m_service.calls[0].body, u"&lt;tab&gt;\n&lt;img src=x&gt; &amp; ok"_s);
}

TEST_F(Notifications, NothingIsSentWhileTheApplicationIsActiveButAlertsAre)
{
    m_active = true;
    // Sent before the alert on purpose: were it let through, it would reach the service first and
    // take the place of calls[0].
    m_manager->sendAgentComplete(u"feito"_s, u"p"_s, u"o"_s, std::nullopt, false);
    m_manager->sendDataIntegrityAlert(u"Memórias ilegíveis"_s, u"movidas"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.calls.size() == 1; }, 5000));
    // The wait above ends at the first call, so one more round trip gives an unwanted second one
    // the chance to show up before the count is checked again.
    handledByTheService();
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
    // Both callbacks write to locals of this test, which stay alive while the signals are handled
    // because the test waits for each result.
    m_manager->onRetry = [&](const QString &text) { retried = text; };
    m_manager->onViewResult = [&] { ++viewed; };

    // The output is far longer than the 4000 characters that a copy is expected to keep.
    const uint id = sendOne(QString(u"o"_s).repeated(10'000));
    Q_EMIT m_service.ActionInvoked(id, u"COPY_OUTPUT"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_clipboard.size() == 4000; }, 5000));
    EXPECT_EQ(m_activations, 0) << "copying leaves the application where it is";

    // Retry hands back the request text that sendOne() passed, not the output, and brings the
    // application forward, so the activations go from 0 to 1.
    Q_EMIT m_service.ActionInvoked(id, u"RETRY"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return retried == u"liste os arquivos"_s; }, 5000));
    EXPECT_EQ(m_activations, 1);

    // A click on the notification counts as viewing the result and activates the application a
    // second time.
    Q_EMIT m_service.ActionInvoked(id, u"default"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewed == 1; }, 5000));
    EXPECT_EQ(m_activations, 2);

    // Another program's notification, and ours once closed, do nothing.
    Q_EMIT m_service.ActionInvoked(id + 100, u"VIEW_RESULT"_s);
    // Closing goes out before the action, so the manager has dropped the id by the time the action
    // for it arrives.
    Q_EMIT m_service.NotificationClosed(id, 2);
    Q_EMIT m_service.ActionInvoked(id, u"VIEW_RESULT"_s);
    // Ignored signals leave nothing to wait for. The marker copy comes after them, so once it is
    // made a wrongly handled one would already have raised viewed above 1.
    handledByTheManager();
    EXPECT_EQ(viewed, 1);
}

TEST_F(Notifications, CopyingAnEmptyOutputLeavesTheClipboardAlone)
{
    m_clipboard = u"antes"_s;
    const uint id = sendOne(QString());
    Q_EMIT m_service.ActionInvoked(id, u"COPY_OUTPUT"_s);
    handledByTheManager();
    // The whole list is compared, so even a copy of an empty string before the marker would fail
    // the test.
    EXPECT_EQ(m_copies, QStringList{u"marcador"_s}) << "nothing copied before the marker";
}


// ---- The files that name the application to the desktop ------------------------------

TEST(DesktopFiles, TheEntryIsValidAndTheSearchProviderNamesTheBusObject)
{
    // The desktop shell reads the bus name and path from this file and calls them as written. They
    // must equal the constants the service registers, or searches would go to an address nobody
    // answers. This part needs no bus.
    QSettings ini(QStringLiteral(ORV_DATA_DIR "/orvaneterm-search-provider.ini"), QSettings::IniFormat);
    ini.beginGroup(u"Shell Search Provider"_s);
    EXPECT_EQ(ini.value(u"BusName"_s).toString(), QString::fromLatin1(DesktopBusService::kServiceName));
    EXPECT_EQ(ini.value(u"ObjectPath"_s).toString(), QString::fromLatin1(DesktopBusService::kSearchPath));
    EXPECT_EQ(ini.value(u"DesktopId"_s).toString(), u"orvaneterm.desktop"_s);

    // The validator is an optional tool. The search provider checks above have already run when
    // the test is skipped here.
    const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate missing";
    QFile in(QStringLiteral(ORV_DATA_DIR "/orvaneterm.desktop.in"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    // The filled-in template is written under a .desktop name, the extension the validator
    // expects.
    QFile out(dir.filePath(u"orvaneterm.desktop"_s));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The path has a space in it, so it is quoted; unquoted, the entry would read it as a program
    // and an argument.
    out.write(in.readAll().replace("@ORVANETERM_EXEC@", "\"/opt/orvane term/orvaneterm\""));
    // Closing flushes the text to disk before another process reads it.
    out.close();
    QProcess check;
    check.start(validate, {out.fileName()});
    check.waitForFinished(20000);
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
}

// ---- The application's own actions and search on the bus ------------------------------

// Records what the dispatcher does, one line a call.
class BusTarget : public UrlActionTarget {
public:
    // Lines look like "terminal /tmp" or "run ls", in the order the calls came, so one comparison
    // checks both what was done and the order.
    QStringList calls;
    QString defaultDirectory() const override { return u"/home/u"_s; }
    // Reporting tabs lets a request change the active tab's folder instead of having to open a new
    // tab.
    bool hasTabs() const override { return true; }
    void setActiveTabDirectory(const QString &path) override { calls << u"activeTabDirectory "_s + path; }
    void openTab(TabMode kind, const QString &directory) override { calls << toRaw(kind) + u' ' + directory; }
    bool openTabOfType(const QString &type, const QString &directory) override
    {
        calls << type + u' ' + directory;
        return true;
    }
    void sendTerminalCommand(const QString &command) override { calls << u"run "_s + command; }
    void openFileInEditor(const QString &path) override { calls << u"editor "_s + path; }
    void revealInExplorer(const QString &path) override { calls << u"reveal "_s + path; }
    bool opensInternally(const QString &) const override { return false; }
    void startAgentRequest(const QString &text) override { calls << u"agent "_s + text; }
    void showMainWindow() override { calls << u"show"_s; }
};

// Puts the real service, dispatcher and search index behind a name on the bus, with a recording
// target at the end. A call goes from the client connection to the service, on to the dispatcher,
// past the confirmation if one is needed, and ends as a line in target.calls.
class ApplicationBus : public DesktopBus {
protected:
    void SetUp() override
    {
        DesktopBus::SetUp();
        if (IsSkipped())
            return;
        // The process id keeps the name apart from those of other test processes on the bus.
        m_name = u"com.vorda.orvaneterm.Test_"_s + QString::number(::getpid());
        dispatcher.setTarget(&target);
        // Stands in for the user: it records the request and answers at once with the current
        // value of confirm.
        dispatcher.setConfirmHandler([this](const ExternalRequest &request, std::function<void(bool)> answer) {
            asked.append(request);
            answer(confirm);
        });
        // One recent folder is indexed, under a label that differs from its path, so the search
        // test can tell which of the two is shown.
        index.indexRecentDirectories({{folder.path(), u"projeto-x"_s, QDateTime::currentDateTimeUtc()}});
        service = std::make_unique<DesktopBusService>(
            connection(u"app-service"_s),
            DesktopBusService::Services{dispatcher, index, u"/home/u"_s, [this] { ++launches; },
                                        [this](const QString &type, const QString &folder) {
                                            // The key is the type, a space and the folder, the
                                            // same form that openTabs holds.
                                            return openTabs.contains(type + u' ' + folder);
                                        }});
        ASSERT_TRUE(service->start(m_name));
        // The client has a connection of its own, so its calls travel over the bus as those of
        // another program would.
        m_client = std::make_unique<QDBusConnection>(connection(u"app-client"_s));
    }
    // Calls without blocking this thread, which serves the call.
    QDBusMessage call(const QString &path, const QString &interface, const QString &method, const QVariantList &args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_name, path, interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = m_client->asyncCall(message);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000));
        // An error comes back as a message too, so tests can look at its name and text.
        return pending.reply();
    }
    QDBusMessage intent(const QString &method, const QVariantList &args)
    {
        return call(QString::fromLatin1(DesktopBusService::kIntentsPath),
                    QString::fromLatin1(DesktopBusService::kIntentsInterface), method, args);
    }
    QDBusMessage search(const QString &method, const QVariantList &args)
    {
        return call(QString::fromLatin1(DesktopBusService::kSearchPath),
                    QString::fromLatin1(DesktopBusService::kSearchInterface), method, args);
    }
    // The dispatcher has run everything the answered calls asked of it.
    void dispatched()
    {
        // Needed where nothing should happen: with no call to wait for, the test waits until the
        // dispatcher has nothing pending before it looks at the target.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dispatcher.pendingCount() == 0; }, 5000));
        test::drainPostedEvents();
    }

    QTemporaryDir folder;
    BusTarget target;
    // The lookup finds no shared item for any id, as these tests do not use the inbox.
    UrlDispatcher dispatcher{[](const QString &) { return std::optional<ShareInboxItem>(); }};
    QList<ExternalRequest> asked;
    bool confirm = true;
    int launches = 0;
    QStringList openTabs; // "type folder" of the tabs the application has open
    // Declared before the service, as are the dispatcher and the target, so they are destroyed
    // after it.
    SpotlightIndexer index{SpotlightIndexer::Sources{}};
    std::unique_ptr<DesktopBusService> service;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_client;
};

TEST_F(ApplicationBus, IntentsAreOutsideRequestsThatWaitForTheUser)
{
    // The ampersand would split a URL's query if left unescaped, so the text has to come out whole
    // at the target.
    QDBusMessage reply = intent(u"RunCommand"_s, {u"echo a&b"_s});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString(), u"Running: echo a&b"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !target.calls.isEmpty(); }, 5000));
    ASSERT_EQ(asked.size(), 1) << "a command from the bus is confirmed first";
    EXPECT_EQ(asked[0].text, u"echo a&b"_s);
    // The last line is checked because other calls, such as showing the window, may be recorded
    // before it.
    EXPECT_EQ(target.calls.last(), u"run echo a&b"_s);

    confirm = false;
    target.calls.clear();
    reply = intent(u"AskAgent"_s, {u"  apague tudo  "_s});
    // The reply does not tell whether the user agreed: it says "Sent to agent" even though this
    // request is refused. The spaces around the text are kept as well.
    EXPECT_EQ(reply.arguments().value(0).toString(), u"Sent to agent:   apague tudo  "_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 2; }, 5000));
    dispatched();
    EXPECT_FALSE(target.calls.contains(u"agent   apague tudo  "_s)) << "refused: nothing starts";
}

TEST_F(ApplicationBus, BadInputIsAnErrorAndOpensNothing)
{
    // Rows hold a method, its arguments and the exact error text. Blank text counts as empty, as
    // the first row shows with a space, a line break and a space.
    const struct {
        const char *method;
        QVariantList args;
        const char *error;
    } cases[] = {
        {"AskAgent", {u" \n "_s}, "Prompt cannot be empty"},
        {"RunCommand", {u""_s}, "Command cannot be empty"},
        {"OpenTerminal", {u"/nao/existe"_s, true}, "Directory not found: /nao/existe"},
        {"NewTab", {u"mosaic"_s, u""_s}, "Tab type must be terminal, explorer or git"},
    };
    for (const auto &c : cases) {
        const QDBusMessage reply = intent(QString::fromLatin1(c.method), c.args);
        // The error must be in the reply itself, so the arguments are checked before anything is
        // handed to the dispatcher.
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.method;
        EXPECT_EQ(reply.errorName(), u"org.freedesktop.DBus.Error.InvalidArgs"_s) << c.method;
        EXPECT_EQ(reply.errorMessage(), QString::fromLatin1(c.error)) << c.method;
    }
    dispatched();
    EXPECT_TRUE(target.calls.isEmpty());
}

TEST_F(ApplicationBus, TabsOpenWithoutAskingAndTheHomeFolderIsTheDefault)
{
    // The tab is listed under the home folder, so a request with an empty folder matches it only
    // if the default is applied before the lookup.
    openTabs << u"git /home/u"_s;
    // It used to claim a new tab when it only focused the open one.
    EXPECT_EQ(intent(u"NewTab"_s, {u"git"_s, u""_s}).arguments().value(0).toString(), u"Focused existing git tab"_s);
    // Both calls of the first request have to be in before the list is cleared, or a late one
    // would end up in the comparison below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.calls.size() >= 2; }, 5000));
    target.calls.clear();
    EXPECT_EQ(intent(u"NewTab"_s, {u"explorer"_s, u""_s}).arguments().value(0).toString(), u"Created new explorer tab"_s);
    EXPECT_EQ(intent(u"OpenTerminal"_s, {u"/"_s, false}).arguments().value(0).toString(), u"Opened terminal at /"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.calls.size() >= 4; }, 5000));
    // The empty folder became /home/u. The false passed to OpenTerminal moved the active tab to /
    // instead of opening a new one, and each request ended by showing the window.
    EXPECT_EQ(target.calls, (QStringList{u"explorer /home/u"_s, u"show"_s, u"activeTabDirectory /"_s, u"show"_s}));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ApplicationBus, GdbusReachesTheIntentsByIntrospection)
{
    const QString gdbus = QStandardPaths::findExecutable(u"gdbus"_s);
    if (gdbus.isEmpty())
        GTEST_SKIP() << "gdbus missing";
    QProcess process;
    // Arguments go in as plain text. gdbus learns their types by introspection and turns "true"
    // into a boolean, so the call works only if the interface describes itself correctly.
    process.start(gdbus, {u"call"_s, u"--session"_s, u"--dest"_s, m_name, u"--object-path"_s,
                          QString::fromLatin1(DesktopBusService::kIntentsPath), u"--method"_s,
                          u"com.vorda.orvaneterm.Intents.OpenTerminal"_s, folder.path(), u"true"_s});
    // This thread answers the call gdbus makes, so waitForFinished() would block the service until
    // it timed out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // gdbus prints the reply as a tuple, hence the opening bracket and quote.
    EXPECT_TRUE(process.readAllStandardOutput().startsWith("('Opened terminal at "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !target.calls.isEmpty(); }, 5000));
    // The true argument asks for a new tab, so the line starts with "terminal" and not with
    // "activeTabDirectory".
    EXPECT_EQ(target.calls.first(), u"terminal "_s + folder.path());
}

TEST_F(ApplicationBus, TheSearchProviderFindsMatchesAndOpensTheChosenFolder)
{
    // Both terms have to match: the capitals are folded for the first, and the second is not part
    // of the folder's label.
    QDBusMessage reply = search(u"GetInitialResultSet"_s, {QStringList{u"PROJETO"_s, u"recente"_s}});
    const QStringList ids = reply.arguments().value(0).toStringList();
    ASSERT_EQ(ids, QStringList{u"com.vorda.orvaneterm.recents/dir:"_s + folder.path()}) << "terms fold case";
    // A subsearch narrows the ids it is given. The new term does not match the folder, so nothing
    // is left.
    EXPECT_TRUE(search(u"GetSubsearchResultSet"_s, {ids, QStringList{u"outra"_s}}).arguments().value(0).toStringList()
                    .isEmpty());

    reply = search(u"GetResultMetas"_s, {ids});
    // A list of maps arrives as a QDBusArgument that has to be decoded with the operator below;
    // reading it as an ordinary list would give nothing.
    const QDBusArgument metas = reply.arguments().value(0).value<QDBusArgument>();
    QList<QVariantMap> decoded;
    metas >> decoded;
    ASSERT_EQ(decoded.size(), 1);
    EXPECT_EQ(decoded[0].value(u"name"_s).toString(), u"projeto-x"_s);
    EXPECT_EQ(decoded[0].value(u"description"_s).toString(), u"Abrir "_s + folder.path() + u" no OrvaneTerm"_s);

    // The 0u stands for the timestamp. It must be unsigned, as a plain 0 would give the call
    // another signature and it would not reach the method.
    search(u"ActivateResult"_s, {ids.first(), QStringList{}, 0u});
    search(u"ActivateResult"_s, {u"dir:/etc"_s, QStringList{}, 0u}); // not one of ours
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.calls.size() >= 2; }, 5000));
    dispatched();
    // The exact list shows that the foreign id opened nothing: only the chosen folder and the
    // window appear.
    EXPECT_EQ(target.calls, (QStringList{u"terminal "_s + folder.path(), u"show"_s}));
    search(u"LaunchSearch"_s, {QStringList{u"x"_s}, 0u});
    // No wait is needed, as the launch callback has run by the time the call is answered.
    EXPECT_EQ(launches, 1);
}

} // namespace
} // namespace orv::test

#include "DesktopBusTests.moc"
