#include "git/GitViewModel.h"

#include "git/GitGraphLayoutEngine.h"
#include "git/GitRepoPrograms.h"
#include "git/GitService.h"
#include "git/GitUpkeepModel.h"
#include "git/GitWrites.h"
#include "safety/SecretRedactor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace orv {

namespace {

// Git reads and writes block a worker each; the seven reads of a reload run together.
QThreadPool &gitPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(16);
        return p;
    }();
    return *pool;
}

void call(const GitViewModel::Done &done)
{
    if (done)
        done();
}

const QString kNotARepository = QStringLiteral("Diretório não é um repositório Git");

} // namespace

struct GitViewModel::Private {
    GitViewModel *q;
    // Grows with every relocation: a result of an older folder is dropped.
    quint64 generation = 0;
    // Grows with every first page: a next page asked for before it is dropped.
    quint64 historyGeneration = 0;
    QTimer refreshTimer;
    bool reloadRunning = false;
    QList<Done> reloadWaiters;
    // Asked for while a reload was reading: that reload may have read before the change.
    bool reloadAgain = false;
    QList<Done> laterWaiters;
    std::function<void()> pendingExecute;
    qint64 commitDetailGeneration = 0;
    qint64 detailFileDiffGeneration = 0;

    explicit Private(GitViewModel *owner) : q(owner) {}

    // ---- Loads ------------------------------------------------------------------
    void performInitialLoad(Done finished);
    void loadCommits(Done done);
    void loadBranches(Done done);
    void loadTags(Done done);
    void loadStashes(Done done);
    void loadStatus(bool background, Done done);
    void loadCurrentBranch(bool background, Done done);
    void loadAheadBehind(bool background, Done done);
    void loadRepositoryPrograms(Done done);
    void layoutGraph();

    // ---- Operation forms ----------------------------------------------------------
    void staging(std::function<GitResult<void>(const GitService &)> work, Done done)
    {
        q->run<GitResult<void>>(std::move(work), [this, done](GitResult<void> result, bool) {
            if (result) {
                q->refreshStatus(done);
                return;
            }
            q->setErrorMessage(result.error().description());
            call(done);
        });
    }

    void performPush(Done done)
    {
        q->runWrite(GitWrites::push(), std::move(done));
    }

    void performDeleteBranch(const QString &name, bool force, Done done)
    {
        q->runWrite(GitWrites::deleteBranch(name, force), std::move(done));
    }

    void performResetHard(const QString &hash, bool confirmedDirty, Done done);
    void performCommitAndPush(Done done);
};

GitViewModel::GitViewModel(const QString &repoPath, QObject *parent)
    : QObject(parent), m_repoPath(repoPath), m_service(std::make_shared<GitService>(repoPath)),
      d(std::make_unique<Private>(this)), m_upkeep(new GitUpkeepModel(*this))
{
    d->refreshTimer.setInterval(5000);
    // The timer belongs to the model: its ticks stop when the model goes.
    connect(&d->refreshTimer, &QTimer::timeout, this, [this] { refreshStatus(); });
}

GitViewModel::~GitViewModel() = default;

// ---- What the parts run through -----------------------------------------------------

void GitViewModel::runTask(std::function<Continuation(const GitService &)> work)
{
    QPointer<GitViewModel> self(this);
    const quint64 generation = d->generation;
    std::shared_ptr<GitService> service = m_service;
    gitPool().start([self, generation, service, work = std::move(work)] {
        Continuation then = work(*service);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, then = std::move(then)] {
                if (self)
                    then(self->d->generation == generation);
            },
            Qt::QueuedConnection);
    });
}

void GitViewModel::setErrorMessage(const std::optional<QString> &text)
{
    m_errorMessage = text;
    Q_EMIT errorMessageChanged();
}

void GitViewModel::runWrite(const GitWrite &write, Done done)
{
    run<GitResult<void>>(write.run, [this, write, done](GitResult<void> result, bool) {
        if (!result) {
            showToast(write.failureText(result.error()), true);
            finish(done);
            return;
        }
        QPointer<GitViewModel> self(this);
        initialLoad([self, text = write.successToast, done] {
            if (self)
                self->showToast(text, false);
            finish(done);
        });
    });
}

void GitViewModel::raise(const GitDestructiveAction &action, std::function<void(Done)> operation)
{
    m_pendingDestructive = action;
    QPointer<GitViewModel> self(this);
    d->pendingExecute = [self, operation = std::move(operation)] {
        if (self)
            operation({});
    };
    Q_EMIT pendingDestructiveChanged();
}

// ---- Derived lists ----------------------------------------------------------------

