/*
 * Sends blocking HTTP requests over Qt's asynchronous network classes and decides which addresses
 * may receive a token. request() parses the address, builds the headers and marks the request with
 * the token's service; send() checks that mark against the service hosts, runs the exchange in a
 * local event loop and returns the raw response. request() then turns statuses outside 2xx into
 * errors. The hosts are read from the environment on each call, so the check and the addresses
 * built from them follow the same settings.
 */
#include "git/remote/RemoteHTTP.h"

#include "git/remote/RemoteWire.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>
#include <QTimer>

namespace orv {

QByteArray RemoteHttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace RemoteHosts {

namespace {
QUrl fromEnvironment(const char *name, const char *fallback)
{
    const QByteArray value = qgetenv(name);
    QUrl url(QString::fromUtf8(value.isEmpty() ? QByteArray(fallback) : value));
    if (!url.isValid() || url.host().isEmpty())
        url = QUrl(QString::fromLatin1(fallback));
    url.setPath({});
    return url;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const int defaultPort = a.scheme() == QLatin1String("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(defaultPort) == b.port(defaultPort);
}
} // namespace

QUrl githubWeb()
{
    return fromEnvironment("ORV_GITHUB_WEB_URL", "https://github.com");
}

QUrl githubApi()
{
    return fromEnvironment("ORV_GITHUB_API_URL", "https://api.github.com");
}

QUrl azureDevOps()
{
    return fromEnvironment("ORV_AZURE_DEVOPS_URL", "https://dev.azure.com");
}

QString githubClientId()
{
    // The application's registered OAuth app; a build constant unless the build sets one.
#ifdef ORV_GITHUB_CLIENT_ID
    const QString builtIn = QStringLiteral(ORV_GITHUB_CLIENT_ID);
#else
    const QString builtIn = QStringLiteral("Ov23liOrvaneTerm0001");
#endif
    // The macro of this name acts at build time, the variable at run time, and the variable wins
    // unless it is empty.
    const QByteArray value = qgetenv("ORV_GITHUB_CLIENT_ID");
    return value.isEmpty() ? builtIn : QString::fromUtf8(value);
}

QString githubHostName()
{
    return QStringLiteral("github.com");
}

QString azureHostName()
{
    return QStringLiteral("dev.azure.com");
}

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    // Whole names are compared, so another 127.x address does not count. QUrl gives an IPv6 host
    // without its brackets, hence "::1".
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

bool isServiceUrl(const QUrl &url, RemoteProviderType provider)
{
    const bool secure = url.scheme() == QLatin1String("https")
                        || (url.scheme() == QLatin1String("http") && isLoopback(url));
    if (!secure)
        return false;
    if (provider == RemoteProviderType::azureDevOps)
        return sameOrigin(url, azureDevOps());
    // GitHub has two origins because sign-in pages and the API live on different hosts.
    return sameOrigin(url, githubApi()) || sameOrigin(url, githubWeb());
}

} // namespace RemoteHosts

namespace RemoteHTTP {

namespace {

// A QNetworkAccessManager may be used only from the thread it belongs to, so each thread creates
// its own on first use. QThreadStorage owns the pointer and deletes it when the thread ends.
QNetworkAccessManager &threadManager()
{
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}

} // namespace

RemoteResult<RemoteHttpResponse> send(const RemoteHttpRequest &request)
{
    const QUrl &url = request.url;
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    if (!url.isValid() || !web || url.host().isEmpty())
        return std::unexpected(RemoteGitError::networkError(QStringLiteral("URL inválida: ") + url.toString()));
    // This comes before the request is built, so a refused address never sees the token. The
    // message names the host alone and leaves out the path and query.
    if (request.credentialsFor && !RemoteHosts::isServiceUrl(url, *request.credentialsFor))
        return std::unexpected(
            RemoteGitError::networkError(QStringLiteral("endereço fora do serviço da conta: ") + url.host()));

    QNetworkRequest networkRequest(url);
    networkRequest.setTransferTimeout(int(request.timeout.count()));
    // A token must not follow a redirect to another origin.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.credentialsFor ? QNetworkRequest::SameOriginRedirectPolicy
                                                       : QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkAccessManager &manager = threadManager();
    QNetworkReply *reply = nullptr;
    // The body is passed on for other methods; a GET ignores request.body.
    if (request.method == "GET")
        reply = manager.get(networkRequest);
    else
        reply = manager.sendCustomRequest(networkRequest, request.method, request.body);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply may already be finished here, and its signal would then not come again to end the
    // loop.
    if (!reply->isFinished())
        loop.exec();

    // Qt reports an error for a 404 as well, so the status attribute decides instead of the error
    // code: with a status there was an HTTP answer, without one the transfer itself failed.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        // Qt's text may name the address; keep only the host.
        QString text = reply->errorString();
        text.replace(url.toString(), url.host());
        reply->deleteLater();
        return std::unexpected(RemoteGitError::platform(text));
    }
    RemoteHttpResponse response;
    response.status = statusAttribute.toInt();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    response.body = reply->readAll();
    // The reply belongs to the caller of the manager, so both ways out release it, after its text,
    // headers and body have been copied.
    reply->deleteLater();
    return response;
}

QByteArray authorization(const QString &token, RemoteProviderType provider)
{
    // Basic authentication joins user name and password with a colon; the name stays empty here. A
    // token "abc" becomes ":abc" and is sent as "Basic OmFiYw==".
    if (provider == RemoteProviderType::azureDevOps)
        return "Basic " + QByteArray(QByteArray(":") + token.toUtf8()).toBase64();
    return "Bearer " + token.toUtf8();
}

RemoteResult<RemoteHttpResponse> request(const QString &url, const std::optional<QString> &token,
                                         const QList<std::pair<QByteArray, QByteArray>> &headers,
                                         RemoteProviderType provider)
{
    // Strict mode rejects malformed addresses that QUrl's default tolerant mode would quietly
    // repair.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
        return std::unexpected(RemoteGitError::networkError(QStringLiteral("URL inválida: ") + url));

    RemoteHttpRequest http;
    http.url = parsed;
    QList<std::pair<QByteArray, QByteArray>> all{{"Accept", "application/json"}};
    if (token) {
        all.append({"Authorization", authorization(*token, provider)});
        // This mark turns on both the host check and the same-origin redirect policy in send(). A
        // token added to the headers without it would get neither.
        http.credentialsFor = provider;
    }
    for (const auto &header : headers) {
        // A caller's header replaces one of the same name.
        all.removeIf([&](const auto &existing) { return existing.first.compare(header.first, Qt::CaseInsensitive) == 0; });
        all.append(header);
    }
    http.headers = all;

    auto response = send(http);
    if (!response)
        return response;
    const int status = response->status;
    if (status >= 200 && status <= 299)
        return response;
    if (status == 404)
        return std::unexpected(RemoteGitError::notFound(url));
    if (status == 403)
        return std::unexpected(RemoteGitError::rateLimitExceeded());
    if (status == 401)
        return std::unexpected(RemoteGitError::notAuthenticated());
    // When strictUtf8 yields no text for the body, the error still carries the status, with an
    // empty payload.
    return std::unexpected(RemoteGitError::apiFailed(status, RemoteWire::strictUtf8(response->body).value_or(QString())));
}

} // namespace RemoteHTTP

} // namespace orv
