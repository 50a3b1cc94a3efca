/*
 * Drives a child Node.js process through one start at a time and matches commands to replies over
 * a WebSocket. A start launches the child, reads the port from its first stdout line, opens the
 * socket with the token, and ends in finishStart, which is where success, failure and timeout
 * meet. After that, sendCommand parks each callback in pending under its request id until a reply,
 * its timer, a failed send or stop takes it out. Callbacks may call back into the service, so
 * state is changed and entries are removed before they run.
 */
#include "whatsapp/WhatsAppBridgeService.h"

#include "platform/ChildEnvironment.h"
#include "platform/OrvLog.h"
#include "whatsapp/WhatsAppInstaller.h"
#include "whatsapp/WhatsAppNode.h"
#include "whatsapp/WhatsAppPaths.h"
#include "whatsapp/WhatsAppProtocol.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTimer>
#include <QWebSocket>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// 16 * 1024 * 1024 is 16,777,216 bytes, applied both to a whole message and to a single frame.
constexpr qint64 kBridgeMessageCap = 16 * 1024 * 1024;
// A buffer of exactly 65,536 bytes without a newline still waits for more; one byte beyond that
// fails the start.
constexpr qsizetype kReadyLineCap = 64 * 1024;

// Eight 32-bit words from the system generator give 32 bytes, written as 64 hex digits. Hex keeps
// the token plain ASCII, so it fits both an environment variable and a header.
QString bridgeToken()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

} // namespace

struct WhatsAppBridgeService::Private {
    WhatsAppBridgeService *q = nullptr;
    Config config;
    bool running = false;
    bool starting = false;
    std::optional<QString> lastError;
    qint64 nextRequestId = 1;
    std::function<void(const WAEvent &)> handler;

    // These are QPointers, so they turn null by themselves if Qt deletes the object first, for
    // example after a deleteLater.
    QPointer<QProcess> process;
    QPointer<QWebSocket> socket;
    QPointer<QTimer> readyTimer;
    QByteArray readyBuffer;
    // Set once the first stdout line has been judged, good or bad. From then on stdout is only
    // logged.
    bool readySeen = false;
    std::function<void(std::optional<BridgeError>)> startDone;
    QList<std::function<void()>> startWaiters;

    // One command awaiting its reply. Whoever removes the entry from the map must also dispose of
    // the timer and call done, so that each callback runs exactly once.
    struct Pending {
        std::function<void(BridgeResult<QByteArray>)> done;
        QTimer *timer = nullptr;
    };
    QHash<QString, Pending> pending;

    // Like the other two setters, stores the value before emitting, so a slot that reads the
    // getter sees the new state, and emits nothing when the value is unchanged.
    void setRunning(bool value)
    {
        if (running == value)
            return;
        running = value;
        Q_EMIT q->runningChanged(value);
    }
    void setStarting(bool value)
    {
        if (starting == value)
            return;
        starting = value;
        Q_EMIT q->startingChanged(value);
    }
    void setLastError(std::optional<QString> text)
    {
        if (lastError == text)
            return;
        lastError = std::move(text);
        Q_EMIT q->lastErrorChanged();
    }

    // Ends the current start, with nullopt for success. On an error, stop() tears down the socket
    // and the child. The start callback runs last, when the flags are already settled and
    // startDone is empty, so it may begin another start.
    void finishStart(std::optional<BridgeError> error)
    {
        if (readyTimer) {
            readyTimer->stop();
            readyTimer->deleteLater();
        }
        auto done = std::exchange(startDone, {});
        setStarting(false); // first, so that the stop below does not end this start again
        if (error)
            q->stop();
        else {
            setRunning(true);
            setLastError(std::nullopt);
        }
        if (done)
            done(error);
    }

    // Output arrives in arbitrary chunks, so they are gathered until the first newline. If "abc"
    // comes first and "def\n" later, the line parsed is "abcdef".
    void readStdout()
    {
        if (!process)
            return;
        const QByteArray chunk = process->readAllStandardOutput();
        if (readySeen) {
            if (!chunk.isEmpty())
                qCDebug(OrvLog::whatsapp, "[stdout] %s", chunk.constData());
            return;
        }
        readyBuffer += chunk;
        const qsizetype newline = readyBuffer.indexOf('\n');
        if (newline < 0) {
            // A first line this long is no ready line.
            if (readyBuffer.size() > kReadyLineCap) {
                // Set before finishStart, so that further output of this child cannot be judged as
                // a ready line again.
                readySeen = true;
                finishStart(BridgeError::of(BridgeError::Kind::launchFailed, u"invalid ready handshake"_s));
            }
            return;
        }
        readySeen = true;
        const QByteArray line = readyBuffer.left(newline);
        readyBuffer.clear(); // what came after the ready line in the same read is dropped
        const std::optional<int> port = WhatsAppProtocol::parseReadyLine(line);
        if (!port) {
            finishStart(BridgeError::of(BridgeError::Kind::launchFailed, u"invalid ready handshake"_s));
            return;
        }
        qCInfo(OrvLog::whatsapp, "Bridge ready on port %d", *port);
        connectSocket(*port);
    }

