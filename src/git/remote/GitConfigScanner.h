#pragma once
// Finds git identities already on the machine: the GitHub command-line tool's hosts
// file (with its tokens), the global git configuration, and the owners and
// organisations in the remotes of repositories in the usual development folders. Reads
// files only: regular files of at most 1 MiB; values with a carriage return or another
// control character are dropped. Blocking; any thread; keeps nothing between scans.
#include "git/remote/RemoteRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace orv {

struct DetectedGitAccount {
    enum class Source { gitConfig, ghCLI, sshKey, localRepo };

    QUuid id = QUuid::createUuid();
    RemoteProviderType provider = RemoteProviderType::github;
    QString username;
    std::optional<QString> email;
    std::optional<QString> token;
    std::optional<QString> organization;
    Source source = Source::gitConfig;

    // "Git Config", "GitHub CLI", "SSH Key", "Repositório Local"
    static QString sourceLabel(Source source);
    bool operator==(const DetectedGitAccount &) const = default;
};

class GitConfigScanner {
public:
    explicit GitConfigScanner(QString homeFolder);

    QList<DetectedGitAccount> scanAll() const;

    QList<DetectedGitAccount> scanGitHubCLI() const;
    QList<DetectedGitAccount> scanGlobalGitConfig() const;
    QList<DetectedGitAccount> scanLocalRepositories() const;

    static QList<DetectedGitAccount> parseGHHostsYAML(const QString &text);
    static QHash<QString, QString> parseGitConfig(const QString &text);
    static RemoteProviderType guessProvider(const std::optional<QString> &email, const QString &name);
    static QList<DetectedGitAccount> accountsFromRemoteURLs(const QList<QString> &urls);
    static std::optional<std::pair<QString, DetectedGitAccount>> parseRemoteURL(const QString &url);
    static QList<DetectedGitAccount> dedup(const QList<DetectedGitAccount> &entries);

    // The file's text when it is a regular file of at most 1 MiB in UTF-8.
    static std::optional<QString> readSmallTextFile(const QString &path);

private:
    QString m_home;
};

} // namespace orv
