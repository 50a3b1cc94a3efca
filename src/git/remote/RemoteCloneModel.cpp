/*
 * Lets the user pick repositories, turns the picks into clone requests and clones them one after
 * another. prepareClone() builds the requests, startClone() freezes their ids with the account and
 * token in a CloneRun, and cloneNext() starts one git at a time, its completion callback calling
 * cloneNext() again. When no ids are left, finishRun() counts the outcomes and shows the toast.
 * Requests are found by id on each callback, since an index or reference could be out of date by
 * then.
 */
#include "git/remote/RemoteCloneModel.h"

#include "git/remote/OAuthService.h"
#include "git/remote/RemoteClone.h"
#include "git/remote/RemoteExplorerViewModel.h"
#include "git/remote/RemoteRepoListModel.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace orv {

// One run: the ids of its jobs taken when it started, so a list replaced meanwhile
// cannot make it clone something nobody started.
struct CloneRun {
    QList<QUuid> ids;
    qsizetype next = 0;
    // Account and token are taken once at the start, so switching accounts during a run does not
    // change what the remaining jobs use.
    RemoteAccount account;
    std::optional<QString> token;
};

RemoteCloneModel::RemoteCloneModel(RemoteExplorerViewModel &hub) : m_hub(hub) {}

RemoteCloneModel::~RemoteCloneModel()
{
    m_cancel.cancel(); // a running git goes with the model
}

void RemoteCloneModel::toggleCloneSelection(const QString &id)
{
    // remove() returns true when the id was present, so one call both tests and unselects.
    if (!m_selectedForClone.remove(id))
        m_selectedForClone.insert(id);
    Q_EMIT changed();
}

void RemoteCloneModel::selectAllForClone()
{
    // Cleared first, so the selection becomes exactly the repositories that pass the current
    // filter.
    m_selectedForClone.clear();
    for (const RemoteRepository &repo : m_hub.list().filteredRepositories())
        m_selectedForClone.insert(repo.id);
    Q_EMIT changed();
}

void RemoteCloneModel::prepareClone()
{
    // The requests must not be rebuilt during a run, whose callbacks still write their status into
    // them.
    if (m_isCloningInProgress)
        return;
    if (m_selectedForClone.isEmpty()) {
        m_hub.showToast(QStringLiteral("Selecione ao menos um repositório"), true);
        return;
    }
    // A stored default folder that no longer exists is passed over in favour of Developer in the
    // home folder, which is not created here.
    const auto defaultPath = m_hub.defaultClonePath();
    m_cloneBasePath = defaultPath && QFileInfo::exists(*defaultPath)
                          ? *defaultPath
                          : m_hub.homeFolder() + QStringLiteral("/Developer");
    m_cloneRequests.clear();
    // Walks the filtered list, so requests follow its order and a selected repository hidden by
    // the filter gets no request, though it stays selected.
    for (const RemoteRepository &repo : m_hub.list().filteredRepositories()) {
        if (!m_selectedForClone.contains(repo.id))
            continue;
        CloneRequest request;
        request.repository = repo;
        m_cloneRequests.append(request);
    }
    m_isShowingCloneSheet = true;
    Q_EMIT changed();
}

bool RemoteCloneModel::createDirectory(const QString &path)
{
    std::error_code error;
    // The error_code form reports failure without throwing, and a folder that already exists is no
    // error.
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()), error);
    if (error) {
        m_hub.showToast(QStringLiteral("Erro ao criar pasta: ") + QString::fromStdString(error.message()), true);
        return false;
    }
    return true;
}

void RemoteCloneModel::startClone()
{
    const auto account = m_hub.selectedAccount();
    if (!account || m_isCloningInProgress)
        return;
    auto run = std::make_shared<CloneRun>();
    run->account = *account;
    run->token = m_hub.oauth().token(*account);
    for (const CloneRequest &request : m_cloneRequests)
        run->ids.append(request.id);
    m_isCloningInProgress = true;
    Q_EMIT changed();
    cloneNext(run);
}

// Starts the next job that can start and returns. With two ids, next goes 0 to 1 and the first
// clone starts; its end calls back, next becomes 2 and the second starts; its end finds no ids
// left and reaches finishRun().
void RemoteCloneModel::cloneNext(const std::shared_ptr<CloneRun> &run)
{
    while (run->next < run->ids.size()) {
        // Moved on before any check, so a job that is skipped or fails is not tried again.
        const QUuid id = run->ids.at(run->next++);
        const qsizetype index = indexOf(id);
        if (index < 0)
            continue;
        CloneRequest &request = m_cloneRequests[index];
        const auto destination = RemoteClone::destination(m_cloneBasePath, request.repository.name, m_hub.homeFolder());
        // A bad folder or name fails this job alone, and the loop goes on without starting git.
        if (!destination) {
            request.status = CloneStatus::failed(destination.error());
            Q_EMIT changed();
            continue;
        }
        request.destinationPath = *destination;
        request.status = CloneStatus::cloning();
        Q_EMIT changed();
        RemoteClone::start(
            this, request.repository.cloneURL, *destination, run->token, run->account.provider,
            [this, id](const QString &) {
                // git is talking: the job runs (a late text never undoes a final status).
                const qsizetype at = indexOf(id);
                if (at >= 0 && m_cloneRequests[at].status.kind == CloneStatus::Kind::pending) {
                    m_cloneRequests[at].status = CloneStatus::cloning();
                    Q_EMIT changed();
                }
            },
            [this, run, id](const RemoteResult<void> &result) {
                // The request may be gone by now; then its outcome is dropped but the run still
                // continues.
                const qsizetype at = indexOf(id);
                if (at >= 0) {
                    m_cloneRequests[at].status =
                        result ? CloneStatus::completed() : CloneStatus::failed(result.error().description());
                    Q_EMIT changed();
                }
                // Called after success and failure alike: one failed clone does not hold back the
                // others, and without this call the run would never end.
                cloneNext(run);
            },
            m_cancel);
        return;
    }
    finishRun(run);
}

qsizetype RemoteCloneModel::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_cloneRequests.size(); ++i)
        if (m_cloneRequests[i].id == id)
            return i;
    return -1;
}

void RemoteCloneModel::finishRun(const std::shared_ptr<CloneRun> &run)
{
    m_isCloningInProgress = false;
    int completed = 0;
    int failed = 0;
    // Counts the jobs of this run, not the whole list; a request that has disappeared counts as
    // neither. Three jobs with one failure give "2 clonados, 1 falharam", shown as an error.
    for (const QUuid &id : run->ids) {
        const qsizetype at = indexOf(id);
        if (at < 0)
            continue;
        if (m_cloneRequests[at].status.kind == CloneStatus::Kind::completed)
            ++completed;
        else if (m_cloneRequests[at].status.kind == CloneStatus::Kind::failed)
            ++failed;
    }
    Q_EMIT changed();
    if (failed == 0)
        m_hub.showToast(QStringLiteral("%1 repositórios clonados com sucesso").arg(completed), false);
    else
        m_hub.showToast(QStringLiteral("%1 clonados, %2 falharam").arg(completed).arg(failed), true);
}

} // namespace orv

#include "moc_RemoteCloneModel.cpp"
