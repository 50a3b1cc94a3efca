#pragma once
// Shared pieces of the remote client tests: the service hosts pointed at a loopback
// fake for the life of a test, and an in-memory provider that counts its calls.
#include "git/remote/RemoteGitProvider.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orv::test {

inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Sets an environment variable for the scope, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)),
                                                          m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// GitHub's API and web hosts and Azure DevOps all answered by one loopback server.
struct LoopbackHosts {
    explicit LoopbackHosts(const QUrl &base)
        : api("ORV_GITHUB_API_URL", base.toString().toUtf8()), web("ORV_GITHUB_WEB_URL", base.toString().toUtf8()),
          azure("ORV_AZURE_DEVOPS_URL", base.toString().toUtf8())
    {
    }
    ScopedEnv api, web, azure;
};

inline RemoteRepository repo(const QString &name, const QString &fullName = {})
{
    RemoteRepository r;
    r.id = QStringLiteral("github-") + name;
    r.name = name;
    r.fullName = fullName.isEmpty() ? QStringLiteral("owner/") + name : fullName;
    r.defaultBranch = QStringLiteral("main");
    return r;
}

// Serves whatever the test put in; counts calls and the most running at once.
class FakeProvider : public RemoteGitProvider {
public:
    std::function<RemoteResult<QList<RemoteRepository>>(int page, int perPage)> pages;
    QHash<QString, QList<RemoteFileNode>> trees;    // by repository full name (root)
    QHash<QString, QString> files;                  // "full/name:path"
    // Each root listing waits, at most 5 s, until this many run at once: the most the
    // caller lets run is then reached (0: no waiting).
    int holdUntilRunning = 0;

    mutable std::atomic<int> calls{0};
    mutable std::atomic<int> running{0};
    mutable std::atomic<int> mostRunning{0};
    mutable std::mutex holdLock;
    mutable std::condition_variable holdChanged;
    mutable bool holdReached = false;

    RemoteResult<QList<RemoteRepository>> repositories(const std::optional<QString> &, int page,
                                                       int perPage) const override
    {
        ++calls;
        return pages(page, perPage);
    }
    RemoteResult<QList<RemoteFileNode>> fileTree(const QString &repo, const QString &, const QString &) const override
    {
        const int now = ++running;
        int seen = mostRunning.load();
        while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {
        }
        ++calls;
        if (holdUntilRunning > 0) {
            std::unique_lock guard(holdLock);
            if (now >= holdUntilRunning)
                holdReached = true;
            holdChanged.notify_all();
            (void)holdChanged.wait_for(guard, std::chrono::seconds(5), [this] { return holdReached; });
        }
        --running;
        if (!trees.contains(repo))
            return std::unexpected(RemoteGitError::notFound(repo));
        return trees.value(repo);
    }
    RemoteResult<QString> fileContent(const QString &repo, const QString &path, const QString &) const override
    {
        ++calls;
        const QString key = repo + QLatin1Char(':') + path;
        if (!files.contains(key))
            return std::unexpected(RemoteGitError::notFound(key));
        return files.value(key);
    }
    RemoteResult<QList<RemotePullRequest>> pullRequests(const QString &, std::optional<PRStatus>) const override
    {
        return QList<RemotePullRequest>();
    }
    RemoteResult<QList<RemoteIssue>> issues(const QString &, std::optional<IssueState>) const override
    {
        return QList<RemoteIssue>();
    }
};

} // namespace orv::test
