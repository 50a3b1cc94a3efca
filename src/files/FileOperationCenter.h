#pragma once
// The one queue through which the application copies, moves, renames and trashes the
// user's files. Batches run one at a time in arrival order; each file's operation runs
// on a worker thread while the GUI thread plans, publishes and journals. Nothing is
// ever written over: copies and moves into a taken name get "name (2).ext", renames
// onto a taken name are refused, and the moves themselves never replace
// (RENAME_NOREPLACE, or copy + delete across file systems).
//
// A recovery journal (file-operations-journal.json) holds every unfinished batch, so a
// batch interrupted by a quit or a cancel can be resumed or discarded by the user. A
// journal that cannot be read is kept as it is and never written over in that run; the
// window says so once, through the store writer's fileKept(), as for every store.
// Every file that was copied, moved, renamed or trashed is recorded in the execution
// log with its undo, one run of the log per batch; so is a folder made by "Nova pasta".
//
// A GUI-thread object: every call, every change and every signal happen there.
#include "files/FileOperationRecords.h"
#include "platform/Error.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class ExecutionLogStore;
class StoreWriter;

class FileOperationCenter : public QObject {
    Q_OBJECT
public:
    using RelocationHandler = std::function<void(const QMap<QString, QString> &)>;

    struct RenameMapping {
        QString source;
        QString destination;
    };

    // `timeline` null: nothing is recorded. Loads the journal; starts nothing. `notices`
    // hears of a journal that cannot be read and of a failed write.
    FileOperationCenter(const QString &journalPath, ExecutionLogStore *timeline, RelocationHandler relocationHandler,
                        StoreWriter &notices, QObject *parent = nullptr);
    ~FileOperationCenter() override;

    std::optional<FileOperationBatch> activeBatch() const;
    std::optional<QString> currentItemName() const;
    qint64 queuedCount() const;
    std::optional<FileOperationReport> lastReport() const;
    void clearLastReport();
    QList<FileOperationBatch> recoverableBatches() const;
    // Share of the active batch's items that are no longer pending; 0 when idle.
    double progress() const;
    bool journalIsUnreadable() const;
    QString journalPath() const;

    // Nothing is queued for an empty source list (after de-duplication), for a copy or
    // move without destination, or for kind rename (use enqueueRenames).
    std::optional<FileOperationBatch> enqueue(FileOperationKind kind, const QStringList &sources,
                                              const std::optional<QString> &destination);
    std::optional<FileOperationBatch> enqueueRenames(const QList<RenameMapping> &mappings);
    // Makes the folder `name` (checked as a typed name) in `folder` at once, outside the
    // queue: a mkdir does not wait behind a long copy. Recorded as a run of its own with
    // the undo that removes it again, and published as the last report, so the strip
    // offers "Desfazer" for it. Gives the new folder's path.
    Result<QString> createFolder(const QString &folder, const QString &name);
    void resumeRecovered(const QUuid &id);
    void discardRecovered(const QUuid &id);
    // The item in progress finishes; the rest become cancelled and the batch is kept
    // for recovery.
    void cancelActiveBatch();

    // Waits until the journal writes asked for so far are on disk (tests, quit).
    void flushJournal() const;

Q_SIGNALS:
    // Any of the published values changed.
    void stateChanged();
    // The end of every run; the explorer lists its folder again.
    void fileOperationsDidChange();
    // A batch has finished, with each item's outcome (the disk analyzer learns from it
    // which paths really went to the Trash).
    void batchFinished(const orv::FileOperationBatch &batch);
    // Old to new paths of a finished move or rename batch, when no handler was given.
    void pathsRelocated(const QMap<QString, QString> &oldToNew);

private:
    struct Private;
    std::unique_ptr<Private> d;
    void loadJournal();
    void upsertJournal(const FileOperationBatch &batch);
    void persistJournal();
    void startNextIfIdle();
    void runNextItem();
    void finishItem(qsizetype index, std::optional<QString> failure, std::optional<QString> createdIdentity,
                    std::optional<QString> trashedPath);
    void record(const FileOperationItem &item, const std::optional<QString> &createdIdentity,
                const std::optional<QString> &trashedPath);
    void finish();
};

namespace ExplorerFileOperations {
// Queues the explorer's internal clipboard into `folder`: a move after a cut (which
// empties the list), else a copy.
void paste(const QString &folder, FileOperationCenter &center);
} // namespace ExplorerFileOperations

} // namespace orv
