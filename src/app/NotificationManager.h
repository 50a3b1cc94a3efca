#pragma once
// The application's desktop notifications, sent to the freedesktop notification
// service (org.freedesktop.Notifications) on the session bus, and what the user does
// with their actions. Two notifications exist: the end of an agent run (only while the
// application is not in front) and a data-integrity alert (always).
//
// The service has no categories to register: each notification carries the actions
// of its category, "AGENT_COMPLETE" (VIEW_RESULT, RETRY, COPY_OUTPUT) or
// "COMMAND_COMPLETE" (VIEW_RESULT, COPY_OUTPUT), and the manager remembers the request
// and output of each one it sent until the service reports it closed. Calls never
// wait for the service; a missing or failing service goes unreported, like a refused
// notification. GUI thread.
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

namespace orv {

class NotificationManager : public QObject {
    Q_OBJECT
public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";

    static constexpr char kAgentCompleteCategory[] = "AGENT_COMPLETE";
    static constexpr char kCommandCompleteCategory[] = "COMMAND_COMPLETE";
    static constexpr char kViewResultAction[] = "VIEW_RESULT";
    static constexpr char kRetryAction[] = "RETRY";
    static constexpr char kCopyOutputAction[] = "COPY_OUTPUT";

    // What the manager needs of the windowing side; the application installs it.
    struct Environment {
        std::function<bool()> isApplicationActive;
        std::function<void()> activateApplication;
        std::function<void(const QString &)> copyToClipboard;
    };

    explicit NotificationManager(QDBusConnection bus, QString service = QString::fromLatin1(kService),
                                 QObject *parent = nullptr);
    ~NotificationManager() override;

    void setEnvironment(Environment environment) { m_environment = std::move(environment); }

    // Listens to the service's ActionInvoked and NotificationClosed signals and asks
    // whether it reads markup in bodies (until it answers, bodies are escaped).
    void setup();

    // The action pairs (identifier, title) sent with a notification of the category;
    // empty for an unknown one.
    static QStringList actionsFor(const QString &category);
    // The "category" hint of a notification of the category ("x-orvaneterm.AGENT_COMPLETE").
    static QString categoryHint(const QString &category);

    // Called after the application was brought forward, when the user picks
    // "Ver Resultado" or clicks the notification.
    std::function<void()> onViewResult;
    // Called with the request text after the application was brought forward, when the
    // user picks "Repetir".
    std::function<void(const QString &)> onRetry;

    // Title "Agente finalizado" / "Agente falhou", the tab title (else "OrvaneTerm") as
    // the first body line, then the first 200 characters of the summary; keeps the
    // request and the first 4000 characters of the output for the actions. Nothing
    // while the application is active.
    void sendAgentComplete(const QString &summary, const QString &userInput, const QString &output,
                           const std::optional<QString> &tabTitle, bool isError);
    void sendDataIntegrityAlert(const QString &title, const QString &body);

private Q_SLOTS:
    void handleActionInvoked(uint id, const QString &actionKey);
    void handleNotificationClosed(uint id, uint reason);

private:
    struct Sent {
        QString category;
        std::optional<QString> userInput;
        std::optional<QString> output;
    };

    void notify(const QString &summary, const QString &body, const QStringList &actions, const QVariantMap &hints,
                std::optional<Sent> remembered);
    QString bodyText(const QString &text) const;
    void activate();

    QDBusConnection m_bus;
    QString m_service;
    Environment m_environment;
    bool m_listening = false;
    bool m_bodyMarkup = true; // assumed until the service answers, so text is escaped
    QHash<uint, Sent> m_sent;
};

} // namespace orv
