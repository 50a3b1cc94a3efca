#pragma once
// The values the remote client passes around: the hosting service, an account (the
// one record that is stored, as JSON in the keyring), a listed repository, a pull
// request, an issue or work item, one entry of a remote folder and one clone job.
// Colours are named ("orange", "secondary") so this layer stays free of QtGui; the
// views map the names.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <optional>

namespace orv {

enum class RemoteProviderType { github, azureDevOps };

namespace RemoteProvider {
QString toRaw(RemoteProviderType type);                       // "github", "azureDevOps"
std::optional<RemoteProviderType> fromRaw(const QString &raw); // nothing for any other text
QString displayName(RemoteProviderType type);                 // "GitHub", "Azure DevOps"
QString icon(RemoteProviderType type);                        // a symbol name of the icon table
inline QList<RemoteProviderType> allCases() { return {RemoteProviderType::github, RemoteProviderType::azureDevOps}; }
} // namespace RemoteProvider

struct RemoteAccount {
    QUuid id;
    RemoteProviderType provider = RemoteProviderType::github;
    QString displayName;
    QString username;
    std::optional<QString> organization;
    bool isAuthenticated = false;

    // A new account (a new id) that has just signed in.
    static RemoteAccount signedIn(RemoteProviderType provider, const QString &displayName, const QString &username,
                                  const std::optional<QString> &organization);

    // The keyring item of the account's token: "remote_token_" + the upper-case UUID.
    QString tokenKey() const;

    QJsonObject toJson() const;
    // Fails (with the reason) on a missing required key, a wrong type or an unknown
    // provider; unknown keys are ignored.
    static std::expected<RemoteAccount, QString> fromJson(const QJsonObject &object);

    bool operator==(const RemoteAccount &) const = default;
};

// The whole list as stored: a compact JSON array, in list order.
QByteArray encodeRemoteAccounts(const QList<RemoteAccount> &accounts);
// One bad object fails the whole list.
std::expected<QList<RemoteAccount>, QString> decodeRemoteAccounts(const QByteArray &json);

struct RemoteRepository {
    QString id; // "github-<n>" or "azure-<id>"
    QString name;
    QString fullName; // what the service's other requests address it by
    std::optional<QString> description;
    std::optional<QString> language;
    int stars = 0;
    int forks = 0;
    QString defaultBranch;
    QString cloneURL;
    QString htmlURL;
    bool isPrivate = false;
    QDateTime updatedAt;
    RemoteProviderType provider = RemoteProviderType::github;

    // The colour name of the language dot: "orange", "blue", ..., "gray".
    QString languageColor() const;

    bool operator==(const RemoteRepository &) const = default;
};

enum class PRStatus { open, closed, merged };
namespace PRStatusRaw {
QString toRaw(PRStatus status);
std::optional<PRStatus> fromRaw(const QString &raw);
} // namespace PRStatusRaw

struct RemotePullRequest {
    QString id; // "github-pr-<id>", "azure-pr-<id>"
    int number = 0;
    QString title;
    QString author;
    PRStatus status = PRStatus::open;
    QDateTime createdAt;
    QString sourceBranch;
    QString targetBranch;
    QString url;

    bool operator==(const RemotePullRequest &) const = default;
};

enum class IssueState { open, closed };
namespace IssueStateRaw {
QString toRaw(IssueState state);
std::optional<IssueState> fromRaw(const QString &raw);
} // namespace IssueStateRaw

struct RemoteIssue {
    QString id; // "github-issue-<id>", "azure-wi-<id>"
    int number = 0;
    QString title;
    QString author;
    IssueState state = IssueState::open;
    QStringList labels;
    QDateTime createdAt;
    QString url;

    bool operator==(const RemoteIssue &) const = default;
};

enum class RemoteFileNodeType { file, directory };

struct RemoteFileNode {
    QString id;
    QString name;
    QString path;
    RemoteFileNodeType type = RemoteFileNodeType::file;
    std::optional<qint64> size;

    QString icon() const;      // symbol name: "folder.fill", "doc.text", ...
    QString iconColor() const; // colour name: "blue", "orange", ..., "secondary"

    bool operator==(const RemoteFileNode &) const = default;
};

struct CloneStatus {
    enum class Kind { pending, cloning, completed, failed };
    Kind kind = Kind::pending;
    QString message; // failed only: the text the row shows

    static CloneStatus pending() { return {}; }
    static CloneStatus cloning() { return {Kind::cloning, {}}; }
    static CloneStatus completed() { return {Kind::completed, {}}; }
    static CloneStatus failed(const QString &message) { return {Kind::failed, message}; }
    bool operator==(const CloneStatus &) const = default;
};

struct CloneRequest {
    QUuid id = QUuid::createUuid();
    RemoteRepository repository;
    QString destinationPath;
    double progress = 0;
    CloneStatus status;
};

} // namespace orv
