#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>

#include <utility>

namespace orv {

// Hands a worker's result to `done` on the GUI thread. Unlike then(context, …), whose
// continuation asserts when the context went first, the caller's object may be gone by
// then: `done` checks its own guard.
template <typename T, typename F>
void whenReadyOnGui(QFuture<T> future, F done)
{
    future.then(QtFuture::Launch::Sync, [done = std::move(done)](T result) mutable {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
                Qt::QueuedConnection);
    });
}

} // namespace orv
