/*
 * Runs a listener on its own thread and gives an accepted socket a connection object there.
 * Incoming bytes gather in that object's buffer until a request is complete; the shared server
 * state then records it and picks the reply, which is written whole, piece by piece on a timer, or
 * later when a gate opens. While a reply is unfinished the connection takes no further request
 * from its buffer. Test threads touch the request list, reply queue and handler only under one
 * lock, and setup and teardown are run on the server's thread with the caller blocked.
 */
#include "support/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace orv::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A chunked body starting at `from`: the decoded body and where it ends, or nothing
// while incomplete.
std::optional<std::pair<QByteArray, qsizetype>> decodeChunked(const QByteArray &buffer, qsizetype from)
{
    QByteArray body;
    qsizetype pos = from;
    // With "4\r\nabcd\r\n0\r\n\r\n" read from 0, the position moves to 3 (data), 9 (next size
    // line) and 12 (after the zero size), and the end returned is 14.
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        // The size is hexadecimal and may carry extensions after a semicolon: "1a;x" gives 26.
        const qsizetype size = buffer.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        pos = lineEnd + 2;
        if (size == 0) {
            const qsizetype end = buffer.indexOf("\r\n", pos); // trailers end with an empty line
            if (end < 0)
                return std::nullopt;
            return std::pair{body, end + 2};
        }
        // The data and its closing line break must both be here. Nothing is kept from a partial
        // pass, so decoding starts over when more bytes come.
        if (buffer.size() < pos + size + 2)
            return std::nullopt;
        body += buffer.mid(pos, size);
        pos += size + 2;
    }
}

} // namespace

QByteArray HttpRequest::path() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray HttpRequest::query() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpReply HttpReply::json(int status, const QByteArray &json)
{
    HttpReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = json;
    return r;
}

HttpReply HttpReply::text(int status, const QByteArray &text)
{
    HttpReply r;
    r.status = status;
    r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    r.body = text;
    return r;
}

HttpReply HttpReply::streamed(const QList<QByteArray> &pieces, std::chrono::milliseconds pause,
                              const QByteArray &contentType)
{
    HttpReply r;
    r.headers = {{"Content-Type", contentType}};
    // The first piece has no delay: three pieces with a pause of 50 ms leave at about 0, 50 and
    // 100 ms.
    for (qsizetype i = 0; i < pieces.size(); ++i)
        r.pieces.append({pieces[i], i == 0 ? std::chrono::milliseconds(0) : pause});
    return r;
}

HttpReply HttpReply::hanging()
{
    HttpReply r;
    r.hang = true;
    return r;
}

// One client connection; lives on the server's thread.
class Connection : public QObject {
public:
    Connection(QTcpSocket *socket, LoopbackHttpServer::Private *server, QObject *parent);

private:
    void onReadyRead();
    void processBuffered();
    void send(const HttpReply &reply);
    void sendNextPiece();

    QTcpSocket *m_socket;
    LoopbackHttpServer::Private *m_server;
    QByteArray m_buffer;
    bool m_busy = false; // a reply is going out (or never will)
    std::deque<HttpReply::Piece> m_pending;
    bool m_endStream = true;
    QTimer m_pieceTimer;
};

// State shared between the server's thread and the callers. The mutex guards the received list,
// the queue and the handler; the port is written once, before the constructor returns.
struct LoopbackHttpServer::Private {
    QThread thread;
    QObject *core = nullptr; // parent of the listener and the connections, on `thread`
    QTcpServer *listener = nullptr;
    quint16 port = 0;

    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    QList<HttpRequest> received;
    std::deque<HttpReply> queue;
    Handler handler;