QList<GitCommit> GitViewModel::filteredCommits() const
{
    if (m_searchQuery.isEmpty())
        return m_commits;
    const QString q = m_searchQuery.toLower();
    QList<GitCommit> out;
    for (const GitCommit &commit : m_commits) {
        const auto any = [&q](const QStringList &names) {
            for (const QString &name : names) {
                if (name.toLower().contains(q))
                    return true;
            }
            return false;
        };
        if (commit.subject.toLower().contains(q) || commit.authorName.toLower().contains(q) ||
            commit.shortHash.toLower().contains(q) || any(commit.branches) || any(commit.tags))
            out.append(commit);
    }
    return out;
}

QList<GitBranch> GitViewModel::localBranches() const
{
    QList<GitBranch> out;
    for (const GitBranch &branch : m_branches) {
        if (!branch.isRemote)
            out.append(branch);
    }
    return out;
}

QList<GitBranch> GitViewModel::remoteBranches() const
{
    QList<GitBranch> out;
    for (const GitBranch &branch : m_branches) {
        if (branch.isRemote)
            out.append(branch);
    }
    return out;
}

// ---- Fields the views set ---------------------------------------------------------

void GitViewModel::setCommitMessage(const QString &text)
{
    m_commitMessage = text;
    Q_EMIT commitMessageChanged();
}

void GitViewModel::setSearchQuery(const QString &text)
{
    m_searchQuery = text;
    Q_EMIT searchQueryChanged();
}

void GitViewModel::setSelectedCommitId(const std::optional<QString> &hash)
{
    const bool changed = hash != m_selectedCommitId;
    m_selectedCommitId = hash;
    Q_EMIT selectedCommitChanged();
    if (changed)
        loadCommitDetail();
}

void GitViewModel::setIsShowingDiff(bool showing)
{
    m_isShowingDiff = showing;
    Q_EMIT fileDiffChanged();
}

// ---- Lifecycle --------------------------------------------------------------------

void GitViewModel::onAppear()
{
    initialLoad();
    d->refreshTimer.start();
}

void GitViewModel::onDisappear()
{
    d->refreshTimer.stop();
}

void GitViewModel::relocate(const QString &path, Done done)
{
    if (path == m_repoPath) {
        call(done);
        return;
    }
    ++d->generation;
    // The reload in flight belongs to the old folder; its waiters wait for the new one.
    QList<Done> waiters = std::move(d->reloadWaiters);
    d->reloadWaiters.clear();
    waiters += std::exchange(d->laterWaiters, {});
    d->reloadRunning = false;
    d->reloadAgain = false;
    // A destructive action raised for the old folder must not run in the new one.
    if (m_pendingDestructive)
        cancelPendingDestructive();
    m_repoPath = path;
    m_service = std::make_shared<GitService>(path);
    m_commits.clear();
    m_branches.clear();
    m_tags.clear();
    m_stashes.clear();
    m_stagedFiles.clear();
    m_unstagedFiles.clear();
    m_aheadBehind.reset();
    m_hasUpstream = false;
    m_graphLines.clear();
    m_maxLaneCount = 0;
    m_currentBranch.clear();
    m_commitDetail.reset();
    m_detailFileDiff.reset();
    m_detailSelectedFile.reset();
    const bool hadSelection = m_selectedCommitId.has_value();
    m_selectedCommitId.reset();
    m_selectedFilePath.reset();
    m_selectedFileDiff.reset();
    m_commitMessage.clear();
    m_searchQuery.clear();
    m_stashDetailsCache.clear();
    m_hasMoreCommits = true;
    m_loadedCommitCount = 0;
    m_errorMessage.reset();
    m_repositoryPrograms.reset();
    Q_EMIT repositoryChanged();
    Q_EMIT historyChanged();
    Q_EMIT refsChanged();
    Q_EMIT statusChanged();
    Q_EMIT branchStateChanged();
    Q_EMIT commitDetailChanged();
    Q_EMIT selectedCommitChanged();
    Q_EMIT fileDiffChanged();
    Q_EMIT commitMessageChanged();
    Q_EMIT searchQueryChanged();
    Q_EMIT stashDetailsChanged();
    Q_EMIT errorMessageChanged();
    Q_EMIT repositoryProgramsChanged();
    if (hadSelection)
        loadCommitDetail();
    for (Done &waiter : waiters)
        d->reloadWaiters.append(std::move(waiter));
    initialLoad(std::move(done));
}

void GitViewModel::initialLoad(Done done)
{
    if (d->reloadRunning) {
        d->reloadAgain = true;
        if (done)
            d->laterWaiters.append(std::move(done));
        return;
    }
    if (done)
        d->reloadWaiters.append(std::move(done));
    d->reloadRunning = true;
    const quint64 gen = d->generation;
    QPointer<GitViewModel> self(this);
    d->performInitialLoad([self, gen] {
        if (!self || self->d->generation != gen)
            return;
        self->d->reloadRunning = false;
        const QList<Done> waiters = std::exchange(self->d->reloadWaiters, {});
        if (std::exchange(self->d->reloadAgain, false)) {
            self->d->reloadWaiters = std::exchange(self->d->laterWaiters, {});
            self->initialLoad({});
        }
        for (const Done &waiter : waiters)
            call(waiter);
    });
}

