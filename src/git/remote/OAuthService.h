#pragma once
// The one registry of remote accounts: the list lives in the keyring item
// "remote_accounts" (a JSON array), each token in "remote_token_" + the account's
// upper-case id. GUI thread for the list; the sign-in calls below are blocking and
// belong on worker threads.
//
// An item that cannot be read or decoded is never overwritten: the registry starts
// empty, reports `loadProblem()` and refuses to save until the user removes the item
// by hand, so the stored bytes survive. An account is only added with its token.
#include "git/remote/RemoteGitError.h"
#include "git/remote/RemoteRecords.h"
#include "platform/Cancellation.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <utility>

namespace orv {

class KeychainStore;

struct DeviceCodeResponse {
    QString deviceCode;
    QString userCode;
    QUrl verificationURL;
    int interval = 5;
};

class OAuthService : public QObject {
    Q_OBJECT
public:
    static constexpr char kAccountsKey[] = "remote_accounts";
    static constexpr char kKeychainService[] = "com.vorda.orvoperator";

    // Loads the list from the keyring now.
    explicit OAuthService(KeychainStore &keychain, QObject *parent = nullptr);
    ~OAuthService() override;

    KeychainStore &keychain() const { return m_keychain; }
    const QList<RemoteAccount> &accounts() const { return m_accounts; }
    // Why the stored list was not read ("" when it was), shown where accounts are listed.
    QString loadProblem() const { return m_loadProblem; }

    // The account's token; nothing when the item is missing or unreadable.
    std::optional<QString> token(const RemoteAccount &account) const;

    // Stores the token, then appends the account and saves the list. Either failure
    // undoes the other and returns the text to show.
    [[nodiscard]] std::expected<void, QString> addAccount(const RemoteAccount &account, const QString &token);
    // Deletes the token item (a missing one is fine), drops every record with that id
    // and saves.
    [[nodiscard]] std::expected<void, QString> removeAccount(const RemoteAccount &account);
    [[nodiscard]] std::expected<void, QString> saveAccounts();

    // --- sign-in requests: blocking, worker threads ---

    // POST /login/device/code on the GitHub web host.
    [[nodiscard]] static RemoteResult<DeviceCodeResponse> requestDeviceCode(const QString &clientId);

    struct PollOptions {
        CancellationToken cancel;
        // Waits that long or until cancelled; the default sleeps on the calling thread.
        std::function<void(std::chrono::milliseconds)> wait;
        int maxPolls = 60;
    };
    // Polls /login/oauth/access_token until the user approves (the token), refuses or
    // the code expires (notAuthenticated), or 60 polls have gone by.
    [[nodiscard]] static RemoteResult<QString> pollForToken(const QString &clientId, const QString &deviceCode,
                                                            int interval, const PollOptions &options);
    // GET /user: the JSON "login". A reply without one is decodingFailed.
    [[nodiscard]] static RemoteResult<QString> fetchGitHubUsername(const QString &token);
    // Proves the personal access token on the organisation; the account name to show.
    [[nodiscard]] static RemoteResult<QString> validateAzureToken(const QString &organization, const QString &token);
    // A pasted token proved with its service: GitHub's login, or the Azure DevOps answer
    // on `organization` (which Azure DevOps needs).
    [[nodiscard]] static RemoteResult<QString> checkToken(RemoteProviderType provider,
                                                          const std::optional<QString> &organization,
                                                          const QString &token);
    // The device sign-in after its code was shown: the token once the user approves, and
    // the login it belongs to; the first failure of either.
    [[nodiscard]] static RemoteResult<std::pair<QString, QString>>
    awaitDeviceSignIn(const QString &clientId, const DeviceCodeResponse &code, const PollOptions &options);

    // Trims, keeps what follows "<azure host>/" (letter case ignored when asked) and
    // what precedes the next "/".
    static QString normalizeAzureOrganization(const QString &text, bool ignoreHostCase);

Q_SIGNALS:
    void accountsChanged();

private:
    void load();

    KeychainStore &m_keychain;
    QList<RemoteAccount> m_accounts;
    QString m_loadProblem;
};

} // namespace orv
