/*
 * Runs queued batches of copies, moves, renames and trashings, one item at a time, on a pool with
 * a single thread. A batch is journalled, waits, and becomes the current run; runNextItem then
 * plans an item, hands it to perform on the pool, and is called again when the result is back,
 * until finish closes the batch. The queue and the run are touched only on the centre's own
 * thread; the worker shares just the byte counters with it. A separate thread saves the unfinished
 * batches, so that those cut short can be offered again at the next start. The old journal has to
 * be read before that thread exists, because it replaces or removes the same file.
 */
#include "files/FileOperationCenter.h"

#include "config/JsonStore.h"
#include "config/StoreWriter.h"
#include "files/FileItemProvider.h"
#include "files/FileNames.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"
#include "platform/PathNames.h"
#include "platform/SystemErrorText.h"
#include "utils/ExecutionLogStore.h"
#include "utils/SafeFileOps.h"
#include "utils/Trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace orv {

namespace {

// Makes a path absolute and cleans it as text, so "/a/./b" and "/a/b" compare equal. Symbolic
// links are not resolved: two routes to one file stay two paths.
QString standardized(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The journal on disk: the newest snapshot wins, written on a thread of its own so that
// a batch of many items never waits for its journal.
class JournalWriter {
public:
    JournalWriter(QString path, StoreWriter &notices)
        : m_path(std::move(path)), m_notices(notices), m_thread([this] { loop(); })
    {
    }
    // A snapshot still pending is written before the thread ends, so the join can take as long as
    // that last write.
    ~JournalWriter()
    {
        {
            // Set under the mutex, or the loop could test the flag, miss the wake-up and then
            // sleep for good.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void write(QList<FileOperationBatch> unfinished)
    {
        std::lock_guard lock(m_mutex);
        // Replaces a snapshot that the thread has not taken yet. Each one is the whole list, so
        // nothing is lost by skipping those between.
        m_pending = std::move(unfinished);
        ++m_requested;
        m_wake.notify_all();
    }

    // Waits for every write requested before this call, not for later ones. A write that failed
    // counts as well: the return means the attempt was made.
    void flush()
    {
        std::unique_lock lock(m_mutex);
        const quint64 wanted = m_requested;
        m_done.wait(lock, [&] { return m_written >= wanted; });
    }

    quint64 writes() const { return m_diskWrites; }

private:
    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || m_pending.has_value(); });
            // Pending work goes before stopping: with both set, the snapshot is stored first and
            // the next turn returns here.
            if (!m_pending && m_stopping)
                return;
            QList<FileOperationBatch> snapshot = std::move(*m_pending);
            m_pending.reset();
            // Read under the same lock that took the snapshot. If requests 1 to 3 came before it,
            // covers is 3; a fourth arriving during the store leaves a new snapshot pending, and a
            // flush waiting for 4 keeps waiting.
            const quint64 covers = m_requested;
            // The disk work runs unlocked, so that write() does not hold up its caller meanwhile.
            lock.unlock();
            store(snapshot);
            lock.lock();
            m_written = covers;
            m_done.notify_all();
        }
    }

    void store(const QList<FileOperationBatch> &unfinished)
    {
        ++m_diskWrites;
        // Nothing unfinished is stored as no file at all, which loadJournal reads as nothing to
        // recover.
        if (unfinished.isEmpty()) {
            if (QFile::exists(m_path) && !QFile::remove(m_path))
                qCCritical(OrvLog::persistence, "Falha ao gravar journal de operações: %s",
                           qUtf8Printable(QFile(m_path).errorString()));
            return;
        }
        QJsonArray array;
        for (const FileOperationBatch &batch : unfinished)
            array.append(batch.toJson());
        AppPaths::ensurePrivateDirectory(QFileInfo(m_path).absolutePath());
        if (auto written = writeJsonAtomically(m_path, QJsonDocument(array)); !written) {
            qCCritical(OrvLog::persistence, "Falha ao gravar journal de operações: %s", qUtf8Printable(written.error()));
            m_notices.reportWriteFailure(m_path, written.error()); // shown in the window
        }
    }

