/*
 * Keeps the latest scan summary of each disk tab in a hash keyed by tab id and turns it into
 * prompt text. It also owns the queue that sends paths to the Trash. A summary is stored before
 * its change is signalled, so a listener that reads it back gets the new one. The queue starts
 * without a file operation centre, and until setFileOperationCenter supplies one a move reports an
 * empty list. Emptying the Trash needs no centre, as it runs on a pool thread.
 */
#include "app/DiskState.h"

#include "disk/DiskTrashQueue.h"
#include "files/FileOperationCenter.h"
#include "models/TerminalTab.h"
#include "utils/Trash.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace orv {

// Trash batches through the explorer's queue (journalled, undoable); the moved paths
// come back from the finished batch's own items.
class DiskState::CenterTrashQueue : public DiskTrashQueue {
public:
    FileOperationCenter *center = nullptr;

    // Without a queue nothing is moved.
    void moveToTrash(const QStringList &paths, std::function<void(const QStringList &)> done) override
    {
        const std::optional<FileOperationBatch> batch =
            center ? center->enqueue(FileOperationKind::trash, paths, std::nullopt) : std::nullopt;
        if (!batch) {
            if (done)
                done({});
            return;
        }
        FileOperationCenter &queue = *center;
        // One listener per batch, so several batches can be pending at once. Being a child of the
        // centre, it goes with it if the batch never finishes.
        auto *listener = new QObject(&queue);
        const QUuid id = batch->id;
        QObject::connect(&queue, &FileOperationCenter::batchFinished, listener,
                         [listener, id, done](const FileOperationBatch &finished) {
                             // Each pending listener hears every finished batch, hence the id
                             // check.
                             if (finished.id != id)
                                 return;
                             QStringList moved;
                             for (const FileOperationItem &item : finished.items) {
                                 // Three paths of which one fails come back as two.
                                 if (item.outcome == FileOperationItem::Outcome::done)
                                     moved.append(item.sourcePath);
                             }
                             // Deferred, because this lambda is still running as the listener's
                             // own slot.
                             listener->deleteLater();
                             if (done)
                                 done(moved);
                         });
    }

    void emptyTrash(std::function<void(bool)> done) override
    {
        auto *watcher = new QFutureWatcher<bool>();
        QObject::connect(watcher, &QFutureWatcher<bool>::finished, watcher, [watcher, done] {
            const bool ok = watcher->result();
            watcher->deleteLater();
            if (done)
                done(ok);
        });
        // Set after the connection, so that a quick finish is not missed.
        watcher->setFuture(QtConcurrent::run([] { return Trash::emptyHomeTrash().has_value(); }));
    }
};

DiskState::DiskState(QObject *parent) : QObject(parent), m_trash(std::make_unique<CenterTrashQueue>())
{
}

DiskState::~DiskState() = default;

std::optional<DiskAnalyzerSnapshot> DiskState::snapshot(const QUuid &tabId) const
{
    const auto it = m_snapshots.constFind(tabId);
    if (it == m_snapshots.cend())
        return std::nullopt;
    return *it;
}

void DiskState::updateSnapshot(const QUuid &tabId, const DiskAnalyzerSnapshot &snapshot)
{
    m_snapshots.insert(tabId, snapshot);
    Q_EMIT snapshotChanged(tabId);
}

void DiskState::dropTab(const QUuid &tabId) { m_snapshots.remove(tabId); }

QString DiskState::promptContext(const TerminalTab &tab) const
{
    return promptContext(snapshot(tab.id), tab);
}

QString DiskState::promptContext(const std::optional<DiskAnalyzerSnapshot> &snapshot, const TerminalTab &tab)
{
    return DiskContextBuilder::formatForPrompt(snapshot) + u"\nDiretório da aba: "_s + tab.currentDirectory;
}

DiskTrashQueue &DiskState::trashQueue() { return *m_trash; }

void DiskState::setFileOperationCenter(FileOperationCenter *center) { m_trash->center = center; }

} // namespace orv

#include "moc_DiskState.cpp"
