#include "whatsapp/WhatsAppBridgeService.h"

#include "whatsapp/WhatsAppPaths.h"

namespace orv {

struct WhatsAppBridgeService::Private {
    Config config;
    bool running = false;
    bool starting = false;
    std::optional<QString> lastError;
    qint64 nextRequestId = 1;
    std::function<void(const WAEvent &)> handler;
};

WhatsAppBridgeService::Config WhatsAppBridgeService::applicationConfig()
{
    Config c;
    c.dataDir = WhatsAppPaths::dataDir();
    c.runtimeDir = WhatsAppPaths::runtimeDir();
    return c;
}

WhatsAppBridgeService::WhatsAppBridgeService(Config config, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->config = std::move(config);
}

WhatsAppBridgeService::~WhatsAppBridgeService() = default;

bool WhatsAppBridgeService::isRunning() const { return d->running; }
bool WhatsAppBridgeService::isStarting() const { return d->starting; }
std::optional<QString> WhatsAppBridgeService::lastError() const { return d->lastError; }
void WhatsAppBridgeService::setEventHandler(std::function<void(const WAEvent &)> handler) { d->handler = std::move(handler); }

void WhatsAppBridgeService::startIfNeeded(std::function<void()> done)
{
    if (done)
        done();
}

void WhatsAppBridgeService::start(std::function<void(std::optional<BridgeError>)> done)
{
    if (done)
        done(BridgeError::of(BridgeError::Kind::bridgeNotFound));
}

void WhatsAppBridgeService::stop() {}

namespace {
template <typename T>
void failNotConnected(const WhatsAppBridgeService::Reply<T> &done)
{
    if (done)
        done(std::unexpected(BridgeError::of(BridgeError::Kind::notConnected)));
}
} // namespace

void WhatsAppBridgeService::listSessions(Reply<QList<WASession>> done) { failNotConnected(done); }
void WhatsAppBridgeService::getChats(const QString &, int, Reply<QList<WAChat>> done) { failNotConnected(done); }
void WhatsAppBridgeService::getMessages(const QString &, const QString &, int, std::optional<qint64>,
                                        Reply<QList<WAMessage>> done)
{
    failNotConnected(done);
}
void WhatsAppBridgeService::sendMessage(const QString &, const QString &, const QString &, Reply<WAMessage> done)
{
    failNotConnected(done);
}
void WhatsAppBridgeService::markRead(const QString &, const QString &, Reply<void> done) { failNotConnected(done); }
void WhatsAppBridgeService::addSession(const QString &, const QString &, Reply<void> done) { failNotConnected(done); }
void WhatsAppBridgeService::removeSession(const QString &, Reply<void> done) { failNotConnected(done); }
void WhatsAppBridgeService::logoutSession(const QString &, Reply<void> done) { failNotConnected(done); }

qint64 WhatsAppBridgeService::nextRequestId() const { return d->nextRequestId; }
int WhatsAppBridgeService::pendingCount() const { return 0; }

} // namespace orv
