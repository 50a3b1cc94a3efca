#pragma once
// File backups taken before a step overwrites something, and the undo of every kind of
// file step (RollbackOperation). Backups live in <base>/rollback/<STEP-UUID>/<name> and
// are never removed by the store.
//
// Undo never loses the user's data: a backup is restored by copying it beside the file
// and renaming it over (a failed copy leaves the current file as it was); an item that
// a step created is trashed only while it is still that very item (same identity);
// moving back never replaces what now sits at the old place; an item the step sent to
// the Trash is put back from the Trash.
//
// Blocking file work on the calling thread; no state besides the file system.
#include "models/ExecutionStep.h"
#include "platform/Error.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class RollbackStore : public QObject {
    Q_OBJECT
public:
    // Error codes of the store's own errors.
    static constexpr int kMissing = 404;      // the item to work on is gone
    static constexpr int kChanged = 409;      // a created item was replaced or changed since
    static constexpr int kManualRestore = 0;  // the Trash was opened for the user

    explicit RollbackStore(QString backupDirectory);

    // Whether something (the application's desktop side) takes manualRestoreNeeded().
    bool hasManualRestoreListener() const;

    QString backupDirectory() const { return m_backupDirectory; }

    // Before a write: how to undo it. Nothing at the path gives deleteCreated (stamp it
    // with confirmCreated() once the write has made the item); an existing item is
    // copied into the step's backup folder (for a link, the file it points to, which
    // the undo puts back while the link stays). Nothing when the copy failed (logged
    // "Backup for write failed: %s" on the ai channel).
    std::optional<RollbackOperation> backupForWrite(const QString &path, const QUuid &stepId) const;

    // A deleteCreated undo that names the item now at its path, so that its undo
    // trashes that item and nothing that takes its place later.
    static RollbackOperation confirmCreated(RollbackOperation op);

    // Carries out one undo; the error's message is for the user.
    [[nodiscard]] Result<void> undo(const RollbackOperation &op) const;

Q_SIGNALS:
    // An item to put back is not in the Trash we know: the desktop side puts `name` on
    // the clipboard and opens the Trash folder for the user. Emitted on the undo's thread.
    void manualRestoreNeeded(const QString &name, const QString &trashFilesFolder) const;

private:
    Result<void> restoreFromBackup(const QString &originalPath, const QString &backupPath) const;
    Result<void> moveBack(const QString &currentPath, const QString &originalPath) const;
    Result<void> deleteCreated(const QString &path, const std::optional<QString> &identity) const;
    Result<void> restoreFromTrash(const QString &originalPath, const std::optional<QString> &trashedPath) const;

    QString m_backupDirectory;
};

} // namespace orv
