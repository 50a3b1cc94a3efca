/*
 * Gives a test its own session bus: the constructor lays out folders under a home, writes a daemon
 * configuration and keeps the address the daemon prints. The rest depends on that address: start()
 * hands it to programs through their environment, and waitForName() connects to it. It stays empty
 * when the daemon cannot be started, so check isRunning() before using the bus. The destructor
 * stops the services before the daemon they talk to.
 */
#pragma once
// A D-Bus bus daemon of a test's own, with nothing activatable on it: the services a
// test needs are started on it explicitly, with a home and XDG folders of the test's,
// so that they read and write only the test's data.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <algorithm>
#include <functional>
#include <list>

namespace orv::test {

class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const QString &home) : m_home(home)
    {
        for (const char *sub : {"data", "config", "cache", "run", "bus"})
            QDir().mkpath(home + u'/' + QString::fromLatin1(sub));
        // The XDG specification wants the runtime folder accessible to its owner alone.
        QFile(home + QStringLiteral("/run")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString config = home + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // No service folders are listed, so the daemon has nothing to start on demand. With
        // unix:dir it picks the socket's file name itself, which is why the address has to be read
        // back.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" + (home + QStringLiteral("/bus")).toUtf8()
                   + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                     "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        m_daemon.setProcessEnvironment(baseEnvironment());
        // --nofork keeps the daemon the direct child, so the destructor's terminate() reaches it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return;
        // Ends at a full line, when the daemon exits, or after 10 seconds without new output.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateSessionBus()
    {
        QDBusConnection::disconnectFromBus(connectionName());
        for (QProcess &service : m_services) {
            service.terminate();
            // False also for a process that has already ended; kill() then has nothing to do.
            if (!service.waitForFinished(5000))
                service.kill();
            service.waitForFinished(5000);
        }
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    QString home() const { return m_home; }

    // The environment of a program on this bus.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = baseEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return env;
    }

    // Starts a service on the bus; false when it cannot start.
    bool start(const QString &program, const QStringList &arguments = {})
    {
        // QProcess can be neither copied nor moved, so the list builds it in place. The entry
        // stays even if the start fails.
        QProcess &service = m_services.emplace_back();
        service.setProcessEnvironment(environment());
        // Their warnings about each other starting up are not the test's.
        service.setStandardOutputFile(QProcess::nullDevice());
        service.setStandardErrorFile(QProcess::nullDevice());
        service.start(program, arguments);
        // True means the process runs, not that it has taken its bus name; waitForName() covers
        // that.
        return service.waitForStarted(10000);
    }

    // Waits until a name that `matches` is owned on the bus.
    bool waitForName(const std::function<bool(const QString &)> &matches, int timeoutMs = 60000)
    {
        // A later call gets the connection already open under this name.
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, connectionName());
        return QTest::qWaitFor(
            [&] {
                // interface() is null without a connection, which counts as no names yet. The list
                // also holds unique names such as :1.0, so the predicate sees those too.
                const QStringList names = bus.interface() ? bus.interface()->registeredServiceNames().value() : QStringList();
                return std::any_of(names.begin(), names.end(), matches);
            },
            timeoutMs);
    }

private:
    QString connectionName() const { return QStringLiteral("orv-test-bus:") + m_home; }

    QProcessEnvironment baseEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/run"));
        // Settings changed through GSettings stay in the process's memory instead of reaching the
        // user's store.
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    QString m_home;
    QString m_address;
    QProcess m_daemon;
    std::list<QProcess> m_services;
};

} // namespace orv::test
