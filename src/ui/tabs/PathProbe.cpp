/*
 * Examines folders on a small thread pool and caches the facts on the object's own thread. request
 * starts a check, a QFutureWatcher reports its end back to that thread, and store keeps the facts
 * and announces them. The worker touches only the promise and a copied path, so the cache and the
 * in-flight set need no lock.
 */
#include "ui/tabs/PathProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace orv {

namespace {
constexpr qsizetype kMaxCachedPaths = 512;

// Never destroyed: a pool waits for its tasks when it is, and a task stuck on a dead
// mount would then hold up the application's exit.
QThreadPool &probePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // One hung check still leaves a thread for the others.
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

void PathProbe::request(const QString &path)
{
    if (path.isEmpty() || m_inFlight.contains(path))
        return;
    m_inFlight.insert(path);
    auto promise = std::make_shared<QPromise<Facts>>();
    auto *watcher = new QFutureWatcher<Facts>(this);
    // Connected before setFuture so that a quick finish is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        m_inFlight.remove(path);
        // A cancelled future finishes without a result to read.
        if (watcher->future().resultCount() > 0)
            store(path, watcher->result());
    });
    watcher->setFuture(promise->future());
    probePool().start([promise, path] {
        promise->start();
        promise->addResult(examine(path));
        promise->finish();
    });
}

PathProbe::Facts PathProbe::examine(const QString &path)
{
    Facts facts;
    const QFileInfo info(path);
    facts.isDirectory = info.isDir();
    facts.hasGitEntry = facts.isDirectory && QFileInfo::exists(QDir(path).filePath(QStringLiteral(".git")));
    return facts;
}

void PathProbe::store(const QString &path, const Facts &facts)
{
    // Storing a 513th path empties the cache first; refreshing a known path does not.
    if (m_cache.size() >= kMaxCachedPaths && !m_cache.contains(path))
        m_cache.clear();
    m_cache.insert(path, facts);
    // Emitted after the insert, so a slot calling cached finds the new facts.
    Q_EMIT factsReady(path);
}

} // namespace orv
