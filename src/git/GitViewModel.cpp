#include "git/GitViewModel.h"

#include "git/GitGraphLayoutEngine.h"
#include "git/GitRepoPrograms.h"
#include "git/GitService.h"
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

QString shortHash(const QString &hash)
{
    return gitPrefixCharacters(hash, 7);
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

    // Runs `work` with the current service on a worker and `then` with its result on the
    // GUI thread, with whether the model is still on the same folder; nothing when the
    // model is gone.
    template <typename R>
    void run(std::function<R(const GitService &)> work, std::function<void(R, bool current)> then)
    {
        QPointer<GitViewModel> self(q);
        const quint64 gen = generation;
        std::shared_ptr<GitService> service = q->m_service;
        gitPool().start([self, gen, service, work = std::move(work), then = std::move(then)]() mutable {
            auto result = std::make_shared<R>(work(*service));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, gen, result, then = std::move(then)]() mutable {
                    if (!self)
                        return;
                    then(std::move(*result), self->d->generation == gen);
                },
                Qt::QueuedConnection);
        });
    }

    void setError(const std::optional<QString> &text)
    {
        q->m_errorMessage = text;
        Q_EMIT q->errorMessageChanged();
    }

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
        run<GitResult<void>>(std::move(work), [this, done](GitResult<void> result, bool) {
            if (result) {
                q->refreshStatus(done);
                return;
            }
            setError(result.error().description());
            call(done);
        });
    }

    void toastForm(std::function<GitResult<void>(const GitService &)> work, std::function<QString()> success,
                   QString failurePrefix, Done done)
    {
        run<GitResult<void>>(std::move(work), [this, success = std::move(success), failurePrefix,
                                                done](GitResult<void> result, bool) {
            if (!result) {
                q->showToast(failurePrefix + result.error().description(), true);
                call(done);
                return;
            }
            const QString text = success();
            QPointer<GitViewModel> self(q);
            q->initialLoad([self, text, done] {
                if (self)
                    self->showToast(text, false);
                call(done);
            });
        });
    }

    void raise(const GitDestructiveAction &action, std::function<void(GitViewModel &, Done)> operation)
    {
        q->m_pendingDestructive = action;
        QPointer<GitViewModel> self(q);
        pendingExecute = [self, operation = std::move(operation)] {
            if (self)
                operation(*self, {});
        };
        Q_EMIT q->pendingDestructiveChanged();
    }

    void performPush(Done done)
    {
        toastForm([](const GitService &s) { return s.push(); }, []() -> QString { return QStringLiteral("Push realizado com sucesso"); },
                  QStringLiteral("Push falhou: "), std::move(done));
    }

    void performDeleteBranch(const QString &name, bool force, Done done)
    {
        toastForm([name, force](const GitService &s) { return s.deleteBranch(name, force); },
                  [name]() -> QString { return QStringLiteral("Branch deletada: ") + name; }, QStringLiteral("Falha ao deletar: "),
                  std::move(done));
    }

    void performResetHard(const QString &hash, bool confirmedDirty, Done done);
    void performCommitAndPush(Done done);
};

GitViewModel::GitViewModel(const QString &repoPath, QObject *parent)
    : QObject(parent), m_repoPath(repoPath), m_service(std::make_shared<GitService>(repoPath)),
      d(std::make_unique<Private>(this))
{
    d->refreshTimer.setInterval(5000);
    // The timer belongs to the model: its ticks stop when the model goes.
    connect(&d->refreshTimer, &QTimer::timeout, this, [this] { refreshStatus(); });
}