    const QString m_path;
    // Used from the writer's thread, and must outlive it.
    StoreWriter &m_notices;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<QList<FileOperationBatch>> m_pending;
    quint64 m_requested = 0;
    quint64 m_written = 0;
    // Atomic because the thread counts, and writes() reads, without the mutex.
    std::atomic<quint64> m_diskWrites{0};
    bool m_stopping = false;
    std::thread m_thread; // last: starts once everything above exists
};

// The decision for one item, taken before any worker starts. noop means that nothing is left to
// do, and the item then counts as done; failure carries the reason shown for it.
struct ItemPlan {
    enum Kind { execute, failure, noop } kind = failure;
    QString destination; // empty for trash
    bool renamed = false;
    QString reason;

    static ItemPlan fail(QString why) { return ItemPlan{failure, {}, false, std::move(why)}; }
    static ItemPlan none() { return ItemPlan{noop, {}, false, {}}; }
    static ItemPlan run(QString to, bool renamed) { return ItemPlan{execute, std::move(to), renamed, {}}; }
};

// What a worker gives back for one item.
struct ItemOutcome {
    // Empty means success; the other two fields are filled only then.
    std::optional<QString> failure;
    std::optional<QString> createdIdentity; // copies
    std::optional<QString> trashedPath;     // trash
};

// The bytes of the item being copied or moved, written by the worker and read by the
// centre on the GUI thread; one wake-up of the centre is in flight at a time.
struct ItemBytes {
    std::atomic<qint64> done{0};
    // Stays 0 until the first progress call, and progress() then adds no part for the item.
    std::atomic<qint64> total{0};
    std::atomic<bool> wakePending{false};
};

// Runs on the pool's thread and works on values alone, with no access to the centre. Errors come
// back as text in the outcome.
ItemOutcome perform(FileOperationKind kind, const QString &source, const QString &destination,
                    const SafeFileOps::Progress &progress)
{
    switch (kind) {
    case FileOperationKind::copy: {
        if (auto copied = SafeFileOps::copyNoReplace(source, destination, progress); !copied)
            return {copied.error().message, {}, {}};
        // The identity is taken right after the copy, for the rollback that record() attaches to
        // the step.
        return {std::nullopt, SafeFileOps::identity(destination), {}};
    }
    case FileOperationKind::move:
    case FileOperationKind::rename: {
        if (auto moved = SafeFileOps::moveNoReplace(source, destination, progress); !moved)
            return {moved.error().message, {}, {}};
        return {};
    }
    case FileOperationKind::trash: {
        auto trashed = Trash::moveToTrash(source);
        if (!trashed)
            return {trashed.error().message, {}, {}};
        return {std::nullopt, {}, *trashed};
    }
    }
    return {QStringLiteral("destino indefinido"), {}, {}};
}

QThreadPool &operationPool()
{
    // One pool for the whole process, so several centres would share the same single thread. It is
    // never deleted: a QThreadPool waits for its running work when destroyed, and that would hold
    // up the exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1); // one operation at a time, in order
        return p;
    }();
    return *pool;
}

} // namespace

// A batch is in waiting, then in run, and goes to recoverable when it ends unfinished. journal
// keeps a copy of it by id through all of that, until it is finished or discarded.
struct FileOperationCenter::Private {
    explicit Private(StoreWriter &w) : notices(w) {}
    StoreWriter &notices;
    QString journalPath;
    ExecutionLogStore *timeline = nullptr;
    RelocationHandler relocationHandler;
    bool journalIsUnreadable = false;
    QList<FileOperationBatch> journal;
    QList<FileOperationBatch> waiting;
    // A copy of the run's batch for readers outside, refreshed when an item is settled, so it can
    // lag behind run for a moment.
    std::optional<FileOperationBatch> active;
    std::optional<QString> currentItemName;
    std::optional<FileOperationReport> lastReport;
    QList<FileOperationBatch> recoverable;
    std::unique_ptr<JournalWriter> writer;

