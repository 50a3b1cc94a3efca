#pragma once
// The one HTTP layer of the remote client. Calls block the calling thread while its
// own event loop runs, so they are made from worker threads; each thread gets its own
// QNetworkAccessManager. A token goes only into an Authorization header, only to the
// configured host of its service and only over https (plain http to the loopback
// address is let through for tests); redirects then stay on the same origin.
#include "git/remote/RemoteGitError.h"
#include "git/remote/RemoteRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace orv {

// The service hosts and the OAuth client id. Each is a build constant that an
// environment variable may replace (loopback fakes in tests):
// ORV_GITHUB_WEB_URL, ORV_GITHUB_API_URL, ORV_AZURE_DEVOPS_URL, ORV_GITHUB_CLIENT_ID.
namespace RemoteHosts {
QUrl githubWeb();   // https://github.com
QUrl githubApi();   // https://api.github.com
QUrl azureDevOps(); // https://dev.azure.com
QString githubClientId();
// The public host names that address parsers look for ("github.com", "dev.azure.com");
// never replaced, since they name where a repository lives, not where we send.
QString githubHostName();
QString azureHostName();
// The hosts that may receive a token of this service (API and web hosts).
bool isServiceUrl(const QUrl &url, RemoteProviderType provider);
bool isLoopback(const QUrl &url);
} // namespace RemoteHosts

struct RemoteHttpResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name, compared without case; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

struct RemoteHttpRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers; // set in order; a later one replaces
    QByteArray body;
    // The service whose token the headers carry, if any: the address must be its host.
    std::optional<RemoteProviderType> credentialsFor;
    std::chrono::milliseconds timeout{60'000};
};

namespace RemoteHTTP {

// One exchange; any HTTP status is a response. Transfer failures and time-outs are
// RemoteGitError::platform with Qt's text stripped of the address; a token bound for
// another host or a plain-http address is refused before anything is sent.
[[nodiscard]] RemoteResult<RemoteHttpResponse> send(const RemoteHttpRequest &request);

// The authenticated GET: "Accept: application/json", the service's Authorization
// ("Bearer <token>" or "Basic base64(':' + token)") when a token is given, then the
// caller's headers. 2xx returns the response; 404 notFound(url), 403
// rateLimitExceeded, 401 notAuthenticated, anything else apiFailed(status, body).
[[nodiscard]] RemoteResult<RemoteHttpResponse> request(const QString &url, const std::optional<QString> &token,
                                                       const QList<std::pair<QByteArray, QByteArray>> &headers,
                                                       RemoteProviderType provider);

// The Authorization value of a token for a service.
QByteArray authorization(const QString &token, RemoteProviderType provider);

} // namespace RemoteHTTP

} // namespace orv
