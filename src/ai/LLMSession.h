#pragma once
// The one HTTP layer of all model traffic. Calls block the calling thread while
// that thread's own event loop runs, so they are made from worker threads (an agent
// run is one worker per tab); each thread gets its own QNetworkAccessManager on
// first use. Any number of threads may send at once.
//
// Time-outs: a request fails when no data moves for its idle time-out (the
// request's own, else the session's 300 s) or when the whole exchange takes longer
// than the session's 600 s, waiting for the network included. Errors never carry
// the request address: Qt's error texts hold it, and an address may hold a key.
#include "ai/LLMError.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonDocument>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <utility>

namespace orv {

struct LLMRequest {
    QUrl url;
    QByteArray method = "POST";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Idle time-out of this request; zero: the session's request time-out.
    std::chrono::milliseconds timeout{0};
};

struct LLMResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // The body. For a streamed reply of status 200 it stays empty: its lines went to
    // the line handler. For any other status at most maxErrorBodyBytes are kept.
    QByteArray body;
    bool bodyTruncated = false;

    // The body as UTF-8 text for an error message, or "Unknown error" when it is not
    // valid UTF-8; a cut body ends in " […]".
    QString errorBodyText() const;

    // The body read as JSON; a reader failure is LLMError::json with its detail.
    [[nodiscard]] LLMResult<QJsonDocument> json() const;
};

class LLMSession {
public:
    struct Configuration {
        std::chrono::milliseconds requestTimeout{std::chrono::seconds(300)};
        std::chrono::milliseconds resourceTimeout{std::chrono::seconds(600)};
        // A request made while the machine is offline waits for the network (within
        // the resource time-out) instead of failing at once (see watchConnectivity()).
        bool waitsForConnectivity = true;
        // What a misbehaving server can make us hold.
        qint64 maxBodyBytes = qint64(32) << 20;   // a whole reply of status 200
        qint64 maxStreamBytes = qint64(64) << 20; // all bytes of one streamed reply
        qint64 maxErrorBodyBytes = 16 << 10;      // the body of a reply of another status
    };

    // What a line handler tells the stream reader.
    enum class StreamStep { next, stop };
    using LineHandler = std::function<LLMResult<StreamStep>(const QByteArray &line)>;

    explicit LLMSession(Configuration configuration);
    const Configuration &configuration() const { return m_configuration; }

    // One whole exchange. An HTTP reply of any status is a response; transport
    // failures, time-outs, cancellation and an oversized body are errors.
    [[nodiscard]] LLMResult<LLMResponse> send(const LLMRequest &request, const CancellationToken &cancel) const;

    // A streamed exchange. With status 200 every line of the body (ending removed)
    // goes to `onLine` as it arrives, the cancellation checked before each; a handler
    // error ends the exchange with that error, `stop` ends it early with the
    // response. With another status the body is collected (capped) and returned.
    [[nodiscard]] LLMResult<LLMResponse> stream(const LLMRequest &request, const LineHandler &onLine,
                                                const CancellationToken &cancel) const;

    // Follows the desktop's network state for waitsForConnectivity. GUI thread only;
    // the first call loads the backend, later ones do nothing. The first request to
    // another machine makes it (a local model never does); requests made before never wait.
    static void watchConnectivity();

private:
    Configuration m_configuration;
};

} // namespace orv
