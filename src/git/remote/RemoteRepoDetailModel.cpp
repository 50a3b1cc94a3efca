/*
 * Holds what is shown of one opened repository and fills it through tasks run against the hub's
 * current provider. Opening a repository stores it, empties the old data and starts three
 * independent loads: the root folder, the pull requests and the issues. Each load copies what it
 * needs, raises a loading flag, emits the signal and takes the answer in a callback. Two counters
 * decide whether that answer still counts: one moves with the repository, the other with each
 * folder or file load. Without a selected repository or a provider a load does nothing.
 */
#include "git/remote/RemoteRepoDetailModel.h"

#include "git/remote/RemoteExplorerViewModel.h"
#include "git/remote/RemoteGitProvider.h"
#include "git/remote/RemoteTask.h"
#include "platform/OrvLog.h"

namespace orv {

RemoteRepoDetailModel::RemoteRepoDetailModel(RemoteExplorerViewModel &hub) : m_hub(hub) {}
RemoteRepoDetailModel::~RemoteRepoDetailModel() = default;

void RemoteRepoDetailModel::setShowingDetail(bool showing)
{
    m_isShowingDetail = showing;
    Q_EMIT changed();
}

// The selection is stored and the old data emptied before the signal, so listeners do not see the
// new repository beside the previous one's files. The loads come last because they read
// m_selectedRepo.
void RemoteRepoDetailModel::openRepoDetail(const RemoteRepository &repo)
{
    // Answers still under way for the previous repository, or for an earlier opening of the same
    // one, stop matching from here on.
    ++m_repoGeneration;
    m_selectedRepo = repo;
    m_isShowingDetail = true;
    m_currentPath.clear();
    m_fileTree.clear();
    m_fileContent.reset();
    m_selectedFilePath.reset();
    m_pullRequests.clear();
    m_issues.clear();
    Q_EMIT changed();
    loadFileTree(QString());
    loadPullRequests();
    loadIssues();
}

void RemoteRepoDetailModel::loadFileTree(const QString &path)
{
    const RemoteProviderPtr provider = m_hub.currentProvider();
    if (!m_selectedRepo || !provider)
        return;
    const quint64 repoGeneration = m_repoGeneration;
    // Shared with loadFileContent, so the newest of both kinds wins: a folder load started as
    // generation 5 is dropped once a file load raises the counter to 6.
    const quint64 generation = ++m_contentGeneration;
    m_isLoadingContent = true;
    Q_EMIT changed();
    runRemoteTask(
        this,
        [provider, repo = m_selectedRepo->fullName, branch = m_selectedRepo->defaultBranch, path] {
            return provider->fileTree(repo, path, branch);
        },
        [this, repoGeneration, generation](const RemoteResult<QList<RemoteFileNode>> &nodes) {
            // The repository is compared too, because openRepoDetail can raise its generation
            // while loadFileTree returns early for want of a provider, which leaves the content
            // generation unchanged.
            if (repoGeneration != m_repoGeneration || generation != m_contentGeneration)
                return; // another repository, folder or file was chosen since
            if (nodes) {
                // The open file is closed only when the new listing arrives; after a failure the
                // old listing and file stay.
                m_fileTree = *nodes;
                m_fileContent.reset();
                m_selectedFilePath.reset();
            } else {
                m_hub.showToast(QStringLiteral("Erro ao carregar arquivos: ") + nodes.error().description(), true);
            }
            m_isLoadingContent = false;
            Q_EMIT changed();
        });
}

void RemoteRepoDetailModel::navigateToDirectory(const RemoteFileNode &node)
{
    m_currentPath.append(node.name);
    Q_EMIT changed();
    loadFileTree(node.path);
}

void RemoteRepoDetailModel::navigateBack()
{
    if (m_currentPath.isEmpty())
        return;
    m_currentPath.removeLast();
    Q_EMIT changed();
    // The path is rebuilt from the folder names: going back from src/git/remote loads "src/git",
    // and from a top-level folder the join gives an empty string, the root.
    loadFileTree(m_currentPath.join(QLatin1Char('/')));
}

void RemoteRepoDetailModel::navigateToRoot()
{
    m_currentPath.clear();
    Q_EMIT changed();
    loadFileTree(QString());
}

void RemoteRepoDetailModel::loadFileContent(const RemoteFileNode &node)
{
    const RemoteProviderPtr provider = m_hub.currentProvider();
    if (!m_selectedRepo || !provider)
        return;
    const quint64 repoGeneration = m_repoGeneration;
    const quint64 generation = ++m_contentGeneration;
    m_isLoadingContent = true;
    // Set before the text arrives, so until then m_fileContent may still hold the earlier file's
    // text.
    m_selectedFilePath = node.path;
    Q_EMIT changed();
    runRemoteTask(
        this,
        [provider, repo = m_selectedRepo->fullName, branch = m_selectedRepo->defaultBranch, path = node.path] {
            return provider->fileContent(repo, path, branch);
        },
        [this, repoGeneration, generation](const RemoteResult<QString> &text) {
            if (repoGeneration != m_repoGeneration || generation != m_contentGeneration)
                return;
            // An error takes the place of the text instead of going to a toast, so the previous
            // file's text does not stay under the new path. A text of exactly 1,048,576 characters
            // is kept whole; one more and it is cut and the note appended.
            if (!text)
                m_fileContent = QStringLiteral("// Erro ao carregar: ") + text.error().description();
            else if (text->size() > kMaxContentChars)
                m_fileContent = text->left(kMaxContentChars)
                                + QStringLiteral("\n\n// Arquivo grande demais: mostrado só o primeiro 1 MiB.");
            else
                m_fileContent = *text;
            m_isLoadingContent = false;
            Q_EMIT changed();
        });
}

void RemoteRepoDetailModel::loadPullRequests()
{
    const RemoteProviderPtr provider = m_hub.currentProvider();
    if (!m_selectedRepo || !provider)
        return;
    const quint64 repoGeneration = m_repoGeneration;
    m_isLoadingPRs = true;
    Q_EMIT changed();
    runRemoteTask(
        this, [provider, repo = m_selectedRepo->fullName] { return provider->pullRequests(repo, PRStatus::open); },
        [this, repoGeneration](const RemoteResult<QList<RemotePullRequest>> &prs) {
            // Only the repository generation is compared, so moving between folders does not
            // discard this list.
            if (repoGeneration != m_repoGeneration)
                return;
            if (prs)
                m_pullRequests = *prs;
            else
                qCCritical(OrvLog::git, "Failed to load PRs: %s", qUtf8Printable(prs.error().description()));
            m_isLoadingPRs = false;
            Q_EMIT changed();
        });
}

// Works like loadPullRequests but with its own flag and list, so the two answers may land in
// either order and one failing does not affect the other.
void RemoteRepoDetailModel::loadIssues()
{
    const RemoteProviderPtr provider = m_hub.currentProvider();
    if (!m_selectedRepo || !provider)
        return;
    const quint64 repoGeneration = m_repoGeneration;
    m_isLoadingIssues = true;
    Q_EMIT changed();
    runRemoteTask(
        this, [provider, repo = m_selectedRepo->fullName] { return provider->issues(repo, IssueState::open); },
        [this, repoGeneration](const RemoteResult<QList<RemoteIssue>> &issues) {
            if (repoGeneration != m_repoGeneration)
                return;
            if (issues)
                m_issues = *issues;
            else
                qCCritical(OrvLog::git, "Failed to load issues: %s", qUtf8Printable(issues.error().description()));
            m_isLoadingIssues = false;
            Q_EMIT changed();
        });
}

} // namespace orv

#include "moc_RemoteRepoDetailModel.cpp"