void GitViewModel::refreshAll(Done done)
{
    initialLoad(std::move(done));
}

void GitViewModel::refreshStatus(Done done)
{
    QPointer<GitViewModel> self(this);
    d->loadStatus(true, [self, done] {
        if (!self)
            return;
        self->d->loadCurrentBranch(true, [self, done] {
            if (!self)
                return;
            self->d->loadAheadBehind(true, done);
        });
    });
}

void GitViewModel::showToast(const QString &text, bool isError)
{
    m_toastMessage = text;
    m_toastIsError = isError;
    Q_EMIT toastChanged();
    if (isError && gitCharacterCount(text) > 80)
        return; // a long error stays until something replaces it
    QTimer::singleShot(isError ? 60'000 : 2'500, this, [this, text] {
        if (m_toastMessage == text) {
            m_toastMessage.reset();
            Q_EMIT toastChanged();
        }
    });
}

void GitViewModel::dismissToast()
{
    m_toastMessage.reset();
    Q_EMIT toastChanged();
}

// ---- Loads ------------------------------------------------------------------------

void GitViewModel::Private::performInitialLoad(Done finished)
{
    q->m_isLoading = true;
    Q_EMIT q->loadingChanged();
    q->setErrorMessage(std::nullopt);
    q->run<bool>([](const GitService &s) { return s.isGitRepository(); },
              [this, finished](bool isRepo, bool current) {
                  if (!current) {
                      finished();
                      return;
                  }
                  q->m_isGitRepo = isRepo;
                  q->m_stashDetailsCache.clear();
                  Q_EMIT q->repositoryChanged();
                  Q_EMIT q->stashDetailsChanged();
                  if (!isRepo) {
                      q->m_isLoading = false;
                      Q_EMIT q->loadingChanged();
                      q->setErrorMessage(kNotARepository);
                      finished();
                      return;
                  }
                  auto left = std::make_shared<int>(8);
                  const quint64 gen = generation;
                  QPointer<GitViewModel> self(q);
                  const Done one = [self, left, gen, finished] {
                      if (--*left > 0 || !self)
                          return;
                      if (self->d->generation == gen) {
                          self->m_isLoading = false;
                          Q_EMIT self->loadingChanged();
                      }
                      finished();
                  };
                  loadCommits(one);
                  loadBranches(one);
                  loadTags(one);
                  loadStashes(one);
                  loadStatus(false, one);
                  loadCurrentBranch(false, one);
                  loadAheadBehind(false, one);
                  loadRepositoryPrograms(one);
              });
}

void GitViewModel::Private::loadRepositoryPrograms(Done done)
{
    q->run<GitResult<GitRepoProgramsReport>>(
        [](const GitService &s) { return GitRepoPrograms::read(s.repoPath()); },
        [this, done](GitResult<GitRepoProgramsReport> report, bool current) {
            // A read that failed names nothing; the other loads say why.
            if (current && (report ? std::optional(*report) : std::nullopt) != q->m_repositoryPrograms) {
                q->m_repositoryPrograms = report ? std::optional(*report) : std::nullopt;
                Q_EMIT q->repositoryProgramsChanged();
            }
            call(done);
        });
}

void GitViewModel::Private::loadCommits(Done done)
{
    const quint64 history = ++historyGeneration;
    q->run<GitResult<QList<GitCommit>>>(
        [](const GitService &s) { return s.log(0, kBatchSize); },
        [this, done, history](GitResult<QList<GitCommit>> page, bool current) {
            if (current && history == historyGeneration) {
                if (page) {
                    q->m_commits = *page;
                    q->m_loadedCommitCount = page->size();
                    q->m_hasMoreCommits = page->size() >= kBatchSize;
                    layoutGraph();
                } else {
                    q->setErrorMessage(page.error().description());
                }
            }
            call(done);
        });
}

void GitViewModel::Private::layoutGraph()
{
    auto result = GitGraphLayoutEngine(kMaxLanes).layout(q->m_commits);
    q->m_commits = std::move(result.commits);
    q->m_graphLines = std::move(result.lines);
    q->m_maxLaneCount = result.maxLaneCount;
    Q_EMIT q->historyChanged();
}

