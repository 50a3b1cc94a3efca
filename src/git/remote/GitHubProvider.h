/*
 * Declares an implementation of RemoteGitProvider bound to one account, token and base URL given
 * at construction. All five queries are const and return a RemoteResult, so a caller holding the
 * interface gets failures as values to check.
 */
#pragma once
// The GitHub REST client (api.github.com, v3 JSON).
#include "git/remote/RemoteGitProvider.h"

#include <QUrl>

namespace orv {

class GitHubProvider final : public RemoteGitProvider {
public:
    GitHubProvider(RemoteAccount account, QString token, QUrl baseURL);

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
    // There is no setter, so a replaced token needs a new provider object.
    QString m_token;
    QUrl m_baseURL;
};

} // namespace orv
