#pragma once
// Runs the bridge program as a child (node <runtime>/dist/index.js), waits for its
// ready line, keeps the one WebSocket to it, answers each command with its reply and
// hands every other event to the event handler (the store). The child gets the minimal
// environment (PATH, HOME, the locale, the XDG folders, TMPDIR) and its own ORV_WA_*
// variables, never the application's whole environment. GUI thread only.
//
// The loopback port is open to every local user, so each start hands the child a fresh
// random token in ORV_WA_TOKEN, and the handshake carries it in the
// "X-Orv-Bridge-Token" header; the bridge accepts one client. Messages from the bridge
// above 16 MiB are refused.
#include "whatsapp/BridgeError.h"
#include "whatsapp/WhatsAppRecords.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class WhatsAppInstaller;

class WhatsAppBridgeService : public QObject {
    Q_OBJECT
public:
    struct Config {
        // The Node.js to run; empty: looked up (WhatsAppNode) at every start.
        std::function<std::optional<QString>()> nodePath;
        QString dataDir;    // ORV_WA_DATA_DIR
        QString runtimeDir; // holds dist/index.js
        std::chrono::milliseconds readyTimeout{15000};
        std::chrono::milliseconds commandTimeout{30000};
    };
    // The application's: WhatsAppPaths and the installer's Node.js (`installer` outlives
    // the service).
    static Config applicationConfig(const WhatsAppInstaller &installer);

    explicit WhatsAppBridgeService(Config config, QObject *parent = nullptr);
    ~WhatsAppBridgeService() override;

    bool isRunning() const;
    bool isStarting() const;
    std::optional<QString> lastError() const;

    // Where events go (the store); set once by the owner.
    void setEventHandler(std::function<void(const WAEvent &)> handler);

    // Starts unless running or starting; a failure becomes lastError() and is logged.
    // `done` runs when this start ends (at once when one was not needed).
    void startIfNeeded(std::function<void()> done = {});
    void start(std::function<void(std::optional<BridgeError>)> done);
    // Closes the socket, terminates the child, fails every waiting command with
    // notConnected.
    void stop();

    template <typename T>
    using Reply = std::function<void(BridgeResult<T>)>;

    void listSessions(Reply<QList<WASession>> done);
    void getChats(const QString &sessionId, int limit, Reply<QList<WAChat>> done);
    void getMessages(const QString &sessionId, const QString &chatId, int limit, std::optional<qint64> before,
                     Reply<QList<WAMessage>> done);
    void sendMessage(const QString &sessionId, const QString &chatId, const QString &text, Reply<WAMessage> done);
    void markRead(const QString &sessionId, const QString &chatId, Reply<void> done);
    void addSession(const QString &id, const QString &label, Reply<void> done);
    void removeSession(const QString &id, Reply<void> done);
    void logoutSession(const QString &id, Reply<void> done);

    // The counter of the next request id ("req-N"); it never goes back.
    qint64 nextRequestId() const;
    int pendingCount() const;

Q_SIGNALS:
    void runningChanged(bool running);
    void lastErrorChanged();
    void startingChanged(bool starting);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
