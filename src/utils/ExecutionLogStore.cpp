/*
 * Keeps a bounded list of recorded steps in memory and mirrors each run to a JSON file. A change
 * is posted to the store's thread, edits d->steps there, and writeRun then hands the worker a
 * snapshot of that run. The worker's one thread merges the snapshot with what the run's file holds
 * and rewrites the file. At construction a load job goes the other way: the steps read come back
 * through the application's event loop into applyLoaded. Both sides meet in the job queue and the
 * pending snapshots, which m_mutex guards.
 */
#include "utils/ExecutionLogStore.h"

#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace orv {

namespace {

using Steps = QList<ExecutionStep>;

// `newer` first, then the steps of `older` that `newer` does not hold. No single step
// is ever deleted, so a union never loses a record.
Steps unionOf(const Steps &newer, const Steps &older)
{
    // The step id alone is enough as the key here, because both lists belong to one run. With
    // newer [A2, B1] and older [A1, C1] the result is [A2, B1, C1]: A1 is superseded and C1 is
    // kept.
    QSet<QUuid> seen;
    for (const ExecutionStep &s : newer)
        seen.insert(s.id);
    Steps out = newer;
    for (const ExecutionStep &s : older) {
        if (!seen.contains(s.id))
            out.append(s);
    }
    return out;
}

// All or nothing: one element that does not parse rejects the whole file. writeSession relies on
// this, since a partial list would be written back without the rejected records.
std::optional<Steps> decodeSteps(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    Steps steps;
    const QJsonArray array = doc.array();
    steps.reserve(array.size());
    for (const QJsonValue &v : array) {
        auto step = ExecutionStep::fromJson(v);
        if (!step)
            return std::nullopt;
        steps.append(std::move(*step));
    }
    return steps;
}

QString fileOf(const QString &dir, const QUuid &session)
{
    return dir + u'/' + uuidText(session) + QStringLiteral(".json");
}

} // namespace

// The file side: one thread, a FIFO of jobs, and one pending snapshot per run that
// later writes of the same run merge into.
class ExecutionLogWorker {
public:
    ExecutionLogWorker(QString dir, StoreWriter &writer)
        : m_dir(std::move(dir)), m_writer(writer), m_thread([this] { loop(); })
    {
    }
    // Jobs already queued still run: loop() returns only once it is stopping and the queue is
    // empty, so join() may wait for file work.
    ~ExecutionLogWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void load(std::function<void(Steps)> done)
    {
        push(Job{Job::Load, {}, std::move(done)});
    }

    // A pending snapshot means that a Write job for the run is already queued, so a further write
    // merges into it and adds no job. Three updates of one run made during a long load end as one
    // file write.
    void write(const QUuid &session, const Steps &snapshot)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_pending.find(session);
        if (it != m_pending.end()) {
            *it = unionOf(snapshot, *it);
            return;
        }
        m_pending.insert(session, snapshot);
        m_jobs.push_back(Job{Job::Write, session, {}});
        m_wake.notify_all();
    }

    // A load still queued stays in the queue. A write the worker has already taken runs to its end
    // first, and the Clear job then deletes its file.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        // Writes still waiting would only be deleted again.
        m_pending.clear();
        // The jobs must go together with their snapshots: a Write job without its pending entry
        // would take an empty list.
        std::erase_if(m_jobs, [](const Job &j) { return j.kind == Job::Write; });
        m_jobs.push_back(Job{Job::Clear, {}, {}});
        m_wake.notify_all();
    }

    void waitIdle()
    {
        std::unique_lock lock(m_mutex);
        // m_busy covers the job that has left the queue but is still running. Waiting here on the
        // worker thread itself, for example from a load callback, would never end.
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }

private:
    // `session` is used by Write jobs and `done` by Load jobs; the other kinds leave them empty.
    struct Job {
        enum Kind { Load, Write, Clear } kind;
        QUuid session;
        std::function<void(Steps)> done;
    };

    void push(Job job)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_wake.notify_all();
    }

    // The lock is held except while a job does its file work, so callers can queue more jobs
    // without waiting for the disk.
    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty() && m_stopping)
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            Steps snapshot;
            // The snapshot leaves m_pending in the same locked section as its job leaves the
            // queue. A write arriving from now on finds no entry and queues a new job, so its
            // change is not missed.
            if (job.kind == Job::Write)
                snapshot = m_pending.take(job.session);
            m_busy = true;
            lock.unlock();
            switch (job.kind) {
            case Job::Load: job.done(loadNewest()); break;
            case Job::Write: writeSession(job.session, snapshot); break;
            case Job::Clear: deleteAll(); break;
            }
            lock.lock();
            m_busy = false;
            if (m_jobs.empty())
                m_idle.notify_all();
        }
    }

    // Reads files by modification time, newest first, until the file limit or the step limit is
    // reached. With three files of 300 steps, the second brings the total to 600, the third is not
    // opened, and the sorted list is cut to 500. Files that cannot be read or decoded are skipped
    // but still count toward the file limit.
    Steps loadNewest()
    {
        const QFileInfoList entries =
            QDir(m_dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        QFileInfoList sorted = entries;
        std::stable_sort(sorted.begin(), sorted.end(), [](const QFileInfo &a, const QFileInfo &b) {
            return a.lastModified() > b.lastModified();
        });
        Steps accumulated;
        for (qsizetype i = 0; i < sorted.size() && i < ExecutionLogStore::kFilesReadAtStart; ++i) {
            if (accumulated.size() >= ExecutionLogStore::kMemoryLimit)
                break;
            auto bytes = readWholeFile(sorted.at(i).absoluteFilePath());
            if (!bytes)
                continue;
            if (auto steps = decodeSteps(*bytes))
                accumulated.append(*steps);
        }
        std::stable_sort(accumulated.begin(), accumulated.end(),
                         [](const ExecutionStep &a, const ExecutionStep &b) { return a.timestamp > b.timestamp; });
        if (accumulated.size() > ExecutionLogStore::kMemoryLimit)
            accumulated.resize(ExecutionLogStore::kMemoryLimit);
        return accumulated;
    }

    // The snapshot holds just the steps still in memory, so it is merged with the run's earlier
    // records before the file is replaced.
    void writeSession(const QUuid &session, const Steps &snapshot)
    {
        const QString path = fileOf(m_dir, session);
        if (m_unwritable.contains(session))
            return;
        // After the first write the cache stands in for the file, which saves reading and decoding
        // it again for each status change.
        auto cached = m_cache.find(session);
        Steps onDisk;
        if (cached != m_cache.end()) {
            onDisk = *cached;
        } else if (QFileInfo::exists(path)) {
            auto bytes = readWholeFile(path);
            auto steps = bytes ? decodeSteps(*bytes) : std::nullopt;
            if (!steps) {
                // Its records would be lost by a rewrite: keep the file as it is.
                m_unwritable.insert(session);
                qCCritical(OrvLog::ai, "Failed to persist execution log: %s",
                           qUtf8Printable(QStringLiteral("unreadable run file kept as it is: ") + path));
                return;
            }
            onDisk = *steps;
        }
        const Steps merged = unionOf(snapshot, onDisk);
        AppPaths::ensurePrivateDirectory(m_dir);
        QJsonArray array;
        for (const ExecutionStep &s : merged)
            array.append(s.toJson());
        if (auto written = writeJsonAtomically(path, QJsonDocument(array)); !written) {
            qCCritical(OrvLog::ai, "Failed to persist execution log: %s", qUtf8Printable(written.error()));
            m_writer.reportWriteFailure(path, written.error()); // shown in the window
            // The cached list may no longer match the disk after a failure; without it the next
            // write of this run starts from the file again.
            m_cache.remove(session);
            return;
        }
        remember(session, merged);
    }

    // Moves the run to the end of the order and evicts from the front. When a 17th run is written,
    // the one written longest ago leaves the cache and would be read from its file next time.
    void remember(const QUuid &session, const Steps &steps)
    {
        m_cacheOrder.removeOne(session);
        m_cacheOrder.append(session);
        m_cache.insert(session, steps);
        while (m_cacheOrder.size() > kCachedRuns)
            m_cache.remove(m_cacheOrder.takeFirst());
    }

    // The cache has to be emptied with the folder, or the next write of a cached run would bring
    // its deleted steps back. Forgetting m_unwritable lets a run whose unreadable file is removed
    // here be written again.
    void deleteAll()
    {
        m_cache.clear();
        m_cacheOrder.clear();
        m_unwritable.clear();
        const QFileInfoList entries =
            QDir(m_dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            // A link to a folder is removed as a link; its target's contents are not touched.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
    }

    static constexpr qsizetype kCachedRuns = 16;
    const QString m_dir;
    StoreWriter &m_writer;
    // Worker-only state.
    QHash<QUuid, Steps> m_cache;
    // Least recently written run first; it holds the same runs as m_cache.
    QList<QUuid> m_cacheOrder;
    // Runs whose existing file could not be read or decoded; their writes are skipped until the
    // next clear.
    QSet<QUuid> m_unwritable;
    // Shared state.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    // One entry for each Write job in the queue, keyed by its run.
    QHash<QUuid, Steps> m_pending;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once everything above exists
};

struct ExecutionLogStore::Private {
    QString dir;
    Steps steps;
    bool loaded = false;
    std::unique_ptr<ExecutionLogWorker> worker;

    // Linear search over the list in memory; -1 when the step was never recorded or has been
    // dropped by the limit.
    qsizetype indexOf(const QUuid &session, const QUuid &id) const
    {
        for (qsizetype i = 0; i < steps.size(); ++i) {
            if (steps.at(i).id == id && steps.at(i).sessionId == session)
                return i;
        }
        return -1;
    }
};

// The load callback runs on the worker thread, so it only posts the result. It posts to the
// application object and not to the store, which may be gone by then; the QPointer is checked when
// the posted call runs. Until that event loop runs, isLoaded() stays false.
ExecutionLogStore::ExecutionLogStore(QString sessionsDirectory, StoreWriter &writer, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->dir = std::move(sessionsDirectory);
    AppPaths::ensurePrivateDirectory(d->dir);
    d->worker = std::make_unique<ExecutionLogWorker>(d->dir, writer);
    QPointer<ExecutionLogStore> self(this);
    d->worker->load([self](Steps loadedSteps) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, loadedSteps] {
                if (self)
                    self->applyLoaded(loadedSteps);
            },
            Qt::QueuedConnection);
    });
}