    // The run of the active batch.
    struct Run {
        FileOperationBatch batch;
        // The index of the item to look at next; the one in the worker's hands is just before it.
        qsizetype next = 0;
        // The names found in the destination folder at the start, plus those chosen since by this
        // run.
        QSet<QString> taken;
        bool cancelled = false;
    };
    std::optional<Run> run;
    // The item in progress, for the bar to move while one large file is copied.
    std::shared_ptr<ItemBytes> itemBytes;

    ItemPlan plan(const FileOperationItem &item, Run &run) const;
};

FileOperationCenter::FileOperationCenter(const QString &journalPath, ExecutionLogStore *timeline,
                                         RelocationHandler relocationHandler, StoreWriter &notices, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(notices))
{
    d->journalPath = journalPath;
    d->timeline = timeline;
    d->relocationHandler = std::move(relocationHandler);
    // Before the writer is built, so that the old journal is read whole before anything can
    // replace it.
    loadJournal();
    d->writer = std::make_unique<JournalWriter>(journalPath, notices);
}

// Destroying the private part joins the journal thread, which stores its last snapshot first.
FileOperationCenter::~FileOperationCenter() = default;

std::optional<FileOperationBatch> FileOperationCenter::activeBatch() const { return d->active; }
std::optional<QString> FileOperationCenter::currentItemName() const { return d->currentItemName; }
qint64 FileOperationCenter::queuedCount() const { return d->waiting.size(); }
std::optional<FileOperationReport> FileOperationCenter::lastReport() const { return d->lastReport; }
QList<FileOperationBatch> FileOperationCenter::recoverableBatches() const { return d->recoverable; }
bool FileOperationCenter::journalIsUnreadable() const { return d->journalIsUnreadable; }
QString FileOperationCenter::journalPath() const { return d->journalPath; }

void FileOperationCenter::clearLastReport()
{
    d->lastReport.reset();
    Q_EMIT stateChanged();
}

// Counts settled items, failed ones included, plus the fraction of the one in progress. With 4
// items, 1 settled and 50 of 200 bytes copied, it gives (1 + 0.25) / 4 = 0.3125.
double FileOperationCenter::progress() const
{
    if (!d->active || d->active->items.isEmpty())
        return 0.0;
    qsizetype moved = 0;
    for (const FileOperationItem &item : d->active->items) {
        if (item.outcome != FileOperationItem::Outcome::pending)
            ++moved;
    }
    double part = 0.0;
    if (d->itemBytes) {
        const qint64 total = d->itemBytes->total.load();
        if (total > 0)
            part = std::clamp(double(d->itemBytes->done.load()) / double(total), 0.0, 1.0);
    }
    return std::min(1.0, (double(moved) + part) / double(d->active->items.size()));
}

void FileOperationCenter::loadJournal()
{
    if (!QFileInfo::exists(d->journalPath))
        return;
    // Kept as it is when it cannot be read or decoded: what it holds may still matter.
    const auto refuse = [this](const QString &reason) {
        // Nothing resets this flag, so this centre writes no journal for the rest of its life.
        // Operations still run, but cannot be recovered after a stop.
        d->journalIsUnreadable = true;
        qCWarning(OrvLog::persistence, "Journal de operações ilegível, preservado sem reescrita");
        d->notices.reportKept(d->journalPath, JsonStore::keptNotice(QFileInfo(d->journalPath).fileName(), reason,
                                                                    QStringLiteral("operações de arquivo em andamento")));
    };
    const auto bytes = readWholeFile(d->journalPath);
    if (!bytes) {
        refuse(bytes.error());
        return;
    }
    const auto doc = parseJson(*bytes);
    if (!doc) {
        refuse(doc.error());
        return;
    }
    const QString notExpected = QStringLiteral("os dados não estão no formato esperado");
    if (!doc->isArray()) {
        refuse(notExpected);
        return;
    }
    // Collected apart, so that the centre's lists stay empty unless every entry decodes.
    QList<FileOperationBatch> batches;
    for (const QJsonValue &v : doc->array()) {
        auto batch = FileOperationBatch::fromJson(v);
        // One bad entry refuses the whole file: going on with the others would drop it at the next
        // write.
        if (!batch) {
            refuse(notExpected);
            return;
        }
        batches.append(*batch);
    }
    d->journal = batches;
    for (const FileOperationBatch &batch : std::as_const(batches)) {
        // Only offered, not started: resumeRecovered or discardRecovered decides what becomes of
        // it.
        if (batch.isUnfinished())
            d->recoverable.append(batch);
    }
}