    void connectSocket(int port)
    {
        auto *ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, q);
        ws->setMaxAllowedIncomingMessageSize(quint64(kBridgeMessageCap));
        ws->setMaxAllowedIncomingFrameSize(quint64(kBridgeMessageCap));
        // Stored before open(), because the handlers below compare their own socket with this one
        // to ignore signals from a socket that has been replaced.
        socket = ws;
        QObject::connect(ws, &QWebSocket::textMessageReceived, q,
                         [this](const QString &text) { dispatchMessage(text.toUtf8()); });
        QObject::connect(ws, &QWebSocket::binaryMessageReceived, q, [this](const QByteArray &bytes) {
            // Undecodable UTF-8 counts as empty.
            QStringDecoder utf8(QStringDecoder::Utf8);
            // The decoded text serves only to detect bad UTF-8; the original bytes are what gets
            // dispatched.
            const QString text = utf8(bytes);
            if (!utf8.hasError())
                dispatchMessage(bytes);
        });
        // The service counts as running only from here, once the WebSocket handshake is done, not
        // when the ready line arrives.
        QObject::connect(ws, &QWebSocket::connected, q, [this, ws] {
            if (socket == ws && starting)
                finishStart(std::nullopt);
        });
        QObject::connect(ws, &QWebSocket::disconnected, q, [this, ws] { socketFailed(ws); });
        QObject::connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), q, [this, ws](QAbstractSocket::SocketError) { socketFailed(ws); });
        QNetworkRequest request(QUrl(u"ws://127.0.0.1:"_s + QString::number(port)));
        request.setRawHeader("X-Orv-Bridge-Token", token.toLatin1());
        ws->open(request);
    }

    // Both the error and the disconnected signal lead here, often for the same failure. The first
    // call clears socket, so the second one fails the comparison and does nothing.
    void socketFailed(QWebSocket *ws)
    {
        if (socket != ws)
            return;
        const QString reason = ws->errorString().isEmpty() ? u"connection closed"_s : ws->errorString();
        socket = nullptr;
        ws->deleteLater();
        // During a start the failure belongs to the start's callback, and finishStart cleans up.
        // Once running, only the state changes here: the child's handle stays until the next
        // start() or stop(), and waiting commands end through their timers or stop().
        if (starting) {
            finishStart(BridgeError::of(BridgeError::Kind::launchFailed, reason));
            return;
        }
        qCWarning(OrvLog::whatsapp, "WS receive error: %s", qUtf8Printable(reason));
        // Set before running changes, so a slot on runningChanged can already read the reason.
        setLastError(reason);
        setRunning(false);
    }

    void dispatchMessage(const QByteArray &message)
    {
        for (const QByteArray &line : WhatsAppProtocol::splitMessage(message)) {
            WhatsAppProtocol::Line decoded = WhatsAppProtocol::decodeLine(line);
            if (auto *reply = std::get_if<WhatsAppProtocol::Reply>(&decoded)) {
                // An unknown id is skipped; this happens, for example, when the reply comes after
                // its command has timed out.
                const auto it = pending.find(reply->requestId);
                if (it == pending.end())
                    continue;
                // Taken out of the map before done runs: the callback may send another command,
                // and inserting into the hash could invalidate the iterator.
                Pending entry = std::move(*it);
                pending.erase(it);
                delete entry.timer;
                if (reply->ok)
                    entry.done(reply->data);
                else
                    entry.done(std::unexpected(BridgeError::of(BridgeError::Kind::commandFailed, reply->error)));
            } else if (auto *event = std::get_if<WAEvent>(&decoded)) {
                if (handler)
                    handler(*event);
            }
        }
    }

    // Sends one command and arranges for done to be called once. When not connected, done runs
    // before this method returns and no request id is used up.
    void sendCommand(WACommand command, std::function<void(BridgeResult<QByteArray>)> done)
    {
        if (!socket || !running) {
            done(std::unexpected(BridgeError::of(BridgeError::Kind::notConnected)));
            return;
        }
        command.requestId = u"req-"_s + QString::number(nextRequestId++);
        const QString id = command.requestId;
        const QByteArray encoded = command.encoded();
        auto *timer = new QTimer(q);
        timer->setSingleShot(true);
        // The timer is captured by id, not by entry, since the entry may be gone by then. Here
        // deleteLater is needed because the timer is still emitting its own signal; elsewhere it
        // can be deleted directly.
        QObject::connect(timer, &QTimer::timeout, q, [this, id] {
            const auto it = pending.find(id);
            if (it == pending.end())
                return;
            Pending entry = std::move(*it);
            pending.erase(it);
            entry.timer->deleteLater();
            entry.done(std::unexpected(BridgeError::of(BridgeError::Kind::timeout)));
        });
        // Registered before sending, so that whatever the send triggers already finds the entry.
        pending.insert(id, Pending{std::move(done), timer});
        timer->start(config.commandTimeout);
        const qint64 sent = socket->sendTextMessage(QString::fromUtf8(encoded));
        if (sent <= 0) {
            // Looked up again, because the send may have run handlers that removed the entry. For
            // the same reason socket may be null when the error text is built.
            const auto it = pending.find(id);
            if (it == pending.end())
                return;
            Pending entry = std::move(*it);
            pending.erase(it);
            delete entry.timer;
            entry.done(std::unexpected(BridgeError::of(BridgeError::Kind::sendFailed,
                                                       socket ? socket->errorString() : u"socket closed"_s)));
        }
    }

    // Made anew by each start that launches a child, given to it in its environment and sent back
    // to it in the socket's header.
    QString token;
};

