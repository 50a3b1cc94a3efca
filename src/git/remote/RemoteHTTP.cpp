#include "git/remote/RemoteHTTP.h"

namespace orv {

QByteArray RemoteHttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace RemoteHosts {
QUrl githubWeb() { return QUrl(QStringLiteral("https://github.com")); }
QUrl githubApi() { return QUrl(QStringLiteral("https://api.github.com")); }
QUrl azureDevOps() { return QUrl(QStringLiteral("https://dev.azure.com")); }
QString githubClientId() { return {}; }
QString githubHostName() { return QStringLiteral("github.com"); }
QString azureHostName() { return QStringLiteral("dev.azure.com"); }
bool isServiceUrl(const QUrl &, RemoteProviderType) { return false; }
bool isLoopback(const QUrl &) { return false; }
} // namespace RemoteHosts

namespace RemoteHTTP {
RemoteResult<RemoteHttpResponse> send(const RemoteHttpRequest &)
{
    return std::unexpected(RemoteGitError::networkError(QStringLiteral("not built")));
}
RemoteResult<RemoteHttpResponse> request(const QString &url, const std::optional<QString> &,
                                         const QList<std::pair<QByteArray, QByteArray>> &, RemoteProviderType)
{
    return std::unexpected(RemoteGitError::networkError(url));
}
QByteArray authorization(const QString &, RemoteProviderType) { return {}; }
} // namespace RemoteHTTP

} // namespace orv
