/*
 * Drives a four-step flow in which an address is parsed, matched to a stored account or signed in,
 * and then cloned. goNext() is the dispatcher: depending on m_step it parses, starts a token
 * sign-in, starts the clone or asks to close. Slow work goes to workers that receive copies of
 * what they need, and their callbacks write the results back into the model and emit changed().
 * m_parsed and m_existingAccount link the steps, since the clone needs both. The copies of
 * m_cancel handed to each task decide whether its answer may still be applied.
 */
#include "ui/cockpit/QuickSetupWizardModel.h"

#include "git/remote/OAuthService.h"
#include "git/remote/RemoteAccountsModel.h"
#include "git/remote/RemoteClone.h"
#include "git/remote/RemoteExplorerViewModel.h"
#include "git/remote/RemoteTask.h"
#include "platform/PathText.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Runs `work` on the remote pool; `apply` runs on the GUI thread only while the model
// lives and its token is not cancelled.
template <typename Work, typename Apply>
void runThenApply(QuickSetupWizardModel *model, const CancellationToken &cancel, Work work, Apply apply)
{
    // The token is checked when the answer arrives, not when the work starts. A cancelled task
    // skips `apply` altogether, so the busy flags that `apply` would have cleared must be reset by
    // whoever cancels, as cancel() does.
    runRemoteTask(model, std::move(work), [cancel, apply = std::move(apply)](auto value) mutable {
        if (!cancel.isCancelled())
            apply(std::move(value));
    });
}

} // namespace

QString QuickSetupWizardModel::title(AuthMethod method)
{
    return method == AuthMethod::deviceOAuth ? u"Login pelo Navegador"_s : u"Personal Access Token"_s;
}

QuickSetupWizardModel::QuickSetupWizardModel(RemoteExplorerViewModel &explorer, QObject *parent)
    : QObject(parent), m_explorer(explorer), m_clonePath(explorer.homeFolder() + u"/Developer"_s)
{
}

QuickSetupWizardModel::~QuickSetupWizardModel()
{
    m_cancel.cancel();
}

QString QuickSetupWizardModel::nextButtonLabel() const
{
    switch (m_step) {
    case QuickSetupStep::pasteURL: return u"Continuar"_s;
    case QuickSetupStep::authenticate:
        // A known account outranks the sign-in flags, because the step then has nothing left to
        // authenticate.
        if (m_existingAccount)
            return u"Pular para Clone"_s;
        return m_isAuthenticating || m_isWaitingOAuth ? u"Autenticando..."_s : u"Autenticar"_s;
    case QuickSetupStep::clone: return m_isCloning ? u"Clonando..."_s : u"Clonar Repositório"_s;
    case QuickSetupStep::done: return u"Fechar"_s;
    }
    return {};
}

bool QuickSetupWizardModel::canAdvance() const
{
    switch (m_step) {
    case QuickSetupStep::pasteURL: return m_parsed.has_value();
    case QuickSetupStep::authenticate:
        if (m_existingAccount)
            return true;
        // Only the token method can advance from here. With deviceOAuth selected this stays false,
        // and the step is left through startDeviceOAuth(), whose success moves on to the clone.
        return !m_isWaitingOAuth && !m_isAuthenticating && m_authMethod == AuthMethod::pat && !m_patInput.isEmpty();
    case QuickSetupStep::clone: return !m_isCloning;
    case QuickSetupStep::done: return true;
    }
    return false;
}

void QuickSetupWizardModel::tryParse()
{
    // The old result is always replaced, so text that does not parse also clears an earlier valid
    // address. An empty field leaves m_parsed empty but is not reported as an error.
    m_parsed = ParsedRepoURL::parse(m_rawURL);
    m_parseError = !m_parsed && !m_rawURL.isEmpty();
    Q_EMIT changed();
}

