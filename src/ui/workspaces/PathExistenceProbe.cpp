/*
 * Keeps a cache of path checks that views can read without touching the disk. A request marks the
 * path as in flight and runs examine() on a pool thread; a future watcher brings the result back
 * to this object's thread, where store() updates the cache and signals a change. The cache and the
 * in-flight set are used on that thread alone, so they need no lock.
 */
#include "ui/workspaces/PathExistenceProbe.h"

#include "app/PathText.h"
#include "platform/AppPaths.h"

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
        // With two workers, one stuck check still leaves a thread for other paths.
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}
} // namespace

PathExistenceProbe &PathExistenceProbe::shared()
{
    static PathExistenceProbe instance;
    return instance;
}

PathExistenceProbe::PathExistenceProbe(QObject *parent) : QObject(parent) {}

PathExistenceProbe::~PathExistenceProbe() = default;

std::optional<bool> PathExistenceProbe::cached(const QString &path) const
{
    const auto it = m_cache.constFind(path);
    if (it == m_cache.cend())
        return std::nullopt;
    return *it;
}

ExistenceLookup PathExistenceProbe::lookup() const
{
    // The returned function holds this probe's address, so it must not outlive the probe.
    return [this](const QString &path) { return cached(path); };
}

void PathExistenceProbe::request(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (path.isEmpty() || m_inFlight.contains(path))
            continue;
        m_inFlight.insert(path);
        // QPromise can only be moved, while a std::function must be copyable, hence the shared
        // pointer.
        auto promise = std::make_shared<QPromise<bool>>();
        auto *watcher = new QFutureWatcher<bool>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
            watcher->deleteLater();
            m_inFlight.remove(path);
            if (watcher->future().resultCount() > 0)
                store(path, watcher->result());
        });
        // Set after connecting, so that the finished signal cannot be missed.
        watcher->setFuture(promise->future());
        probePool().start([promise, path] {
            promise->start();
            promise->addResult(examine(path));
            promise->finish();
        });
    }
}

bool PathExistenceProbe::examine(const QString &path)
{
    return QFileInfo::exists(PathText::expandTilde(path, AppPaths::homeDirectory()));
}

void PathExistenceProbe::store(const QString &path, bool exists)
{
    // A new path arriving at 1024 entries empties the cache and ends up as its one entry; the
    // others read as unknown until checked again.
    if (m_cache.size() >= kMaxCachedPaths && !m_cache.contains(path))
        m_cache.clear();
    // Read before the insert. A first answer differs from "none" even when it is false, so it is
    // signalled too.
    const auto previous = cached(path);
    m_cache.insert(path, exists);
    // Unchanged answers would only make every view redraw for nothing.
    if (previous != exists)
        Q_EMIT existenceChecked(path);
}

} // namespace orv