    HttpReply answer(const HttpRequest &request)
    {
        Handler h;
        {
            std::lock_guard guard(lock);
            received.append(request);
            arrived.notify_all();
            // Copied so that the call below runs without the lock: a handler may then use the
            // server's own methods without a deadlock, and replacing it meanwhile does no harm to
            // the running call.
            h = handler;
            if (!h) {
                if (queue.empty())
                    return HttpReply::text(404, "no reply queued");
                HttpReply next = std::move(queue.front());
                queue.pop_front();
                return next;
            }
        }
        return h(request);
    }
};

Connection::Connection(QTcpSocket *socket, LoopbackHttpServer::Private *server, QObject *parent)
    : QObject(parent), m_socket(socket), m_server(server)
{
    // The socket starts as a child of the listener. Taking it over ties its life to this object,
    // so deleting the listener first leaves the pointer here valid.
    socket->setParent(this);
    m_pieceTimer.setSingleShot(true);
    connect(&m_pieceTimer, &QTimer::timeout, this, [this] { sendNextPiece(); });
    connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        m_pieceTimer.stop();
        // Deferred, because the signal comes from a child of this object that is still on the call
        // stack.
        deleteLater();
    });
}

void Connection::onReadyRead()
{
    m_buffer += m_socket->readAll();
    processBuffered();
}

void Connection::processBuffered()
{
    // One request at a time, so replies leave in the order of the requests even when a client
    // sends several at once.
    while (!m_busy) {
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Splitting at the line feed leaves the carriage return, which the trimming below removes.
        const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        HttpRequest request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype contentLength = 0;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
            if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0 &&
                value.toLower().contains("chunked"))
                chunked = true;
        }
        const qsizetype bodyStart = headerEnd + 4;
        qsizetype consumed = 0;
        // Chunked encoding wins over a Content-Length. In both cases an incomplete body leaves the
        // buffer untouched, and the headers are parsed again on the next read.
        if (chunked) {
            auto decoded = decodeChunked(m_buffer, bodyStart);
            if (!decoded)
                return;
            request.body = decoded->first;
            consumed = decoded->second;
        } else {
            if (m_buffer.size() < bodyStart + contentLength)
                return;
            request.body = m_buffer.mid(bodyStart, contentLength);
            // Headers ending at 50 with a Content-Length of 5 put the body at 54 and the next
            // request at 59.
            consumed = bodyStart + contentLength;
        }
        m_buffer.remove(0, consumed);
        send(m_server->answer(request));
    }
}

