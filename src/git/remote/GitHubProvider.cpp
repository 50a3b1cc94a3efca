#include "git/remote/GitHubProvider.h"

namespace orv {

namespace {
RemoteGitError notBuilt() { return RemoteGitError::networkError(QStringLiteral("not built")); }
}

GitHubProvider::GitHubProvider(RemoteAccount account, QString token, QUrl baseURL) : m_account(std::move(account)), m_token(std::move(token)), m_baseURL(std::move(baseURL)) {}

RemoteResult<QList<RemoteRepository>> GitHubProvider::repositories(const std::optional<QString> &, int, int) const
{
    return std::unexpected(notBuilt());
}
RemoteResult<QList<RemoteFileNode>> GitHubProvider::fileTree(const QString &, const QString &, const QString &) const
{
    return std::unexpected(notBuilt());
}
RemoteResult<QString> GitHubProvider::fileContent(const QString &, const QString &, const QString &) const
{
    return std::unexpected(notBuilt());
}
RemoteResult<QList<RemotePullRequest>> GitHubProvider::pullRequests(const QString &, std::optional<PRStatus>) const
{
    return std::unexpected(notBuilt());
}
RemoteResult<QList<RemoteIssue>> GitHubProvider::issues(const QString &, std::optional<IssueState>) const
{
    return std::unexpected(notBuilt());
}

} // namespace orv
