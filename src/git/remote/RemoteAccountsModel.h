#pragma once
// Accounts and sign-in of the remote explorer: the account list, the current account,
// the add-account form (pasted token, GitHub browser sign-in, Azure DevOps token), the
// local identities and their import. GUI thread; `changed()` follows every field.
#include "git/remote/ModelField.h"
#include "git/remote/GitConfigScanner.h"
#include "git/remote/RemoteRecords.h"
#include "platform/Cancellation.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace orv {

class RemoteExplorerViewModel;

enum class AddAccountAuthMethod { browser, pat };
namespace AddAccountAuthMethods {
QString label(AddAccountAuthMethod method); // "Entrar pelo Navegador", "Personal Access Token"
} // namespace AddAccountAuthMethods

class RemoteAccountsModel : public QObject {
    Q_OBJECT
public:
    explicit RemoteAccountsModel(RemoteExplorerViewModel &hub);
    ~RemoteAccountsModel() override;

    const QList<RemoteAccount> &accounts() const { return m_accounts; }
    // Why the stored accounts could not be read; empty when they were.
    QString loadProblem() const;

    // The form.
    bool isShowingAddAccount() const { return m_isShowingAddAccount; }
    void setShowingAddAccount(bool showing); // closing clears the token field
    RemoteProviderType newAccountProvider() const { return m_newAccountProvider; }
    void setNewAccountProvider(RemoteProviderType type) { setModelField(*this, m_newAccountProvider, type); }
    QString newAccountName() const { return m_newAccountName; }
    void setNewAccountName(const QString &name) { setModelField(*this, m_newAccountName, name); }
    QString newAccountToken() const { return m_newAccountToken; }
    void setNewAccountToken(const QString &token) { setModelField(*this, m_newAccountToken, token); }
    QString newAccountOrg() const { return m_newAccountOrg; }
    void setNewAccountOrg(const QString &org) { setModelField(*this, m_newAccountOrg, org); }
    AddAccountAuthMethod authMethod() const { return m_authMethod; }
    void setAuthMethod(AddAccountAuthMethod method) { setModelField(*this, m_authMethod, method); }

    bool isAuthenticating() const { return m_isAuthenticating; }
    bool isWaitingForOAuth() const { return m_isWaitingForOAuth; }
    std::optional<QString> oauthUserCode() const { return m_oauthUserCode; }
    std::optional<QString> oauthError() const { return m_oauthError; }

    const QList<DetectedGitAccount> &detectedAccounts() const { return m_detectedAccounts; }
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }

    void selectAccount(const RemoteAccount &account);
    // Checks the form's token with its service and adds the account.
    void addAccountWithToken();
    void removeAccount(const RemoteAccount &account);
    // The device authorisation: shows the code, opens the page, copies the code, polls.
    // Ignored while one runs.
    void startGitHubBrowserLogin();
    // Stops the poll; nothing of that sign-in is opened, copied or added afterwards.
    void cancelBrowserLogin();
    void openAzurePATCreationPage();
    void scanLocalGitConfigs();
    void prefillFromDetected(const DetectedGitAccount &detected);
    void importDetectedAccount(const DetectedGitAccount &detected);

    // The accounts list copied again from the registry.
    void refreshAccounts();

Q_SIGNALS:
    void changed();

private:
    struct NewAccount {
        RemoteProviderType provider;
        QString displayName;
        QString username;
        std::optional<QString> organization;
        QString token;
    };
    // Stores the token and the account; the error text when either failed.
    std::optional<QString> registerAccount(const NewAccount &account);
    void resetNewAccountForm();
    void finishAdd(const QString &toast);

    RemoteExplorerViewModel &m_hub;
    QList<RemoteAccount> m_accounts;
    bool m_isShowingAddAccount = false;
    RemoteProviderType m_newAccountProvider = RemoteProviderType::github;
    QString m_newAccountName;
    QString m_newAccountToken;
    QString m_newAccountOrg;
    AddAccountAuthMethod m_authMethod = AddAccountAuthMethod::browser;
    bool m_isAuthenticating = false;
    bool m_isWaitingForOAuth = false;
    std::optional<QString> m_oauthUserCode;
    std::optional<QString> m_oauthError;
    QList<DetectedGitAccount> m_detectedAccounts;
    bool m_isScanning = false;
    bool m_hasScanned = false;
    quint64 m_signInGeneration = 0;
    CancellationToken m_signInCancel;
};

} // namespace orv
