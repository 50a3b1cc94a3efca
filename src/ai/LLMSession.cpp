#include "ai/LLMSession.h"

#include "ai/LineReader.h"
#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSemaphore>
#include <QStringDecoder>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

#include <atomic>
#include <optional>

namespace orv {

namespace {

using namespace std::chrono_literals;

// One manager per thread: a QNetworkAccessManager serves only the thread it lives
// in. The storage deletes it when the thread ends.
QThreadStorage<QNetworkAccessManager *> t_manager;

QNetworkAccessManager &threadManager()
{
    if (!t_manager.hasLocalData())
        t_manager.setLocalData(new QNetworkAccessManager);
    return *t_manager.localData();
}

// Written on the GUI thread by watchConnectivity(), read by every sender.
std::atomic<bool> g_offline{false};
std::atomic<bool> g_watching{false};

// The network state is followed from the first request that leaves the machine, not
// from start: its backend (a plugin, here GIO and its libraries, 2-3 MB) stays out of
// a session that talks only to a local model. A sender on another thread waits a
// moment for the GUI thread to load it; a busy GUI thread costs that first request
// only its wait for the network, never a hang.
void ensureWatchingConnectivity()
{
    if (g_watching.load())
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        LLMSession::watchConnectivity();
        return;
    }
    auto loaded = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        app,
        [loaded] {
            LLMSession::watchConnectivity();
            loaded->release();
        },
        Qt::QueuedConnection);
    loaded->tryAcquire(1, 2000);
}

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Codes below 200 are failures of the connection or the proxy; 399 is a reply that
// broke the protocol. Qt turns HTTP statuses into the other codes (400 becomes
// ProtocolInvalidOperationError, 404 ContentNotFoundError ...): those replies are
// responses for the client to judge.
bool isTransportError(QNetworkReply::NetworkError e)
{
    return (e != QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied) || e == QNetworkReply::ProtocolFailure;
}

TransportFailure classify(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError: return TransportFailure::cannotConnect;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError: return TransportFailure::connectionLost;
    case QNetworkReply::HostNotFoundError: return TransportFailure::hostNotFound;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError: return TransportFailure::timedOut;
    case QNetworkReply::SslHandshakeFailedError: return TransportFailure::secureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return TransportFailure::notConnectedToInternet;
    default: return TransportFailure::other;
    }
}

