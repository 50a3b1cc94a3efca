#pragma once
// One running instance per user. The first start listens on a local socket; a later
// start connects, hands over its message (the launch request) and ends. The socket
// lives in $XDG_RUNTIME_DIR (private to the user) or, without one, in the temporary
// folder with owner-only access, and every connection's peer must be this user.
// GUI thread.
#include "platform/Error.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace orv {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, secondary };

    // $ORV_SINGLE_INSTANCE_NAME when set (tests use their own), else
    // $XDG_RUNTIME_DIR/orvaneterm.socket, else <tmp>/orvaneterm-<uid>.socket.
    static QString defaultServerName();

    explicit SingleInstance(QString serverName = defaultServerName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance (primary), or delivers `message` to the one that
    // runs and returns secondary once it has acknowledged it. An instance that does not
    // answer in time is an error, and nothing else is started.
    [[nodiscard]] Result<Role> claim(const QByteArray &message);

    QString serverName() const { return m_serverName; }

Q_SIGNALS:
    // A later start handed this over (primary only).
    void messageReceived(const QByteArray &message);

private:
    void acceptConnections();

    QString m_serverName;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace orv