void QuickSetupWizardModel::goNext()
{
    switch (m_step) {
    case QuickSetupStep::pasteURL:
        // setRawURL() only stores the text, so m_parsed may belong to an earlier value; parsing
        // again ties the step to what the field holds now.
        tryParse();
        if (!m_parsed)
            return;
        checkExistingAccount(*m_parsed);
        setStep(QuickSetupStep::authenticate);
        return;
    case QuickSetupStep::authenticate:
        if (m_existingAccount)
            setStep(QuickSetupStep::clone);
        else if (canAdvance())
            authenticateWithPAT();
        return;
    case QuickSetupStep::clone:
        if (!m_isCloning)
            performClone();
        return;
    case QuickSetupStep::done: Q_EMIT closeRequested(); return;
    }
}

// Only the step changes, so the parsed address, account and typed values are kept. The first and
// the done step have no way back.
void QuickSetupWizardModel::goBack()
{
    if (m_step == QuickSetupStep::clone)
        setStep(QuickSetupStep::authenticate);
    else if (m_step == QuickSetupStep::authenticate)
        setStep(QuickSetupStep::pasteURL);
}

void QuickSetupWizardModel::checkExistingAccount(const ParsedRepoURL &parsed)
{
    m_existingAccount.reset();
    for (const RemoteAccount &account : m_explorer.oauth().accounts()) {
        if (account.provider != parsed.provider)
            continue;
        if (parsed.provider == RemoteProviderType::azureDevOps) {
            // Two present organisations compare without case, so "Equipe" matches "equipe". If one
            // or both are missing, they match only when both are missing. Other providers match on
            // the provider alone, and the first match wins.
            const bool same = account.organization && parsed.organization
                                  ? account.organization->compare(*parsed.organization, Qt::CaseInsensitive) == 0
                                  : account.organization.has_value() == parsed.organization.has_value();
            if (!same)
                continue;
        }
        m_existingAccount = account;
        break;
    }
    if (m_existingAccount)
        m_explorer.accounts().selectAccount(*m_existingAccount);
    Q_EMIT changed();
}

void QuickSetupWizardModel::authenticateWithPAT()
{
    if (!m_parsed || m_isAuthenticating || m_isWaitingOAuth)
        return;
    // The work runs on another thread, so it captures these copies and never reads the model's
    // fields.
    const ParsedRepoURL parsed = *m_parsed;
    const QString token = m_patInput;
    std::optional<QString> organization;
    if (parsed.provider == RemoteProviderType::azureDevOps) {
        // A typed organisation wins over the one in the address. If both are empty, the method
        // stops before the busy flag is set or a request is sent.
        organization = !m_azureOrgInput.isEmpty() ? m_azureOrgInput : parsed.organization.value_or(QString());
        if (organization->isEmpty()) {
            m_authError = u"Organização é obrigatória para Azure DevOps"_s;
            Q_EMIT changed();
            return;
        }
    }
    m_isAuthenticating = true;
    m_authError.reset();
    Q_EMIT changed();
    runThenApply(
        this, m_cancel,
        [parsed, token, organization] { return OAuthService::checkToken(parsed.provider, organization, token); },
        [this, token, organization](RemoteResult<QString> user) {
            m_isAuthenticating = false;
            if (!user) {
                m_authError = u"Token inválido: "_s + user.error().description();
                Q_EMIT changed();
                return;
            }
            addSignedInAccount(token, *user, organization);
        });
}

void QuickSetupWizardModel::startDeviceOAuth()
{
    if (m_isWaitingOAuth || m_isAuthenticating)
        return;
    // This stays set across both requests, the device code and the wait for approval. It is
    // cleared by `fail`, by addSignedInAccount() or by cancel().
    m_isWaitingOAuth = true;
    m_authError.reset();
    Q_EMIT changed();
    const QString clientId = m_explorer.githubClientId();
    const auto fail = [this](const RemoteGitError &error) {
        m_isWaitingOAuth = false;
        m_authError = u"Falha no login: "_s + error.description();
        Q_EMIT changed();
    };
    runThenApply(
        this, m_cancel, [clientId] { return OAuthService::requestDeviceCode(clientId); },
        [this, clientId, fail](RemoteResult<DeviceCodeResponse> code) {
            if (!code) {
                fail(code.error());
                return;
            }
            m_oauthUserCode = code->userCode;
            Q_EMIT changed();
            m_explorer.presentDeviceCode(*code);
            OAuthService::PollOptions options;
            // runThenApply() only discards a late answer; passing the token in the options gives
            // the polling itself the means to stop.
            options.cancel = m_cancel;
            runThenApply(
                this, m_cancel,
                [clientId, code = *code, options] { return OAuthService::awaitDeviceSignIn(clientId, code, options); },
                [this, fail](RemoteResult<std::pair<QString, QString>> signedIn) {
                    if (!signedIn) {
                        fail(signedIn.error());
                        return;
                    }
                    // The pair holds the token first and the user name second.
                    addSignedInAccount(signedIn->first, signedIn->second, std::nullopt);
                });
        });
}

