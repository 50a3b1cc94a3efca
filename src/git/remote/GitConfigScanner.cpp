#include "git/remote/GitConfigScanner.h"

namespace orv {

QString DetectedGitAccount::sourceLabel(Source source)
{
    switch (source) {
    case Source::gitConfig:
        return QStringLiteral("Git Config");
    case Source::ghCLI:
        return QStringLiteral("GitHub CLI");
    case Source::sshKey:
        return QStringLiteral("SSH Key");
    case Source::localRepo:
        return QStringLiteral("Repositório Local");
    }
    return {};
}

GitConfigScanner::GitConfigScanner(QString homeFolder) : m_home(std::move(homeFolder)) {}
QList<DetectedGitAccount> GitConfigScanner::scanAll() const { return {}; }
QList<DetectedGitAccount> GitConfigScanner::scanGitHubCLI() const { return {}; }
QList<DetectedGitAccount> GitConfigScanner::scanGlobalGitConfig() const { return {}; }
QList<DetectedGitAccount> GitConfigScanner::scanLocalRepositories() const { return {}; }
QList<DetectedGitAccount> GitConfigScanner::parseGHHostsYAML(const QString &) { return {}; }
QHash<QString, QString> GitConfigScanner::parseGitConfig(const QString &) { return {}; }
RemoteProviderType GitConfigScanner::guessProvider(const std::optional<QString> &, const QString &)
{
    return RemoteProviderType::github;
}
QList<DetectedGitAccount> GitConfigScanner::accountsFromRemoteURLs(const QList<QString> &) { return {}; }
std::optional<std::pair<QString, DetectedGitAccount>> GitConfigScanner::parseRemoteURL(const QString &)
{
    return std::nullopt;
}
QList<DetectedGitAccount> GitConfigScanner::dedup(const QList<DetectedGitAccount> &entries) { return entries; }
std::optional<QString> GitConfigScanner::readSmallTextFile(const QString &) { return std::nullopt; }

} // namespace orv
