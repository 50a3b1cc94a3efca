#include "app/RemoteState.h"

#include "config/KeychainStore.h"
#include "git/remote/OAuthService.h"
#include "git/remote/PRInboxService.h"
#include "git/remote/RepoTechDetector.h"

namespace orv {

RemoteState::RemoteState(QString keychainService, QObject *parent)
    : QObject(parent), m_keychainService(std::move(keychainService))
{
}

RemoteState::~RemoteState()
{
    // The inbox reads the registry: it goes first.
    m_inbox.reset();
    m_oauth.reset();
}

OAuthService &RemoteState::oauth()
{
    if (!m_oauth) {
        m_keychain = std::make_unique<KeychainStore>(m_keychainService);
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
    if (!m_inbox)
        m_inbox = std::make_unique<PRInboxService>(oauth());
    return *m_inbox;
}

} // namespace orv
