/*
 * Checks the background writer that stores hand their file contents to: write() queues bytes and
 * returns a future, while read(), pending() and exists() answer from the queue before the disk has
 * caught up. Order, skipped rewrites and failures are observed through the finished futures,
 * flush(), file inodes and the writeFailed signal. Where a test needs writes to stay queued, it
 * blocks the writer's thread on a named pipe, looks at the queue, and must open the pipe again
 * before it flushes.
 */
#include "config/StoreWriter.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

// Gives 0 when the file cannot be read by stat, so a missing file also compares as different from
// an existing one.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class StoreWriterTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString file(const char *name) const { return tmp.filePath(QString::fromLatin1(name)); }

    // Holds the writer's thread until release(): the first write of a named pipe makes
    // the writer read it (to compare), which waits for someone to open its other end.
    // The pipe then reads empty, like the bytes queued for it, so nothing is written.
    QString gate;
    void holdTheWriter(StoreWriter &writer)
    {
        gate = file("gate");
        ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        (void)writer.write(gate, QByteArray());
    }
    // Opening a pipe for writing waits in turn for its reader, so this returns only once the
    // writer's thread has reached the gate. Closing then gives that thread end of file. A flush()
    // before this call would wait forever.
    void release()
    {
        QFile pipe(gate);
        ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
        pipe.close();
    }
};

TEST_F(StoreWriterTest, AReadSeesTheNewestPendingWriteBeforeItReachesTheDisk)
{
    const QString path = file("config.json");
    ASSERT_TRUE(writeFileAtomically(path, "old").has_value());
    StoreWriter writer;
    // Must come before the writes under test, since only what is queued behind the gate stays
    // pending.
    holdTheWriter(writer);
    const QFuture<Result<void>> first = writer.write(path, "first");
    const QFuture<Result<void>> second = writer.write(path, "second");

    EXPECT_EQ(*readWholeFile(path), "old") << "the writer is held";
    EXPECT_EQ(writer.read(path), QByteArray("second"));
    EXPECT_EQ(writer.pending(path), QByteArray("second"));
    EXPECT_FALSE(writer.exists(file("new.json")));
    (void)writer.write(file("new.json"), "n");
    EXPECT_TRUE(writer.exists(file("new.json"))) << "a file only queued already exists for readers";

    release();
    writer.flush();
    EXPECT_EQ(*readWholeFile(path), "second");
    EXPECT_EQ(writer.pending(path), std::nullopt);
    EXPECT_TRUE(first.result().has_value());
    EXPECT_TRUE(second.result().has_value());
}

TEST_F(StoreWriterTest, TwoWritesOfOneFileLandInTheOrderTheyWereAskedFor)
{
    const QString path = file("flags.json");
    StoreWriter writer;
    // Each round queues two different contents, so a swapped or lost last write would leave
    // something other than b49.
    for (int round = 0; round < 50; ++round) {
        (void)writer.write(path, "a" + QByteArray::number(round));
        (void)writer.write(path, "b" + QByteArray::number(round));
    }
    writer.flush();
    EXPECT_EQ(*readWholeFile(path), "b49");
}

// Rewriting unchanged bytes would cost a sync for nothing on every tab change; the
// atomic replace gives the file a new inode, so an untouched inode proves the skip.
TEST_F(StoreWriterTest, UnchangedBytesAreNotWrittenAgain)
{
    const QString path = file("session_tabs.json");
    ASSERT_TRUE(writeFileAtomically(path, "same").has_value());
    const ino_t before = inodeOf(path);

    // With nothing remembered from earlier writes, this writer has to compare against the bytes on
    // disk; the later "changed" pair covers a repeat of its own write.
    StoreWriter writer; // new in this run: the file's own bytes count as written
    EXPECT_TRUE(writer.write(path, "same").result().has_value());
    EXPECT_EQ(inodeOf(path), before);

    EXPECT_TRUE(writer.write(path, "changed").result().has_value());
    const ino_t changed = inodeOf(path);
    EXPECT_NE(changed, before);
    EXPECT_TRUE(writer.write(path, "changed").result().has_value());
    EXPECT_EQ(inodeOf(path), changed);
    EXPECT_EQ(*readWholeFile(path), "changed");
}

TEST_F(StoreWriterTest, AFailedWriteIsReturnedAndReported)
{
    struct Case {
        const char *name;
        QString folder;
        std::function<void(const QString &)> breakFolder;
    };
    const Case cases[] = {
        {"folder_removed", file("gone"), [](const QString &dir) { QDir(dir).removeRecursively(); }},
        {"folder_read_only", file("locked"),
         [](const QString &dir) { QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name) == "folder_read_only" && ::geteuid() == 0)
            continue; // root writes into any folder; the removed folder covers the path
        ASSERT_TRUE(QDir().mkpath(c.folder));
        const QString path = c.folder + QStringLiteral("/config.json");
        StoreWriter writer;
        QSignalSpy failed(&writer, &StoreWriter::writeFailed);
        // The folder is broken only after the writer and the spy exist, so the failure falls on
        // the write itself.
        c.breakFolder(c.folder);

        const Result<void> result = writer.write(path, "{}").result();
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().message.startsWith(QStringLiteral("Não foi possível salvar config.json: ")))
            << result.error().message.toStdString();
        EXPECT_FALSE(result.error().detail.isEmpty());
        EXPECT_EQ(writer.pending(path), std::nullopt);
        // result() blocks without running the event loop, so the signal sent from the writer's
        // thread is delivered only while wait() runs it.
        ASSERT_TRUE(failed.wait(5000));
        EXPECT_EQ(failed.first().value(0).value<Error>().message, result.error().message);

        // Gives the owner write access again; after folder_removed there is no folder and the call
        // changes nothing.
        QFile::setPermissions(c.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST_F(StoreWriterTest, AMissingFolderIsCreatedOnlyWhenAsked)
{
    StoreWriter writer;
    const QString path = file("group/defaults.json");
    // By default a missing parent folder is a failed write; Folder::create makes it, without read
    // access for group or others.
    EXPECT_FALSE(writer.write(path, "{}").result().has_value());
    EXPECT_TRUE(writer.write(path, "{}", StoreWriter::Folder::create).result().has_value());
    EXPECT_EQ(*readWholeFile(path), "{}");
    EXPECT_FALSE(QFile::permissions(file("group")) & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

} // namespace
