#pragma once
// The remote accounts of the run and what serves them: the account registry over the
// keyring, the technology detector whose results last for the run, and the pull-request
// inbox of the cockpit's repositories. Each is made on first use, so a run that never
// opens the remote explorer never asks the keyring. GUI thread.
#include <QObject>
#include <QString>

#include <memory>

namespace orv {

class KeychainStore;
class OAuthService;
class PRInboxService;
class RepoTechDetector;

class RemoteState : public QObject {
    Q_OBJECT
public:
    // `keychainService`: the keyring service of the accounts and tokens.
    explicit RemoteState(QString keychainService, QObject *parent = nullptr);
    ~RemoteState() override;

    OAuthService &oauth();
    RepoTechDetector &detector();
    PRInboxService &inbox();

private:
    QString m_keychainService;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<OAuthService> m_oauth;
    std::unique_ptr<RepoTechDetector> m_detector;
    std::unique_ptr<PRInboxService> m_inbox;
};

} // namespace orv
