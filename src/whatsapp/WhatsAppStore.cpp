/*
 * Keeps a local mirror of what a bridge service reports and announces changes through Qt signals.
 * Requests go out through the bridge with a callback, while unasked changes come in through
 * handle(), which the constructor registers. Both paths write the same containers in Private first
 * and emit afterwards, so a slot reads the new state. boot() has to get past the installer before
 * the bridge starts, and the account list is fetched once it has. Reply callbacks hold a QPointer
 * to the store: an answer that comes after its destruction still runs `done` but touches no state.
 */
#include "whatsapp/WhatsAppStore.h"

#include "whatsapp/WhatsAppBridgeService.h"
#include "whatsapp/WhatsAppInstaller.h"

#include "platform/OrvLog.h"

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>

namespace orv {

struct WhatsAppStore::Private {
    std::unique_ptr<WhatsAppBridgeService> bridge;
    // Borrowed, unlike the bridge: it has to outlive the store, since installer() and boot()
    // dereference it without a check.
    WhatsAppInstaller *installer = nullptr;
    QList<WASession> sessions;
    QHash<QString, QList<WAChat>> chats;
    // Keyed by messageKey(). A loaded page lies oldest first, later arrivals go to the end, and
    // each list is capped at kKeptMessages by dropping from the front.
    QHash<QString, QList<WAMessage>> messages;
    // Filled by a QR event; an entry goes away once the account reports connected or loggedOut, or
    // is forgotten.
    QHash<QString, QString> qrCodes;
    // Kept beside WASession::status because an event can name an account that is not in `sessions`
    // yet; status() can answer for it all the same.
    QHash<QString, WAStatus> statuses;
    // Text of a failed loadChats(), kept until a later load succeeds or the account is forgotten.
    // A chats event replaces the chats but leaves this entry alone.
    QHash<QString, QString> chatLoadError;
    std::optional<QString> activeSessionId;
    std::optional<QString> activeChatId;
};

WhatsAppStore::WhatsAppStore(std::unique_ptr<WhatsAppBridgeService> bridge, WhatsAppInstaller &installer,
                             QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->bridge = std::move(bridge);
    d->installer = &installer;
    // The bridge must not be null, as it is dereferenced right here. The handler holds a bare
    // `this`, which relies on the store owning the bridge.
    d->bridge->setEventHandler([this](const WAEvent &event) { handle(event); });
}

// Defined here because the header only forward-declares Private, and unique_ptr needs the complete
// type to delete it.
WhatsAppStore::~WhatsAppStore() = default;

WhatsAppBridgeService &WhatsAppStore::bridge() const { return *d->bridge; }
WhatsAppInstaller &WhatsAppStore::installer() const { return *d->installer; }

QString WhatsAppStore::messageKey(const QString &sessionId, const QString &chatId)
{
    // forget() builds the same "::" prefix to drop an account's messages, so the separator has to
    // change in both places together.
    return sessionId + QStringLiteral("::") + chatId;
}

const QList<WASession> &WhatsAppStore::sessions() const { return d->sessions; }
// An unknown account gives an empty list, so one that was never loaded looks the same here as one
// without chats.
QList<WAChat> WhatsAppStore::chats(const QString &sessionId) const { return d->chats.value(sessionId); }
const QHash<QString, QList<WAChat>> &WhatsAppStore::allChats() const { return d->chats; }
QList<WAMessage> WhatsAppStore::messagesFor(const QString &sessionId, const QString &chatId) const
{
    return d->messages.value(messageKey(sessionId, chatId));
}
std::optional<QString> WhatsAppStore::qrCode(const QString &sessionId) const
{
    // A missing key has to come back as nullopt; value() would turn it into an empty string that
    // looks like an entry.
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
    // Selecting the current account again must not close the open chat, which the last line of
    // this method would do.
    if (d->activeSessionId == sessionId)
        return;
    d->activeSessionId = sessionId;
    Q_EMIT activeSessionChanged();
    // Runs after activeSessionChanged, so a directly connected slot still sees the old chat id.
    // activeChatChanged follows if a chat was open.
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
    WhatsAppInstaller &installer = *d->installer;
    const auto startBridge = [this, done] {
        // Checked again here because runFinished also arrives for a run that did not end in ready;
        // the bridge is then not started, and `done` still runs.
        if (d->installer->stage().kind != WhatsAppInstaller::Stage::Kind::ready) {
            if (done)
                done();
            return;
        }
        QPointer<WhatsAppStore> self(this);
        d->bridge->startIfNeeded([self, done] {
            if (!self) {
                if (done)
                    done();
                return;
            }
            // `done` is handed on, so it runs after the accounts were asked for and not merely
            // after the bridge started.
            self->refreshSessions(done);
        });
    };
    if (installer.isInstalled()) {
        if (!installer.stage().isBusy())
            installer.markReady();
        startBridge();
        return;
    }
    // One run at a time: a boot that finds the installer busy waits for that run.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&installer, &WhatsAppInstaller::runFinished, this, [connection, startBridge] {
        // Makes the slot one-shot: otherwise every later installer run would start the bridge
        // again with this old `done`. The handle sits in a shared_ptr because it exists only after
        // connect() returns, when the lambda has already been copied.
        QObject::disconnect(*connection);
        startBridge();
    });
    // The connection is made before this point, so a run that finishes inside runInstall() is
    // heard as well.
    if (!installer.isRunning())
        installer.runInstall(false);
}