// Replaces the batch with the same id in place, or adds it, and then requests a write of the whole
// list.
void FileOperationCenter::upsertJournal(const FileOperationBatch &batch)
{
    auto it = std::find_if(d->journal.begin(), d->journal.end(),
                           [&](const FileOperationBatch &b) { return b.id == batch.id; });
    if (it != d->journal.end())
        *it = batch;
    else
        d->journal.append(batch);
    persistJournal();
}

void FileOperationCenter::persistJournal()
{
    if (d->journalIsUnreadable)
        return;
    QList<FileOperationBatch> unfinished;
    for (const FileOperationBatch &batch : std::as_const(d->journal)) {
        if (batch.isUnfinished())
            unfinished.append(batch);
    }
    // The list is handed over by value, so the writer's thread never looks at the live journal.
    d->writer->write(std::move(unfinished));
}

void FileOperationCenter::flushJournal() const
{
    d->writer->flush();
}

// Sources that standardise to the same path become one item, in order of first appearance. Gives
// nothing for an empty list, for a copy or move without a destination, and for renames, where each
// item needs a target of its own.
std::optional<FileOperationBatch> FileOperationCenter::enqueue(FileOperationKind kind, const QStringList &sources,
                                                               const std::optional<QString> &destination)
{
    QSet<QString> seen;
    QStringList unique;
    for (const QString &source : sources) {
        const QString path = standardized(source);
        if (!seen.contains(path)) {
            seen.insert(path);
            unique.append(path);
        }
    }
    if (unique.isEmpty() || kind == FileOperationKind::rename)
        return std::nullopt;
    if ((kind == FileOperationKind::copy || kind == FileOperationKind::move) && !destination)
        return std::nullopt;
    FileOperationBatch batch;
    batch.id = QUuid::createUuid();
    batch.kind = kind;
    if (destination)
        batch.destinationDirectory = standardized(*destination);
    batch.createdAt = QDateTime::currentDateTimeUtc();
    for (const QString &path : std::as_const(unique)) {
        FileOperationItem item;
        item.id = QUuid::createUuid();
        item.sourcePath = path;
        batch.items.append(item);
    }
    // Journalled before it is queued, so that a batch still waiting when the program stops can
    // also be recovered.
    upsertJournal(batch);
    d->waiting.append(batch);
    Q_EMIT stateChanged();
    startNextIfIdle();
    // The caller's copy as it was queued; its id is the one that batchFinished carries later.
    return batch;
}

// When a source is repeated, its first mapping wins. Repeated targets are let through here: of two
// items aiming at one name, the second fails in plan() once the first has taken it.
std::optional<FileOperationBatch> FileOperationCenter::enqueueRenames(const QList<RenameMapping> &mappings)
{
    QSet<QString> seen;
    FileOperationBatch batch;
    batch.id = QUuid::createUuid();
    batch.kind = FileOperationKind::rename;
    batch.createdAt = QDateTime::currentDateTimeUtc();
    for (const RenameMapping &m : mappings) {
        const QString source = standardized(m.source);
        if (seen.contains(source))
            continue;
        seen.insert(source);
        FileOperationItem item;
        item.id = QUuid::createUuid();
        item.sourcePath = source;
        // Whether the target is free is not asked yet, since earlier items may free it: "b" to "c"
        // followed by "a" to "b" works in that order.
        item.requestedDestinationPath = standardized(m.destination);
        batch.items.append(item);
    }
    if (batch.items.isEmpty())
        return std::nullopt;
    upsertJournal(batch);
    d->waiting.append(batch);
    Q_EMIT stateChanged();
    startNextIfIdle();
    return batch;
}