void GitViewModel::Private::loadBranches(Done done)
{
    q->run<GitResult<QList<GitBranch>>>([](const GitService &s) { return s.branches(); },
                                     [this, done](GitResult<QList<GitBranch>> result, bool current) {
                                         if (current) {
                                             if (result) {
                                                 q->m_branches = *result;
                                                 Q_EMIT q->refsChanged();
                                             } else {
                                                 q->showToast(QStringLiteral("Falha ao carregar branches: ") +
                                                                  result.error().description(),
                                                              true);
                                             }
                                         }
                                         call(done);
                                     });
}

void GitViewModel::Private::loadTags(Done done)
{
    q->run<GitResult<QList<GitTag>>>([](const GitService &s) { return s.tags(); },
                                  [this, done](GitResult<QList<GitTag>> result, bool current) {
                                      if (current) {
                                          if (result) {
                                              q->m_tags = *result;
                                              Q_EMIT q->refsChanged();
                                          } else {
                                              q->showToast(QStringLiteral("Falha ao carregar tags: ") +
                                                               result.error().description(),
                                                           true);
                                          }
                                      }
                                      call(done);
                                  });
}

void GitViewModel::Private::loadStashes(Done done)
{
    q->run<GitResult<QList<GitStash>>>([](const GitService &s) { return s.stashes(); },
                                    [this, done](GitResult<QList<GitStash>> result, bool current) {
                                        if (current) {
                                            if (result) {
                                                q->m_stashes = *result;
                                                Q_EMIT q->refsChanged();
                                            } else {
                                                q->showToast(QStringLiteral("Falha ao carregar stashes: ") +
                                                                 result.error().description(),
                                                             true);
                                            }
                                        }
                                        call(done);
                                    });
}

void GitViewModel::Private::loadStatus(bool background, Done done)
{
    using Status = GitResult<std::pair<QList<GitFileStatus>, QList<GitFileStatus>>>;
    q->run<Status>([background](const GitService &s) { return s.status(background); },
                [this, done](Status result, bool current) {
                    if (current) {
                        if (result) {
                            q->m_stagedFiles = result->first;
                            q->m_unstagedFiles = result->second;
                            Q_EMIT q->statusChanged();
                        } else {
                            q->setErrorMessage(result.error().description());
                        }
                    }
                    call(done);
                });
}

void GitViewModel::Private::loadCurrentBranch(bool background, Done done)
{
    q->run<GitResult<QString>>([background](const GitService &s) { return s.currentBranch(background); },
                            [this, done](GitResult<QString> result, bool current) {
                                if (current) {
                                    q->m_currentBranch = result.value_or(QString());
                                    Q_EMIT q->branchStateChanged();
                                }
                                call(done);
                            });
}

void GitViewModel::Private::loadAheadBehind(bool background, Done done)
{
    using AB = std::optional<std::pair<qint64, qint64>>;
    q->run<AB>([background](const GitService &s) { return s.aheadBehind(std::nullopt, background); },
            [this, done](AB result, bool current) {
                if (current) {
                    q->m_aheadBehind = result;
                    q->m_hasUpstream = result.has_value();
                    Q_EMIT q->branchStateChanged();
                }
                call(done);
            });
}

// ---- History and detail -----------------------------------------------------------

void GitViewModel::loadMoreCommits(Done done)
{
    if (!m_hasMoreCommits || m_isLoading || m_isLoadingMore) {
        call(done);
        return;
    }
    m_isLoadingMore = true;
    Q_EMIT loadingChanged();
    const quint64 history = d->historyGeneration;
    const qint64 skip = m_loadedCommitCount;
    run<GitResult<QList<GitCommit>>>(
        [skip](const GitService &s) { return s.log(skip, kBatchSize); },
        [this, done, history](GitResult<QList<GitCommit>> page, bool current) {
            m_isLoadingMore = false;
            // A page asked for before a newer first page belongs to an older history.
            if (current && history == d->historyGeneration) {
                if (page) {
                    QSet<QString> known;
                    known.reserve(m_commits.size());
                    for (const GitCommit &commit : std::as_const(m_commits))
                        known.insert(commit.id);
                    for (const GitCommit &commit : std::as_const(*page)) {
                        if (!known.contains(commit.id))
                            m_commits.append(commit);
                    }
                    m_loadedCommitCount += page->size();
                    m_hasMoreCommits = page->size() >= kBatchSize;
                    d->layoutGraph();
                } else {
                    setErrorMessage(page.error().description());
                }
            }
            Q_EMIT loadingChanged();
            call(done);
        });
}

