/*
 * Drives RollbackStore through real files in a temporary folder and checks what undo leaves on
 * disk. A test prepares files, obtains a RollbackOperation from backupForWrite or from a factory
 * such as moveBack, changes the disk as a tool or a user might, then hands the operation to undo.
 * Refusals are checked by file contents too, not only by the returned error. The fixture points
 * XDG_DATA_HOME into the temporary folder, so the Trash tests work on a Trash of their own.
 */
#include "platform/AtomicFile.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "utils/RollbackStore.h"
#include "utils/SafeFileOps.h"
#include "utils/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Member order matters: the store's path comes from tmp, and savedDataHome is read during
// construction, before SetUp overwrites the variable.
class Rollback : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    RollbackStore store{tmp.filePath(u"rollback"_s)};

    // The home Trash lives under XDG_DATA_HOME, so redirecting it keeps these files out of the
    // user's Trash.
    void SetUp() override { qputenv("XDG_DATA_HOME", tmp.filePath(u"data"_s).toUtf8()); }
    void TearDown() override { qputenv("XDG_DATA_HOME", savedDataHome); }

    QString path(const QString &name) const { return tmp.filePath(name); }
    // Creates missing parent folders first. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void put(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        ASSERT_TRUE(writeFileAtomically(path(name), bytes).has_value());
    }
    // The placeholder makes an unreadable file differ from an empty one in a comparison.
    QByteArray read(const QString &name) const { return readWholeFile(path(name)).value_or("<missing>"); }
};

