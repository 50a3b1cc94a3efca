#pragma once
// The hosting-service interface. A client holds an account and its token and nothing
// else, so copies are interchangeable and calls may run at once from any worker
// thread. Every call blocks while its request runs (RemoteHTTP).
#include "git/remote/RemoteGitError.h"
#include "git/remote/RemoteRecords.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace orv {

class RemoteGitProvider {
public:
    virtual ~RemoteGitProvider() = default;

    // Absent or empty query: the user's own repositories; otherwise a search. Pages count
    // from 1.
    [[nodiscard]] virtual RemoteResult<QList<RemoteRepository>>
    repositories(const std::optional<QString> &query, int page, int perPage) const = 0;
    // The direct children of a folder ("" is the root) at a ref.
    [[nodiscard]] virtual RemoteResult<QList<RemoteFileNode>> fileTree(const QString &repo, const QString &path,
                                                                       const QString &ref) const = 0;
    [[nodiscard]] virtual RemoteResult<QString> fileContent(const QString &repo, const QString &path,
                                                            const QString &ref) const = 0;
    // Absent state: every state.
    [[nodiscard]] virtual RemoteResult<QList<RemotePullRequest>>
    pullRequests(const QString &repo, std::optional<PRStatus> state) const = 0;
    [[nodiscard]] virtual RemoteResult<QList<RemoteIssue>> issues(const QString &repo,
                                                                  std::optional<IssueState> state) const = 0;
};

using RemoteProviderPtr = std::shared_ptr<const RemoteGitProvider>;

// Page after page until a short page or `pageCap` pages; an error on any page is the
// whole answer. A cap below 1 sends nothing.
[[nodiscard]] RemoteResult<QList<RemoteRepository>> allRepositories(const RemoteGitProvider &provider,
                                                                    const std::optional<QString> &query,
                                                                    int perPage, int pageCap);

// The client of an account's service: GitHub against the configured API address,
// Azure DevOps against the account's organisation.
RemoteProviderPtr makeRemoteProvider(const RemoteAccount &account, const QString &token);

} // namespace orv
