#pragma once
// The Azure DevOps REST client of one organisation (dev.azure.com, api-version 7.0).
#include "git/remote/RemoteGitProvider.h"

namespace orv {

class AzureDevOpsProvider final : public RemoteGitProvider {
public:
    AzureDevOpsProvider(RemoteAccount account, QString token);

    RemoteResult<QList<RemoteRepository>> repositories(const std::optional<QString> &query, int page,
                                                       int perPage) const override;
    RemoteResult<QList<RemoteFileNode>> fileTree(const QString &repo, const QString &path,
                                                 const QString &ref) const override;
    RemoteResult<QString> fileContent(const QString &repo, const QString &path, const QString &ref) const override;
    RemoteResult<QList<RemotePullRequest>> pullRequests(const QString &repo,
                                                        std::optional<PRStatus> state) const override;
    RemoteResult<QList<RemoteIssue>> issues(const QString &repo, std::optional<IssueState> state) const override;

private:
    RemoteAccount m_account;
    QString m_token;
};

} // namespace orv
