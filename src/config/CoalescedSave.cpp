/*
 * Turns bursts of save requests into few writes. request() leaves the newest builder in `waiting`
 * and starts the timer; when it fires, start() queues a run on the single worker thread, which
 * takes the builder, builds the document and saves it.
 */
#include "config/CoalescedSave.h"

#include "config/JsonStore.h"
#include "config/StoreWriter.h"
#include "platform/OrvLog.h"

#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <utility>

namespace orv {

struct CoalescedSave::Private {
    JsonStore &file;
    QString failureLog;
    QTimer delay;
    QThreadPool worker;
    std::mutex lock; // guards `waiting`
    Build waiting;
    std::atomic<int> started{0};

    Private(JsonStore &f, QString log) : file(f), failureLog(std::move(log)) {}

    void start()
    {
        worker.start([this] {
            Build build;
            {
                std::lock_guard guard(lock);
                build = std::exchange(waiting, {});
            }
            // Happens when request B arrives after A's delay ended but before A's run began: that
            // run takes B, and B's own run finds nothing.
            if (!build)
                return; // an earlier run took it
            ++started;
            auto saved = file.save(build());
            if (!saved) {
                qCCritical(OrvLog::config, "%s", qUtf8Printable(failureLog.arg(saved.error().detail)));
                return;
            }
        });
    }
};

CoalescedSave::CoalescedSave(JsonStore &file, QString failureLog, std::chrono::milliseconds delay, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(file, std::move(failureLog)))
{
    d->worker.setMaxThreadCount(1);
    d->delay.setSingleShot(true);
    d->delay.setInterval(delay);
    connect(&d->delay, &QTimer::timeout, this, [this] { d->start(); });
}

CoalescedSave::~CoalescedSave()
{
    flush();
}

void CoalescedSave::request(Build build)
{
    {
        std::lock_guard guard(d->lock);
        d->waiting = std::move(build);
    }
    // A running delay is not restarted, so steady changes cannot put a save off: requests at 0,
    // 100 and 200 ms give one save at 250.
    if (!d->delay.isActive())
        d->delay.start();
}

void CoalescedSave::flush()
{
    if (d->delay.isActive()) {
        d->delay.stop();
        d->start();
    }
    // The worker must hand its document over before the writer is flushed.
    d->worker.waitForDone();
    d->file.writer().flush();
}

int CoalescedSave::savesStarted() const
{
    return d->started.load();
}

} // namespace orv

#include "moc_CoalescedSave.cpp"