WhatsAppBridgeService::Config WhatsAppBridgeService::applicationConfig(const WhatsAppInstaller &installer)
{
    Config c;
    c.dataDir = WhatsAppPaths::dataDir();
    c.runtimeDir = WhatsAppPaths::runtimeDir();
    // The Node.js the installer validated; before any check, the same lookup.
    c.nodePath = [&installer] {
        if (std::optional<QString> node = installer.nodePath())
            return node;
        return WhatsAppNode::locate(WhatsAppNode::defaultCandidates(), qEnvironmentVariable("PATH"));
    };
    return c;
}

WhatsAppBridgeService::WhatsAppBridgeService(Config config, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->config = std::move(config);
    // Stops the child while the event loop's owner still exists, even if this object is destroyed
    // later or not at all.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &WhatsAppBridgeService::stop);
}

WhatsAppBridgeService::~WhatsAppBridgeService()
{
    // Cleared first so that no event reaches the owner during teardown. Commands still waiting do
    // get their callbacks from stop(), while d is alive.
    d->handler = {};
    stop();
}

bool WhatsAppBridgeService::isRunning() const { return d->running; }
bool WhatsAppBridgeService::isStarting() const { return d->starting; }
std::optional<QString> WhatsAppBridgeService::lastError() const { return d->lastError; }
void WhatsAppBridgeService::setEventHandler(std::function<void(const WAEvent &)> handler) { d->handler = std::move(handler); }

void WhatsAppBridgeService::startIfNeeded(std::function<void()> done)
{
    if (d->running) {
        if (done)
            done();
        return;
    }
    if (done)
        d->startWaiters.append(std::move(done));
    // A start is already under way, so the callback stays queued and no second child is launched.
    if (d->starting)
        return;
    // Only this path records a failed start in lastError; a direct start() reports it just to its
    // callback.
    start([this](std::optional<BridgeError> error) {
        if (error) {
            const QString text = error->description();
            d->setLastError(text);
            qCWarning(OrvLog::whatsapp, "Failed to start bridge: %s", qUtf8Printable(text));
        }
        // The list is emptied before the callbacks run, so one that queues a new waiter does not
        // alter the list being walked.
        for (const auto &waiter : std::exchange(d->startWaiters, {}))
            waiter();
    });
}

