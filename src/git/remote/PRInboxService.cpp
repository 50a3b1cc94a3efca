#include "git/remote/PRInboxService.h"

#include "git/remote/OAuthService.h"

namespace orv {

PRInboxService::PRInboxService(OAuthService &oauth, QObject *parent) : QObject(parent), m_oauth(oauth) {}
PRInboxService::~PRInboxService() = default;

void PRInboxService::loadInbox(const QList<Repository> &, std::optional<PRStatus>, int, QObject *,
                               std::function<void(const LoadResult &)> done)
{
    if (done)
        done({});
}

std::optional<QString> PRInboxService::parseGitHub(const QString &) { return std::nullopt; }
std::optional<std::pair<QString, QString>> PRInboxService::parseAzure(const QString &) { return std::nullopt; }

} // namespace orv
