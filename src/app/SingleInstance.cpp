/*
 * Decides whether this process becomes the listening instance or passes its message to one that
 * already runs. Under a lock file, a claim first tries to connect, and only when that fails does
 * it remove the old socket and listen. Both ends check the peer's user id, and a message travels
 * as one line answered by "ok" and a newline. The primary then emits each message it receives as a
 * signal.
 */
#include "app/SingleInstance.h"

#include "platform/OrvLog.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 5000;
// 1,048,576 bytes, compared with everything a connection has sent so far.
constexpr qint64 kMaxMessageBytes = 1 << 20;
const QByteArray kAcknowledgement = "ok\n";

// Asks the kernel for the peer's user id instead of relying on anything the peer sends. A failed
// query counts as another user.
bool peerIsThisUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

QString SingleInstance::defaultServerName()
{
    const QString configured = qEnvironmentVariable("ORV_SINGLE_INSTANCE_NAME");
    if (!configured.isEmpty())
        return configured;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative or missing folder is passed over. The temporary folder is shared between users,
    // so the name used there carries the user id.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        return QDir::cleanPath(runtime) + u"/orvaneterm.socket"_s;
    return QDir::tempPath() + u"/orvaneterm-"_s + QString::number(::getuid()) + u".socket"_s;
}

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent), m_serverName(std::move(serverName))
{
}

SingleInstance::~SingleInstance() = default;

Result<SingleInstance::Role> SingleInstance::claim(const QByteArray &message)
{
    // The lock makes "nobody answers, so I listen" one step for two starts at once.
    QLockFile lock(m_serverName + u".lock"_s);
    // With 0 the lock never goes stale through age alone, so a slow start keeps it; QLockFile
    // still detects a holder that has died. The lock is released whenever this method returns.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(kAnswerTimeoutMs))
        return std::unexpected(Error::of(u"Outra cópia do OrvaneTerm está iniciando."_s,
                                         u"could not lock "_s + m_serverName + u".lock"_s));

    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        // The launch request may hold a command line: it goes to an instance of this
        // user only, never to a socket that someone else put in our place.
        if (!peerIsThisUser(socket))
            return std::unexpected(Error::of(u"Não foi possível iniciar o OrvaneTerm."_s,
                                             m_serverName + u" belongs to another user"_s));
        // The newline marks the end for the receiver, which reads up to the first one, so the
        // message itself must not contain any.
        socket.write(message + '\n');
        QByteArray answer;
        if (socket.waitForBytesWritten(kAnswerTimeoutMs)) {
            // The answer may come in pieces. The loop ends at the newline, or when a wait fails
            // through timeout or a closed connection; each wait has its own five seconds.
            while (!answer.endsWith('\n') && socket.waitForReadyRead(kAnswerTimeoutMs))
                answer += socket.readAll();
        }
        socket.disconnectFromServer();
        if (answer == kAcknowledgement)
            return Role::secondary;
        return std::unexpected(Error::of(u"O OrvaneTerm já está em execução, mas não respondeu."_s,
                                         u"no acknowledgement from "_s + m_serverName));
    }

    // Nobody answers: whatever socket file is left belongs to an instance that died.
    QLocalServer::removeServer(m_serverName);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        // The text is copied before the reset destroys the server it comes from.
        const QString detail = m_server->errorString();
        m_server.reset();
        return std::unexpected(Error::of(u"Não foi possível iniciar o OrvaneTerm."_s, detail));
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Role::primary;
}

void SingleInstance::acceptConnections()
{
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The server owns these sockets and lives as long as the instance, so without this,
        // finished connections would pile up.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            qCWarning(OrvLog::general, "Refused a hand-over from another user");
            socket->abort();
            continue;
        }
        // A message can arrive over several readyRead signals. The buffer is shared with the
        // handler and goes away with it.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // Checked before the newline is looked for, so an oversized message is refused even
            // when it is complete.
            if (buffer->size() > kMaxMessageBytes) {
                qCWarning(OrvLog::general, "Refused an oversized hand-over");
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0)
                return;
            const QByteArray message = buffer->first(end);
            buffer->clear();
            // The acknowledgement goes out before the signal, because directly connected slots run
            // inside the emit and could keep the other process waiting past its timeout.
            socket->write(kAcknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT messageReceived(message);
        });
    }
}

} // namespace orv

#include "moc_SingleInstance.cpp"