void WhatsAppBridgeService::start(std::function<void(std::optional<BridgeError>)> done)
{
    // Here nullopt means only that no new start was made; with a start still under way, the socket
    // may not be connected yet.
    if (d->running || d->starting) {
        if (done)
            done(std::nullopt);
        return;
    }
    d->setStarting(true);
    // For failures before a child exists, when there is nothing to tear down. It uses done by
    // reference, so it must not be called after done is moved into startDone below.
    const auto fail = [&](BridgeError error) {
        d->setStarting(false);
        if (done)
            done(error);
    };
    const std::optional<QString> node = d->config.nodePath
                                            ? d->config.nodePath()
                                            : WhatsAppNode::locate(WhatsAppNode::defaultCandidates(),
                                                                   qEnvironmentVariable("PATH"));
    if (!node)
        return fail(BridgeError::of(BridgeError::Kind::nodeNotFound));
    const QString entry = d->config.runtimeDir + u"/dist/index.js"_s;
    if (!QFileInfo(entry).isFile())
        return fail(BridgeError::of(BridgeError::Kind::bridgeNotFound));

    // Handles of an earlier run that failed are let go here.
    if (d->process) {
        d->process->disconnect(this);
        d->process->terminate();
        d->process->deleteLater();
    }
    d->token = bridgeToken();
    d->readyBuffer.clear();
    d->readySeen = false;
    d->startDone = std::move(done);

    auto *process = new QProcess(this);
    // The minimal environment and the bridge's own variables: none of the application's
    // keys or tokens reaches a program that talks to an outside service.
    QProcessEnvironment env = ChildEnvironment::minimal({u"ORV_WA_*"_s});
    env.insert(u"ORV_WA_DATA_DIR"_s, d->config.dataDir);
    // Port 0 leaves the choice of port to the child's side; the number actually used is read from
    // the ready line.
    env.insert(u"ORV_WA_PORT"_s, u"0"_s);
    env.insert(u"ORV_WA_HOST"_s, u"127.0.0.1"_s);
    env.insert(u"ORV_WA_TOKEN"_s, d->token);
    process->setProcessEnvironment(env);
    process->setProgram(*node);
    process->setArguments({entry});
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    // The bridge must not outlive the application, even when it is killed.
    process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    d->process = process;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (d->process == process)
            d->readStdout();
    });
    connect(process, &QProcess::readyReadStandardError, this, [process] {
        const QByteArray chunk = process->readAllStandardError();
        if (!chunk.isEmpty())
            qCDebug(OrvLog::whatsapp, "[stderr] %s", chunk.constData());
    });
    // Covers only a program that could not be launched. A child that exits later is noticed
    // through the socket or, before the connection, through the ready timer.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (d->process == process && d->starting && error == QProcess::FailedToStart)
            d->finishStart(BridgeError::of(BridgeError::Kind::launchFailed, process->errorString()));
    });

    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    d->readyTimer = timer;
    // One limit for the whole start, from launch to connected socket; 15 seconds by default.
    connect(timer, &QTimer::timeout, this, [this] {
        if (d->starting)
            d->finishStart(BridgeError::of(BridgeError::Kind::timeout));
    });
    timer->start(d->config.readyTimeout);
    // Comes last, because a launch failure may be reported from within start() and needs the
    // handlers, the callback and the timer in place.
    process->start();
}

void WhatsAppBridgeService::stop()
{
    // finishStart clears starting and calls stop() again, and that second call does the teardown
    // below. The start's callback receives notConnected.
    if (d->starting) {
        d->finishStart(BridgeError::of(BridgeError::Kind::notConnected));
        return;
    }
    if (QWebSocket *ws = d->socket) {
        // Cleared and disconnected before closing, so that a deliberate close is not taken by
        // socketFailed for a lost connection.
        d->socket = nullptr;
        ws->disconnect(this);
        ws->close(QWebSocketProtocol::CloseCodeGoingAway);
        ws->deleteLater();
    }
    if (QProcess *process = d->process) {
        d->process = nullptr;
        process->disconnect(this);
        process->terminate();
        // Reaped once it has ended; never waited for.
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        // A process that has already ended will not emit finished again, so it is deleted here.
        if (process->state() == QProcess::NotRunning)
            process->deleteLater();
        // Without a parent the process object outlives the service. As a child it would be
        // destroyed with it, and the QProcess destructor kills a running program and waits for it.
        process->setParent(nullptr);
    }
    // The map is emptied before the callbacks run. A command sent from one of them is refused at
    // once, since socket is already null, and cannot slip into the list being walked.
    const auto pending = std::exchange(d->pending, {});
    for (const auto &entry : pending) {
        delete entry.timer;
        entry.done(std::unexpected(BridgeError::of(BridgeError::Kind::notConnected)));
    }
    d->setRunning(false);
}