// Acts at once, on the calling thread, outside the queue and the journal.
Result<QString> FileOperationCenter::createFolder(const QString &folder, const QString &typed)
{
    const auto name = FileNames::validated(typed);
    if (!name)
        return std::unexpected(Error::of(name.error()));
    const QString path = QDir::cleanPath(folder + u'/' + *name);
    // mkdir fails when the name exists, so success means that this call made the folder, which the
    // deleteCreated rollback below relies on. The process umask narrows the mode.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        return std::unexpected(Error::of(systemErrorText(errno)));
    // Shared by the timeline step, as its session, and by the report, as its id.
    const QUuid run = QUuid::createUuid();
    if (d->timeline) {
        ExecutionStep step;
        step.id = QUuid::createUuid();
        step.sessionId = run;
        step.timestamp = QDateTime::currentDateTimeUtc();
        step.kind = ExecutionStepKind::fileCreateFolder;
        step.title = QStringLiteral("Criar pasta: ") + *name;
        step.detail = QStringLiteral("Pedido pela interface");
        step.risk = RiskLevel::low;
        step.dryRun = false;
        step.status = ExecutionStepStatus::completed;
        step.output = path;
        step.affectedPaths = {path};
        step.rollback = RollbackOperation::deleteCreated(path, SafeFileOps::identity(path));
        d->timeline->upsert(step);
    }
    // Takes the place of the last batch's report. No batch exists here, so batchFinished is not
    // emitted.
    FileOperationReport report;
    report.id = run;
    report.total = 1;
    report.succeeded = 1;
    report.finishedAt = QDateTime::currentDateTimeUtc();
    report.createdFolder = path;
    d->lastReport = report;
    Q_EMIT stateChanged();
    Q_EMIT fileOperationsDidChange();
    return path;
}

// The batch is still in the journal, so it only changes lists. Items already done or failed keep
// their outcome and are skipped by runNextItem.
void FileOperationCenter::resumeRecovered(const QUuid &id)
{
    const auto it = std::find_if(d->recoverable.begin(), d->recoverable.end(),
                                 [&](const FileOperationBatch &b) { return b.id == id; });
    if (it == d->recoverable.end())
        return;
    // Copied before the erase, which invalidates the iterator.
    d->waiting.append(*it);
    d->recoverable.erase(it);
    Q_EMIT stateChanged();
    startNextIfIdle();
}

void FileOperationCenter::discardRecovered(const QUuid &id)
{
    const bool inRecoverable = d->recoverable.removeIf([&](const FileOperationBatch &b) { return b.id == id; }) > 0;
    // Removed from the journal too, or the batch would be offered again at the next start.
    const bool inJournal = d->journal.removeIf([&](const FileOperationBatch &b) { return b.id == id; }) > 0;
    if (!inRecoverable && !inJournal)
        return;
    persistJournal();
    Q_EMIT stateChanged();
}

// Only raises a flag that runNextItem reads between items: the operation in the worker runs to its
// end. Batches still waiting are not affected and start after this one.
void FileOperationCenter::cancelActiveBatch()
{
    if (d->run)
        d->run->cancelled = true;
}

// A run that exists marks the centre as busy, even before its first item has started.
void FileOperationCenter::startNextIfIdle()
{
    if (d->run || d->waiting.isEmpty())
        return;
    Private::Run run;
    run.batch = d->waiting.takeFirst();
    if (run.batch.destinationDirectory) {
        // Read once per run; later collisions within the batch are found in the set.
        const QStringList names = QDir(*run.batch.destinationDirectory)
                                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        run.taken = QSet<QString>(names.begin(), names.end());
    }
    d->active = run.batch;
    // Set before the signal, so that a slot that enqueues another batch finds the centre busy and
    // does not start a second run.
    d->run = std::move(run);
    Q_EMIT stateChanged();
    // From the event loop, so that the caller of enqueue sees the batch queued first.
    QMetaObject::invokeMethod(this, &FileOperationCenter::runNextItem, Qt::QueuedConnection);
}

