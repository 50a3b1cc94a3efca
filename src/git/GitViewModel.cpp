/*
 * Runs a repository's git work on a shared thread pool and brings each result back to the GUI
 * thread, where it is marked as belonging to the current folder or an older one. The staging,
 * refs, history and upkeep parts start their work through here. A full reload asks whether the
 * folder is a repository, then starts eight loads and ends when all have reported; requests made
 * meanwhile are gathered into one further reload. Writes reload after success, and destructive
 * actions wait here until confirmed.
 */
#include "git/GitViewModel.h"

#include "git/GitHistoryModel.h"
#include "git/GitRecords.h"
#include "git/GitRefsModel.h"
#include "git/GitService.h"
#include "git/GitStagingModel.h"
#include "git/GitUpkeepModel.h"
#include "git/GitWrites.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace orv {

namespace {

// Git reads and writes block a worker each; the eight reads of a reload run together.
QThreadPool &gitPool()
{
    // Shared by all view models and never deleted, so no pool destructor waits at exit for a git
    // call still running. Sixteen threads hold the eight loads of two reloads at once.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(16);
        return p;
    }();
    return *pool;
}

const QString kNotARepository = QStringLiteral("Diretório não é um repositório Git");

} // namespace

// The generation, the reload queue and the waiting operation belong to the GUI thread and have no
// lock. Workers only carry a copy of the generation.
struct GitViewModel::Private {
    GitViewModel *q;
    // Grows with every relocation: a result of an older folder is dropped.
    quint64 generation = 0;
    QTimer refreshTimer;
    bool reloadRunning = false;
    // Callbacks of the reload now running. Those that arrive while it runs go to laterWaiters and
    // move here when the follow-up reload starts.
    QList<Done> reloadWaiters;
    // Asked for while a reload was reading: that reload may have read before the change.
    bool reloadAgain = false;
    QList<Done> laterWaiters;
    // The operation behind m_pendingDestructive. Both are set, confirmed and cancelled together.
    std::function<void()> pendingExecute;

    explicit Private(GitViewModel *owner) : q(owner) {}

    void performInitialLoad(Done finished);
    void loadRepositoryPrograms(Done done);
};

GitViewModel::GitViewModel(const QString &repoPath, QObject *parent)
    : QObject(parent), m_repoPath(repoPath), m_service(std::make_shared<GitService>(repoPath)),
      d(std::make_unique<Private>(this)), m_history(new GitHistoryModel(*this)),
      m_staging(new GitStagingModel(*this)), m_refs(new GitRefsModel(*this)), m_upkeep(new GitUpkeepModel(*this))
{
    // Only the interval is set here; onAppear starts the ticks and onDisappear stops them.
    d->refreshTimer.setInterval(5000);
    // The timer belongs to the model: its ticks stop when the model goes.
    connect(&d->refreshTimer, &QTimer::timeout, this, [this] { refreshStatus(); });
}

GitViewModel::~GitViewModel() = default;

// ---- What the parts run through -----------------------------------------------------