QString sizeText(qint64 bytes)
{
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QString::number(bytes >> 20) + QStringLiteral(" MiB");
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QString::number(bytes >> 10) + QStringLiteral(" KiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

// Drives one exchange on the calling thread. Everything here runs on that thread
// except the cancellation callback, which only posts to it.
class Exchange : public QObject {
public:
    Exchange(const LLMSession::Configuration &config, const LLMRequest &request,
             const LLMSession::LineHandler *onLine, const CancellationToken &cancel)
        : m_config(config), m_request(request), m_onLine(onLine), m_cancel(cancel)
    {
    }

    ~Exchange() override
    {
        if (m_reply) {
            m_reply->disconnect(this);
            if (m_reply->isRunning())
                m_reply->abort();
            delete m_reply.data();
        }
    }

    LLMResult<LLMResponse> run()
    {
        if (m_cancel.isCancelled())
            return std::unexpected(LLMError::cancelled());
        if (!m_request.url.isValid() || m_request.url.scheme().isEmpty())
            return std::unexpected(LLMError::invalidURL());

        // The callback comes from the cancelling thread; the abort happens here.
        // The registration ends before this object does, and a queued call to a
        // destroyed receiver is dropped, so `this` is alive wherever it is used.
        auto registration = m_cancel.onCancel([this] {
            QMetaObject::invokeMethod(this, [this] { fail(LLMError::cancelled()); }, Qt::QueuedConnection);
        });

        m_total.setSingleShot(true);
        connect(&m_total, &QTimer::timeout, this, [this] { fail(LLMError::network(TransportFailure::timedOut)); });
        m_total.start(m_config.resourceTimeout);
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] { fail(LLMError::network(TransportFailure::timedOut)); });

        const bool leavesMachine = !isLoopback(m_request.url);
        if (m_config.waitsForConnectivity && leavesMachine)
            ensureWatchingConnectivity();
        if (m_config.waitsForConnectivity && g_offline.load() && leavesMachine) {
            // Offline: wait for the network, bounded by the total time-out.
            connect(&m_connectivityPoll, &QTimer::timeout, this, [this] {
                if (!m_done && !g_offline.load()) {
                    m_connectivityPoll.stop();
                    start();
                }
            });
            m_connectivityPoll.start(250ms);
        } else {
            start();
        }
        if (!m_done)
            m_loop.exec();
        m_connectivityPoll.stop();
        m_idle.stop();
        m_total.stop();

        if (m_error) {
            if (m_error->kind == LLMError::Kind::networkError)
                qCDebug(OrvLog::ai, "Request to %s failed: %s", qUtf8Printable(m_request.url.host()),
                        qUtf8Printable(describe(m_error->transport)));
            return std::unexpected(*m_error);
        }
        return std::move(m_response);
    }

private:
    void start()
    {
        QNetworkRequest request(m_request.url);
        for (const auto &[name, value] : m_request.headers)
            request.setRawHeader(name, value);
        // Our own timers decide time-outs; Qt's would look like an abort.
        request.setTransferTimeout(0);
        m_reply = threadManager().sendCustomRequest(request, m_request.method, m_request.body);
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { onData(); });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { restartIdle(); });
        connect(m_reply, &QNetworkReply::uploadProgress, this, [this] { restartIdle(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
        restartIdle();
    }

    void restartIdle()
    {
        if (!m_done)
            m_idle.start(m_request.timeout > 0ms ? m_request.timeout : m_config.requestTimeout);
    }

    bool readStatus()
    {
        if (m_response.status != 0)
            return true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        m_response.status = status.toInt();
        m_response.headers = m_reply->rawHeaderPairs();
        return true;
    }

    void onData()
    {
        if (m_done)
            return;
        restartIdle();
        if (!readStatus())
            return; // not an HTTP reply (yet); decided when it finishes
        if (m_response.status != 200) {
            collectErrorBody();
            return;
        }
        const QByteArray chunk = m_reply->readAll();
        m_received += chunk.size();
        if (m_onLine) {
            if (m_received > m_config.maxStreamBytes)
                return fail(LLMError::responseTooLarge(sizeText(m_config.maxStreamBytes)));
            m_lines.feed(chunk);
            while (!m_done) {
                std::optional<QByteArray> line = m_lines.nextLine();
                if (!line)
                    break;
                deliver(*line);
            }
        } else {
            if (m_received > m_config.maxBodyBytes)
                return fail(LLMError::responseTooLarge(sizeText(m_config.maxBodyBytes)));
            m_response.body += chunk;
        }
    }

    void collectErrorBody()
    {
        const qint64 room = m_config.maxErrorBodyBytes - m_response.body.size();
        m_response.body += m_reply->read(std::max<qint64>(room, 0));
        if (m_response.body.size() >= m_config.maxErrorBodyBytes && m_reply->bytesAvailable() > 0) {
            // Enough for a message; the rest is not read at all.
            m_response.bodyTruncated = true;
            succeed();
        }
    }

    void deliver(const QByteArray &line)
    {
        if (m_cancel.isCancelled())
            return fail(LLMError::cancelled());
        LLMResult<LLMSession::StreamStep> step = (*m_onLine)(line);
        if (!step)
            return fail(step.error());
        if (*step == LLMSession::StreamStep::stop)
            succeed();
    }

    void onFinished()
    {
        if (m_done)
            return;
        onData();
        if (m_done)
            return;
        const QNetworkReply::NetworkError error = m_reply->error();
        if (error == QNetworkReply::OperationCanceledError)
            return fail(LLMError::network(TransportFailure::other));
        if (isTransportError(error))
            return fail(LLMError::network(classify(error)));
        if (!readStatus())
            return fail(error == QNetworkReply::NoError ? LLMError::invalidResponse()
                                                        : LLMError::network(classify(error)));
        if (m_onLine && m_response.status == 200) {
            if (std::optional<QByteArray> last = m_lines.finish())
                deliver(*last);
            if (m_done)
                return;
        }
        succeed();
    }

    void succeed()
    {
        finish();
    }

    void fail(const LLMError &error)
    {
        if (m_done)
            return;
        m_error = error;
        finish();
    }

    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        m_connectivityPoll.stop();
        m_idle.stop();
        m_total.stop();
        if (m_reply && m_reply->isRunning())
            m_reply->abort(); // emits finished at once; m_done makes it a no-op
        m_loop.quit();
    }

    const LLMSession::Configuration &m_config;
    const LLMRequest &m_request;
    const LLMSession::LineHandler *m_onLine;
    const CancellationToken &m_cancel;

    QEventLoop m_loop;
    QTimer m_idle;
    QTimer m_total;
    QTimer m_connectivityPoll;
    QPointer<QNetworkReply> m_reply;
    LineReader m_lines;
    LLMResponse m_response;
    std::optional<LLMError> m_error;
    qint64 m_received = 0;
    bool m_done = false;
};

} // namespace

QString LLMResponse::errorBodyText() const
{
    QByteArray bytes = body;
    if (bodyTruncated) {
        // The cut may fall inside a UTF-8 sequence: drop that sequence's first bytes.
        for (qsizetype back = 1; back <= std::min<qsizetype>(4, bytes.size()); ++back) {
            const uchar c = uchar(bytes.at(bytes.size() - back));
            if ((c & 0xC0) == 0x80)
                continue; // a continuation byte; its lead is further back
            const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back)
                bytes.truncate(bytes.size() - back);
            break;
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    if (bodyTruncated)
        text += QStringLiteral(" […]");
    return text;
}

LLMResult<QJsonDocument> LLMResponse::json() const
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(
            LLMError::json(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset)));
    return document;
}

LLMSession::LLMSession(Configuration configuration) : m_configuration(configuration) {}

LLMResult<LLMResponse> LLMSession::send(const LLMRequest &request, const CancellationToken &cancel) const
{
    Exchange exchange(m_configuration, request, nullptr, cancel);
    return exchange.run();
}

LLMResult<LLMResponse> LLMSession::stream(const LLMRequest &request, const LineHandler &onLine,
                                          const CancellationToken &cancel) const
{
    Exchange exchange(m_configuration, request, &onLine, cancel);
    return exchange.run();
}

void LLMSession::watchConnectivity()
{
    if (g_watching.exchange(true))
        return;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    const auto update = [](QNetworkInformation::Reachability r) {
        g_offline.store(r == QNetworkInformation::Reachability::Disconnected);
    };
    update(info->reachability());
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, update);
}

} // namespace orv