// Decides on the disk as it is just before the item runs, not as it was when the batch was queued.
// It also reserves the chosen name in the run.
ItemPlan FileOperationCenter::Private::plan(const FileOperationItem &item, Run &run) const
{
    const FileOperationBatch &batch = run.batch;
    if (!SafeFileOps::exists(item.sourcePath)) {
        // Resumed after a stop between the operation and its journal entry: the item
        // already reached its place.
        const bool relocates = batch.kind == FileOperationKind::move || batch.kind == FileOperationKind::rename;
        if (relocates && item.destinationPath && SafeFileOps::exists(*item.destinationPath))
            return ItemPlan::none();
        if (batch.kind == FileOperationKind::trash && !Trash::findTrashed(item.sourcePath).isEmpty())
            return ItemPlan::none();
        return ItemPlan::fail(QStringLiteral("origem não existe mais"));
    }
    const QString source = item.sourcePath;
    const QString sourceParent = QFileInfo(source).absolutePath();
    if (batch.kind == FileOperationKind::rename) {
        if (!item.requestedDestinationPath)
            return ItemPlan::fail(QStringLiteral("novo nome indefinido"));
        const QString target = standardized(*item.requestedDestinationPath);
        if (QFileInfo(target).absolutePath() != sourceParent)
            return ItemPlan::fail(QStringLiteral("renomear não pode trocar a pasta do item"));
        // Tested before the next check, where an unchanged name would be refused as taken by the
        // item itself.
        if (target == source)
            return ItemPlan::none();
        if (SafeFileOps::exists(target))
            return ItemPlan::fail(QStringLiteral("já existe um item com o novo nome"));
        return ItemPlan::run(target, false);
    }
    if (batch.kind == FileOperationKind::trash)
        return ItemPlan::run({}, false);
    if (!batch.destinationDirectory)
        return ItemPlan::fail(QStringLiteral("destino indefinido"));
    const QString folder = *batch.destinationDirectory;
    if (!SafeFileOps::isDirectory(folder))
        return ItemPlan::fail(QStringLiteral("pasta de destino não existe"));
    // Has to come before the numbering: the item's own name is in the set, and moving "a.txt" to
    // where it is would make it "a (2).txt". A copy into the same folder goes on and does get that
    // name.
    if (batch.kind == FileOperationKind::move && sourceParent == folder)
        return ItemPlan::none();
    // Catches "/a" going into "/a/b", and also into "/a" itself.
    if (FileNames::isSameOrUnder(folder, source))
        return ItemPlan::fail(QStringLiteral("não dá para colocar uma pasta dentro dela mesma"));
    const QString name = lastPathComponent(source);
    // The name is reserved at once: "/x/a.txt" and "/y/a.txt" going to an empty folder become
    // "a.txt" and "a (2).txt". It stays reserved if the operation then fails.
    const QString chosen = FileNames::collisionFreeName(name, run.taken);
    return ItemPlan::run(folder + u'/' + chosen, chosen != name);
}