// Defined here, where Private and the worker are complete types. Destroying d joins the worker's
// thread.
ExecutionLogStore::~ExecutionLogStore() = default;

QString ExecutionLogStore::sessionsDirectory() const
{
    return d->dir;
}

void ExecutionLogStore::upsert(const ExecutionStep &step)
{
    append({step});
}

// Queued even when called on the store's own thread, which keeps the calls in order. A reader
// called right after this one does not see the steps yet.
void ExecutionLogStore::append(const QList<ExecutionStep> &steps)
{
    QMetaObject::invokeMethod(this, [this, steps] { applyUpsert(steps); }, Qt::QueuedConnection);
}

// A known step is replaced in its place and an unknown one goes to the front. Incoming [X, Y] on a
// list [A, B] therefore gives [Y, X, A, B].
void ExecutionLogStore::applyUpsert(QList<ExecutionStep> incoming)
{
    bool inserted = false;
    QList<QUuid> runs;
    for (ExecutionStep &step : incoming) {
        const qsizetype i = d->indexOf(step.sessionId, step.id);
        if (i >= 0) {
            const ExecutionStep &old = d->steps.at(i);
            // A later status report does not carry the undo; the step keeps it.
            if (!step.rollback)
                step.rollback = old.rollback;
            if (!step.rolledBackAt)
                step.rolledBackAt = old.rolledBackAt;
            d->steps[i] = step;
        } else {
            d->steps.prepend(step);
            inserted = true;
        }
        // Each run is noted once, so a batch with twenty steps of one run hands the worker one
        // snapshot.
        if (!runs.contains(step.sessionId))
            runs.append(step.sessionId);
    }
    // Replacing a step does not lengthen the list, so the cut is needed only after an insertion.
    if (inserted && d->steps.size() > kMemoryLimit)
        d->steps.resize(kMemoryLimit);
    for (const QUuid &run : runs)
        writeRun(run);
    Q_EMIT stepsChanged();
}

// An absent output or error leaves the step's earlier text in place. A step that is not in memory
// is ignored, with no write and no signal.
void ExecutionLogStore::updateStatus(const QUuid &sessionId, const QUuid &stepId, ExecutionStepStatus status,
                                     const std::optional<QString> &output, const std::optional<QString> &error)
{
    QMetaObject::invokeMethod(
        this,
        [=, this] {
            const qsizetype i = d->indexOf(sessionId, stepId);
            if (i < 0)
                return;
            ExecutionStep &step = d->steps[i];
            step.status = status;
            if (output)
                step.output = *output;
            if (error)
                step.errorMessage = *error;
            writeRun(sessionId);
            Q_EMIT stepsChanged();
        },
        Qt::QueuedConnection);
}

