#pragma once
// The setup wizard's state and flow: a pasted address, then an account (one already
// configured for it, a browser device sign-in or a token), then the clone into a chosen
// folder, then done. Works on the remote explorer's model and its account registry.
// Sign-ins and the clone run on worker threads; their answers reach only a wizard that
// still exists, and one that was closed (cancel()) opens, copies and adds nothing. One
// sign-in and one clone at a time. GUI thread.
#include "git/remote/ModelField.h"
#include "platform/Cancellation.h"
#include "ui/cockpit/ParsedRepoURL.h"

#include <QObject>
#include <QString>

#include <optional>

namespace orv {

class RemoteExplorerViewModel;

enum class QuickSetupStep { pasteURL = 0, authenticate = 1, clone = 2, done = 3 };

class QuickSetupWizardModel : public QObject {
    Q_OBJECT
public:
    enum class AuthMethod { deviceOAuth, pat };
    static QString title(AuthMethod method); // "Login pelo Navegador", "Personal Access Token"

    explicit QuickSetupWizardModel(RemoteExplorerViewModel &explorer, QObject *parent = nullptr);
    ~QuickSetupWizardModel() override;

    RemoteExplorerViewModel &explorer() const { return m_explorer; }
    QuickSetupStep step() const { return m_step; }
    QString rawURL() const { return m_rawURL; }
    void setRawURL(const QString &text) { setModelField(*this, m_rawURL, text); }
    const std::optional<ParsedRepoURL> &parsed() const { return m_parsed; }
    bool parseError() const { return m_parseError; }
    AuthMethod authMethod() const { return m_authMethod; }
    void setAuthMethod(AuthMethod method) { setModelField(*this, m_authMethod, method); }
    QString patInput() const { return m_patInput; }
    void setPatInput(const QString &token) { setModelField(*this, m_patInput, token); }
    QString azureOrgInput() const { return m_azureOrgInput; }
    void setAzureOrgInput(const QString &org) { setModelField(*this, m_azureOrgInput, org); }
    std::optional<QString> oauthUserCode() const { return m_oauthUserCode; }
    bool isWaitingOAuth() const { return m_isWaitingOAuth; }
    bool isAuthenticating() const { return m_isAuthenticating; }
    std::optional<QString> authError() const { return m_authError; }
    const std::optional<RemoteAccount> &existingAccount() const { return m_existingAccount; }
    QString clonePath() const { return m_clonePath; }
    void setClonePath(const QString &path) { setModelField(*this, m_clonePath, path); }
    bool isCloning() const { return m_isCloning; }
    QString cloneProgress() const { return m_cloneProgress; }
    std::optional<QString> cloneError() const { return m_cloneError; }
    bool cloneSucceeded() const { return m_cloneSucceeded; }
    // The folder the clone creates, once it is known to be valid.
    QString destination() const { return m_destination; }

    QString nextButtonLabel() const;
    bool canAdvance() const;

    void tryParse();
    void goNext();
    void goBack();
    void checkExistingAccount(const ParsedRepoURL &parsed);
    void authenticateWithPAT();
    void startDeviceOAuth();
    void performClone();
    // The sheet closed: a waiting sign-in and a running clone stop; nothing of theirs
    // is added or opened afterwards.
    void cancel();

Q_SIGNALS:
    void changed();
    // The wizard asks to be closed ("Fechar" on the done step).
    void closeRequested();

private:
    void addSignedInAccount(const QString &token, const QString &username, const std::optional<QString> &organization);
    void setStep(QuickSetupStep step) { setModelField(*this, m_step, step); }

    RemoteExplorerViewModel &m_explorer;
    QuickSetupStep m_step = QuickSetupStep::pasteURL;
    QString m_rawURL;
    std::optional<ParsedRepoURL> m_parsed;
    bool m_parseError = false;
    AuthMethod m_authMethod = AuthMethod::deviceOAuth;
    QString m_patInput;
    QString m_azureOrgInput;
    std::optional<QString> m_oauthUserCode;
    bool m_isWaitingOAuth = false;
    bool m_isAuthenticating = false;
    std::optional<QString> m_authError;
    std::optional<RemoteAccount> m_existingAccount;
    QString m_clonePath;
    bool m_isCloning = false;
    QString m_cloneProgress;
    std::optional<QString> m_cloneError;
    bool m_cloneSucceeded = false;
    QString m_destination;
    CancellationToken m_cancel;
};

} // namespace orv
