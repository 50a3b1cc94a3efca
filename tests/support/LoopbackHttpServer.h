#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients, running on a thread
// of its own so that a client may block the test's thread. Each request is recorded
// and answered by a handler (on the server's thread) or, without one, by the next
// queued reply. A reply can be a whole body, a chunked body sent in pieces with
// pauses, a stream that never ends, a dropped connection or no answer at all.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace orv::test {

struct HttpRequest {
    QByteArray method;
    QByteArray target; // as sent: path and query
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const;  // the target without its query
    QByteArray query() const; // after "?", or empty
    // The first header of that name, compared without case; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

// Holds back the replies that name it until the test opens it (from any thread, while
// the server lives); a reply that names it once it is open goes out at once. The server
// answers other requests meanwhile, so a test can choose which of two answers comes last.
class ReplyGate {
public:
    void open();
    bool isOpen() const;

private:
    friend class Connection;
    // Runs `resume` on the thread of `receiver` (which outlives the gate's use) once the
    // gate is open; soon when it already is.
    void whenOpen(QObject *receiver, std::function<void()> resume);

    mutable std::mutex m_lock;
    bool m_open = false;
    QList<std::pair<QObject *, std::function<void()>>> m_waiting;
};

struct HttpReply {
    struct Piece {
        QByteArray bytes;
        std::chrono::milliseconds delay{0}; // waited before this piece is sent
    };

    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body; // sent whole with Content-Length, unless `pieces` is set

    // When set, the body goes out with chunked transfer encoding, piece by piece.
    QList<Piece> pieces;
    bool endStream = true; // false: after the last piece the body never ends

    bool hang = false;            // never answer; the connection stays open
    bool dropConnection = false;  // close the connection without any answer
    std::shared_ptr<ReplyGate> heldBy; // sent once this gate is open

    static HttpReply json(int status, const QByteArray &json);
    static HttpReply text(int status, const QByteArray &text);
    // A chunked body: each piece sent `pause` after the previous one.
    static HttpReply streamed(const QList<QByteArray> &pieces, std::chrono::milliseconds pause,
                              const QByteArray &contentType = "text/event-stream");
    static HttpReply hanging();
};

class LoopbackHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    // http://127.0.0.1:<port>
    QUrl baseUrl() const;
    quint16 port() const;
    // baseUrl() + path, path beginning with "/".
    QUrl url(const QString &path) const;

    // Called on the server's thread for every request; replaces the queue.
    void setHandler(Handler handler);
    void enqueue(HttpReply reply);

    // Everything received so far, in order; safe from any thread.
    QList<HttpRequest> requests() const;
    int requestCount() const;
    // Blocks the calling thread (no event loop) until `count` requests have arrived or
    // `limit` has passed; whether they had.
    bool waitForRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    friend class Connection;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv::test