void ExecutionLogStore::markRolledBack(const QUuid &sessionId, const QUuid &stepId)
{
    QMetaObject::invokeMethod(
        this,
        [=, this] {
            const qsizetype i = d->indexOf(sessionId, stepId);
            if (i < 0)
                return;
            d->steps[i].status = ExecutionStepStatus::rolledBack;
            // The time at which the posted call is applied, not the time of the caller's request.
            d->steps[i].rolledBackAt = QDateTime::currentDateTimeUtc();
            writeRun(sessionId);
            Q_EMIT stepsChanged();
        },
        Qt::QueuedConnection);
}

// Posted like the other changes, so steps added by earlier calls are cleared as well, while steps
// from later calls stay and are written after the Clear job.
void ExecutionLogStore::clearAll()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            d->steps.clear();
            d->worker->clear();
            Q_EMIT stepsChanged();
        },
        Qt::QueuedConnection);
}

void ExecutionLogStore::writeRun(const QUuid &sessionId)
{
    Steps run;
    for (const ExecutionStep &s : std::as_const(d->steps)) {
        if (s.sessionId == sessionId)
            run.append(s);
    }
    // The run may have no steps in memory, for instance when the limit has just cut them all; its
    // file is then left alone.
    if (run.isEmpty())
        return;
    d->worker->write(sessionId, run);
}

// Joins the loaded steps to those recorded meanwhile, sorts by timestamp and applies the limit
// again. Nothing is written back, since the loaded steps came from the files.
void ExecutionLogStore::applyLoaded(QList<ExecutionStep> loadedSteps)
{
    // Steps recorded while the files were read win over their loaded copies.
    QSet<QPair<QUuid, QUuid>> recorded;
    for (const ExecutionStep &s : std::as_const(d->steps))
        recorded.insert({s.sessionId, s.id});
    Steps combined = d->steps;
    for (const ExecutionStep &s : loadedSteps) {
        if (!recorded.contains({s.sessionId, s.id}))
            combined.append(s);
    }
    std::stable_sort(combined.begin(), combined.end(),
                     [](const ExecutionStep &a, const ExecutionStep &b) { return a.timestamp > b.timestamp; });
    if (combined.size() > kMemoryLimit)
        combined.resize(kMemoryLimit);
    d->steps = combined;
    // Set before the signals, so a slot that asks isLoaded() already gets true.
    d->loaded = true;
    Q_EMIT stepsChanged();
    Q_EMIT loaded();
}

QList<ExecutionStep> ExecutionLogStore::steps() const
{
    return d->steps;
}

QList<ExecutionStep> ExecutionLogStore::steps(const QUuid &sessionId) const
{
    Steps out;
    for (const ExecutionStep &s : std::as_const(d->steps)) {
        if (s.sessionId == sessionId)
            out.append(s);
    }
    return out;
}

std::optional<ExecutionStep> ExecutionLogStore::step(const QUuid &sessionId, const QUuid &stepId) const
{
    const qsizetype i = d->indexOf(sessionId, stepId);
    if (i < 0)
        return std::nullopt;
    return d->steps.at(i);
}

// One pass over the list, with `index` mapping a run to its row. `latest` is the highest timestamp
// of the run, and the prompt comes from the first step in list order that has one.
QList<ExecutionLogStore::SessionRow> ExecutionLogStore::sessions() const
{
    QList<SessionRow> rows;
    QHash<QUuid, qsizetype> index;
    for (const ExecutionStep &s : std::as_const(d->steps)) {
        auto it = index.find(s.sessionId);
        if (it == index.end()) {
            index.insert(s.sessionId, rows.size());
            rows.append(SessionRow{s.sessionId, s.timestamp, s.userPrompt});
            continue;
        }
        SessionRow &row = rows[*it];
        if (s.timestamp > row.latest)
            row.latest = s.timestamp;
        if (!row.prompt && s.userPrompt)
            row.prompt = s.userPrompt;
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SessionRow &a, const SessionRow &b) { return a.latest > b.latest; });
    return rows;
}

bool ExecutionLogStore::isLoaded() const
{
    return d->loaded;
}

// Blocks the calling thread until the worker's queue is empty and its current job is done.
void ExecutionLogStore::waitForFiles() const
{
    d->worker->waitIdle();
}

} // namespace orv

#include "moc_ExecutionLogStore.cpp"