TEST_F(Rollback, ABackupCanBeRestoredAgainAndAgain)
{
    put(u"work/a.txt"_s, "original");
    const QUuid step = QUuid::createUuid();
    const auto op = store.backupForWrite(path(u"work/a.txt"_s), step);
    ASSERT_TRUE(op);
    ASSERT_EQ(op->kind, RollbackOperation::Kind::restoreFromBackup);
    // The backup sits in a folder named after the step, in upper case and without braces, and
    // keeps the file's own name.
    EXPECT_TRUE(op->backupPath.endsWith(step.toString(QUuid::WithoutBraces).toUpper() + u"/a.txt"_s));

    put(u"work/a.txt"_s, "overwritten");
    ASSERT_TRUE(store.undo(*op).has_value());
    EXPECT_EQ(read(u"work/a.txt"_s), "original");
    QFile::remove(path(u"work/a.txt"_s));
    // With the folder gone too, the second undo has only the backup to work from, so the first
    // undo must not have used it up.
    QDir(path(u"work"_s)).removeRecursively();
    ASSERT_TRUE(store.undo(*op).has_value()); // recreates the folder
    EXPECT_EQ(read(u"work/a.txt"_s), "original");
    EXPECT_EQ(QDir(path(u"work"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"a.txt"_s}); // no staging file left beside it
}

// Undo after a tool's overwrite (an atomic save, as write_file does) must give back the
// very file the user had: its bytes, its mode, and a link that stays a link to the same file.
TEST_F(Rollback, UndoAfterAnAtomicOverwriteGivesBackTheExactFile)
{
    // The length is explicit because of the NUL: 6 + 8 + 1 + 3 = 18 bytes. Without it, the array
    // would stop at the NUL and lose "fim".
    const QByteArray original("antes\nlinha 2\n\0fim", 18);
    const struct {
        const char *name;
        bool throughLink;
        QFile::Permissions mode;
    } cases[] = {
        {"a plain file", false, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
        {"a private file", false, QFile::ReadOwner | QFile::WriteOwner},
        {"a script", false, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup},
        {"a file reached through a link", true, QFile::ReadOwner | QFile::WriteOwner},
    };
    // A strict umask must not narrow what comes back.
    const mode_t savedUmask = ::umask(077);
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = u"case%1"_s.arg(++round);
        put(folder + u"/real.txt"_s, original);
        ASSERT_TRUE(QFile::setPermissions(path(folder + u"/real.txt"_s), c.mode));
        QString target = path(folder + u"/real.txt"_s);
        if (c.throughLink) {
            // The link text is relative, so it resolves inside the case's own folder.
            ASSERT_TRUE(QFile::link(u"real.txt"_s, path(folder + u"/link.txt"_s)));
            target = path(folder + u"/link.txt"_s);
        }
        const auto op = store.backupForWrite(target, QUuid::createUuid());
        ASSERT_TRUE(op);
        ASSERT_TRUE(writeFileAtomically(target, "depois").has_value());
        // Proves that the overwrite reached the real file, through the link too; otherwise the
        // checks below could pass with nothing undone.
        ASSERT_NE(read(folder + u"/real.txt"_s), original);

        ASSERT_TRUE(store.undo(*op).has_value());
        EXPECT_EQ(read(folder + u"/real.txt"_s), original);
        // QFileInfo also reports the current user's rights in the 0x0700 digit, which c.mode does
        // not set. The mask drops it: a script read back by its owner as 0x7750 compares as
        // 0x7050.
        const auto modeBits = [](QFile::Permissions p) { return int(p) & 0x7077; }; // owner, group, other
        EXPECT_EQ(modeBits(QFileInfo(path(folder + u"/real.txt"_s)).permissions()), modeBits(c.mode));
        if (c.throughLink) {
            EXPECT_TRUE(QFileInfo(target).isSymLink()) << "the link stays a link";
            EXPECT_EQ(read(folder + u"/link.txt"_s), original);
        }
    }
    ::umask(savedUmask);
}

TEST_F(Rollback, AFailedRestoreLeavesTheCurrentFileAsItWas)
{
    put(u"a.txt"_s, "current");
    // A backup that cannot be copied (a FIFO): the copy fails before anything is replaced.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(u"backup.fifo"_s)).constData(), 0600), 0);
    const auto result = store.undo(RollbackOperation::restoreFromBackup(path(u"a.txt"_s), path(u"backup.fifo"_s)));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(read(u"a.txt"_s), "current");

    // An absent backup has a code of its own, and the message names the path that was tried.
    const auto missing = store.undo(RollbackOperation::restoreFromBackup(path(u"a.txt"_s), path(u"gone"_s)));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, RollbackStore::kMissing);
    EXPECT_EQ(missing.error().message, u"Backup não encontrado em "_s + path(u"gone"_s));
}

TEST_F(Rollback, ASecondBackupOfTheSameStepAndNameIsRefused)
{
    put(u"a.txt"_s, "x");
    const QUuid step = QUuid::createUuid();
    ASSERT_TRUE(store.backupForWrite(path(u"a.txt"_s), step));
    test::LogCapture log;
    // Step and file name together pick the backup's path, so a second backup would land on the
    // contents already saved there. The store returns no operation and logs the failure.
    EXPECT_FALSE(store.backupForWrite(path(u"a.txt"_s), step));
    EXPECT_TRUE(log.contains(u"ai"_s, u"Backup for write failed"_s));
    // Nothing there yet: the write will create it.
    const auto created = store.backupForWrite(path(u"new.txt"_s), step);
    EXPECT_EQ(created, RollbackOperation::deleteCreated(path(u"new.txt"_s)));
}

