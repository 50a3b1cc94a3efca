#include "git/remote/RemoteClone.h"

namespace orv::RemoteClone {

RemoteResult<void> cloneRepository(const QString &, const QString &, const std::optional<QString> &,
                                   RemoteProviderType, const ProgressHandler &, const CancellationToken &)
{
    return std::unexpected(RemoteGitError::apiFailed(1, QStringLiteral("git clone falhou")));
}

std::expected<QString, QString> destination(const QString &base, const QString &name)
{
    return base + QLatin1Char('/') + name;
}

} // namespace orv::RemoteClone