void Connection::send(const HttpReply &reply)
{
    if (reply.heldBy && !reply.heldBy->isOpen()) {
        m_busy = true;
        // Through the server's core, which outlives this connection should the client go.
        reply.heldBy->whenOpen(parent(), [self = QPointer<Connection>(this), reply] {
            if (!self)
                return;
            HttpReply released = reply;
            released.heldBy.reset();
            // Cleared before sending, since the send may set it again for a hanging or chunked
            // reply; the call after it then goes on only if the connection is free.
            self->m_busy = false;
            self->send(released);
            self->processBuffered();
        });
        return;
    }
    if (reply.hang) {
        // Never cleared, so later requests on this connection stay in the buffer, neither recorded
        // nor answered.
        m_busy = true;
        return;
    }
    if (reply.dropConnection) {
        m_busy = true;
        m_socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // A whole body leaves the busy flag unset, so the calling loop goes straight on to the next
    // buffered request.
    if (reply.pieces.isEmpty()) {
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
        m_socket->write(head + reply.body);
        return;
    }
    head += "Transfer-Encoding: chunked\r\n\r\n";
    m_socket->write(head);
    m_busy = true;
    m_pending.assign(reply.pieces.cbegin(), reply.pieces.cend());
    m_endStream = reply.endStream;
    m_pieceTimer.start(m_pending.front().delay);
}

void Connection::sendNextPiece()
{
    if (!m_pending.empty()) {
        const HttpReply::Piece piece = m_pending.front();
        m_pending.pop_front();
        if (!piece.bytes.isEmpty()) // an empty chunk would end the body
            m_socket->write(QByteArray::number(piece.bytes.size(), 16) + "\r\n" + piece.bytes + "\r\n");
        if (!m_pending.empty()) {
            // The delay runs from the sending of the previous piece.
            m_pieceTimer.start(m_pending.front().delay);
            return;
        }
    }
    if (!m_endStream)
        return; // the body stays open
    m_socket->write("0\r\n\r\n");
    m_busy = false;
    // This runs from the timer, outside the parsing loop, so requests that came in during the
    // stream must be picked up here.
    processBuffered();
}

void ReplyGate::open()
{
    QList<std::pair<QObject *, std::function<void()>>> waiting;
    {
        std::lock_guard guard(m_lock);
        m_open = true;
        // Taken out under the lock and posted after it; opening a second time finds the list empty
        // and posts nothing.
        waiting.swap(m_waiting);
    }
    for (auto &[receiver, resume] : waiting)
        QMetaObject::invokeMethod(receiver, std::move(resume), Qt::QueuedConnection);
}

bool ReplyGate::isOpen() const
{
    std::lock_guard guard(m_lock);
    return m_open;
}

void ReplyGate::whenOpen(QObject *receiver, std::function<void()> resume)
{
    {
        std::lock_guard guard(m_lock);
        // Checked again under the lock that guards the list, so a gate opened just after the
        // caller's own check is not missed.
        if (!m_open) {
            m_waiting.append({receiver, std::move(resume)});
            return;
        }
    }
    QMetaObject::invokeMethod(receiver, std::move(resume), Qt::QueuedConnection);
}

LoopbackHttpServer::LoopbackHttpServer() : d(std::make_unique<Private>())
{
    d->thread.setObjectName(QStringLiteral("LoopbackHttpServer"));
    d->core = new QObject;
    // The core has no parent, as a move between threads requires. What is created under it later
    // must be created on that thread.
    d->core->moveToThread(&d->thread);
    d->thread.start();
    QMetaObject::invokeMethod(
        d->core,
        [this] {
            d->listener = new QTcpServer(d->core);
            // Port 0 lets the system choose a free one; blocking until this has run means the port
            // can be read as soon as the constructor returns.
            d->listener->listen(QHostAddress::LocalHost, 0);
            d->port = d->listener->serverPort();
            QObject::connect(d->listener, &QTcpServer::newConnection, d->core, [this] {
                while (QTcpSocket *socket = d->listener->nextPendingConnection())
                    new Connection(socket, d.get(), d->core);
            });
        },
        Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Sockets and timers are torn down on their own thread, then the thread ends.
    QMetaObject::invokeMethod(
        d->core,
        [this] {
            // A copy, because deleting a child takes it out of the core's own list.
            const QObjectList children = d->core->children();
            qDeleteAll(children);
        },
        Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    // Deleted from this thread only once the other has finished.
    delete d->core;
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(d->port));
}

quint16 LoopbackHttpServer::port() const
{
    return d->port;
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(baseUrl().toString() + path);
}

void LoopbackHttpServer::setHandler(Handler handler)
{
    std::lock_guard guard(d->lock);
    // An empty handler hands answering back to the queue, whose replies are kept meanwhile.
    d->handler = std::move(handler);
}

void LoopbackHttpServer::enqueue(HttpReply reply)
{
    std::lock_guard guard(d->lock);
    d->queue.push_back(std::move(reply));
}

QList<HttpRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard guard(d->lock);
    return d->received;
}

int LoopbackHttpServer::requestCount() const
{
    std::lock_guard guard(d->lock);
    return int(d->received.size());
}

bool LoopbackHttpServer::waitForRequests(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock guard(d->lock);
    // The count is of everything since the start, as the list is never cleared: with one request
    // already in, waiting for two needs one more, and waiting for one returns at once.
    return d->arrived.wait_for(guard, limit, [&] { return d->received.size() >= count; });
}

} // namespace orv::test
