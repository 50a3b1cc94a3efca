/*
 * Collects the pull requests of many local projects into one list, newest first. loadInbox pairs
 * each account with its token, then hands copies to a background task. That task reads each
 * project's origin URL, parses it into a provider and repository slug, and picks a matching
 * account. The projects that pass are queried in parallel, while the others are listed by name
 * under the reason they were skipped. A failed query is recorded for its project and does not stop
 * the rest.
 */
#include "git/remote/PRInboxService.h"

#include "git/GitRunner.h"
#include "git/remote/OAuthService.h"
#include "git/remote/RemoteGitProvider.h"
#include "git/remote/RemoteHTTP.h"
#include "git/remote/RemoteTask.h"

#include <QThreadPool>

#include <algorithm>
#include <mutex>

namespace orv {

PRInboxService::PRInboxService(OAuthService &oauth, QObject *parent) : QObject(parent), m_oauth(oauth) {}
PRInboxService::~PRInboxService() = default;

std::optional<QString> PRInboxService::parseGitHub(const QString &url)
{
    const QString host = RemoteHosts::githubHostName();
    qsizetype at = url.indexOf(host + QLatin1Char('/'));
    // The slash form covers web addresses and the colon form covers SSH remotes such as
    // "git@HOST:acme/web". Both separators are one character, so the same offset skips either.
    if (at < 0)
        at = url.indexOf(host + QLatin1Char(':'));
    if (at < 0)
        return std::nullopt;
    QString rest = url.mid(at + host.size() + 1);
    const QStringList beforeQuery = rest.split(QLatin1Char('?'), Qt::SkipEmptyParts);
    if (!beforeQuery.isEmpty())
        rest = beforeQuery.first();
    // Only the first two pieces count: "acme/web/pulls" gives "acme/web". A ".git" ending is kept,
    // so load removes it beforehand.
    const QStringList pieces = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    return pieces[0] + QLatin1Char('/') + pieces[1];
}

std::optional<std::pair<QString, QString>> PRInboxService::parseAzure(const QString &url)
{
    const QString host = RemoteHosts::azureHostName();
    const qsizetype at = url.indexOf(host + QLatin1Char('/'));
    if (at >= 0) {
        const QStringList pieces = url.mid(at + host.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // "acme/shop/_git/web" gives the slug "shop/web" and the organisation "acme". An address
        // on this host with another layout falls through to the SSH form.
        if (pieces.size() >= 4 && pieces[2] == QLatin1String("_git"))
            return std::pair{QString(pieces[1] + QLatin1Char('/') + pieces[3]), pieces[0]};
    }
    const QString ssh = QStringLiteral("ssh.") + host + QStringLiteral(":v3/");
    const qsizetype sshAt = url.indexOf(ssh);
    if (sshAt < 0)
        return std::nullopt;
    // The SSH form has no "_git" piece, so the repository is third: "acme/shop/web" gives the same
    // pair as above.
    const QStringList pieces = url.mid(sshAt + ssh.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 3)
        return std::nullopt;
    return std::pair{QString(pieces[1] + QLatin1Char('/') + pieces[2]), pieces[0]};
}

namespace {

struct WorkItem {
    PRInboxService::Repository repository;
    QString slug;
    RemoteProviderType provider;
    RemoteProviderPtr client;
};

struct AccountWithToken {
    RemoteAccount account;
    // Empty when the token could not be read; the account stays listed, and load checks for this
    // before creating a client.
    std::optional<QString> token;
};

std::optional<QString> originOf(const QString &path)
{
    GitRunOptions options;
    options.backgroundRead = true;
    options.timeout = std::chrono::seconds(15);
    auto origin = GitRunner::run(path, {QStringLiteral("config"), QStringLiteral("--get"),
                                        QStringLiteral("remote.origin.url")},
                                 options);
    // A failed command and an empty value are treated alike, since git config --get also exits
    // with an error when the key is not set.
    if (!origin || origin->isEmpty())
        return std::nullopt;
    return *origin;
}

PRInboxService::LoadResult load(const QList<PRInboxService::Repository> &projects, std::optional<PRStatus> state,
                                int maxConcurrent, const QList<AccountWithToken> &accounts)
{
    PRInboxService::LoadResult result;
    QList<WorkItem> work;
    for (const PRInboxService::Repository &project : projects) {
        auto origin = originOf(project.path);
        if (!origin) {
            result.skippedNoRemote.append(project.name);
            continue;
        }
        if (origin->endsWith(QLatin1String(".git")))
            origin->chop(4);
        QString slug;
        std::optional<QString> organization;
        RemoteProviderType provider = RemoteProviderType::github;
        if (const auto github = PRInboxService::parseGitHub(*origin)) {
            slug = *github;
        } else if (const auto azure = PRInboxService::parseAzure(*origin)) {
            slug = azure->first;
            organization = azure->second;
            provider = RemoteProviderType::azureDevOps;
        } else {
            result.skippedNoRemote.append(project.name);
            continue;
        }
        const auto serving = std::find_if(accounts.begin(), accounts.end(), [&](const AccountWithToken &candidate) {
            // The first match in list order wins. For GitHub the provider is enough, while Azure
            // also needs the same organisation, ignoring case. organization is set whenever this
            // branch runs, because both were assigned together above.
            if (candidate.account.provider != provider)
                return false;
            if (provider == RemoteProviderType::azureDevOps)
                return candidate.account.organization.value_or(QString()).toLower() == organization->toLower();
            return true;
        });
        if (serving == accounts.end() || !serving->token) {
            result.skippedNoAccount.append(project.name);
            continue;
        }
        work.append({project, slug, provider, makeRemoteProvider(serving->account, *serving->token)});
    }
    // This also keeps the thread count below at one or more, since the minimum with an empty list
    // would be zero.
    if (work.isEmpty())
        return result;

    // A sliding window: the pool starts the next request as soon as one finishes.
    QThreadPool window;
    // A limit of 8 with 3 projects gives 3 threads, and a limit of 0 or less gives 1.
    window.setMaxThreadCount(maxConcurrent < 1 ? 1 : std::min<int>(maxConcurrent, int(work.size())));
    std::mutex lock;
    for (const WorkItem &item : work) {
        window.start([&result, &lock, item, state] {
            // The request runs outside the lock so that requests can overlap; the lock covers only
            // the appends to the shared result.
            const auto prs = item.client->pullRequests(item.slug, state);
            std::lock_guard guard(lock);
            if (!prs) {
                result.errors.append({item.repository.name, prs.error().description()});
                return;
            }
            for (const RemotePullRequest &pr : *prs)
                result.rows.append({item.repository.path, item.repository.name, item.provider, pr});
        });
    }
    // The tasks hold references to result and lock, both locals of this function, so it must not
    // go on or return before they finish.
    window.waitForDone();
    // Rows arrive in the order the requests finish, so they are sorted by creation time. Rows with
    // equal times keep their arrival order.
    std::stable_sort(result.rows.begin(), result.rows.end(),
                     [](const PRInboxService::InboxRow &a, const PRInboxService::InboxRow &b) {
                         return a.pr.createdAt > b.pr.createdAt;
                     });
    return result;
}

} // namespace

void PRInboxService::loadInbox(const QList<Repository> &projects, std::optional<PRStatus> state, int maxConcurrent,
                               QObject *receiver, std::function<void(const LoadResult &)> done)
{
    // Tokens are read here, on the GUI thread, where the keyring is used.
    QList<AccountWithToken> accounts;
    for (const RemoteAccount &account : m_oauth.accounts())
        accounts.append({account, m_oauth.token(account)});
    // The work lambda captures copies and not this, so the background task does not touch m_oauth
    // or the caller's lists.
    runRemoteTask(
        receiver ? receiver : this,
        [projects, state, maxConcurrent, accounts] { return load(projects, state, maxConcurrent, accounts); },
        [done = std::move(done)](const LoadResult &result) {
            if (done)
                done(result);
        });
}

} // namespace orv

#include "moc_PRInboxService.cpp"