void GitViewModel::loadMoreIfNeeded(qsizetype viewedIndex, Done done)
{
    if (!m_hasMoreCommits || m_isLoading || m_isLoadingMore) {
        call(done);
        return;
    }
    const qsizetype n = filteredCommits().size();
    const qsizetype t = std::max<qsizetype>(0, n - 10);
    if (!m_searchQuery.isEmpty() && viewedIndex < t) {
        call(done);
        return;
    }
    QPointer<GitViewModel> self(this);
    auto rounds = std::make_shared<int>(0);
    auto next = std::make_shared<std::function<void()>>();
    *next = [self, n, rounds, next, done] {
        if (!self)
            return;
        if (self->m_searchQuery.isEmpty() || *rounds >= 5 || !self->m_hasMoreCommits ||
            self->filteredCommits().size() != n) {
            *next = nullptr; // break the cycle
            call(done);
            return;
        }
        ++*rounds;
        self->loadMoreCommits([next] {
            if (*next)
                (*next)();
        });
    };
    loadMoreCommits([next] {
        if (*next)
            (*next)();
    });
}

void GitViewModel::loadCommitDetail(Done done)
{
    if (!m_selectedCommitId) {
        m_commitDetail.reset();
        m_detailFileDiff.reset();
        m_detailSelectedFile.reset();
        Q_EMIT commitDetailChanged();
        call(done);
        return;
    }
    const QString hash = *m_selectedCommitId;
    const qint64 ticket = ++d->commitDetailGeneration;
    m_isLoadingDetail = true;
    m_detailFileDiff.reset();
    m_detailSelectedFile.reset();
    Q_EMIT commitDetailChanged();
    run<GitResult<GitCommitDetail>>([hash](const GitService &s) { return s.commitDetail(hash); },
                                       [this, ticket, done](GitResult<GitCommitDetail> result, bool) {
                                           if (ticket == d->commitDetailGeneration) {
                                               if (result) {
                                                   m_commitDetail = *result;
                                               } else {
                                                   m_commitDetail.reset();
                                                   showToast(QStringLiteral("Falha ao carregar commit: ") +
                                                                 result.error().description(),
                                                             true);
                                               }
                                               m_isLoadingDetail = false;
                                               Q_EMIT commitDetailChanged();
                                           }
                                           call(done);
                                       });
}

void GitViewModel::loadDetailFileDiff(const QString &hash, const QString &path, Done done)
{
    const qint64 ticket = ++d->detailFileDiffGeneration;
    m_detailSelectedFile = path;
    Q_EMIT commitDetailChanged();
    run<GitResult<GitFileDiff>>([hash, path](const GitService &s) { return s.commitDiffForFile(hash, path); },
                                   [this, ticket, done](GitResult<GitFileDiff> result, bool) {
                                       if (ticket == d->detailFileDiffGeneration) {
                                           if (result)
                                               m_detailFileDiff = *result;
                                           else
                                               m_detailFileDiff.reset();
                                           Q_EMIT commitDetailChanged();
                                       }
                                       call(done);
                                   });
}

void GitViewModel::closeDetailDiff()
{
    m_detailFileDiff.reset();
    m_detailSelectedFile.reset();
    Q_EMIT commitDetailChanged();
}

void GitViewModel::loadDiff(const GitFileStatus &file, bool staged, Done done)
{
    const QString path = file.path;
    m_selectedFilePath = path;
    Q_EMIT fileDiffChanged();
    run<GitResult<GitFileDiff>>([path, staged](const GitService &s) { return s.diffForFile(path, staged); },
                                   [this, done](GitResult<GitFileDiff> result, bool current) {
                                       if (current) {
                                           if (result) {
                                               m_selectedFileDiff = *result;
                                               m_isShowingDiff = true;
                                               Q_EMIT fileDiffChanged();
                                           } else {
                                               setErrorMessage(result.error().description());
                                           }
                                       }
                                       call(done);
                                   });
}

void GitViewModel::closeDiff()
{
    m_isShowingDiff = false;
    m_selectedFileDiff.reset();
    m_selectedFilePath.reset();
    Q_EMIT fileDiffChanged();
}

// ---- Staging and commit -----------------------------------------------------------

namespace {

QStringList pathsOf(const QList<GitFileStatus> &files)
{
    QStringList paths;
    paths.reserve(files.size());
    for (const GitFileStatus &file : files)
        paths.append(file.path);
    return paths;
}

} // namespace

void GitViewModel::stageFiles(const QList<GitFileStatus> &files, Done done)
{
    const QStringList paths = pathsOf(files);
    d->staging([paths](const GitService &s) { return s.stage(paths); }, std::move(done));
}

void GitViewModel::stagePaths(const QStringList &paths, Done done)
{
    if (paths.isEmpty()) {
        call(done);
        return;
    }
    d->staging([paths](const GitService &s) { return s.stage(paths); }, std::move(done));
}

void GitViewModel::stageAll(Done done)
{
    d->staging([](const GitService &s) { return s.stageAll(); }, std::move(done));
}