TEST_F(Rollback, UndoOfACreatedItemTrashesOnlyThatItem)
{
    put(u"made.txt"_s, "made by the step");
    // confirmCreated records the identity of the item now at the path; undo later compares it with
    // what it finds.
    const RollbackOperation op = RollbackStore::confirmCreated(RollbackOperation::deleteCreated(path(u"made.txt"_s)));
    ASSERT_TRUE(op.createdIdentity);

    // The user replaced it with a file of their own at the same path.
    QFile::remove(path(u"made.txt"_s));
    put(u"made.txt"_s, "the user's own");
    auto refused = store.undo(op);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, RollbackStore::kChanged);
    EXPECT_EQ(read(u"made.txt"_s), "the user's own");
    // Without an identity nothing can be proved: refused as well.
    EXPECT_FALSE(store.undo(RollbackOperation::deleteCreated(path(u"made.txt"_s))).has_value());

    const RollbackOperation mine =
        RollbackStore::confirmCreated(RollbackOperation::deleteCreated(path(u"made.txt"_s)));
    ASSERT_TRUE(store.undo(mine).has_value());
    EXPECT_FALSE(QFile::exists(path(u"made.txt"_s)));
    ASSERT_EQ(Trash::findTrashed(path(u"made.txt"_s)).size(), 1); // in the Trash, not deleted
    EXPECT_TRUE(store.undo(mine).has_value()); // already gone: nothing to do
}

TEST_F(Rollback, MovingBackNeverReplacesWhatNowSitsThere)
{
    put(u"new/a.txt"_s, "moved");
    put(u"old/a.txt"_s, "newcomer");
    const auto op = RollbackOperation::moveBack(path(u"new/a.txt"_s), path(u"old/a.txt"_s));
    // Refused while the destination is taken, and both files keep their contents. The same
    // operation works once the newcomer is removed.
    EXPECT_FALSE(store.undo(op).has_value());
    EXPECT_EQ(read(u"new/a.txt"_s), "moved");
    EXPECT_EQ(read(u"old/a.txt"_s), "newcomer");

    QFile::remove(path(u"old/a.txt"_s));
    ASSERT_TRUE(store.undo(op).has_value());
    EXPECT_EQ(read(u"old/a.txt"_s), "moved");
    // The source has gone after the successful move, so a repeat is an error here, whereas
    // repeating the undo of a created item succeeds.
    const auto again = store.undo(op);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message,
              u"Arquivo não está em "_s + path(u"new/a.txt"_s) + u"; pode ter sido movido novamente."_s);
}

TEST_F(Rollback, AnItemSentToTheTrashComesBack)
{
    put(u"docs/nota.txt"_s, "nota");
    const auto trashed = Trash::moveToTrash(path(u"docs/nota.txt"_s));
    ASSERT_TRUE(trashed.has_value());
    EXPECT_TRUE(QFile::exists(Trash::homeTrashDirectory() + u"/info/nota.txt.trashinfo"_s));

    // Found through its .trashinfo even when the step did not keep the place in the Trash.
    ASSERT_TRUE(store.undo(RollbackOperation::restoreFromTrash(path(u"docs/nota.txt"_s))).has_value());
    EXPECT_EQ(read(u"docs/nota.txt"_s), "nota");
    // A Trash entry has two halves, the item and its .trashinfo, and both must go.
    EXPECT_FALSE(QFile::exists(*trashed));
    EXPECT_FALSE(QFile::exists(Trash::homeTrashDirectory() + u"/info/nota.txt.trashinfo"_s));

    // The spy must exist before undo, because the signal is counted right after the call, with no
    // event loop run in between.
    QSignalSpy desktop(&store, &RollbackStore::manualRestoreNeeded);
    const auto manual = store.undo(RollbackOperation::restoreFromTrash(path(u"docs/never.txt"_s)));
    ASSERT_FALSE(manual.has_value());
    ASSERT_EQ(desktop.size(), 1) << "the desktop side is asked to help the user";
    EXPECT_EQ(desktop.at(0).at(0).toString(), u"never.txt"_s);
    EXPECT_EQ(desktop.at(0).at(1).toString(), Trash::homeTrashDirectory() + u"/files"_s);
    EXPECT_EQ(manual.error().code, RollbackStore::kManualRestore);
    EXPECT_EQ(manual.error().message,
              u"Lixeira aberta. Arraste \"never.txt\" de volta manualmente (nome copiado para o clipboard)."_s);
}

} // namespace