void QuickSetupWizardModel::addSignedInAccount(const QString &token, const QString &username,
                                          const std::optional<QString> &organization)
{
    if (!m_parsed)
        return;
    const RemoteAccount account = RemoteAccount::signedIn(
        m_parsed->provider, RemoteProvider::displayName(m_parsed->provider) + u" - "_s + username, username, organization);
    // No account without its token: a refused store adds nothing and says why.
    if (const auto added = m_explorer.oauth().addAccount(account, token); !added) {
        m_isAuthenticating = false;
        m_isWaitingOAuth = false;
        m_authError = added.error();
        Q_EMIT changed();
        return;
    }
    m_explorer.accounts().refreshAccounts();
    // With this set, goNext() goes from the sign-in step straight to the clone, and performClone()
    // passes its guard.
    m_existingAccount = account;
    m_explorer.accounts().selectAccount(account);
    m_isAuthenticating = false;
    m_isWaitingOAuth = false;
    m_patInput.clear();
    setStep(QuickSetupStep::clone);
}

void QuickSetupWizardModel::performClone()
{
    if (!m_parsed || !m_existingAccount || m_isCloning)
        return;
    // The destination is checked before m_isCloning is set, so a refusal leaves the step ready for
    // another try.
    const auto destination = RemoteClone::destination(m_clonePath, m_parsed->repoName, m_explorer.homeFolder());
    if (!destination) {
        m_cloneError = u"Falha ao clonar: "_s + destination.error();
        Q_EMIT changed();
        return;
    }
    m_destination = *destination;
    m_isCloning = true;
    m_cloneError.reset();
    Q_EMIT changed();
    // Only the parent is created here: for "/home/ana/Developer/app" that is
    // "/home/ana/Developer". The last folder is left to the clone.
    const QString base = PathText::parentOf(*destination);
    if (!QDir().mkpath(base)) {
        m_isCloning = false;
        m_cloneError = u"Falha ao clonar: não foi possível criar a pasta %1"_s.arg(base);
        Q_EMIT changed();
        return;
    }
    const std::optional<QString> token = m_explorer.oauth().token(*m_existingAccount);
    // The callbacks must test this copy. cancel() puts a fresh token in m_cancel, so reading the
    // member later would make a stopped clone look active.
    const CancellationToken cancel = m_cancel;
    RemoteClone::start(
        this, m_parsed->cloneURL, *destination, token, m_parsed->provider,
        [this, cancel](const QString &text) {
            if (cancel.isCancelled())
                return;
            m_cloneProgress = text;
            Q_EMIT changed();
        },
        [this, cancel](const RemoteResult<void> &result) {
            if (cancel.isCancelled())
                return;
            m_isCloning = false;
            if (!result) {
                m_cloneError = u"Falha ao clonar: "_s + result.error().description();
                Q_EMIT changed();
                return;
            }
            // Set before the step changes, so whoever reacts to the done step already sees the
            // success.
            m_cloneSucceeded = true;
            setStep(QuickSetupStep::done);
        },
        cancel);
}

void QuickSetupWizardModel::cancel()
{
    m_cancel.cancel();
    // The old token is cancelled first, then replaced, so running tasks stop while later ones
    // start with a token that is not cancelled.
    m_cancel = CancellationToken();
    m_isWaitingOAuth = false;
    m_isAuthenticating = false;
    m_isCloning = false;
    Q_EMIT changed();
}

} // namespace orv

#include "moc_QuickSetupWizardModel.cpp"
