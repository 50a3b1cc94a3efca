#include "platform/PathProbe.h"

#include "platform/PathText.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <condition_variable>
#include <mutex>

namespace orv {

namespace {
constexpr qsizetype kMaxCachedPaths = 1024;

// Never destroyed: a pool waits for its tasks when it is, and a task stuck on a dead
// mount would then hold up the application's exit.
QThreadPool &probePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

QStringList distinct(const QStringList &paths)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (!seen.contains(path)) {
            seen.insert(path);
            out.append(path);
        }
    }
    return out;
}
} // namespace

// The check of one path in flight, with the answers waiting on it.
struct PathProbe::Run {
    bool again = false;    // asked again while running: one more check follows
    QList<Waiter> current; // answered by the running check
    QList<Waiter> next;    // asked after it started: answered by the one that follows
};

// One check() call: the facts gathered so far and the handler to call once.
struct PathProbe::Gather {
    qsizetype remaining = 0;
    FactsByPath facts;
    bool guarded = false;
    QPointer<QObject> context;
    FactsHandler done;

    void finish()
    {
        if (!done)
            return;
        const FactsHandler handler = std::exchange(done, {});
        if (!guarded || context)
            handler(facts);
    }
};

PathProbe::PathProbe(QObject *parent) : PathProbe(Examiner(), parent) {}

PathProbe::PathProbe(Examiner examiner, QObject *parent)
    : QObject(parent), m_examiner(examiner ? std::move(examiner) : Examiner(&PathProbe::examine))
{}

PathProbe::~PathProbe() = default;

std::optional<PathProbe::Facts> PathProbe::cached(const QString &path) const
{
    const auto it = m_cache.constFind(path);
    if (it == m_cache.cend())
        return std::nullopt;
    return *it;
}

ExistenceLookup PathProbe::existenceLookup() const
{
    return [this](const QString &path) -> std::optional<bool> {
        if (const std::optional<Facts> facts = cached(path))
            return facts->exists;
        return std::nullopt;
    };
}

void PathProbe::request(const QString &path)
{
    if (path.isEmpty())
        return;
    if (const auto run = m_runs.value(path)) {
        // The running check may have looked before the change this request is about.
        run->again = true;
        return;
    }
    startCheck(path);
}

void PathProbe::request(const QStringList &paths)
{
    for (const QString &path : paths)
        request(path);
}

void PathProbe::check(const QStringList &paths, const QObject *context, FactsHandler done)
{
    gather(paths, std::nullopt, context, std::move(done));
}

void PathProbe::check(const QStringList &paths, std::chrono::milliseconds patience, const QObject *context,
                      FactsHandler done)
{
    gather(paths, patience, context, std::move(done));
}

void PathProbe::gather(const QStringList &paths, std::optional<std::chrono::milliseconds> patience,
                       const QObject *context, FactsHandler done)
{
    const QStringList wanted = distinct(paths);
    auto gathered = std::make_shared<Gather>();
    gathered->remaining = wanted.size();
    gathered->guarded = context != nullptr;
    gathered->context = const_cast<QObject *>(context);
    gathered->done = std::move(done);
    if (wanted.isEmpty()) {
        QTimer::singleShot(0, this, [gathered] { gathered->finish(); });
        return;
    }
    if (patience)
        QTimer::singleShot(*patience, this, [gathered] { gathered->finish(); });
    for (const QString &path : wanted) {
        addWaiter(path, [gathered, path](const Facts &facts) {
            gathered->facts.insert(path, facts);
            if (--gathered->remaining == 0)
                gathered->finish();
        });
    }
}

// Filled by the workers of checkAndWait(), which the caller waits on without an event loop.
struct PathProbe::Answers {
    std::mutex mutex;
    std::condition_variable arrived;
    FactsByPath facts;
};

PathProbe::FactsByPath PathProbe::checkAndWait(const QStringList &paths, std::chrono::milliseconds patience)
{
    // Shared with the workers: a check that outlives the wait writes into it harmlessly.
    auto answers = std::make_shared<Answers>();
    qsizetype expected = 0;
    for (const QString &path : distinct(paths)) {
        if (const auto run = m_runs.value(path)) {
            // Already being checked (and perhaps hung): no second worker for it.
            run->again = true;
            continue;
        }
        // Registered like any other check, so that later requests join it instead of
        // taking one more worker while it hangs.
        m_runs.insert(path, std::make_shared<Run>());
        launch(path, answers);
        ++expected;
    }
    FactsByPath facts;
    {
        std::unique_lock lock(answers->mutex);
        answers->arrived.wait_for(lock, patience, [&] { return answers->facts.size() == expected; });
        facts = answers->facts;
    }
    for (auto it = facts.cbegin(); it != facts.cend(); ++it)
        store(it.key(), it.value());
    return facts;
}

void PathProbe::addWaiter(const QString &path, Waiter waiter)
{
    if (const auto run = m_runs.value(path)) {
        // The running check may have looked before whatever this caller is about to do.
        run->next.append(std::move(waiter));
        run->again = true;
        return;
    }
    startCheck(path);
    m_runs.value(path)->current.append(std::move(waiter));
}

void PathProbe::startCheck(const QString &path)
{
    m_runs.insert(path, std::make_shared<Run>());
    launch(path);
}

void PathProbe::launch(const QString &path, std::shared_ptr<Answers> answers)
{
    auto promise = std::make_shared<QPromise<Facts>>();
    auto *watcher = new QFutureWatcher<Facts>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0)
            finishCheck(path, watcher->result());
    });
    watcher->setFuture(promise->future());
    probePool().start([promise, answers, examiner = m_examiner, path] {
        promise->start();
        const Facts facts = examiner(path);
        if (answers) {
            const std::lock_guard lock(answers->mutex);
            answers->facts.insert(path, facts);
            answers->arrived.notify_all();
        }
        promise->addResult(facts);
        promise->finish();
    });
}

void PathProbe::finishCheck(const QString &path, const Facts &facts)
{
    const std::shared_ptr<Run> run = m_runs.value(path);
    if (!run)
        return;
    // The bookkeeping is settled before anyone hears of the answer: a waiter or a view
    // may ask again from inside its handler.
    const QList<Waiter> waiters = std::exchange(run->current, {});
    if (run->again) {
        run->again = false;
        run->current = std::exchange(run->next, {});
        launch(path);
    } else {
        m_runs.remove(path);
    }
    store(path, facts);
    for (const Waiter &waiter : waiters)
        waiter(facts);
}

PathProbe::Facts PathProbe::examine(const QString &path)
{
    // Stored folders keep a leading "~" as the user gave it; the file system does not know it.
    const QFileInfo info(PathText::expandTilde(path));
    Facts facts;
    facts.exists = info.exists();
    facts.isDirectory = info.isDir();
    facts.hasGitEntry =
        facts.isDirectory && QFileInfo::exists(QDir(info.filePath()).filePath(QStringLiteral(".git")));
    return facts;
}

void PathProbe::store(const QString &path, const Facts &facts)
{
    if (m_cache.size() >= kMaxCachedPaths && !m_cache.contains(path))
        m_cache.clear();
    const std::optional<Facts> previous = cached(path);
    m_cache.insert(path, facts);
    // Unchanged facts would only make every view redraw for nothing.
    if (previous != facts)
        Q_EMIT factsReady(path);
}

} // namespace orv

#include "moc_PathProbe.cpp"
