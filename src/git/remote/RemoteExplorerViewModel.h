#pragma once
// The state behind the remote explorer window, its sheets and the setup wizard: one
// hub (the current account, the client built for it, the toast) and four parts that
// the views bind to: accounts and sign-in, the repository list, cloning and the
// repository detail. Everything here lives on the GUI thread; requests run on worker
// threads and their answers come back only while the model that asked still exists,
// and only when they still belong to the newest choice.
#include "git/remote/RemoteGitProvider.h"
#include "git/remote/RemoteRecords.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class OAuthService;
class RepoTechDetector;
class RemoteAccountsModel;
class RemoteRepoListModel;
class RemoteCloneModel;
class RemoteRepoDetailModel;
class TimerSource;
struct DetectedGitAccount;
struct DeviceCodeResponse;

// What the model asks of the desktop and of the services it cannot own.
struct RemoteExplorerServices {
    OAuthService *oauth = nullptr;
    RepoTechDetector *detector = nullptr;
    // Runs on a worker thread: the local identity scan.
    std::function<QList<DetectedGitAccount>()> scanIdentities;
    // Opens an http(s) address in the browser; puts text on the clipboard.
    std::function<void(const QUrl &)> openUrl;
    std::function<void(const QString &)> copyText;
    // The user's home folder ("~" of clone folders); empty: QDir::homePath().
    QString homeFolder;
    // GitHub's OAuth client id; empty: the build constant (or its environment override).
    QString githubClientId;
    // Where the toast's time is kept; none: the system's timers.
    TimerSource *timers = nullptr;
};

class RemoteExplorerViewModel : public QObject {
    Q_OBJECT
public:
    // Copies the accounts, selects the first and loads its repositories; with no account
    // it scans for local identities instead.
    explicit RemoteExplorerViewModel(RemoteExplorerServices services, QObject *parent = nullptr);
    ~RemoteExplorerViewModel() override;

    RemoteAccountsModel &accounts() const { return *m_accounts; }
    RemoteRepoListModel &list() const { return *m_list; }
    RemoteCloneModel &clone() const { return *m_clone; }
    RemoteRepoDetailModel &detail() const { return *m_detail; }

    const RemoteExplorerServices &services() const { return m_services; }
    OAuthService &oauth() const { return *m_services.oauth; }
    RepoTechDetector &detector() const { return *m_services.detector; }

    const std::optional<RemoteAccount> &selectedAccount() const { return m_selectedAccount; }
    void setSelectedAccount(const std::optional<RemoteAccount> &account);
    // The client of the last load that found a token; none before.
    RemoteProviderPtr currentProvider() const { return m_currentProvider; }
    void setCurrentProvider(RemoteProviderPtr provider) { m_currentProvider = std::move(provider); }

    // The toast: a success goes after 2.5 s, an error after 60 s, an error over 80
    // characters stays. Its time starts once the event loop runs again (a keyring call
    // right after it may hold the loop), and only its own timer removes it: a newer toast,
    // even with the same text, keeps its full time.
    const std::optional<QString> &toastMessage() const { return m_toastMessage; }
    bool toastIsError() const { return m_toastIsError; }
    void showToast(const QString &message, bool isError);
    void dismissToast();

    bool isShowingQuickSetup() const { return m_isShowingQuickSetup; }
    void setShowingQuickSetup(bool showing);

    // The folder handed over when the window opened (the clone sheet's default).
    std::optional<QString> defaultClonePath() const { return m_defaultClonePath; }
    void setDefaultClonePath(const std::optional<QString> &path) { m_defaultClonePath = path; }

    QString homeFolder() const;
    // GitHub's OAuth client id: the services' own, else the build's.
    QString githubClientId() const;
    // A device sign-in's code for the user: its page opened (an http or https address
    // only) and the code put on the clipboard.
    void presentDeviceCode(const DeviceCodeResponse &code) const;

Q_SIGNALS:
    void selectedAccountChanged();
    void toastChanged();
    void quickSetupChanged();

private:
    RemoteExplorerServices m_services;
    std::optional<RemoteAccount> m_selectedAccount;
    RemoteProviderPtr m_currentProvider;
    std::optional<QString> m_toastMessage;
    bool m_toastIsError = false;
    quint64 m_toastGeneration = 0;
    bool m_isShowingQuickSetup = false;
    std::optional<QString> m_defaultClonePath;
    // Parts last: they refer to the hub while they are destroyed.
    std::unique_ptr<RemoteAccountsModel> m_accounts;
    std::unique_ptr<RemoteRepoListModel> m_list;
    std::unique_ptr<RemoteCloneModel> m_clone;
    std::unique_ptr<RemoteRepoDetailModel> m_detail;
};

} // namespace orv
