/*
 * Decides how a file change can be undone and later carries that undo out. Before a write,
 * backupForWrite either copies the existing item into the step's folder or notes that the item is
 * new; after the write, confirmCreated stamps a new item with its identity. undo() dispatches on
 * the operation's kind to one private method, and these leave the file work to SafeFileOps and
 * Trash. The operation itself carries the paths and the identity between the calls, so the caller
 * has to keep it.
 */
#include "utils/RollbackStore.h"

#include "platform/AppPaths.h"
#include "platform/OrvLog.h"
#include "platform/PathNames.h"
#include "platform/SystemErrorText.h"
#include "platform/Uuid.h"
#include "utils/SafeFileOps.h"
#include "utils/Trash.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QUrl>

#include <cerrno>

namespace orv {

bool RollbackStore::hasManualRestoreListener() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&RollbackStore::manualRestoreNeeded));
}

namespace {

Error systemError(const SafeFileOps::Failure &f)
{
    return Error::of(f.message, {}, f.code);
}

} // namespace

RollbackStore::RollbackStore(QString backupDirectory) : m_backupDirectory(std::move(backupDirectory)) {}

// Must run before the write, while the old content is still there. An empty result means there is
// no undo for this write, which differs from deleteCreated, the answer for a free path.
std::optional<RollbackOperation> RollbackStore::backupForWrite(const QString &path, const QUuid &stepId) const
{
    if (!SafeFileOps::exists(path))
        return RollbackOperation::deleteCreated(path);
    // A write through a link changes the file it points to: that file is what is kept
    // and put back, and the link stays a link. A copy of the link itself would name the
    // new content.
    const QFileInfo info(path);
    // For a link /a/link to /b/data.txt the backup is named data.txt and the undo restores
    // /b/data.txt. A link whose target is missing has no content to keep, so the link itself is
    // copied.
    const QString originalPath = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    const QString folder = m_backupDirectory + u'/' + uuidText(stepId);
    if (!AppPaths::ensurePrivateDirectory(folder)) {
        qCCritical(OrvLog::ai, "Backup for write failed: %s", qUtf8Printable(QStringLiteral("cannot create ") + folder));
        return std::nullopt;
    }
    const QString backup = folder + u'/' + lastPathComponent(originalPath);
    // An earlier backup is not overwritten: a second one with the same file name in the same step
    // fails and gives no undo.
    if (auto copied = SafeFileOps::copyNoReplace(originalPath, backup); !copied) {
        qCCritical(OrvLog::ai, "Backup for write failed: %s", qUtf8Printable(copied.error().message));
        return std::nullopt;
    }
    return RollbackOperation::restoreFromBackup(originalPath, backup);
}

// Other kinds pass through unchanged. If nothing is at the path, the identity stays empty, and a
// later undo refuses to trash whatever has appeared there.
RollbackOperation RollbackStore::confirmCreated(RollbackOperation op)
{
    if (op.kind == RollbackOperation::Kind::deleteCreated)
        op.createdIdentity = SafeFileOps::identity(op.path);
    return op;
}

Result<void> RollbackStore::undo(const RollbackOperation &op) const
{
    switch (op.kind) {
    case RollbackOperation::Kind::restoreFromBackup: return restoreFromBackup(op.originalPath, op.backupPath);
    case RollbackOperation::Kind::moveBack: return moveBack(op.currentPath, op.originalPath);
    case RollbackOperation::Kind::deleteCreated: return deleteCreated(op.path, op.createdIdentity);
    case RollbackOperation::Kind::restoreFromTrash: return restoreFromTrash(op.originalPath, op.trashedPath);
    }
    return {};
}

