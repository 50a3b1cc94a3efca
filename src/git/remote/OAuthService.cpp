/*
 * Keeps the list of remote accounts in step with the keyring and runs the blocking sign-in
 * requests that yield their tokens. The constructor loads the list; a failed load sets
 * m_loadProblem, which then blocks adding and saving. The sign-in half is static and touches no
 * registry state: a device code is requested, then polled for a token, and the token is used to
 * look up a login name. A pasted token skips the polling and goes straight to the check for its
 * provider. Storing the result is a separate step through addAccount.
 */
#include "git/remote/OAuthService.h"

#include "config/KeychainStore.h"
#include "git/remote/RemoteHTTP.h"
#include "git/remote/RemoteWire.h"

#include <QJsonDocument>
#include <QThread>

namespace orv {

using namespace RemoteWire;

OAuthService::OAuthService(KeychainStore &keychain, QObject *parent) : QObject(parent), m_keychain(keychain)
{
    load();
}

OAuthService::~OAuthService() = default;

// An absent item is normal and leaves an empty list with no problem text, while a read or decode
// failure also fills m_loadProblem. No signal is emitted: this runs inside the constructor, before
// anyone can connect.
void OAuthService::load()
{
    const auto stored = m_keychain.getItem(QString::fromLatin1(kAccountsKey));
    if (!stored) {
        m_loadProblem = QStringLiteral("Não foi possível ler as contas remotas do chaveiro: ") + stored.error().reason();
        return;
    }
    if (!stored->has_value())
        return;
    auto accounts = decodeRemoteAccounts(stored->value().toUtf8());
    if (!accounts) {
        // Left as it is: the next save would replace what the user may still recover.
        m_loadProblem = QStringLiteral("As contas remotas salvas não puderam ser lidas e foram mantidas como estão. "
                                       "Nenhuma alteração será salva até o item \"remote_accounts\" ser corrigido ou "
                                       "removido do chaveiro.");
        return;
    }
    m_accounts = *accounts;
}

std::optional<QString> OAuthService::token(const RemoteAccount &account) const
{
    // Two layers are unwrapped: the outer one says whether the keyring could be read, the inner
    // one whether the item exists. Both misses give nullopt, so a caller cannot tell them apart.
    const auto value = m_keychain.getItem(account.tokenKey());
    if (!value || !value->has_value())
        return std::nullopt;
    return **value;
}

std::expected<void, QString> OAuthService::saveAccounts()
{
    if (!m_loadProblem.isEmpty())
        return std::unexpected(m_loadProblem);
    // The whole list is one item and is rewritten on each save, so m_accounts must already be in
    // its final state here.
    const auto written = m_keychain.setItem(QString::fromLatin1(kAccountsKey), QString::fromUtf8(encodeRemoteAccounts(m_accounts)));
    if (!written)
        return std::unexpected(QStringLiteral("Não foi possível salvar as contas remotas: ") + written.error().reason());
    return {};
}

std::expected<void, QString> OAuthService::addAccount(const RemoteAccount &account, const QString &token)
{
    // Tested here as well as in saveAccounts, so that a blocked registry does not gain a token
    // item that no saved account refers to.
    if (!m_loadProblem.isEmpty())
        return std::unexpected(m_loadProblem);
    const auto stored = m_keychain.setItem(account.tokenKey(), token);
    if (!stored)
        return std::unexpected(QStringLiteral("Não foi possível guardar o token: ") + stored.error().reason());
    m_accounts.append(account);
    auto saved = saveAccounts();
    // The token was written first, so a failed token write leaves the list untouched. When the
    // list cannot be saved, removeLast takes off exactly the record appended above and its token
    // item is deleted with it.
    if (!saved) {
        m_accounts.removeLast();
        (void)m_keychain.deleteItem(account.tokenKey());
        return saved;
    }
    // Emitted only once both the token and the list are stored, so listeners do not see an account
    // that is about to be rolled back.
    Q_EMIT accountsChanged();
    return {};
}

std::expected<void, QString> OAuthService::removeAccount(const RemoteAccount &account)
{
    (void)m_keychain.deleteItem(account.tokenKey());
    // Matching is by id alone, so the caller's copy may differ in other fields, and duplicates
    // with the same id go together.
    m_accounts.removeIf([&](const RemoteAccount &a) { return a.id == account.id; });
    // Views follow the list in memory, which has already shrunk; a failed save shows up only in
    // the returned error.
    Q_EMIT accountsChanged();
    return saveAccounts();
}

namespace {

RemoteHttpRequest jsonPost(const QString &path, const QJsonObject &body)
{
    RemoteHttpRequest request;
    // The base loses its trailing slash because the path brings its own leading one, giving
    // exactly one slash between them.
    request.url = QUrl(RemoteHosts::githubWeb().toString(QUrl::StripTrailingSlash) + path);
    request.method = "POST";
    // Accept matters: GitHub's OAuth endpoints answer in form encoding unless JSON is asked for,
    // and pollForToken reads JSON only.
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return request;
}

// A JSON object's members, or a form-encoded reply's pairs, as JSON values.
QJsonObject replyTable(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Only a JSON object counts. An array or a parse error falls through to the form-encoded
    // reading.
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();
    QJsonObject table;
    // Bytes that are not UTF-8 give an empty table, which requestDeviceCode then reports as a
    // decoding failure because its fields are missing.
    const auto text = strictUtf8(body);
    if (!text)
        return table;
    for (const QString &piece : text->split(QLatin1Char('&'))) {
        const QStringList parts = piece.split(QLatin1Char('='));
        // A pair must split into exactly two parts: "error=access_denied" is kept, while "flag"
        // and "a=b=c" are dropped. Splitting comes before percent-decoding, so an encoded & or =
        // inside a value cannot break the pair apart.
        if (parts.size() != 2)
            continue;
        table.insert(parts[0], QUrl::fromPercentEncoding(parts[1].toUtf8()));
    }
    return table;
}

} // namespace

RemoteResult<DeviceCodeResponse> OAuthService::requestDeviceCode(const QString &clientId)
{
    auto response = RemoteHTTP::send(jsonPost(QStringLiteral("/login/device/code"),
                                              {{QStringLiteral("client_id"), clientId},
                                               {QStringLiteral("scope"), QStringLiteral("repo read:org read:user")}}));
    if (!response)
        return std::unexpected(response.error());
    // Decoded before the status test because both the status error and the final decoding error
    // quote the reply.
    const auto text = strictUtf8(response->body);
    if (response->status != 200)
        return std::unexpected(RemoteGitError::apiFailed(
            response->status, QStringLiteral("GitHub retornou status %1. Verifique se o OAuth Client ID é válido. ")
                                      .arg(response->status)
                                  + text.value_or(QString()).left(200)));
    const QJsonObject table = replyTable(response->body);
    // A refusal can arrive with status 200 and an error member in the body, so this test is needed
    // even after the status check. The description is preferred, and the bare error code is used
    // when there is none.
    if (table.value(QLatin1String("error")).isString()) {
        const QJsonValue description = table.value(QLatin1String("error_description"));
        return std::unexpected(RemoteGitError::apiFailed(
            response->status, QStringLiteral("GitHub OAuth: ")
                                  + (description.isString() ? description.toString()
                                                            : table.value(QLatin1String("error")).toString())));
    }
    const QJsonValue deviceCode = table.value(QLatin1String("device_code"));
    const QJsonValue userCode = table.value(QLatin1String("user_code"));
    const QJsonValue verification = table.value(QLatin1String("verification_uri"));
    // StrictMode rejects malformed addresses instead of repairing them. The scheme test below is
    // still needed: "example.org/device" parses as a valid relative URL but could not be opened in
    // a browser.
    const QUrl verificationUrl(verification.toString(), QUrl::StrictMode);
    if (deviceCode.isString() && userCode.isString() && verification.isString() && verificationUrl.isValid()
        && !verificationUrl.scheme().isEmpty()) {
        const QJsonValue interval = table.value(QLatin1String("interval"));
        // An interval that is missing or not a JSON number becomes 5 seconds, the same default as
        // in DeviceCodeResponse.
        return DeviceCodeResponse{deviceCode.toString(), userCode.toString(), verificationUrl,
                                  interval.isDouble() ? interval.toInt() : 5};
    }
    return std::unexpected(RemoteGitError::decodingFailed(
        QStringLiteral("Device code response inválida. Verifique o Client ID OAuth. Resposta: ")
        + (text ? text->left(300) : QStringLiteral("vazio"))));
}

RemoteResult<QString> OAuthService::pollForToken(const QString &clientId, const QString &deviceCode, int interval,
                                                 const PollOptions &options)
{
    // The built-in wait sleeps in 50 ms slices, so a cancel is noticed within about one slice
    // rather than after the whole gap. A caller's own wait function replaces it entirely and must
    // watch for cancellation itself.
    const auto wait = [&](std::chrono::milliseconds gap) {
        if (options.wait) {
            options.wait(gap);
            return;
        }
        const auto end = std::chrono::steady_clock::now() + gap;
        while (!options.cancel.isCancelled() && std::chrono::steady_clock::now() < end)
            QThread::msleep(50);
    };
    const auto cancelled = [] { return RemoteGitError::platform(QStringLiteral("Operação cancelada")); };
    for (int polls = 0;;) {
        // The wait comes before the first request too, since the user needs time to enter the
        // code. A negative interval counts as zero.
        wait(std::chrono::seconds(qMax(0, interval)));
        // Checked right after the wait, because a wait cut short by a cancel returns just like a
        // finished one and would otherwise lead to another request.
        if (options.cancel.isCancelled())
            return std::unexpected(cancelled());
        auto response = RemoteHTTP::send(jsonPost(
            QStringLiteral("/login/oauth/access_token"),
            {{QStringLiteral("client_id"), clientId},
             {QStringLiteral("device_code"), deviceCode},
             {QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")}}));
        if (!response)
            return std::unexpected(response.error());
        auto json = parseJson(response->body);
        if (!json)
            return std::unexpected(json.error());
        // The outcome is read from the body, not from the HTTP status. A reply with neither a
        // token nor an error counts as still pending and uses up one poll.
        const QJsonObject object = json->toObject();
        const QJsonValue token = object.value(QLatin1String("access_token"));
        if (token.isString())
            return token.toString();
        const QJsonValue error = object.value(QLatin1String("error"));
        if (error.isString()) {
            // slow_down and authorization_pending keep the loop going, while expired_token and
            // access_denied end it as notAuthenticated. Another code ends it as apiFailed, with
            // the code as text and 0 in place of an HTTP status.
            const QString code = error.toString();
            if (code == QLatin1String("slow_down"))
                wait(std::chrono::seconds(5));
            else if (code == QLatin1String("expired_token") || code == QLatin1String("access_denied"))
                return std::unexpected(RemoteGitError::notAuthenticated());
            else if (code != QLatin1String("authorization_pending"))
                return std::unexpected(RemoteGitError::apiFailed(0, code));
        }
        // Counted after the request, so one poll is made even when maxPolls is zero. With an
        // interval of 5 and the default 60 polls, the waits alone add up to 300 seconds before
        // giving up.
        if (++polls >= options.maxPolls)
            return std::unexpected(RemoteGitError::notAuthenticated());
    }
}

RemoteResult<QString> OAuthService::fetchGitHubUsername(const QString &token)
{
    auto response = RemoteHTTP::request(RemoteHosts::githubApi().toString(QUrl::StripTrailingSlash)
                                            + QStringLiteral("/user"),
                                        token, {}, RemoteProviderType::github);
    if (!response)
        return std::unexpected(response.error());
    auto json = parseJson(response->body);
    if (!json)
        return std::unexpected(json.error());
    const QJsonValue login = json->toObject().value(QLatin1String("login"));
    // toObject turns an array or a plain value into an empty object, so the isObject test only
    // makes explicit what the missing login would also reveal.
    if (!json->isObject() || !login.isString())
        return std::unexpected(RemoteGitError::decodingFailed(QStringLiteral("Não foi possível obter username")));
    return login.toString();
}

QString OAuthService::normalizeAzureOrganization(const QString &text, bool ignoreHostCase)
{
    QString org = text.trimmed();
    // The slash is part of the marker, so the organisation starts right after it: "HOST/acme/web"
    // becomes "acme/web" here and "acme" after the cut below. Text without the host is taken to
    // begin with the organisation, so "acme" and "acme/web" both give "acme".
    const QString marker = RemoteHosts::azureHostName() + QLatin1Char('/');
    const qsizetype at = org.indexOf(marker, 0, ignoreHostCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    if (at >= 0)
        org = org.mid(at + marker.size());
    const qsizetype slash = org.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        org = org.left(slash);
    return org;
}

RemoteResult<QString> OAuthService::checkToken(RemoteProviderType provider, const std::optional<QString> &organization,
                                               const QString &token)
{
    // A missing organisation becomes an empty string, which validateAzureToken refuses before
    // sending a request.
    return provider == RemoteProviderType::azureDevOps ? validateAzureToken(organization.value_or(QString()), token)
                                                       : fetchGitHubUsername(token);
}

RemoteResult<std::pair<QString, QString>> OAuthService::awaitDeviceSignIn(const QString &clientId,
                                                                         const DeviceCodeResponse &code,
                                                                         const PollOptions &options)
{
    auto token = pollForToken(clientId, code.deviceCode, code.interval, options);
    if (!token)
        return std::unexpected(token.error());
    // Both steps must succeed. If the login lookup fails, the token just obtained is not returned,
    // and the caller has to start the sign-in again.
    auto user = fetchGitHubUsername(*token);
    if (!user)
        return std::unexpected(user.error());
    // Token first, login second: both are QString, so swapping them would still compile.
    return std::pair{*token, *user};
}

RemoteResult<QString> OAuthService::validateAzureToken(const QString &organization, const QString &token)
{
    const QString org = normalizeAzureOrganization(organization, true);
    const QString root = RemoteHosts::azureDevOps().toString(QUrl::StripTrailingSlash) + QLatin1Char('/');
    // Tried in this order, moving on only when the server rejects a version as a preview. Other
    // replies end the loop at once.
    const QStringList versions{QStringLiteral("7.1-preview.1"), QStringLiteral("7.2-preview.1"), QStringLiteral("6.0"),
                               QStringLiteral("5.0")};
    for (qsizetype i = 0; i < versions.size(); ++i) {
        // The organisation is one encoded path segment: typed text cannot reach another path.
        const QUrl url(root + encodePiece(org) + QStringLiteral("/_apis/connectionData?api-version=") + versions[i],
                       QUrl::StrictMode);
        if (!url.isValid() || org.isEmpty())
            return std::unexpected(RemoteGitError::networkError(QStringLiteral("URL inválida (org='%1')").arg(org)));
        RemoteHttpRequest request;
        request.url = url;
        request.headers = {{"Authorization", RemoteHTTP::authorization(token, RemoteProviderType::azureDevOps)},
                           {"Accept", "application/json"}};
        request.credentialsFor = RemoteProviderType::azureDevOps;
        auto response = RemoteHTTP::send(request);
        if (!response)
            return std::unexpected(response.error());
        const int status = response->status;
        // A body that is not UTF-8 is treated as empty, so it cannot match the preview text and is
        // reported as an empty body below.
        const QString body = strictUtf8(response->body).value_or(QString());
        // The last version is excluded from the retry, so its 400 reply reaches the error messages
        // below instead of running off the end of the loop.
        if (status == 400 && body.contains(QLatin1String("under preview")) && i + 1 < versions.size())
            continue;
        if (status == 200) {
            auto json = parseJson(response->body);
            if (!json)
                return std::unexpected(json.error());
            // Each toObject gives an empty object when its level is missing, so a reply of another
            // shape needs no separate checks. The organisation name is then returned in place of
            // the account name.
            const QJsonValue name = json->toObject()
                                        .value(QLatin1String("authenticatedUser"))
                                        .toObject()
                                        .value(QLatin1String("properties"))
                                        .toObject()
                                        .value(QLatin1String("Account"))
                                        .toObject()
                                        .value(QLatin1String("$value"));
            return name.isString() ? name.toString() : org;
        }
        QString message;
        // The HTML case has to come before the plain 404 test, which would match it too.
        if (status == 404 && response->header("Content-Type").contains("text/html"))
            message = QStringLiteral("404 — organização '%1' não existe ou exige login pelo navegador. Confirme em ")
                          .arg(org)
                      + root + org;
        else if (status == 404)
            message = QStringLiteral("404 — endpoint não encontrado para org '%1'. Verifique o nome da organização.")
                          .arg(org);
        else if (status == 403)
            message = QStringLiteral("403 Forbidden — token válido mas sem permissão na organização '%1'. Confira se o "
                                     "PAT foi gerado dentro dessa org.")
                          .arg(org);
        else if (status == 401)
            message = QStringLiteral("401 Unauthorized — token inválido, expirado ou sem o scope necessário (precisa "
                                     "Code: Read, no mínimo).");
        else if (status == 203)
            message = QStringLiteral("203 — Azure devolveu página de login HTML (token rejeitado silenciosamente). "
                                     "Confirme o PAT.");
        else {
            // Trimmed before the cut, so leading blanks do not use up the 240 characters and a
            // body of whitespace alone counts as empty.
            const QString trimmed = body.trimmed().left(240);
            message = QStringLiteral("HTTP %1. Resposta: ").arg(status)
                      + (trimmed.isEmpty() ? QStringLiteral("(corpo vazio)") : trimmed);
        }
        return std::unexpected(RemoteGitError::apiFailed(status, message));
    }
    return std::unexpected(RemoteGitError::networkError(QStringLiteral("URL inválida (org='%1')").arg(org)));
}

} // namespace orv

#include "moc_OAuthService.cpp"
