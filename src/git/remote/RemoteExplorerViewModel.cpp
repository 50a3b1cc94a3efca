#include "git/remote/RemoteExplorerViewModel.h"

#include "git/remote/GitConfigScanner.h"
#include "git/remote/RemoteAccountsModel.h"
#include "git/remote/RemoteCloneModel.h"
#include "git/remote/RemoteRepoDetailModel.h"
#include "git/remote/RemoteRepoListModel.h"

#include <QDir>

namespace orv {

RemoteExplorerViewModel::RemoteExplorerViewModel(RemoteExplorerServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    m_accounts = std::make_unique<RemoteAccountsModel>(*this);
    m_list = std::make_unique<RemoteRepoListModel>(*this);
    m_clone = std::make_unique<RemoteCloneModel>(*this);
    m_detail = std::make_unique<RemoteRepoDetailModel>(*this);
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
    Q_EMIT toastChanged();
}

void RemoteExplorerViewModel::dismissToast()
{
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

} // namespace orv