// Settles items in a loop as long as they need no worker. The first that does is handed over and
// the method returns; the watcher calls it again for the rest.
void FileOperationCenter::runNextItem()
{
    using O = FileOperationItem::Outcome;
    if (!d->run)
        return;
    Private::Run &run = *d->run;
    while (run.next < run.batch.items.size()) {
        // Advanced before any work, so that the call after the worker goes on with the following
        // item.
        const qsizetype i = run.next++;
        FileOperationItem &item = run.batch.items[i];
        // Settled in an earlier run of a resumed batch.
        if (item.outcome == O::done || item.outcome == O::failed)
            continue;
        if (run.cancelled) {
            // Not journalled here; finish() looks after the cancelled items.
            item.outcome = O::cancelled;
            continue;
        }
        item.outcome = O::pending;
        d->currentItemName = lastPathComponent(item.sourcePath);
        Q_EMIT stateChanged();
        const ItemPlan plan = d->plan(item, run);
        if (plan.kind != ItemPlan::execute) {
            if (plan.kind == ItemPlan::noop) {
                item.outcome = O::done;
            } else {
                item.outcome = O::failed;
                item.failureReason = plan.reason;
            }
            d->active = run.batch;
            upsertJournal(run.batch);
            Q_EMIT stateChanged();
            continue;
        }
        // Only these two leave the source missing with a destination to check. A copy keeps its
        // source, and plan() looks for a trashed item in the Trash.
        if (run.batch.kind == FileOperationKind::move || run.batch.kind == FileOperationKind::rename) {
            // Journalled before the move: a resume after a stop right here finds the
            // item at this place and counts it as done.
            item.destinationPath = plan.destination;
            upsertJournal(run.batch);
        }
        const FileOperationKind kind = run.batch.kind;
        const QString source = item.sourcePath;
        const QString destination = plan.destination;
        const bool renamed = plan.renamed;
        // New for each item: its address is how a late wake-up tells that its item is over.
        auto bytes = std::make_shared<ItemBytes>();
        d->itemBytes = bytes;
        QPointer<FileOperationCenter> self(this);
        const SafeFileOps::Progress progress = [bytes, self](qint64 done, qint64 total) {
            // Called on the worker's thread. The counters are stored before the flag is tested, so
            // a wake-up already on its way can show these values.
            bytes->done = done;
            bytes->total = total;
            if (bytes->wakePending.exchange(true))
                return;
            // The application object stands for the centre, which may be gone by then;
            // `self` is only looked at on the GUI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [bytes, self] {
                    // Cleared before the signal, so that progress made while the slots run can
                    // queue another wake-up.
                    bytes->wakePending = false;
                    if (self && self->d->itemBytes == bytes)
                        Q_EMIT self->stateChanged();
                },
                Qt::QueuedConnection);
        };
        auto *watcher = new QFutureWatcher<ItemOutcome>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, i, destination, renamed] {
            watcher->deleteLater();
            // Dropped before the item is settled, or progress() would count it once as settled and
            // again by its bytes.
            d->itemBytes.reset();
            const ItemOutcome outcome = watcher->result();
            if (!d->run)
                return;
            FileOperationItem &done = d->run->batch.items[i];
            if (!outcome.failure) {
                // Set before finishItem, because record() builds the output, the affected paths
                // and the rollback from it. Trash has no destination here and leaves it empty.
                done.destinationPath = destination.isEmpty() ? std::nullopt : std::optional<QString>(destination);
                done.renamedForCollision = renamed;
            }
            finishItem(i, outcome.failure, outcome.createdIdentity, outcome.trashedPath);
            runNextItem();
        });
        // The future is set after connecting, so that an operation that ends at once cannot finish
        // unheard.
        watcher->setFuture(QtConcurrent::run(&operationPool(), perform, kind, source, destination, progress));
        return;
    }
    finish();
}

// Stores the result of an item that went through the worker. Those settled by plan() do not pass
// here, and so get no timeline step.
void FileOperationCenter::finishItem(qsizetype index, std::optional<QString> failure,
                                     std::optional<QString> createdIdentity, std::optional<QString> trashedPath)
{
    using O = FileOperationItem::Outcome;
    FileOperationItem &item = d->run->batch.items[index];
    if (failure) {
        item.outcome = O::failed;
        item.failureReason = failure;
        // Takes back the destination journalled before the move, so that a failed item does not
        // read as one that arrived.
        if (d->run->batch.kind != FileOperationKind::copy)
            item.destinationPath.reset();
    } else {
        item.outcome = O::done;
        record(item, createdIdentity, trashedPath);
    }
    // Copied after the outcome is stored, so that readers and the journal see the item settled.
    d->active = d->run->batch;
    upsertJournal(d->run->batch);
    Q_EMIT stateChanged();
}

