#include "git/remote/RemoteAccountsModel.h"

#include "git/remote/OAuthService.h"
#include "git/remote/RemoteExplorerViewModel.h"

namespace orv {

QString AddAccountAuthMethods::label(AddAccountAuthMethod method)
{
    return method == AddAccountAuthMethod::pat ? QStringLiteral("Personal Access Token")
                                               : QStringLiteral("Entrar pelo Navegador");
}

RemoteAccountsModel::RemoteAccountsModel(RemoteExplorerViewModel &hub) : m_hub(hub) {}
RemoteAccountsModel::~RemoteAccountsModel() = default;

QString RemoteAccountsModel::loadProblem() const { return m_hub.oauth().loadProblem(); }
void RemoteAccountsModel::setShowingAddAccount(bool showing) { m_isShowingAddAccount = showing; Q_EMIT changed(); }
void RemoteAccountsModel::setNewAccountProvider(RemoteProviderType provider) { m_newAccountProvider = provider; Q_EMIT changed(); }
void RemoteAccountsModel::setNewAccountName(const QString &name) { m_newAccountName = name; Q_EMIT changed(); }
void RemoteAccountsModel::setNewAccountToken(const QString &token) { m_newAccountToken = token; Q_EMIT changed(); }
void RemoteAccountsModel::setNewAccountOrg(const QString &organization) { m_newAccountOrg = organization; Q_EMIT changed(); }
void RemoteAccountsModel::setAuthMethod(AddAccountAuthMethod method) { m_authMethod = method; Q_EMIT changed(); }
void RemoteAccountsModel::selectAccount(const RemoteAccount &account) { m_hub.setSelectedAccount(account); }
void RemoteAccountsModel::addAccountWithToken() {}
void RemoteAccountsModel::removeAccount(const RemoteAccount &) {}
void RemoteAccountsModel::startGitHubBrowserLogin() {}
void RemoteAccountsModel::cancelBrowserLogin() {}
void RemoteAccountsModel::openAzurePATCreationPage() {}
void RemoteAccountsModel::scanLocalGitConfigs() {}
void RemoteAccountsModel::prefillFromDetected(const DetectedGitAccount &) {}
void RemoteAccountsModel::importDetectedAccount(const DetectedGitAccount &) {}
void RemoteAccountsModel::refreshAccounts() { m_accounts = m_hub.oauth().accounts(); Q_EMIT changed(); }
std::optional<QString> RemoteAccountsModel::registerAccount(const NewAccount &) { return std::nullopt; }
void RemoteAccountsModel::resetNewAccountForm() {}
void RemoteAccountsModel::finishAdd(const QString &) {}

} // namespace orv
