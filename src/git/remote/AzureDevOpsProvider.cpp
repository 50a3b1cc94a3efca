#include "git/remote/AzureDevOpsProvider.h"

namespace orv {

namespace {
RemoteGitError notBuilt() { return RemoteGitError::networkError(QStringLiteral("not built")); }
}

AzureDevOpsProvider::AzureDevOpsProvider(RemoteAccount account, QString token) : m_account(std::move(account)), m_token(std::move(token)) {}

RemoteResult<QList<RemoteRepository>> AzureDevOpsProvider::repositories(const std::optional<QString> &, int, int) const
{
    return std::unexpected(notBuilt());
}
RemoteResult<QList<RemoteFileNode>> AzureDevOpsProvider::fileTree(const QString &, const QString &, const QString &) const
{
    return std::unexpected(notBuilt());
}
RemoteResult<QString> AzureDevOpsProvider::fileContent(const QString &, const QString &, const QString &) const
{
    return std::unexpected(notBuilt());
}
RemoteResult<QList<RemotePullRequest>> AzureDevOpsProvider::pullRequests(const QString &, std::optional<PRStatus>) const
{
    return std::unexpected(notBuilt());
}
RemoteResult<QList<RemoteIssue>> AzureDevOpsProvider::issues(const QString &, std::optional<IssueState>) const
{
    return std::unexpected(notBuilt());
}

} // namespace orv
