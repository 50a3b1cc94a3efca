#pragma once
// Delivers what is already posted to this thread, deferred deletes included: the point
// where a test checks that a queued call has landed, or that nothing else came.
#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

namespace orv::test {

inline void drainPostedEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the shared worker pool to idle, then delivers what its tasks posted here; false
// when a task was still running after `limitMs`.
[[nodiscard]] inline bool drainGlobalPool(int limitMs = 20000)
{
    const bool idle = QThreadPool::globalInstance()->waitForDone(limitMs);
    drainPostedEvents();
    return idle;
}

} // namespace orv::test
