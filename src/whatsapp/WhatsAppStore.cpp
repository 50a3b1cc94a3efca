#include "whatsapp/WhatsAppStore.h"

#include "whatsapp/WhatsAppBridgeService.h"
#include "whatsapp/WhatsAppInstaller.h"

namespace orv {

struct WhatsAppStore::Private {
    std::unique_ptr<WhatsAppBridgeService> bridge;
    WhatsAppInstaller *installer = nullptr;
    QList<WASession> sessions;
    QHash<QString, QList<WAChat>> chats;
    QHash<QString, QList<WAMessage>> messages;
    QHash<QString, QString> qrCodes;
    QHash<QString, WAStatus> statuses;
    QHash<QString, QString> chatLoadError;
    std::optional<QString> activeSessionId;
    std::optional<QString> activeChatId;
};

WhatsAppStore &WhatsAppStore::shared()
{
    static WhatsAppStore *instance = new WhatsAppStore(
        std::make_unique<WhatsAppBridgeService>(WhatsAppBridgeService::applicationConfig()), WhatsAppInstaller::shared());
    return *instance;
}

WhatsAppStore::WhatsAppStore(std::unique_ptr<WhatsAppBridgeService> bridge, WhatsAppInstaller &installer,
                             QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->bridge = std::move(bridge);
    d->installer = &installer;
    d->bridge->setEventHandler([this](const WAEvent &event) { handle(event); });
}

WhatsAppStore::~WhatsAppStore() = default;

WhatsAppBridgeService &WhatsAppStore::bridge() const { return *d->bridge; }
WhatsAppInstaller &WhatsAppStore::installer() const { return *d->installer; }

QString WhatsAppStore::messageKey(const QString &sessionId, const QString &chatId)
{
    return sessionId + QStringLiteral("::") + chatId;
}

const QList<WASession> &WhatsAppStore::sessions() const { return d->sessions; }
QList<WAChat> WhatsAppStore::chats(const QString &sessionId) const { return d->chats.value(sessionId); }
const QHash<QString, QList<WAChat>> &WhatsAppStore::allChats() const { return d->chats; }
QList<WAMessage> WhatsAppStore::messagesFor(const QString &sessionId, const QString &chatId) const
{
    return d->messages.value(messageKey(sessionId, chatId));
}
std::optional<QString> WhatsAppStore::qrCode(const QString &sessionId) const
{
    const auto it = d->qrCodes.constFind(sessionId);
    return it == d->qrCodes.cend() ? std::nullopt : std::optional<QString>(*it);
}
std::optional<WAStatus> WhatsAppStore::status(const QString &sessionId) const
{
    const auto it = d->statuses.constFind(sessionId);
    return it == d->statuses.cend() ? std::nullopt : std::optional<WAStatus>(*it);
}
std::optional<QString> WhatsAppStore::chatLoadError(const QString &sessionId) const
{
    const auto it = d->chatLoadError.constFind(sessionId);
    return it == d->chatLoadError.cend() ? std::nullopt : std::optional<QString>(*it);
}
std::optional<QString> WhatsAppStore::activeSessionId() const { return d->activeSessionId; }
std::optional<QString> WhatsAppStore::activeChatId() const { return d->activeChatId; }

void WhatsAppStore::setActiveSessionId(const std::optional<QString> &sessionId)
{
    if (d->activeSessionId == sessionId)
        return;
    d->activeSessionId = sessionId;
    Q_EMIT activeSessionChanged();
    setActiveChatId(std::nullopt);
}

void WhatsAppStore::setActiveChatId(const std::optional<QString> &chatId)
{
    if (d->activeChatId == chatId)
        return;
    d->activeChatId = chatId;
    Q_EMIT activeChatChanged();
}

void WhatsAppStore::boot(std::function<void()> done)
{
    if (done)
        done();
}
void WhatsAppStore::reinstallBridge() {}
void WhatsAppStore::refreshSessions(std::function<void()> done)
{
    if (done)
        done();
}
void WhatsAppStore::loadChats(const QString &, std::function<void()> done)
{
    if (done)
        done();
}
void WhatsAppStore::loadMessages(const QString &, const QString &, std::function<void()> done)
{
    if (done)
        done();
}
void WhatsAppStore::markRead(const QString &, const QString &, std::function<void()> done)
{
    if (done)
        done();
}
void WhatsAppStore::sendText(const QString &, const QString &, const QString &, std::function<void(BridgeResult<void>)> done)
{
    if (done)
        done({});
}
void WhatsAppStore::logoutSession(const QString &, std::function<void(BridgeResult<void>)> done)
{
    if (done)
        done({});
}
void WhatsAppStore::removeSession(const QString &, std::function<void(BridgeResult<void>)> done)
{
    if (done)
        done({});
}
void WhatsAppStore::addSession(const QString &, std::function<void(BridgeResult<QString>)> done)
{
    if (done)
        done(std::unexpected(BridgeError::of(BridgeError::Kind::notConnected)));
}
void WhatsAppStore::handle(const WAEvent &) {}

} // namespace orv
