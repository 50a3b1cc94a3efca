/*
 * Builds the hub of the remote explorer and keeps the state its four parts share: the chosen
 * account, the toast and the quick-setup flag. Construction ends by either loading the first
 * account's repositories or scanning for local identities. The setters store first and emit
 * afterwards, so a slot that reads back sees the new value. An empty home folder, client id or
 * timer source falls back to a default.
 */
#include "git/remote/RemoteExplorerViewModel.h"

#include "git/remote/GitConfigScanner.h"
#include "git/remote/OAuthService.h"
#include "git/remote/RemoteAccountsModel.h"
#include "git/remote/RemoteCloneModel.h"
#include "git/remote/RemoteHTTP.h"
#include "git/remote/RemoteRepoDetailModel.h"
#include "git/remote/RemoteRepoListModel.h"
#include "platform/TimerSource.h"

#include <QDir>
#include <QTextBoundaryFinder>

namespace orv {

RemoteExplorerViewModel::RemoteExplorerViewModel(RemoteExplorerServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // The parts receive a hub that is still being built, so m_services is filled before them, and
    // the first refresh below waits until all four exist.
    m_accounts = std::make_unique<RemoteAccountsModel>(*this);
    m_list = std::make_unique<RemoteRepoListModel>(*this);
    m_clone = std::make_unique<RemoteCloneModel>(*this);
    m_detail = std::make_unique<RemoteRepoDetailModel>(*this);

    m_accounts->refreshAccounts();
    if (!m_accounts->accounts().isEmpty()) {
        setSelectedAccount(m_accounts->accounts().first());
        m_list->loadRepositories();
    } else {
        m_accounts->scanLocalGitConfigs();
    }
}

RemoteExplorerViewModel::~RemoteExplorerViewModel() = default;

void RemoteExplorerViewModel::setSelectedAccount(const std::optional<RemoteAccount> &account)
{
    m_selectedAccount = account;
    Q_EMIT selectedAccountChanged();
}

void RemoteExplorerViewModel::showToast(const QString &message, bool isError)
{
    m_toastMessage = message;
    m_toastIsError = isError;
    // If a second toast raises the generation from 1 to 2, the timer of the first finds a mismatch
    // and leaves the newer text alone.
    const quint64 generation = ++m_toastGeneration;
    Q_EMIT toastChanged();

    // Graphemes are counted, so a letter with a combining accent is one character. An error of
    // exactly 80 still gets a timer; one of 81 does not.
    int characters = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, message);
    while (graphemes.toNextBoundary() >= 0)
        ++characters;
    if (isError && characters > 80)
        return; // a long error stays until it is replaced or dismissed
    TimerSource &timers = m_services.timers ? *m_services.timers : TimerSource::system();
    const std::chrono::milliseconds shown(isError ? 60'000 : 2'500);
    timers.singleShot(std::chrono::milliseconds(0), this, [this, &timers, shown, generation] {
        timers.singleShot(shown, this, [this, generation] {
            if (generation == m_toastGeneration && m_toastMessage) {
                m_toastMessage.reset();
                Q_EMIT toastChanged();
            }
        });
    });
}

void RemoteExplorerViewModel::dismissToast()
{
    // Moving the generation on makes a pending timer of the dismissed toast do nothing.
    ++m_toastGeneration;
    m_toastMessage.reset();
    Q_EMIT toastChanged();
}

void RemoteExplorerViewModel::setShowingQuickSetup(bool showing)
{
    m_isShowingQuickSetup = showing;
    Q_EMIT quickSetupChanged();
}

QString RemoteExplorerViewModel::homeFolder() const
{
    return m_services.homeFolder.isEmpty() ? QDir::homePath() : m_services.homeFolder;
}

QString RemoteExplorerViewModel::githubClientId() const
{
    return m_services.githubClientId.isEmpty() ? RemoteHosts::githubClientId() : m_services.githubClientId;
}

void RemoteExplorerViewModel::presentDeviceCode(const DeviceCodeResponse &code) const
{
    const QString scheme = code.verificationURL.scheme();
    if ((scheme == QLatin1String("https") || scheme == QLatin1String("http")) && m_services.openUrl)
        m_services.openUrl(code.verificationURL);
    if (m_services.copyText)
        m_services.copyText(code.userCode);
}

} // namespace orv

#include "moc_RemoteExplorerViewModel.cpp"
