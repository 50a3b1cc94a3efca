#pragma once
// The pull requests of the cockpit's repositories: each repository's origin is read
// with git (one at a time), matched to a connected account with a token, and asked for
// its pull requests (at most `maxConcurrent` requests at once). GUI thread; the work
// runs on workers and the answer comes back to a receiver that still exists.
#include "git/remote/RemoteRecords.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace orv {

class OAuthService;

class PRInboxService : public QObject {
    Q_OBJECT
public:
    // One registered repository: its folder and its display name.
    struct Repository {
        QString path;
        QString name;
    };

    struct InboxRow {
        QString repoPath;
        QString repoName;
        RemoteProviderType providerType = RemoteProviderType::github;
        RemotePullRequest pr;

        QString id() const { return repoPath + QLatin1Char('#') + pr.id; }
        bool operator==(const InboxRow &) const = default;
    };

    struct LoadResult {
        QList<InboxRow> rows;                       // newest first
        QList<std::pair<QString, QString>> errors;  // repository name, error text
        QStringList skippedNoAccount;
        QStringList skippedNoRemote;
    };

    explicit PRInboxService(OAuthService &oauth, QObject *parent = nullptr);
    ~PRInboxService() override;

    // `done` runs on the GUI thread unless `receiver` is gone by then.
    void loadInbox(const QList<Repository> &projects, std::optional<PRStatus> state, int maxConcurrent,
                   QObject *receiver, std::function<void(const LoadResult &)> done);

    // Address parsing, pure.
    static std::optional<QString> parseGitHub(const QString &url);
    static std::optional<std::pair<QString, QString>> parseAzure(const QString &url); // slug, organisation

private:
    OAuthService &m_oauth;
};

} // namespace orv
