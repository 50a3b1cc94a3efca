#pragma once
// The WhatsApp state of the application: the bridge's accounts with their live status
// and pairing QR code, the chats per account, the messages per chat and the account and
// chat the views selected. Owns the bridge service; nothing is saved, everything comes
// from the bridge after each start. GUI thread only.
#include "whatsapp/BridgeError.h"
#include "whatsapp/WhatsAppRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class WhatsAppBridgeService;
class WhatsAppInstaller;

class WhatsAppStore : public QObject {
    Q_OBJECT
public:

    static constexpr int kChatLimit = 200;
    static constexpr int kMessageLimit = 100;
    static constexpr int kKeptMessages = 200;

    WhatsAppStore(std::unique_ptr<WhatsAppBridgeService> bridge, WhatsAppInstaller &installer,
                  QObject *parent = nullptr);
    ~WhatsAppStore() override;

    WhatsAppBridgeService &bridge() const;
    WhatsAppInstaller &installer() const;

    // session id + "::" + chat id
    static QString messageKey(const QString &sessionId, const QString &chatId);

    const QList<WASession> &sessions() const;
    QList<WAChat> chats(const QString &sessionId) const;
    const QHash<QString, QList<WAChat>> &allChats() const;
    QList<WAMessage> messagesFor(const QString &sessionId, const QString &chatId) const;
    std::optional<QString> qrCode(const QString &sessionId) const;
    std::optional<WAStatus> status(const QString &sessionId) const;
    std::optional<QString> chatLoadError(const QString &sessionId) const;

    std::optional<QString> activeSessionId() const;
    std::optional<QString> activeChatId() const;
    // A different account closes the open chat.
    void setActiveSessionId(const std::optional<QString> &sessionId);
    void setActiveChatId(const std::optional<QString> &chatId);

    // Installs when needed, starts the bridge, lists the accounts. Never fails; `done`
    // runs at the end.
    void boot(std::function<void()> done = {});
    // Stops the bridge, installs again from scratch and boots after a successful run.
    void reinstallBridge();

    // These never fail: failures are logged (chat loads also keep the text in
    // chatLoadError()). `done` runs when the call ends.
    void refreshSessions(std::function<void()> done = {});
    void loadChats(const QString &sessionId, std::function<void()> done = {});
    void loadMessages(const QString &sessionId, const QString &chatId, std::function<void()> done = {});
    void markRead(const QString &sessionId, const QString &chatId, std::function<void()> done = {});

    // These hand the bridge's error to `done` and change nothing when they fail.
    void sendText(const QString &sessionId, const QString &chatId, const QString &text,
                  std::function<void(BridgeResult<void>)> done = {});
    void logoutSession(const QString &id, std::function<void(BridgeResult<void>)> done = {});
    void removeSession(const QString &id, std::function<void(BridgeResult<void>)> done = {});
    // The new account's id ("wa-<seconds>-<1000..9999>").
    void addSession(const QString &label, std::function<void(BridgeResult<QString>)> done = {});

    // Applies one bridge event.
    void handle(const WAEvent &event);

Q_SIGNALS:
    void sessionsChanged();
    void chatsChanged(const QString &sessionId);
    void messagesChanged(const QString &sessionId, const QString &chatId);
    void qrCodesChanged(const QString &sessionId);
    void statusesChanged(const QString &sessionId);
    void chatLoadErrorChanged(const QString &sessionId);
    void activeSessionChanged();
    void activeChatChanged();

private:
    void appendMessage(const WAMessage &message);
    void forget(const QString &id);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