void WhatsAppStore::reinstallBridge()
{
    // Stopped before the installer works on it. If the run does not end in ready, boot() is not
    // called and the bridge stays stopped.
    d->bridge->stop();
    WhatsAppInstaller &installer = *d->installer;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&installer, &WhatsAppInstaller::runFinished, this, [this, connection] {
        QObject::disconnect(*connection);
        if (d->installer->stage().kind == WhatsAppInstaller::Stage::Kind::ready)
            boot();
    });
    installer.reinstall();
}

void WhatsAppStore::refreshSessions(std::function<void()> done)
{
    QPointer<WhatsAppStore> self(this);
    d->bridge->listSessions([self, done](BridgeResult<QList<WASession>> result) {
        if (self) {
            if (!result) {
                qCWarning(OrvLog::whatsapp, "refreshSessions failed: %s", qUtf8Printable(result.error().description()));
            } else {
                // Replaces the list as a whole. An account that is no longer in it keeps its
                // chats, messages and status entry until forget() is called for it.
                self->d->sessions = *result;
                Q_EMIT self->sessionsChanged();
                for (const WASession &session : std::as_const(self->d->sessions)) {
                    self->d->statuses.insert(session.id, session.status);
                    Q_EMIT self->statusesChanged(session.id);
                    // Picks the first connected account, and only while none is selected. With
                    // pendingQR, connected, connected the second one becomes active; a selection
                    // made earlier is left as it is.
                    if (!self->d->activeSessionId && session.status == WAStatus::connected)
                        self->setActiveSessionId(session.id);
                }
            }
        }
        if (done)
            done();
    });
}

void WhatsAppStore::loadChats(const QString &sessionId, std::function<void()> done)
{
    QPointer<WhatsAppStore> self(this);
    d->bridge->getChats(sessionId, kChatLimit, [self, sessionId, done](BridgeResult<QList<WAChat>> result) {
        if (self) {
            if (result) {
                self->d->chats.insert(sessionId, *result);
                Q_EMIT self->chatsChanged(sessionId);
                // remove() tells whether an entry existed, so the signal goes out only when an
                // error really disappears.
                if (self->d->chatLoadError.remove(sessionId))
                    Q_EMIT self->chatLoadErrorChanged(sessionId);
            } else {
                const QString text = result.error().description();
                // The chats of an earlier load stay in place, so a view can show them together
                // with the error.
                self->d->chatLoadError.insert(sessionId, text);
                Q_EMIT self->chatLoadErrorChanged(sessionId);
                qCWarning(OrvLog::whatsapp, "loadChats failed: %s", qUtf8Printable(text));
            }
        }
        if (done)
            done();
    });
}

