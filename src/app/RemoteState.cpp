/*
 * Creates the account, detector and inbox services the first time each is asked for and returns
 * the same instance afterwards. The accessors call one another, so a caller may start with
 * whichever it needs. Asking for the explorer's services creates the accounts and the detector,
 * but not the inbox.
 */
#include "app/RemoteState.h"

#include "config/KeychainStore.h"
#include "git/remote/GitConfigScanner.h"
#include "git/remote/OAuthService.h"
#include "git/remote/PRInboxService.h"
#include "git/remote/RepoTechDetector.h"

namespace orv {

RemoteState::RemoteState(QString homeDirectory, QObject *parent)
    : QObject(parent), m_homeDirectory(std::move(homeDirectory))
{
}

RemoteState::~RemoteState() = default;

OAuthService &RemoteState::oauth()
{
    // Made on first use: reading the accounts is a keyring call.
    if (!m_oauth) {
        // The registry is built on a reference to this store, so the store has to exist first.
        m_keychain = std::make_unique<KeychainStore>(QString::fromLatin1(OAuthService::kKeychainService));
        m_oauth = std::make_unique<OAuthService>(*m_keychain);
    }
    return *m_oauth;
}

RepoTechDetector &RemoteState::detector()
{
    if (!m_detector)
        m_detector = std::make_unique<RepoTechDetector>();
    return *m_detector;
}

PRInboxService &RemoteState::inbox()
{
    // Going through oauth() gives the inbox the same account registry the explorer uses.
    if (!m_inbox)
        m_inbox = std::make_unique<PRInboxService>(oauth());
    return *m_inbox;
}

RemoteExplorerServices RemoteState::explorerServices()
{
    RemoteExplorerServices services;
    // Plain pointers into this object, which keeps ownership, so the bundle must not be used after
    // it is gone.
    services.oauth = &oauth();
    services.detector = &detector();
    services.homeFolder = m_homeDirectory;
    // The closure holds its own copy of the home folder and does not refer back to this object.
    services.scanIdentities = [home = m_homeDirectory] { return GitConfigScanner(home).scanAll(); };
    return services;
}

RemoteExplorerViewModel *RemoteState::makeExplorerModel(RemoteExplorerServices services,
                                                        const std::optional<QString> &defaultClonePath, QObject *parent)
{
    auto *model = new RemoteExplorerViewModel(std::move(services), parent);
    model->setDefaultClonePath(defaultClonePath);
    return model;
}

} // namespace orv

#include "moc_RemoteState.cpp"
