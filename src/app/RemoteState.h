#pragma once
// The remote accounts and what works on them for the whole run: the account registry
// (over the keyring service "com.vorda.orvoperator"), the technology detector and the
// pull-request inbox, each made on first use. The remote explorer window and the setup
// wizard get a fresh model from `makeExplorerModel`. GUI thread.
#include "git/remote/RemoteExplorerViewModel.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace orv {

class KeychainStore;
class OAuthService;
class PRInboxService;
class RepoTechDetector;

class RemoteState : public QObject {
    Q_OBJECT
public:
    // `homeDirectory` is where local identities are looked for and "~" of clone folders.
    explicit RemoteState(QString homeDirectory, QObject *parent = nullptr);
    ~RemoteState() override;

    OAuthService &oauth();
    RepoTechDetector &detector();
    PRInboxService &inbox();

    // The services of an explorer model; the view adds the desktop hooks (browser,
    // clipboard) before it makes the model.
    RemoteExplorerServices explorerServices();
    // A model owned by `parent` (the window), with the folder clones default to.
    RemoteExplorerViewModel *makeExplorerModel(RemoteExplorerServices services,
                                               const std::optional<QString> &defaultClonePath, QObject *parent);

private:
    QString m_homeDirectory;
    // Destroyed bottom-up: the services that use the keychain go before it.
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<OAuthService> m_oauth;
    std::unique_ptr<RepoTechDetector> m_detector;
    std::unique_ptr<PRInboxService> m_inbox;
};

} // namespace orv