// The backup is copied, not moved, so it remains for another undo.
Result<void> RollbackStore::restoreFromBackup(const QString &originalPath, const QString &backupPath) const
{
    if (!SafeFileOps::exists(backupPath))
        return std::unexpected(Error::of(QStringLiteral("Backup não encontrado em ") + backupPath, {}, kMissing));
    const QString parent = QFileInfo(originalPath).absolutePath();
    // mkpath() tells only success or failure, so EACCES is reported whatever the cause was.
    if (!QDir().mkpath(parent))
        return std::unexpected(systemError({EACCES, systemErrorText(EACCES)}));
    // The copy goes beside the file first; only a complete copy replaces it.
    const QString staging = SafeFileOps::temporarySibling(parent, QStringLiteral("restore"));
    if (auto copied = SafeFileOps::copyNoReplace(backupPath, staging); !copied)
        return std::unexpected(systemError(copied.error()));
    // The staging copy lies in the target's folder, so this step is a rename within one folder. If
    // it fails, the staging copy is removed.
    if (auto replaced = SafeFileOps::replaceWith(staging, originalPath); !replaced) {
        (void)SafeFileOps::removeTree(staging);
        return std::unexpected(systemError(replaced.error()));
    }
    return {};
}

// The old folder is created again if it has gone since. A name taken at the old place fails with
// EEXIST and both items stay where they are.
Result<void> RollbackStore::moveBack(const QString &currentPath, const QString &originalPath) const
{
    if (!SafeFileOps::exists(currentPath))
        return std::unexpected(Error::of(QStringLiteral("Arquivo não está em ") + currentPath
                                             + QStringLiteral("; pode ter sido movido novamente."),
                                         {}, kMissing));
    if (!QDir().mkpath(QFileInfo(originalPath).absolutePath()))
        return std::unexpected(systemError({EACCES, systemErrorText(EACCES)}));
    if (auto moved = SafeFileOps::moveNoReplace(currentPath, originalPath); !moved)
        return std::unexpected(systemError(moved.error()));
    return {};
}

// An item that is already gone counts as undone. The identity includes size and modification time,
// so a created file of 120 bytes that the user has extended to 130 gives kChanged and stays.
Result<void> RollbackStore::deleteCreated(const QString &path, const std::optional<QString> &identity) const
{
    if (!SafeFileOps::exists(path))
        return {};
    // Without the identity of what the step made, whatever is there now may be the
    // user's: never trash it on a guess.
    if (!identity || SafeFileOps::identity(path) != identity)
        return std::unexpected(Error::of(QStringLiteral("O item em ") + path
                                             + QStringLiteral(" não é mais o que a etapa criou; nada foi apagado."),
                                         {}, kChanged));
    auto trashed = Trash::moveToTrash(path);
    if (!trashed)
        return std::unexpected(systemError(trashed.error()));
    return {};
}

// Tries the recorded place in the Trash first and then searches by original path, taking the first
// match. The second way also serves steps that recorded no trashed path.
Result<void> RollbackStore::restoreFromTrash(const QString &originalPath,
                                             const std::optional<QString> &trashedPath) const
{
    std::optional<Trash::TrashedItem> item;
    if (trashedPath && SafeFileOps::exists(*trashedPath))
        item = Trash::itemAt(*trashedPath);
    if (!item) {
        const auto found = Trash::findTrashed(originalPath);
        if (!found.isEmpty())
            item = found.first();
    }
    if (item) {
        // The place the step recorded decides where the item goes, over the one the Trash entry
        // gives.
        item->originalPath = originalPath;
        if (auto restored = Trash::restore(*item); !restored)
            return std::unexpected(systemError(restored.error()));
        return {};
    }

    // Not in the Trash we know: let the user find it.
    const QString name = lastPathComponent(originalPath);
    // The signal goes out before the return, and the undo still counts as failed. Its code
    // kManualRestore is 0, so a caller must test the Result and not the code.
    Q_EMIT manualRestoreNeeded(name, Trash::homeTrashDirectory() + QStringLiteral("/files"));
    return std::unexpected(Error::of(QStringLiteral("Lixeira aberta. Arraste \"") + name
                                         + QStringLiteral("\" de volta manualmente (nome copiado para o clipboard)."),
                                     {}, kManualRestore));
}

} // namespace orv

#include "moc_RollbackStore.cpp"