void GitViewModel::runTask(std::function<Continuation(const GitService &)> work)
{
    // Pointer, generation and service are taken on the calling thread. The shared service keeps an
    // older folder's object alive for its worker after relocate has replaced it.
    QPointer<GitViewModel> self(this);
    const quint64 generation = d->generation;
    std::shared_ptr<GitService> service = m_service;
    gitPool().start([self, generation, service, work = std::move(work)] {
        Continuation then = work(*service);
        // Posted to the application object because the model may be deleted while the worker is
        // busy; self is tested only on the GUI thread. Work started at generation 3 and delivered
        // after a relocation to 4 gets false, and its continuation still runs so that it can
        // finish its callback.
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

void GitViewModel::runWrite(const GitWrite &write, Done done, std::function<void()> succeeded)
{
    run<GitResult<void>>(write.run, [this, write, done, succeeded](GitResult<void> result, bool) {
        if (!result) {
            showToast(write.failureText(result.error()), true);
            finish(done);
            return;
        }
        // Runs before the reload, and only for a write that worked. The success toast and done
        // wait for the reload, while a failure shows its toast and finishes at once.
        if (succeeded)
            succeeded();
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
    // Nothing runs yet. A second raise before the answer replaces both the action and its
    // operation, so at most one is pending.
    m_pendingDestructive = action;
    QPointer<GitViewModel> self(this);
    d->pendingExecute = [self, operation = std::move(operation)] {
        if (self)
            operation({});
    };
    Q_EMIT pendingDestructiveChanged();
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
        finish(done);
        return;
    }
    // Raised before the rest: results asked for up to here now arrive as not current.
    ++d->generation;
    // The reload in flight belongs to the old folder; its waiters wait for the new one.
    QList<Done> waiters = std::move(d->reloadWaiters);
    // A moved-from list has no guaranteed content, so it is emptied explicitly before the waiters
    // are put back below.
    d->reloadWaiters.clear();
    waiters += std::exchange(d->laterWaiters, {});
    // The old reload's end callback returns early on the changed generation and would not lower
    // this flag. Left up, it would make the initialLoad below queue behind a reload that never
    // ends.
    d->reloadRunning = false;
    d->reloadAgain = false;
    // A destructive action raised for the old folder must not run in the new one.
    if (m_pendingDestructive)
        cancelPendingDestructive();
    m_repoPath = path;
    // Path and service are replaced before repositoryChanged, so a slot that starts a read in
    // answer already reaches the new folder.
    m_service = std::make_shared<GitService>(path);
    m_errorMessage.reset();
    m_repositoryPrograms.reset();
    Q_EMIT repositoryChanged();
    m_history->clear();
    m_refs->clear();
    m_staging->clear();
    Q_EMIT errorMessageChanged();
    Q_EMIT repositoryProgramsChanged();
    for (Done &waiter : waiters)
        d->reloadWaiters.append(std::move(waiter));
    initialLoad(std::move(done));
}

void GitViewModel::initialLoad(Done done)
{
    // One reload runs at a time. Three calls during a running reload cause a single further one,
    // and the three callbacks finish at its end.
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
        // Lowered before the nested initialLoad below, which would otherwise only queue itself
        // again.
        self->d->reloadRunning = false;
        // Taken out first because the follow-up reload refills this list with the later waiters.
        // The finished ones are called last, so a waiter that asks for another reload finds the
        // queue in order.
        const QList<Done> waiters = std::exchange(self->d->reloadWaiters, {});
        if (std::exchange(self->d->reloadAgain, false)) {
            self->d->reloadWaiters = std::exchange(self->d->laterWaiters, {});
            self->initialLoad({});
        }
        for (const Done &waiter : waiters)
            finish(waiter);
    });
}

void GitViewModel::refreshAll(Done done)
{
    initialLoad(std::move(done));
}

void GitViewModel::refreshStatus(Done done)
{
    QPointer<GitViewModel> self(this);
    // The three reads run one after another, each started by the callback of the one before. A
    // failed status read does not break the chain, since loadStatus finishes its callback either
    // way.
    m_staging->loadStatus(true, [self, done] {
        if (!self)
            return;
        self->m_refs->loadCurrentBranch(true, [self, done] {
            if (!self)
                return;
            self->m_refs->loadAheadBehind(true, done);
        });
    });
}

void GitViewModel::initRepo(const QString &initialBranch, Done done)
{
    runWrite(GitWrites::initRepo(initialBranch), std::move(done));
}

void GitViewModel::showToast(const QString &text, bool isError)
{
    m_toastMessage = text;
    m_toastIsError = isError;
    Q_EMIT toastChanged();
    // An error of 80 characters gets the 60 second timer below, one of 81 gets none.
    if (isError && gitCharacterCount(text) > 80)
        return; // a long error stays until something replaces it
    QTimer::singleShot(isError ? 60'000 : 2'500, this, [this, text] {
        // Keeps an old timer from removing a newer toast. With "A" shown at 0 s and "B" at 1 s,
        // the timer of "A" fires at 2.5 s, finds "B" and leaves it.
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
                         // The loading flag stays up on this path because the reload started by
                         // relocate now owns it. The callback from initialLoad sees the changed
                         // generation and does nothing.
                         finished();
                         return;
                     }
                     q->m_isGitRepo = isRepo;
                     Q_EMIT q->repositoryChanged();
                     q->m_refs->dropStashDetails();
                     if (!isRepo) {
                         q->m_isLoading = false;
                         Q_EMIT q->loadingChanged();
                         q->setErrorMessage(kNotARepository);
                         finished();
                         return;
                     }
                     // Must equal the number of loads started below. With a higher count the
                     // reload would never end; with a lower one it would end while loads are still
                     // out.
                     auto left = std::make_shared<int>(8);
                     const quint64 gen = generation;
                     QPointer<GitViewModel> self(q);
                     const Done one = [self, left, gen, finished] {
                         // A plain int is enough because the loads report on the GUI thread. Only
                         // the last of them passes this line.
                         if (--*left > 0 || !self)
                             return;
                         // A reload of an older folder must not switch off the loading state of
                         // the one that replaced it.
                         if (self->d->generation == gen) {
                             self->m_isLoading = false;
                             Q_EMIT self->loadingChanged();
                         }
                         finished();
                     };
                     q->m_history->loadFirstPage(one);
                     q->m_refs->loadBranches(one);
                     q->m_refs->loadTags(one);
                     q->m_refs->loadStashes(one);
                     q->m_staging->loadStatus(false, one);
                     q->m_refs->loadCurrentBranch(false, one);
                     q->m_refs->loadAheadBehind(false, one);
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
                // Reached only when the value differs from the stored one, so a reload that finds
                // the same programs emits no signal. A failed read counts as no report.
                q->m_repositoryPrograms = report ? std::optional(*report) : std::nullopt;
                Q_EMIT q->repositoryProgramsChanged();
            }
            finish(done);
        });
}

// ---- Confirmation -----------------------------------------------------------------

void GitViewModel::confirmPendingDestructive()
{
    // The operation is taken out and the pending state cleared before it runs, so it may raise a
    // new confirmation without having it wiped. It starts from the event loop, after this call and
    // the slots of the signal have returned.
    std::function<void()> operation = std::move(d->pendingExecute);
    d->pendingExecute = nullptr;
    m_pendingDestructive.reset();
    Q_EMIT pendingDestructiveChanged();
    if (operation)
        QTimer::singleShot(0, this, std::move(operation));
}

void GitViewModel::confirmPendingDestructive(const GitDestructiveAction &shown)
{
    // Guards against confirming something other than what the user saw: if the action was replaced
    // or cancelled meanwhile, nothing runs.
    if (m_pendingDestructive != shown)
        return;
    confirmPendingDestructive();
}

void GitViewModel::cancelPendingDestructive()
{
    m_pendingDestructive.reset();
    // Drops the operation without running it, so a later confirm finds nothing to start.
    d->pendingExecute = nullptr;
    Q_EMIT pendingDestructiveChanged();
}

} // namespace orv

#include "moc_GitViewModel.cpp"
