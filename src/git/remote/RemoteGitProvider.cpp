/*
 * Gathers a paged repository list into one and picks the client class for an account.
 */
#include "git/remote/RemoteGitProvider.h"

#include "git/remote/AzureDevOpsProvider.h"
#include "git/remote/GitHubProvider.h"
#include "git/remote/RemoteHTTP.h"

namespace orv {

RemoteResult<QList<RemoteRepository>> allRepositories(const RemoteGitProvider &provider,
                                                      const std::optional<QString> &query, int perPage, int pageCap)
{
    QList<RemoteRepository> all;
    for (int page = 1; page <= pageCap; ++page) {
        auto repos = provider.repositories(query, page, perPage);
        if (!repos)
            return std::unexpected(repos.error());
        all.append(*repos);
        // With perPage 100 and 250 repositories, pages of 100, 100 and 50 arrive and the loop
        // ends. With exactly 200, a third, empty page is fetched first, unless pageCap is 2.
        if (repos->size() < perPage)
            break;
    }
    return all;
}

RemoteProviderPtr makeRemoteProvider(const RemoteAccount &account, const QString &token)
{
    if (account.provider == RemoteProviderType::azureDevOps)
        return std::make_shared<AzureDevOpsProvider>(account, token);
    return std::make_shared<GitHubProvider>(account, token, RemoteHosts::githubApi());
}

} // namespace orv
