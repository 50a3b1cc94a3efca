/*
 * Keeps the account list and the add-account form, and turns a token into a registered account by
 * three routes: the typed token, an imported local identity and the GitHub browser sign-in. Each
 * route does its slow work through runRemoteTask() and ends in registerAccount(), which stores the
 * account and makes it current, after which the repository list is loaded. The typed and imported
 * routes share the m_isAuthenticating flag, so one of them runs at a time. The browser route has
 * its own flag, plus a generation counter that makes late answers of a cancelled sign-in fall
 * away.
 */
#include "git/remote/RemoteAccountsModel.h"

#include "git/remote/OAuthService.h"
#include "git/remote/RemoteExplorerViewModel.h"
#include "git/remote/RemoteHTTP.h"
#include "git/remote/RemoteRepoListModel.h"
#include "git/remote/RemoteTask.h"
#include "git/remote/RemoteWire.h"

namespace orv {

// Anything other than pat gets the browser text, so a new enum value needs its own branch here.
QString AddAccountAuthMethods::label(AddAccountAuthMethod method)
{
    return method == AddAccountAuthMethod::pat ? QStringLiteral("Personal Access Token")
                                               : QStringLiteral("Entrar pelo Navegador");
}

// Connects to the registry but copies nothing yet: the list stays empty until accountsChanged
// arrives, refreshAccounts() is called, or an account is added or removed.
RemoteAccountsModel::RemoteAccountsModel(RemoteExplorerViewModel &hub) : m_hub(hub)
{
    connect(&hub.oauth(), &OAuthService::accountsChanged, this, &RemoteAccountsModel::refreshAccounts);
}

RemoteAccountsModel::~RemoteAccountsModel()
{
    // The poll of a browser sign-in holds a copy of this token; cancelling here asks it to stop
    // when the model goes.
    m_signInCancel.cancel();
}

QString RemoteAccountsModel::loadProblem() const
{
    return m_hub.oauth().loadProblem();
}

void RemoteAccountsModel::refreshAccounts()
{
    m_accounts = m_hub.oauth().accounts();
    Q_EMIT changed();
}

void RemoteAccountsModel::setShowingAddAccount(bool showing)
{
    m_isShowingAddAccount = showing;
    if (!showing)
        m_newAccountToken.clear(); // a typed token does not outlive its sheet
    Q_EMIT changed();
}

// The hub's account is switched before the old repositories are cleared, so the load that follows
// starts with the new account in place.
void RemoteAccountsModel::selectAccount(const RemoteAccount &account)
{
    m_hub.setSelectedAccount(account);
    m_hub.list().clearForAccountChange(true);
    m_hub.list().loadRepositories();
}

// Shared last step of the three sign-in routes. Returns the error text and leaves the list and the
// current account alone when the registry refuses; nullopt means success. Showing the error and
// clearing the busy flag are left to the caller, because the routes use different flags and error
// places.
std::optional<QString> RemoteAccountsModel::registerAccount(const NewAccount &details)
{
    const RemoteAccount account =
        RemoteAccount::signedIn(details.provider, details.displayName, details.username, details.organization);
    auto added = m_hub.oauth().addAccount(account, details.token);
    if (!added)
        return added.error();
    // Read again before choosing: the last entry of the fresh list becomes the current account,
    // which relies on the registry appending new accounts at the end.
    m_accounts = m_hub.oauth().accounts();
    m_hub.setSelectedAccount(m_accounts.isEmpty() ? std::nullopt : std::optional(m_accounts.last()));
    Q_EMIT changed();
    return std::nullopt;
}

void RemoteAccountsModel::resetNewAccountForm()
{
    m_newAccountName.clear();
    m_newAccountToken.clear();
    m_newAccountOrg.clear();
    m_newAccountProvider = RemoteProviderType::github;
}

// Success ending for the two routes guarded by m_isAuthenticating. The browser sign-in does not
// use it, since it clears m_isWaitingForOAuth instead.
void RemoteAccountsModel::finishAdd(const QString &toast)
{
    m_hub.showToast(toast, false);
    m_hub.list().loadRepositories();
    m_isAuthenticating = false;
    Q_EMIT changed();
}

void RemoteAccountsModel::addAccountWithToken()
{
    // The form stays editable while the check runs, so its values are copied here and the answer
    // is matched with what was typed at the start, not with later edits.
    const QString token = m_newAccountToken;
    if (token.isEmpty() || m_isAuthenticating)
        return;
    const RemoteProviderType provider = m_newAccountProvider;
    const QString typedName = m_newAccountName;
    std::optional<QString> organization;
    // An organisation exists for Azure DevOps alone; for GitHub it stays nullopt. The emptiness
    // test comes after normalising, so text that normalises to nothing is refused too, before the
    // busy flag is set.
    if (provider == RemoteProviderType::azureDevOps) {
        organization = OAuthService::normalizeAzureOrganization(m_newAccountOrg, true);
        if (organization->isEmpty()) {
            m_hub.showToast(QStringLiteral("Organização é obrigatória para Azure DevOps"), true);
            return;
        }
    }
    m_isAuthenticating = true;
    Q_EMIT changed();
    runRemoteTask(
        this,
        [provider, token, organization] { return OAuthService::checkToken(provider, organization, token); },
        [this, provider, token, organization, typedName](const RemoteResult<QString> &user) {
            // Each early return in this callback has to clear m_isAuthenticating, or later adds
            // and imports would be ignored. The form is kept as typed, so the user can correct it.
            if (!user) {
                m_hub.showToast(user.error().description(), true);
                m_isAuthenticating = false;
                Q_EMIT changed();
                return;
            }
            // An empty name field is filled from the service: display name, " - ", then the user
            // name the check returned.
            const QString name =
                typedName.isEmpty() ? RemoteProvider::displayName(provider) + QStringLiteral(" - ") + *user : typedName;
            if (const auto failed = registerAccount({provider, name, *user, organization, token})) {
                m_hub.showToast(*failed, true);
                m_isAuthenticating = false;
                Q_EMIT changed();
                return;
            }
            m_isShowingAddAccount = false;
            resetNewAccountForm();
            finishAdd(QStringLiteral("Conta adicionada: ") + name);
        });
}

void RemoteAccountsModel::removeAccount(const RemoteAccount &account)
{
    const auto removed = m_hub.oauth().removeAccount(account);
    m_accounts = m_hub.oauth().accounts();
    if (!removed)
        m_hub.showToast(removed.error(), true);
    // Compared by id. When the current account was the one removed, the first remaining account
    // takes over; with none left the selection becomes empty and no load is started. Removing
    // another account leaves the repository list untouched.
    if (m_hub.selectedAccount() && m_hub.selectedAccount()->id == account.id) {
        m_hub.setSelectedAccount(m_accounts.isEmpty() ? std::nullopt : std::optional(m_accounts.first()));
        m_hub.list().clearForAccountChange(false);
        if (m_hub.selectedAccount())
            m_hub.list().loadRepositories();
    }
    Q_EMIT changed();
}

void RemoteAccountsModel::startGitHubBrowserLogin()
{
    if (m_isWaitingForOAuth)
        return;
    // Each sign-in remembers its own number. If one starts as 1 and is cancelled, the counter
    // becomes 2; a new one gets 3, so a late answer carrying 1 matches neither.
    const quint64 generation = ++m_signInGeneration;
    // A fresh token per sign-in: reusing one that cancelBrowserLogin() had cancelled would stop
    // the new poll at once.
    m_signInCancel = CancellationToken();
    const CancellationToken cancel = m_signInCancel;
    m_isWaitingForOAuth = true;
    m_oauthError.reset();
    m_oauthUserCode.reset();
    Q_EMIT changed();

    const QString clientId = m_hub.githubClientId();
    // Called after the generation test in both callbacks, so it never overwrites the state of a
    // newer sign-in.
    const auto fail = [this](const RemoteGitError &error) {
        m_isWaitingForOAuth = false;
        m_oauthError = QStringLiteral("Falha no login: ") + error.description();
        Q_EMIT changed();
    };
    runRemoteTask(
        this, [clientId] { return OAuthService::requestDeviceCode(clientId); },
        [this, generation, cancel, clientId, fail](const RemoteResult<DeviceCodeResponse> &code) {
            // Tested before the error, so a failure of a cancelled sign-in is not shown either.
            if (generation != m_signInGeneration)
                return; // cancelled: nothing of it is shown, opened or copied
            if (!code)
                return fail(code.error());
            m_oauthUserCode = code->userCode;
            Q_EMIT changed();
            m_hub.presentDeviceCode(*code);
            // Second stage, started once a code exists. It polls with the token taken at the start
            // of this sign-in, not with whatever m_signInCancel holds by now.
            runRemoteTask(
                this,
                [clientId, code = *code, cancel] {
                    OAuthService::PollOptions options;
                    options.cancel = cancel;
                    return OAuthService::awaitDeviceSignIn(clientId, code, options);
                },
                [this, generation, fail](const RemoteResult<std::pair<QString, QString>> &signedIn) {
                    if (generation != m_signInGeneration)
                        return; // cancelled: nothing is added
                    if (!signedIn)
                        return fail(signedIn.error());
                    const auto &[token, user] = *signedIn;
                    if (const auto failed = registerAccount({RemoteProviderType::github,
                                                             QStringLiteral("GitHub - ") + user, user, std::nullopt,
                                                             token})) {
                        // Written out instead of calling fail(), because registerAccount() returns
                        // plain text and fail() takes a RemoteGitError.
                        m_isWaitingForOAuth = false;
                        m_oauthError = QStringLiteral("Falha no login: ") + *failed;
                        Q_EMIT changed();
                        return;
                    }
                    m_isWaitingForOAuth = false;
                    m_isShowingAddAccount = false;
                    resetNewAccountForm();
                    Q_EMIT changed();
                    m_hub.showToast(QStringLiteral("Conta GitHub conectada: ") + user, false);
                    m_hub.list().loadRepositories();
                });
        });
}

void RemoteAccountsModel::cancelBrowserLogin()
{
    // Both steps are needed. The counter discards answers, including that of the device code
    // request, which is given no cancel token; the token ends a poll that is already running.
    ++m_signInGeneration;
    m_signInCancel.cancel();
    m_isWaitingForOAuth = false;
    m_oauthUserCode.reset();
    m_oauthError.reset();
    Q_EMIT changed();
}

void RemoteAccountsModel::openAzurePATCreationPage()
{
    // With no organisation typed, "_" takes its place in the path. The typed text is encoded as
    // one path piece, so a slash or space in it cannot change the shape of the address.
    const QString org = m_newAccountOrg.isEmpty() ? QStringLiteral("_") : m_newAccountOrg;
    const QUrl url(RemoteHosts::azureDevOps().toString(QUrl::StripTrailingSlash) + QLatin1Char('/')
                       + RemoteWire::encodePiece(org) + QStringLiteral("/_usersSettings/tokens"),
                   QUrl::StrictMode);
    if (url.isValid() && m_hub.services().openUrl)
        m_hub.services().openUrl(url);
}

void RemoteAccountsModel::scanLocalGitConfigs()
{
    // The scan is a function supplied by the hub's services and may be absent; then nothing
    // happens and hasScanned() stays false.
    if (m_isScanning || !m_hub.services().scanIdentities)
        return;
    m_isScanning = true;
    Q_EMIT changed();
    runRemoteTask(this, m_hub.services().scanIdentities, [this](const QList<DetectedGitAccount> &found) {
        m_detectedAccounts = found;
        m_hasScanned = true;
        m_isScanning = false;
        Q_EMIT changed();
    });
}

// Copies a found identity into the form and opens it without checking anything. A missing token or
// organisation becomes an empty field, replacing what was typed there before.
void RemoteAccountsModel::prefillFromDetected(const DetectedGitAccount &detected)
{
    m_newAccountProvider = detected.provider;
    m_newAccountName = detected.username;
    m_newAccountToken = detected.token.value_or(QString());
    m_newAccountOrg = detected.organization.value_or(QString());
    m_isShowingAddAccount = true;
    Q_EMIT changed();
}

void RemoteAccountsModel::importDetectedAccount(const DetectedGitAccount &detected)
{
    // Without a token there is nothing to check, so the form is opened. This comes before the busy
    // test, so it also works while another check runs.
    if (!detected.token || detected.token->isEmpty()) {
        prefillFromDetected(detected);
        return;
    }
    if (m_isAuthenticating)
        return;
    const bool azure = detected.provider == RemoteProviderType::azureDevOps;
    // The Azure DevOps check needs an organisation; without one the user completes the form.
    if (azure && (!detected.organization || detected.organization->isEmpty())) {
        prefillFromDetected(detected);
        return;
    }
    m_isAuthenticating = true;
    Q_EMIT changed();
    runRemoteTask(
        this,
        [detected] { return OAuthService::checkToken(detected.provider, detected.organization, *detected.token); },
        [this, detected, azure](const RemoteResult<QString> &user) {
            if (!user) {
                // A refused identity lands in the form with its token, ready to be edited; the
                // toast says why.
                prefillFromDetected(detected);
                m_hub.showToast(QStringLiteral("Token inválido. Preencha manualmente."), true);
                m_isAuthenticating = false;
                Q_EMIT changed();
                return;
            }
            const QString name = (azure ? QStringLiteral("Azure DevOps - ") : QStringLiteral("GitHub - ")) + *user;
            // An organisation found with a GitHub identity is dropped, as in the typed route.
            if (const auto failed = registerAccount({detected.provider, name, *user,
                                                     azure ? detected.organization : std::nullopt, *detected.token})) {
                m_hub.showToast(*failed, true);
                m_isAuthenticating = false;
                Q_EMIT changed();
                return;
            }
            finishAdd(QStringLiteral("Conta importada: ") + name);
        });
}

} // namespace orv

#include "moc_RemoteAccountsModel.cpp"