void GitViewModel::unstageFiles(const QList<GitFileStatus> &files, Done done)
{
    const QStringList paths = pathsOf(files);
    d->staging([paths](const GitService &s) { return s.unstage(paths); }, std::move(done));
}

void GitViewModel::unstagePaths(const QStringList &paths, Done done)
{
    if (paths.isEmpty()) {
        call(done);
        return;
    }
    d->staging([paths](const GitService &s) { return s.unstage(paths); }, std::move(done));
}

void GitViewModel::unstageAll(Done done)
{
    d->staging([](const GitService &s) { return s.unstageAll(); }, std::move(done));
}

void GitViewModel::commitChanges(Done done)
{
    const QString message = m_commitMessage;
    if (message.trimmed().isEmpty()) {
        showToast(QStringLiteral("Mensagem de commit vazia"), true);
        call(done);
        return;
    }
    const GitWrite write = GitWrites::commit(message);
    run<GitResult<void>>(write.run, [this, write, done](GitResult<void> result, bool) {
        if (!result) {
            showToast(write.failureText(result.error()), true);
            call(done);
            return;
        }
        setCommitMessage(QString());
        QPointer<GitViewModel> self(this);
        initialLoad([self, text = write.successToast, done] {
            if (self)
                self->showToast(text, false);
            call(done);
        });
    });
}

// ---- Remote, branch and repository ------------------------------------------------

void GitViewModel::push(Done done)
{
    const QString branch = m_currentBranch;
    // Before the first status read the branch is unknown, and with it whether it is
    // protected: pushing then would skip the question.
    if (branch.isEmpty()) {
        setErrorMessage(QStringLiteral("Push falhou: a branch atual ainda não foi lida."));
        call(done);
        return;
    }
    if (GitProtectedBranches::isProtected(branch)) {
        raise({GitDestructiveAction::PushToProtected{branch}},
                 [this](Done after) { d->performPush(std::move(after)); });
        call(done);
        return;
    }
    d->performPush(std::move(done));
}

void GitViewModel::pull(Done done)
{
    runWrite(GitWrites::pull(), std::move(done));
}

void GitViewModel::pullRebase(Done done)
{
    runWrite(GitWrites::pullRebase(), std::move(done));
}

void GitViewModel::fetch(bool prune, Done done)
{
    runWrite(GitWrites::fetch(prune), std::move(done));
}

void GitViewModel::initRepo(const QString &initialBranch, Done done)
{
    runWrite(GitWrites::initRepo(initialBranch), std::move(done));
}

void GitViewModel::checkoutBranch(const QString &branch, Done done)
{
    runWrite(GitWrites::checkoutBranch(branch), std::move(done));
}

void GitViewModel::checkoutTag(const QString &tag, Done done)
{
    runWrite(GitWrites::checkoutTag(tag), std::move(done));
}

void GitViewModel::createBranch(const QString &name, Done done)
{
    runWrite(GitWrites::createBranch(name), std::move(done));
}

void GitViewModel::deleteBranch(const QString &name, bool force, Done done)
{
    if (!force) {
        d->performDeleteBranch(name, false, std::move(done));
        return;
    }
    raise({GitDestructiveAction::ForceDeleteBranch{name}},
             [this, name](Done after) { d->performDeleteBranch(name, true, std::move(after)); });
    call(done);
}

void GitViewModel::mergeBranch(const QString &branch, Done done)
{
    runWrite(GitWrites::merge(branch), std::move(done));
}

void GitViewModel::rebaseBranch(const QString &branch, Done done)
{
    runWrite(GitWrites::rebase(branch), std::move(done));
}

void GitViewModel::rebaseAbort(Done done)
{
    runWrite(GitWrites::rebaseAbort(), std::move(done));
}

// ---- Confirmation -----------------------------------------------------------------

void GitViewModel::confirmPendingDestructive()
{
    std::function<void()> operation = std::move(d->pendingExecute);
    d->pendingExecute = nullptr;
    m_pendingDestructive.reset();
    Q_EMIT pendingDestructiveChanged();
    if (operation)
        QTimer::singleShot(0, this, std::move(operation));
}

void GitViewModel::confirmPendingDestructive(const GitDestructiveAction &shown)
{
    if (m_pendingDestructive != shown)
        return;
    confirmPendingDestructive();
}

void GitViewModel::cancelPendingDestructive()
{
    m_pendingDestructive.reset();
    d->pendingExecute = nullptr;
    Q_EMIT pendingDestructiveChanged();
}

