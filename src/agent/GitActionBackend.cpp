#include "agent/GitActionBackend.h"

#include "git/GitActionExecutor.h"
#include "git/GitViewModel.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace orv {

namespace {

// Shared by the waiting worker and the GUI thread; either may be the last to hold it.
struct Exchange {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    QList<ActionOutcome> outcomes;

    void deliver(QList<ActionOutcome> results)
    {
        {
            std::lock_guard lock(mutex);
            if (done)
                return;
            outcomes = std::move(results);
            done = true;
        }
        ready.notify_all();
    }
};

} // namespace

QList<ActionOutcome> GitActionBackend::execute(const QList<GitAction> &actions, const QString &repository,
                                               const CancellationToken &cancel)
{
    auto exchange = std::make_shared<Exchange>();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return {};
    const auto start = [exchange, actions, repository] {
        // The model lives as long as the run needs it and is deleted on the GUI thread
        // once the executor has reported, never while an operation of it is running.
        auto *model = new GitViewModel(repository);
        model->initialLoad([exchange, actions, model] {
            GitActionExecutor::execute(actions, model, [exchange, model](QList<GitActionResult> results) {
                QList<ActionOutcome> outcomes;
                for (const GitActionResult &result : results)
                    outcomes.append({result.success, result.message, std::nullopt});
                exchange->deliver(std::move(outcomes));
                model->deleteLater();
            });
        });
    };
    if (QThread::currentThread() == app->thread()) {
        // Called on the GUI thread itself (tests, a synchronous caller): run the loop here.
        start();
        while (true) {
            {
                std::lock_guard lock(exchange->mutex);
                if (exchange->done || cancel.isCancelled())
                    break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    } else {
        QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);
        const auto registration = cancel.onCancel([exchange] {
            { std::lock_guard lock(exchange->mutex); } // no wake-up lost between test and wait
            exchange->ready.notify_all();
        });
        std::unique_lock lock(exchange->mutex);
        exchange->ready.wait(lock, [&] { return exchange->done || cancel.isCancelled(); });
    }
    std::lock_guard lock(exchange->mutex);
    if (!exchange->done) {
        exchange->done = true; // the late results are dropped
        QList<ActionOutcome> cancelled;
        for (qsizetype i = 0; i < actions.size(); ++i)
            cancelled.append({false, QStringLiteral("Cancelado"), std::nullopt});
        return cancelled;
    }
    return exchange->outcomes;
}

} // namespace orv
