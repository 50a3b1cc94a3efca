/*
 * Answers from a cache of path facts and refreshes it on a pool of two threads. A request marks
 * its path as in flight, a worker runs the blocking check, and the watcher's finished signal
 * brings the result back to this object's thread, where it is stored and announced. The cache and
 * both sets are touched only there, so they need no lock.
 */
#include "ui/PathProbe.h"

#include "app/PathText.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <memory>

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
} // namespace

PathProbe &PathProbe::shared()
{
    static PathProbe instance;
    return instance;
}

PathProbe::PathProbe(QObject *parent) : QObject(parent) {}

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
    // The returned function holds `this`, so it must not outlive the probe. It reads the cache at
    // each call and never starts a check.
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
    if (m_inFlight.contains(path)) {
        // The running check may have looked before the change this request is about.
        m_recheck.insert(path);
        return;
    }
    m_inFlight.insert(path);
    // Shared because the pool takes a copyable function, while a QPromise can only be moved.
    auto promise = std::make_shared<QPromise<Facts>>();
    auto *watcher = new QFutureWatcher<Facts>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        // Must come before the repeated request below, which would otherwise find the path still
        // in flight and only mark it again.
        m_inFlight.remove(path);
        if (watcher->future().resultCount() > 0)
            store(path, watcher->result());
        if (m_recheck.remove(path))
            request(path);
    });
    watcher->setFuture(promise->future());
    probePool().start([promise, path] {
        promise->start();
        promise->addResult(examine(path));
        promise->finish();
    });
}

void PathProbe::request(const QStringList &paths)
{
    for (const QString &path : paths)
        request(path);
}

bool PathProbe::waitForWorkers(int msecs)
{
    return probePool().waitForDone(msecs);
}

PathProbe::Facts PathProbe::examine(const QString &path)
{
    const QFileInfo info(PathText::expandTilde(path, AppPaths::homeDirectory()));
    Facts facts;
    facts.exists = info.exists();
    facts.isDirectory = info.isDir();
    facts.hasGitEntry = facts.isDirectory && QFileInfo::exists(QDir(info.filePath()).filePath(QStringLiteral(".git")));
    return facts;
}

void PathProbe::store(const QString &path, const Facts &facts)
{
    // A new path that meets a full cache empties it, while refreshing a known path never does.
    // Dropped paths read as unknown until they are requested again.
    if (m_cache.size() >= kMaxCachedPaths && !m_cache.contains(path))
        m_cache.clear();
    const std::optional<Facts> previous = cached(path);
    m_cache.insert(path, facts);
    // Unchanged facts would only make every view redraw for nothing.
    if (previous != facts)
        Q_EMIT factsReady(path);
}

} // namespace orv