void GitViewModel::resetHard(const QString &hash, Done done)
{
    // The dirty flag comes from a fresh status, not from the last refresh.
    QPointer<GitViewModel> self(this);
    d->loadStatus(false, [self, hash, done] {
        if (!self)
            return;
        const bool dirty = !self->m_stagedFiles.isEmpty() || !self->m_unstagedFiles.isEmpty();
        GitViewModel *model = self.data();
        model->raise({GitDestructiveAction::ResetHard{hash, dirty}}, [model, hash, dirty](Done after) {
            model->d->performResetHard(hash, dirty, std::move(after));
        });
        call(done);
    });
}

void GitViewModel::Private::performResetHard(const QString &hash, bool confirmedDirty, Done done)
{
    // Read the status again before running: changes made since the confirmation was
    // shown would be lost without warning, so they raise it again.
    using Status = GitResult<std::pair<QList<GitFileStatus>, QList<GitFileStatus>>>;
    q->run<Status>([](const GitService &s) { return s.status(); },
                [this, hash, confirmedDirty, done](Status status, bool current) {
                    if (!current) {
                        call(done);
                        return;
                    }
                    const bool dirty = status && (!status->first.isEmpty() || !status->second.isEmpty());
                    if (dirty && !confirmedDirty) {
                        q->m_stagedFiles = status->first;
                        q->m_unstagedFiles = status->second;
                        Q_EMIT q->statusChanged();
                        q->raise({GitDestructiveAction::ResetHard{hash, true}}, [this, hash](Done after) {
                            performResetHard(hash, true, std::move(after));
                        });
                        call(done);
                        return;
                    }
                    q->runWrite(GitWrites::resetHard(hash), done);
                });
}

// ---- Stash, tag, revert, reset, cherry-pick, diagnosis ----------------------------

void GitViewModel::stashSave(const std::optional<QString> &message, Done done)
{
    runWrite(GitWrites::stashSave(message), std::move(done));
}

namespace {

QString stashCommit(const QList<GitStash> &stashes, qint64 index)
{
    for (const GitStash &stash : stashes) {
        if (stash.id == index)
            return stash.commitHash;
    }
    return {};
}

} // namespace

void GitViewModel::stashPop(qint64 index, Done done)
{
    const QString commit = stashCommit(m_stashes, index);
    runWrite(GitWrites::stashPop(index, commit), std::move(done));
}

void GitViewModel::stashDrop(qint64 index, Done done)
{
    const QString commit = stashCommit(m_stashes, index);
    runWrite(GitWrites::stashDrop(index, commit), std::move(done));
}

void GitViewModel::loadStashDetails(qint64 index, bool force, Done done)
{
    if (!force && m_stashDetailsCache.contains(index)) {
        call(done);
        return;
    }
    m_loadingStashDetails.insert(index);
    Q_EMIT stashDetailsChanged();
    const QString commit = stashCommit(m_stashes, index);
    run<GitStashDetails>([index, commit](const GitService &s) { return s.stashShow(index, commit); },
                            [this, index, done](GitStashDetails details, bool current) {
                                if (current)
                                    m_stashDetailsCache.insert(index, details);
                                m_loadingStashDetails.remove(index);
                                Q_EMIT stashDetailsChanged();
                                call(done);
                            });
}

void GitViewModel::createTag(const QString &name, const std::optional<QString> &message, Done done)
{
    QString trimmed = name;
    while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
        trimmed.chop(1);
    if (trimmed.isEmpty()) {
        showToast(QStringLiteral("Nome da tag vazio"), true);
        call(done);
        return;
    }
    for (const GitTag &tag : std::as_const(m_tags)) {
        if (tag.name == trimmed) {
            showToast(QStringLiteral("Tag '") + trimmed + QStringLiteral("' já existe"), true);
            call(done);
            return;
        }
    }
    runWrite(GitWrites::createTag(trimmed, message), std::move(done));
}

void GitViewModel::revertCommit(const QString &hash, Done done)
{
    runWrite(GitWrites::revert(hash), std::move(done));
}

void GitViewModel::resetSoft(const QString &hash, Done done)
{
    runWrite(GitWrites::resetSoft(hash), std::move(done));
}

void GitViewModel::resetMixed(const QString &hash, Done done)
{
    runWrite(GitWrites::resetMixed(hash), std::move(done));
}

void GitViewModel::cherryPick(const QString &hash, Done done)
{
    runWrite(GitWrites::cherryPick(hash), std::move(done));
}

// ---- AI message and commit-and-push -----------------------------------------------

namespace {

const QString kInstruction = QStringLiteral(
    "Analyze the following git staged changes and generate a concise, professional commit message.\n"
    "Follow the Conventional Commits format: type(scope): description\n"
    "Types: feat, fix, refactor, docs, style, test, chore, perf, ci, build\n"
    "Keep the first line under 72 characters.\n"
    "If needed, add a blank line then a brief body (max 2-3 lines).\n"
    "Return ONLY the commit message, nothing else. No markdown, no quotes, no explanation.\n\n"
    "Staged files:\n");

} // namespace

