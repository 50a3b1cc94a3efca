#pragma once
// The application's in-app inbox of things that want the user: a tab's plan waiting for
// approval, a finished run that left changes to review, an outside coding agent that
// waits for the user or failed, and filing suggestions of folder automations. Entries
// are keyed by id: posting an id already present replaces that entry. The list is kept
// newest first and lives in memory only (empty at every launch, no size limit).
//
// A GUI-thread object; changed() follows every change of the list.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace orv {

struct AgentNotification {
    // The first three need an action of the user; the others only inform.
    enum class Kind { approvalPending, planReady, reviewReady, failed, finished, suggestion };

    // An outside command-line coding agent seen in a terminal.
    enum class ExternalAgentKind { claudeCode, codex, geminiCLI, openCode };

    struct Source {
        enum class Type { nativeAgent, externalAgent, automation };
        Type type = Type::nativeAgent;
        QUuid id; // the tab, the outside agent or the automation rule
        ExternalAgentKind externalKind = ExternalAgentKind::claudeCode;
        QString path; // automation: the file the suggestion is about

        static Source nativeAgent(const QUuid &tabId) { return {Type::nativeAgent, tabId, {}, {}}; }
        static Source externalAgent(const QUuid &id, ExternalAgentKind kind) { return {Type::externalAgent, id, kind, {}}; }
        static Source automation(const QUuid &ruleId, const QString &path) { return {Type::automation, ruleId, {}, path}; }

        // "Agente", the outside agent's name, or "Automação".
        QString label() const;
        bool operator==(const Source &o) const;
    };

    QString id;
    Kind kind = Kind::finished;
    Source source;
    QString title;
    std::optional<QString> detail;
    QDateTime createdAt;

    static bool needsAction(Kind kind);
    bool operator==(const AgentNotification &) const = default;
};

QString externalAgentName(AgentNotification::ExternalAgentKind kind);

class AgentNotificationCenter : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // What an outside agent's monitor reports.
    struct ExternalAgentReport {
        enum class Status { working, needsInput, awaitingApproval, done, failed, unknown };
        QUuid id;
        AgentNotification::ExternalAgentKind kind = AgentNotification::ExternalAgentKind::claudeCode;
        Status status = Status::unknown;
        std::optional<QString> branch;

        // needsInput, awaitingApproval and failed.
        static bool demandsAttention(Status status);
    };

    explicit AgentNotificationCenter(Clock clock = {}, QObject *parent = nullptr);

    // Newest first.
    const QList<AgentNotification> &notifications() const { return m_notifications; }
    // Replaces the whole list (callers remove an entry by writing the list back without
    // it); it is sorted newest first.
    void setNotifications(QList<AgentNotification> list);
    // Removes every entry with this id; nothing when there is none.
    void remove(const QString &id);

    // Entries whose kind needs action.
    qsizetype pendingCount() const;
    bool hasInformational() const;

    // Replaces the entry with the same id in place, or appends; then a stable sort,
    // newest first.
    void post(const AgentNotification &notification);
    // "approval:<TAB-UUID>" and "review:<TAB-UUID>".
    void postApprovalPending(const QUuid &tabId, const QString &title);
    void postReviewReady(const QUuid &tabId, const QString &title);
    // Posts "external:<UUID>" while the agent's status demands attention, else removes it.
    void postExternalAgentStatus(const ExternalAgentReport &agent);
    // Keeps exactly the entries that need action, in their order.
    void dismissInformational();

    static QString approvalId(const QUuid &tabId);
    static QString reviewId(const QUuid &tabId);
    static QString externalId(const QUuid &agentId);
    static QString automationId(const QUuid &ruleId, const QString &path);

Q_SIGNALS:
    void changed();

private:
    QDateTime now() const;

    Clock m_clock;
    QList<AgentNotification> m_notifications;
};

} // namespace orv
