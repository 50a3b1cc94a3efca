#pragma once
// The memory and learning stores are used from their owner's thread only (the GUI
// thread). A caller on another thread (an agent run) is handed over: the call runs on
// the owner's thread while the caller waits. The owner thread must never wait on such a
// caller, which holds in the application: the GUI thread never waits on an agent run.
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>

namespace orv {

template <typename F>
auto onOwnerThread(QObject *owner, F &&f) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    if (QThread::currentThread() == owner->thread())
        return f();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(owner, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

} // namespace orv