void GitViewModel::generateCommitMessage(const CommitMessageRouter &router, ProviderType provider,
                                         const QString &model, Done done)
{
    if (m_stagedFiles.isEmpty()) {
        showToast(QStringLiteral("Nenhum arquivo staged para gerar mensagem"), true);
        call(done);
        return;
    }
    m_isGeneratingMessage = true;
    Q_EMIT busyChanged();
    const auto fail = [this, done](const QString &text) {
        showToast(QStringLiteral("Falha ao gerar mensagem: ") + text, true);
        m_isGeneratingMessage = false;
        Q_EMIT busyChanged();
        call(done);
    };
    run<GitResult<QString>>(
        [](const GitService &s) { return s.stagedDiffSummary(); },
        [this, router, provider, model, fail, done](GitResult<QString> summary, bool) {
            if (!summary) {
                fail(summary.error().description());
                return;
            }
            QStringList lines;
            for (const GitFileStatus &file : std::as_const(m_stagedFiles))
                lines.append(toRaw(file.status) + u' ' + file.path);
            // The patch goes to a model outside: credentials in it are masked first.
            const QString content =
                kInstruction + lines.join(u'\n') + QStringLiteral("\n\n") + SecretRedactor::redact(*summary).text;
            const QList<QMap<QString, QString>> messages{
                {{QStringLiteral("role"), QStringLiteral("system")},
                 {QStringLiteral("content"),
                  QStringLiteral("You are a git commit message generator. Output only the commit message text, "
                                 "nothing else.")}},
                {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}}};
            run<std::expected<QString, QString>>(
                [router, provider, model, messages](const GitService &) -> std::expected<QString, QString> {
                    const auto client = router ? router(provider, model, false) : nullptr;
                    if (!client)
                        return std::unexpected(QStringLiteral("nenhum modelo disponível"));
                    return client->sendRaw(messages);
                },
                [this, fail, done](std::expected<QString, QString> reply, bool) {
                    if (!reply) {
                        fail(reply.error());
                        return;
                    }
                    QString text = reply->trimmed();
                    text.remove(QStringLiteral("```"));
                    text = text.trimmed();
                    // An empty reply is no message: the field keeps what it had.
                    if (text.isEmpty()) {
                        fail(QStringLiteral("o modelo respondeu sem texto"));
                        return;
                    }
                    setCommitMessage(text);
                    showToast(QStringLiteral("Mensagem gerada com IA"), false);
                    m_isGeneratingMessage = false;
                    Q_EMIT busyChanged();
                    call(done);
                });
        });
}

void GitViewModel::commitAndPush(Done done)
{
    if (m_commitMessage.trimmed().isEmpty()) {
        showToast(QStringLiteral("Mensagem de commit vazia"), true);
        call(done);
        return;
    }
    if (m_stagedFiles.isEmpty()) {
        showToast(QStringLiteral("Nenhum arquivo staged"), true);
        call(done);
        return;
    }
    if (GitProtectedBranches::isProtected(m_currentBranch)) {
        raise({GitDestructiveAction::PushToProtected{m_currentBranch}},
                 [this](Done after) { d->performCommitAndPush(std::move(after)); });
        call(done);
        return;
    }
    d->performCommitAndPush(std::move(done));
}

void GitViewModel::Private::performCommitAndPush(Done done)
{
    q->m_isCommitPushing = true;
    Q_EMIT q->busyChanged();
    const QString message = q->m_commitMessage;
    QPointer<GitViewModel> self(q);
    const auto finish = [self, done](const std::optional<QString> &error) {
        if (!self)
            return;
        self->initialLoad([self, error, done] {
            if (!self)
                return;
            if (error)
                self->showToast(QStringLiteral("Erro: ") + *error, true);
            else
                self->showToast(QStringLiteral("Commit + Push concluído com sucesso"), false);
            self->m_isCommitPushing = false;
            Q_EMIT self->busyChanged();
            call(done);
        });
    };
    q->run<GitResult<void>>([message](const GitService &s) { return s.commit(message); },
                         [this, finish](GitResult<void> committed, bool) {
                             if (!committed) {
                                 finish(committed.error().description());
                                 return;
                             }
                             const QString text = q->m_commitMessage;
                             q->setCommitMessage(QString());
                             q->showToast(QStringLiteral("Commit: ") + gitPrefixCharacters(text, 40), false);
                             q->run<GitResult<void>>([](const GitService &s) { return s.push(); },
                                                  [finish](GitResult<void> pushed, bool) {
                                                      finish(pushed ? std::nullopt
                                                                    : std::optional(pushed.error().description()));
                                                  });
                         });
}

} // namespace orv