GitViewModel::~GitViewModel() = default;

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
    setError(std::nullopt);
    run<bool>([](const GitService &s) { return s.isGitRepository(); },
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
                      setError(kNotARepository);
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
    run<GitResult<GitRepoProgramsReport>>(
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
    run<GitResult<QList<GitCommit>>>(
        [](const GitService &s) { return s.log(0, kBatchSize); },
        [this, done, history](GitResult<QList<GitCommit>> page, bool current) {
            if (current && history == historyGeneration) {
                if (page) {
                    q->m_commits = *page;
                    q->m_loadedCommitCount = page->size();
                    q->m_hasMoreCommits = page->size() >= kBatchSize;
                    layoutGraph();
                } else {
                    setError(page.error().description());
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
    run<GitResult<QList<GitBranch>>>([](const GitService &s) { return s.branches(); },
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
    run<GitResult<QList<GitTag>>>([](const GitService &s) { return s.tags(); },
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
    run<GitResult<QList<GitStash>>>([](const GitService &s) { return s.stashes(); },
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
    run<Status>([background](const GitService &s) { return s.status(background); },
                [this, done](Status result, bool current) {
                    if (current) {
                        if (result) {
                            q->m_stagedFiles = result->first;
                            q->m_unstagedFiles = result->second;
                            Q_EMIT q->statusChanged();
                        } else {
                            setError(result.error().description());
                        }
                    }
                    call(done);
                });
}

void GitViewModel::Private::loadCurrentBranch(bool background, Done done)
{
    run<GitResult<QString>>([background](const GitService &s) { return s.currentBranch(background); },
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
    run<AB>([background](const GitService &s) { return s.aheadBehind(std::nullopt, background); },
            [this, done](AB result, bool current) {
                if (current) {
                    q->m_aheadBehind = result;
                    q->m_hasUpstream = result.has_value();
                    Q_EMIT q->branchStateChanged();
                }
                call(done);
            });
}

// ---- Upkeep forwards --------------------------------------------------------------

void GitViewModel::mergedBranchesList(const QString &target, std::function<void(GitResult<QStringList>)> answer)
{
    d->run<GitResult<QStringList>>([target](const GitService &s) { return s.mergedBranches(target); },
                                   [answer](GitResult<QStringList> result, bool) { answer(std::move(result)); });
}

void GitViewModel::branchAgeList(std::function<void(GitResult<QList<GitBranchAge>>)> answer)
{
    d->run<GitResult<QList<GitBranchAge>>>([](const GitService &s) { return s.branchesByAge(); },
                                           [answer](GitResult<QList<GitBranchAge>> result, bool) {
                                               answer(std::move(result));
                                           });
}

void GitViewModel::deleteBranchDirect(const QString &name, std::function<void(GitResult<void>)> answer)
{
    d->run<GitResult<void>>([name](const GitService &s) { return s.deleteBranch(name, false); },
                            [answer](GitResult<void> result, bool) { answer(std::move(result)); });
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
    d->run<GitResult<QList<GitCommit>>>(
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
                    d->setError(page.error().description());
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
    d->run<GitResult<GitCommitDetail>>([hash](const GitService &s) { return s.commitDetail(hash); },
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
    d->run<GitResult<GitFileDiff>>([hash, path](const GitService &s) { return s.commitDiffForFile(hash, path); },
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
    d->run<GitResult<GitFileDiff>>([path, staged](const GitService &s) { return s.diffForFile(path, staged); },
                                   [this, done](GitResult<GitFileDiff> result, bool current) {
                                       if (current) {
                                           if (result) {
                                               m_selectedFileDiff = *result;
                                               m_isShowingDiff = true;
                                               Q_EMIT fileDiffChanged();
                                           } else {
                                               d->setError(result.error().description());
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
    d->run<GitResult<void>>([message](const GitService &s) { return s.commit(message); },
                            [this, done](GitResult<void> result, bool) {
                                if (!result) {
                                    showToast(QStringLiteral("Falha no commit: ") + result.error().description(), true);
                                    call(done);
                                    return;
                                }
                                const QString committed = m_commitMessage;
                                setCommitMessage(QString());
                                QPointer<GitViewModel> self(this);
                                initialLoad([self, committed, done] {
                                    if (self)
                                        self->showToast(QStringLiteral("Commit criado: ") +
                                                            gitPrefixCharacters(committed, 40),
                                                        false);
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
        d->setError(QStringLiteral("Push falhou: a branch atual ainda não foi lida."));
        call(done);
        return;
    }
    if (GitProtectedBranches::isProtected(branch)) {
        d->raise({GitDestructiveAction::PushToProtected{branch}},
                 [](GitViewModel &model, Done after) { model.d->performPush(std::move(after)); });
        call(done);
        return;
    }
    d->performPush(std::move(done));
}

void GitViewModel::pull(Done done)
{
    d->toastForm([](const GitService &s) { return s.pull(); }, []() -> QString { return QStringLiteral("Pull realizado com sucesso"); },
                 QStringLiteral("Pull falhou: "), std::move(done));
}

void GitViewModel::pullRebase(Done done)
{
    d->toastForm([](const GitService &s) { return s.pullRebase(); },
                 []() -> QString { return QStringLiteral("Pull --rebase concluído"); }, QStringLiteral("Pull --rebase falhou: "),
                 std::move(done));
}

void GitViewModel::fetch(bool prune, Done done)
{
    d->toastForm([prune](const GitService &s) { return s.fetch(QStringLiteral("origin"), prune); },
                 [prune]() -> QString { return prune ? QStringLiteral("Fetch + prune concluído") : QStringLiteral("Fetch concluído"); },
                 QStringLiteral("Fetch falhou: "), std::move(done));
}

void GitViewModel::initRepo(const QString &initialBranch, Done done)
{
    d->toastForm([initialBranch](const GitService &s) { return s.initRepo(initialBranch); },
                 [initialBranch]() -> QString { return QStringLiteral("Repositório inicializado em ") + initialBranch; },
                 QStringLiteral("git init falhou: "), std::move(done));
}

void GitViewModel::checkoutBranch(const QString &branch, Done done)
{
    d->toastForm([branch](const GitService &s) { return s.checkout(branch); },
                 [branch]() -> QString { return QStringLiteral("Checkout: ") + branch; }, QStringLiteral("Checkout falhou: "),
                 std::move(done));
}

void GitViewModel::checkoutTag(const QString &tag, Done done)
{
    d->toastForm([tag](const GitService &s) { return s.checkout(tag); },
                 [tag]() -> QString { return QStringLiteral("Checkout tag: ") + tag; }, QStringLiteral("Checkout falhou: "),
                 std::move(done));
}

void GitViewModel::createBranch(const QString &name, Done done)
{
    d->toastForm([name](const GitService &s) { return s.createBranch(name, true); },
                 [name]() -> QString { return QStringLiteral("Branch criada: ") + name; }, QStringLiteral("Falha ao criar branch: "),
                 std::move(done));
}

void GitViewModel::deleteBranch(const QString &name, bool force, Done done)
{
    if (!force) {
        d->performDeleteBranch(name, false, std::move(done));
        return;
    }
    d->raise({GitDestructiveAction::ForceDeleteBranch{name}},
             [name](GitViewModel &model, Done after) { model.d->performDeleteBranch(name, true, std::move(after)); });
    call(done);
}

void GitViewModel::mergeBranch(const QString &branch, Done done)
{
    d->toastForm([branch](const GitService &s) { return s.merge(branch); },
                 [branch]() -> QString { return QStringLiteral("Merge de ") + branch + QStringLiteral(" concluído"); },
                 QStringLiteral("Merge falhou: "), std::move(done));
}

void GitViewModel::rebaseBranch(const QString &branch, Done done)
{
    d->toastForm([branch](const GitService &s) { return s.rebase(branch); },
                 [branch]() -> QString { return QStringLiteral("Rebase em ") + branch + QStringLiteral(" concluído"); },
                 QStringLiteral("Rebase falhou: "), std::move(done));
}

void GitViewModel::rebaseAbort(Done done)
{
    d->toastForm([](const GitService &s) { return s.rebaseAbort(); }, []() -> QString { return QStringLiteral("Rebase abortado"); },
                 QStringLiteral("Abort falhou: "), std::move(done));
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
        self->d->raise({GitDestructiveAction::ResetHard{hash, dirty}}, [hash, dirty](GitViewModel &model, Done after) {
            model.d->performResetHard(hash, dirty, std::move(after));
        });
        call(done);
    });
}

void GitViewModel::Private::performResetHard(const QString &hash, bool confirmedDirty, Done done)
{
    // Read the status again before running: changes made since the confirmation was
    // shown would be lost without warning, so they raise it again.
    using Status = GitResult<std::pair<QList<GitFileStatus>, QList<GitFileStatus>>>;
    run<Status>([](const GitService &s) { return s.status(); },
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
                        raise({GitDestructiveAction::ResetHard{hash, true}}, [hash](GitViewModel &model, Done after) {
                            model.d->performResetHard(hash, true, std::move(after));
                        });
                        call(done);
                        return;
                    }
                    toastForm([hash](const GitService &s) { return s.resetHard(hash); },
                              [hash]() -> QString { return QStringLiteral("Hard reset para ") + shortHash(hash) + QStringLiteral(" concluído"); },
                              QStringLiteral("Hard reset falhou: "), done);
                });
}

// ---- Stash, tag, revert, reset, cherry-pick, diagnosis ----------------------------

void GitViewModel::stashSave(const std::optional<QString> &message, Done done)
{
    d->toastForm([message](const GitService &s) { return s.stashSave(message); },
                 []() -> QString { return QStringLiteral("Stash salvo"); }, QStringLiteral("Stash falhou: "), std::move(done));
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
    d->toastForm([index, commit](const GitService &s) { return s.stashPop(index, commit); },
                 []() -> QString { return QStringLiteral("Stash aplicado"); }, QStringLiteral("Stash pop falhou: "), std::move(done));
}

void GitViewModel::stashDrop(qint64 index, Done done)
{
    const QString commit = stashCommit(m_stashes, index);
    d->toastForm([index, commit](const GitService &s) { return s.stashDrop(index, commit); },
                 []() -> QString { return QStringLiteral("Stash removido"); }, QStringLiteral("Stash drop falhou: "),
                 std::move(done));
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
    d->run<GitStashDetails>([index, commit](const GitService &s) { return s.stashShow(index, commit); },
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
    d->toastForm([trimmed, message](const GitService &s) { return s.createTag(trimmed, message); },
                 [trimmed]() -> QString { return QStringLiteral("Tag criada: ") + trimmed; }, QStringLiteral("Falha ao criar tag: "),
                 std::move(done));
}

void GitViewModel::revertCommit(const QString &hash, Done done)
{
    d->toastForm([hash](const GitService &s) { return s.revert(hash); },
                 [hash]() -> QString { return QStringLiteral("Revert do commit ") + shortHash(hash) + QStringLiteral(" concluído"); },
                 QStringLiteral("Revert falhou: "), std::move(done));
}

void GitViewModel::resetSoft(const QString &hash, Done done)
{
    d->toastForm([hash](const GitService &s) { return s.resetSoft(hash); },
                 [hash]() -> QString { return QStringLiteral("Soft reset para ") + shortHash(hash) + QStringLiteral(" concluído"); },
                 QStringLiteral("Soft reset falhou: "), std::move(done));
}

void GitViewModel::resetMixed(const QString &hash, Done done)
{
    d->toastForm([hash](const GitService &s) { return s.resetMixed(hash); },
                 [hash]() -> QString { return QStringLiteral("Reset para ") + shortHash(hash) + QStringLiteral(" concluído"); },
                 QStringLiteral("Reset falhou: "), std::move(done));
}

void GitViewModel::cherryPick(const QString &hash, Done done)
{
    d->toastForm([hash](const GitService &s) { return s.cherryPick(hash); },
                 [hash]() -> QString { return QStringLiteral("Cherry-pick de ") + shortHash(hash) + QStringLiteral(" concluído"); },
                 QStringLiteral("Cherry-pick falhou: "), std::move(done));
}

void GitViewModel::runPerformanceAnalysis(Done done)
{
    m_isRunningPerf = true;
    Q_EMIT perfChanged();
    d->run<GitPerfReport>([](const GitService &s) { return s.runPerformance(); },
                          [this, done](GitPerfReport report, bool) {
                              m_perfReport = report;
                              m_isRunningPerf = false;
                              Q_EMIT perfChanged();
                              call(done);
                          });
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
    d->run<GitResult<QString>>(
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
            d->run<std::expected<QString, QString>>(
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
        d->raise({GitDestructiveAction::PushToProtected{m_currentBranch}},
                 [](GitViewModel &model, Done after) { model.d->performCommitAndPush(std::move(after)); });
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
    run<GitResult<void>>([message](const GitService &s) { return s.commit(message); },
                         [this, finish](GitResult<void> committed, bool) {
                             if (!committed) {
                                 finish(committed.error().description());
                                 return;
                             }
                             const QString text = q->m_commitMessage;
                             q->setCommitMessage(QString());
                             q->showToast(QStringLiteral("Commit: ") + gitPrefixCharacters(text, 40), false);
                             run<GitResult<void>>([](const GitService &s) { return s.push(); },
                                                  [finish](GitResult<void> pushed, bool) {
                                                      finish(pushed ? std::nullopt
                                                                    : std::optional(pushed.error().description()));
                                                  });
                         });
}

} // namespace orv
