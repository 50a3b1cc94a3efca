#pragma once
// Runs blocking remote work (HTTP, git, file scans) on the remote pool and hands the
// value to `done` on the receiver's thread. The watcher is the receiver's child: once
// the receiver is gone, the value is dropped and `done` never runs.
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <type_traits>

namespace orv {

// Its own pool, so slow servers never hold up the application's global pool.
QThreadPool &remotePool();

template <typename Work, typename Done>
void runRemoteTask(QObject *receiver, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    auto *watcher = new QFutureWatcher<Result>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&remotePool(), std::move(work)));
}

} // namespace orv