// The step takes the item's id and the batch's id as its session, and the rollback depends on the
// kind: delete the copy, move back, or restore from the Trash.
void FileOperationCenter::record(const FileOperationItem &item, const std::optional<QString> &createdIdentity,
                                 const std::optional<QString> &trashedPath)
{
    if (!d->timeline)
        return;
    const FileOperationBatch &batch = d->run->batch;
    ExecutionStep step;
    step.id = item.id;
    step.sessionId = batch.id;
    step.timestamp = QDateTime::currentDateTimeUtc();
    step.detail = QStringLiteral("Pedido pela interface");
    step.dryRun = false;
    step.status = ExecutionStepStatus::completed;
    // A trashed item has no destination, so its original path is shown.
    step.output = item.destinationPath.value_or(item.sourcePath);
    step.affectedPaths = {item.sourcePath};
    if (item.destinationPath)
        step.affectedPaths.append(*item.destinationPath);
    QString verb;
    switch (batch.kind) {
    case FileOperationKind::copy:
        verb = QStringLiteral("Copiar");
        step.kind = ExecutionStepKind::fileWrite;
        step.risk = RiskLevel::low;
        if (item.destinationPath)
            step.rollback = RollbackOperation::deleteCreated(*item.destinationPath, createdIdentity);
        break;
    case FileOperationKind::move:
    case FileOperationKind::rename:
        verb = batch.kind == FileOperationKind::move ? QStringLiteral("Mover") : QStringLiteral("Renomear");
        step.kind = ExecutionStepKind::fileMove;
        step.risk = RiskLevel::medium;
        if (item.destinationPath)
            step.rollback = RollbackOperation::moveBack(*item.destinationPath, item.sourcePath);
        break;
    case FileOperationKind::trash:
        verb = QStringLiteral("Mover para a Lixeira");
        step.kind = ExecutionStepKind::fileDelete;
        step.risk = RiskLevel::high;
        step.rollback = RollbackOperation::restoreFromTrash(item.sourcePath, trashedPath);
        break;
    }
    step.title = verb + QStringLiteral(": ") + lastPathComponent(item.sourcePath);
    d->timeline->upsert(step);
}

void FileOperationCenter::finish()
{
    using O = FileOperationItem::Outcome;
    // A copy, because the run that holds the original is destroyed below while the batch is still
    // needed.
    FileOperationBatch batch = d->run->batch;
    d->lastReport = FileOperationReport::of(batch, QDateTime::currentDateTimeUtc());
    // Either the handler or the signal gets the new paths, never both, and before anyone is told
    // that the batch has ended.
    if (!d->lastReport->relocatedPaths.isEmpty()) {
        if (d->relocationHandler)
            d->relocationHandler(d->lastReport->relocatedPaths);
        else
            Q_EMIT pathsRelocated(d->lastReport->relocatedPaths);
    }
    d->active.reset();
    d->currentItemName.reset();
    // Without this, startNextIfIdle would find the centre busy and the queue would stand still.
    d->run.reset();
    if (batch.isUnfinished()) {
        // Cancelled items go back to pending so that a resume runs them: cancelled during the
        // second of five, items three to five return. The report was made earlier, while they
        // still read as cancelled.
        for (FileOperationItem &item : batch.items) {
            if (item.outcome == O::cancelled)
                item.outcome = O::pending;
        }
        upsertJournal(batch);
        if (std::none_of(d->recoverable.begin(), d->recoverable.end(),
                         [&](const FileOperationBatch &b) { return b.id == batch.id; }))
            d->recoverable.append(batch);
    } else {
        // Once no unfinished batch is left, the write that follows removes the journal file.
        d->journal.removeIf([&](const FileOperationBatch &b) { return b.id == batch.id; });
        persistJournal();
    }
    Q_EMIT stateChanged();
    Q_EMIT fileOperationsDidChange();
    Q_EMIT batchFinished(batch);
    // A slot of the signals above may have queued and started a batch already; this call then does
    // nothing.
    startNextIfIdle();
}

namespace ExplorerFileOperations {

void paste(const QString &folder, FileOperationCenter &center)
{
    QStringList &paths = FileItemProvider::clipboardPaths();
    if (paths.isEmpty())
        return;
    // The batch takes its own copies of the paths, so the shared list can be emptied right after.
    const bool cut = FileItemProvider::clipboardOperation() == FileItemProvider::ClipboardOperation::cut;
    (void)center.enqueue(cut ? FileOperationKind::move : FileOperationKind::copy, paths, folder);
    // Cut items leave their places, so a second paste would look for sources that are gone. A
    // copied list stays and can be pasted again.
    if (cut)
        paths.clear();
}

} // namespace ExplorerFileOperations

} // namespace orv

#include "moc_FileOperationCenter.cpp"
