#include "git/remote/OAuthService.h"

#include "config/KeychainStore.h"

namespace orv {

OAuthService::OAuthService(KeychainStore &keychain, QObject *parent) : QObject(parent), m_keychain(keychain) {}
OAuthService::~OAuthService() = default;

std::optional<QString> OAuthService::token(const RemoteAccount &) const { return std::nullopt; }
std::expected<void, QString> OAuthService::addAccount(const RemoteAccount &, const QString &) { return {}; }
std::expected<void, QString> OAuthService::removeAccount(const RemoteAccount &) { return {}; }
std::expected<void, QString> OAuthService::saveAccounts() { return {}; }
RemoteResult<DeviceCodeResponse> OAuthService::requestDeviceCode(const QString &)
{
    return std::unexpected(RemoteGitError::notAuthenticated());
}
RemoteResult<QString> OAuthService::pollForToken(const QString &, const QString &, int, const PollOptions &)
{
    return std::unexpected(RemoteGitError::notAuthenticated());
}
RemoteResult<QString> OAuthService::fetchGitHubUsername(const QString &)
{
    return std::unexpected(RemoteGitError::notAuthenticated());
}
RemoteResult<QString> OAuthService::validateAzureToken(const QString &, const QString &)
{
    return std::unexpected(RemoteGitError::notAuthenticated());
}
QString OAuthService::normalizeAzureOrganization(const QString &text, bool) { return text.trimmed(); }
void OAuthService::load() {}

} // namespace orv