void WhatsAppStore::loadMessages(const QString &sessionId, const QString &chatId, std::function<void()> done)
{
    QPointer<WhatsAppStore> self(this);
    d->bridge->getMessages(
        sessionId, chatId, kMessageLimit, std::nullopt,
        [self, sessionId, chatId, done](BridgeResult<QList<WAMessage>> result) {
            if (self) {
                if (!result) {
                    qCWarning(OrvLog::whatsapp, "loadMessages failed: %s",
                              qUtf8Printable(result.error().description()));
                } else {
                    // The bridge sends newest first. Messages that arrived as events while the
                    // load was on its way are kept after the loaded ones (merged by id).
                    QList<WAMessage> loaded(result->crbegin(), result->crend());
                    QSet<QString> ids;
                    for (const WAMessage &m : std::as_const(loaded))
                        ids.insert(m.id);
                    const QString key = messageKey(sessionId, chatId);
                    for (const WAMessage &m : self->d->messages.value(key)) {
                        // Keeps an unknown message only if it is not older than the end of the
                        // list. With loaded timestamps 10, 20, 30, one at 35 is appended and
                        // becomes the new bound, while one at 15 is dropped. An empty page keeps
                        // the first one whatever its time.
                        if (!ids.contains(m.id) && (loaded.isEmpty() || m.timestamp >= loaded.last().timestamp)) {
                            ids.insert(m.id);
                            loaded.append(m);
                        }
                    }
                    // Cuts from the front, where the oldest are: 100 loaded plus 130 kept make
                    // 230, so the first 30 go.
                    if (loaded.size() > kKeptMessages)
                        loaded.remove(0, loaded.size() - kKeptMessages);
                    self->d->messages.insert(key, loaded);
                    Q_EMIT self->messagesChanged(sessionId, chatId);
                }
            }
            if (done)
                done();
        });
}

void WhatsAppStore::markRead(const QString &sessionId, const QString &chatId, std::function<void()> done)
{
    QPointer<WhatsAppStore> self(this);
    d->bridge->markRead(sessionId, chatId, [self, sessionId, chatId, done](BridgeResult<void> result) {
        if (self) {
            if (!result) {
                qCWarning(OrvLog::whatsapp, "markRead failed: %s", qUtf8Printable(result.error().description()));
            } else if (auto it = self->d->chats.find(sessionId); it != self->d->chats.end()) {
                for (WAChat &chat : *it) {
                    if (chat.id == chatId) {
                        // The bridge's answer carries no chat, so the count is cleared in the copy
                        // held here. Without loaded chats for the account nothing changes and no
                        // signal is sent.
                        chat.unreadCount = 0;
                        Q_EMIT self->chatsChanged(sessionId);
                        // Leaving right after the signal means no iterator is used once slots have
                        // run.
                        break;
                    }
                }
            }
        }
        if (done)
            done();
    });
}

void WhatsAppStore::sendText(const QString &sessionId, const QString &chatId, const QString &text,
                             std::function<void(BridgeResult<void>)> done)
{
    const QString trimmed = text.trimmed();
    // Blank text counts as success without reaching the bridge; `done` then runs before sendText()
    // returns.
    if (trimmed.isEmpty()) {
        if (done)
            done({});
        return;
    }
    QPointer<WhatsAppStore> self(this);
    d->bridge->sendMessage(sessionId, chatId, trimmed, [self, done](BridgeResult<WAMessage> result) {
        // The sent message is shown from the bridge's answer. If it also arrives as an event,
        // appendMessage() recognises its id and drops the second copy.
        if (self && result)
            self->appendMessage(*result);
        if (done)
            done(result ? BridgeResult<void>{} : BridgeResult<void>(std::unexpected(result.error())));
    });
}

void WhatsAppStore::logoutSession(const QString &id, std::function<void(BridgeResult<void>)> done)
{
    QPointer<WhatsAppStore> self(this);
    d->bridge->logoutSession(id, [self, id, done](BridgeResult<void> result) {
        if (self && result) {
            // The account stays listed with its chats and messages, unlike after removeSession().
            self->d->statuses.insert(id, WAStatus::loggedOut);
            Q_EMIT self->statusesChanged(id);
        }
        if (done)
            done(result);
    });
}

void WhatsAppStore::removeSession(const QString &id, std::function<void(BridgeResult<void>)> done)
{
    QPointer<WhatsAppStore> self(this);
    d->bridge->removeSession(id, [self, id, done](BridgeResult<void> result) {
        if (self && result)
            self->forget(id);
        if (done)
            done(result);
    });
}