namespace {

// Adapts a typed callback to the raw bytes sendCommand delivers. Bridge errors pass through
// unchanged; a reply that does not decode becomes badReply with its first 200 bytes as text, so a
// 5,000-byte reply does not fill the message.
template <typename T>
std::function<void(BridgeResult<QByteArray>)> decodedWith(std::optional<T> (*decode)(const QByteArray &),
                                                          WhatsAppBridgeService::Reply<T> done)
{
    return [decode, done = std::move(done)](BridgeResult<QByteArray> bytes) {
        if (!done)
            return;
        if (!bytes)
            return done(std::unexpected(bytes.error()));
        std::optional<T> value = decode(*bytes);
        if (!value)
            return done(std::unexpected(BridgeError::of(BridgeError::Kind::badReply, QString::fromUtf8(bytes->left(200)))));
        done(std::move(*value));
    };
}

// For commands where only success or failure matters: the reply's bytes are dropped undecoded, and
// the empty braces build a successful void result.
std::function<void(BridgeResult<QByteArray>)> ignoringData(WhatsAppBridgeService::Reply<void> done)
{
    return [done = std::move(done)](BridgeResult<QByteArray> bytes) {
        if (!done)
            return;
        if (!bytes)
            return done(std::unexpected(bytes.error()));
        done({});
    };
}

// Leaves the request id unset, since sendCommand assigns it; callers fill in the other fields they
// need.
WACommand bridgeCommand(WACommand::Kind kind, const QString &sessionId = {}, const QString &chatId = {})
{
    WACommand c;
    c.kind = kind;
    c.sessionId = sessionId;
    c.chatId = chatId;
    return c;
}

} // namespace

void WhatsAppBridgeService::listSessions(Reply<QList<WASession>> done)
{
    d->sendCommand(bridgeCommand(WACommand::Kind::listSessions), decodedWith(&decodeWASessions, std::move(done)));
}

void WhatsAppBridgeService::getChats(const QString &sessionId, int limit, Reply<QList<WAChat>> done)
{
    WACommand c = bridgeCommand(WACommand::Kind::getChats, sessionId);
    c.limit = limit;
    d->sendCommand(std::move(c), decodedWith(&decodeWAChats, std::move(done)));
}

void WhatsAppBridgeService::getMessages(const QString &sessionId, const QString &chatId, int limit,
                                        std::optional<qint64> before, Reply<QList<WAMessage>> done)
{
    WACommand c = bridgeCommand(WACommand::Kind::getMessages, sessionId, chatId);
    c.limit = limit;
    // With nullopt the command carries no time bound.
    c.beforeTimestamp = before;
    d->sendCommand(std::move(c), decodedWith(&decodeWAMessages, std::move(done)));
}

void WhatsAppBridgeService::sendMessage(const QString &sessionId, const QString &chatId, const QString &text,
                                        Reply<WAMessage> done)
{
    WACommand c = bridgeCommand(WACommand::Kind::sendMessage, sessionId, chatId);
    c.text = text;
    d->sendCommand(std::move(c), decodedWith(&decodeWAMessage, std::move(done)));
}

void WhatsAppBridgeService::markRead(const QString &sessionId, const QString &chatId, Reply<void> done)
{
    d->sendCommand(bridgeCommand(WACommand::Kind::markRead, sessionId, chatId), ignoringData(std::move(done)));
}

// The new session's id travels in the same field that names an existing session in the other
// commands.
void WhatsAppBridgeService::addSession(const QString &id, const QString &label, Reply<void> done)
{
    WACommand c = bridgeCommand(WACommand::Kind::addSession, id);
    c.label = label;
    d->sendCommand(std::move(c), ignoringData(std::move(done)));
}

void WhatsAppBridgeService::removeSession(const QString &id, Reply<void> done)
{
    d->sendCommand(bridgeCommand(WACommand::Kind::removeSession, id), ignoringData(std::move(done)));
}

void WhatsAppBridgeService::logoutSession(const QString &id, Reply<void> done)
{
    d->sendCommand(bridgeCommand(WACommand::Kind::logoutSession, id), ignoringData(std::move(done)));
}

// Starts at 1, so after three accepted commands, req-1 to req-3, this returns 4.
qint64 WhatsAppBridgeService::nextRequestId() const { return d->nextRequestId; }
int WhatsAppBridgeService::pendingCount() const { return int(d->pending.size()); }

} // namespace orv

#include "moc_WhatsAppBridgeService.cpp"