// Drops all containers' entries before the first signal, so a slot does not find half of a removed
// account.
void WhatsAppStore::forget(const QString &id)
{
    d->sessions.removeIf([&](const WASession &s) { return s.id == id; });
    d->chats.remove(id);
    d->statuses.remove(id);
    d->qrCodes.remove(id);
    d->chatLoadError.remove(id);
    // The separator belongs to the prefix: with the bare id "wa-1", the messages of "wa-12" would
    // go too.
    const QString prefix = id + QStringLiteral("::");
    d->messages.removeIf([&](const auto &entry) { return entry.key().startsWith(prefix); });
    Q_EMIT sessionsChanged();
    Q_EMIT chatsChanged(id);
    Q_EMIT statusesChanged(id);
    Q_EMIT qrCodesChanged(id);
    Q_EMIT chatLoadErrorChanged(id);
    // Falls back to the first remaining account whatever its status, or to none when the list is
    // empty.
    if (d->activeSessionId == id) {
        // The open chat belonged to the removed account: it closes with it.
        setActiveSessionId(d->sessions.isEmpty() ? std::nullopt : std::optional<QString>(d->sessions.first().id));
        setActiveChatId(std::nullopt);
    }
}

void WhatsAppStore::addSession(const QString &label, std::function<void(BridgeResult<QString>)> done)
{
    // The id is chosen here, so it is known before the bridge answers. bounded() excludes its
    // upper end, which keeps the suffix at four digits; it tells apart ids made within the same
    // second unless the draws coincide.
    const QString id = QStringLiteral("wa-") + QString::number(QDateTime::currentSecsSinceEpoch()) + u'-'
        + QString::number(QRandomGenerator::system()->bounded(1000, 10000));
    QPointer<WhatsAppStore> self(this);
    d->bridge->addSession(id, label, [self, id, done](BridgeResult<void> result) {
        if (!result) {
            if (done)
                done(std::unexpected(result.error()));
            return;
        }
        // The account exists at the bridge even though the store is gone, so the caller still gets
        // its id as a success.
        if (!self) {
            if (done)
                done(id);
            return;
        }
        // refreshSessions() runs its callback after a failure too, so a failed listing still
        // reports the added account's id.
        self->refreshSessions([id, done] {
            if (done)
                done(id);
        });
    });
}

void WhatsAppStore::appendMessage(const WAMessage &message)
{
    const QString key = messageKey(message.sessionId, message.chatId);
    // operator[] creates an empty list for a chat that had none, so a message can arrive before
    // its chat was loaded.
    QList<WAMessage> &list = d->messages[key];
    for (const WAMessage &m : std::as_const(list)) {
        if (m.id == message.id)
            return;
    }
    list.append(message);
    if (list.size() > kKeptMessages)
        list.remove(0, list.size() - kKeptMessages);
    Q_EMIT messagesChanged(message.sessionId, message.chatId);
}

void WhatsAppStore::handle(const WAEvent &event)
{
    if (const auto *qr = std::get_if<WAQrEvent>(&event)) {
        d->qrCodes.insert(qr->sessionId, qr->qrImagePng);
        d->statuses.insert(qr->sessionId, WAStatus::pendingQR);
        Q_EMIT qrCodesChanged(qr->sessionId);
        Q_EMIT statusesChanged(qr->sessionId);
    } else if (const auto *status = std::get_if<WASessionStatusEvent>(&event)) {
        const QString &id = status->sessionId;
        d->statuses.insert(id, status->status);
        // Either status ends the pairing, so the stored code no longer applies. pendingQR and the
        // others leave it in place.
        if (status->status == WAStatus::loggedOut || status->status == WAStatus::connected) {
            if (d->qrCodes.remove(id))
                Q_EMIT qrCodesChanged(id);
        }
        for (WASession &session : d->sessions) {
            if (session.id != id)
                continue;
            // The event's phone and name are optional: an absent one keeps the known value instead
            // of wiping it.
            if (status->phone)
                session.phone = status->phone;
            if (status->name)
                session.name = status->name;
            session.status = status->status;
            Q_EMIT sessionsChanged();
            break;
        }
        Q_EMIT statusesChanged(id);
        // Comes last, when the status is already stored and announced, so slots of
        // activeSessionChanged read `connected`. Chats are loaded on each such event, also for
        // accounts that are not selected.
        if (status->status == WAStatus::connected) {
            if (!d->activeSessionId)
                setActiveSessionId(id);
            loadChats(id);
        }
    } else if (const auto *update = std::get_if<WAChatsUpdateEvent>(&event)) {
        d->chats.insert(update->sessionId, update->chats);
        Q_EMIT chatsChanged(update->sessionId);
    } else if (const auto *message = std::get_if<WAMessageEvent>(&event)) {
        appendMessage(message->message);
    }
}

} // namespace orv

#include "moc_WhatsAppStore.cpp"
