/*
 * Tests a file watcher and the verdict on outside changes against real files, with inotify
 * reporting the changes and a hand-advanced timer source deciding when delays run out. A watcher
 * test therefore notes the number of pending timers, changes the file, waits in real time for that
 * number to grow, and only then advances the manual clock. Advancing sooner would move time before
 * the watcher had started its delay. The last test needs no watcher: it compares an open buffer
 * with the file after own saves, foreign writes and a deletion.
 */
#include "editor/EditorBufferFactory.h"
#include "editor/EditorFileWatcher.h"
#include "editor/EditorOutsideChange.h"

#include "EditorTestSupport.h"
#include "support/EventDrain.h"
#include "support/ManualTimerSource.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace orv::test {

class FileWatcherTest : public EditorFiles {
protected:
    static void shell(const QString &command)
    {
        // ASSERT returns from this helper only, so a failed command marks the test as failed but
        // the caller keeps running.
        QProcess p;
        p.start(u"/bin/sh"_s, {u"-c"_s, command});
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0) << qPrintable(command);
    }
    // Watches held by this process's inotify descriptors.
    static int inotifyWatches()
    {
        // The kernel prints one such line per watch in the fdinfo of an inotify descriptor. The
        // sum covers the whole process, so callers compare it with a count taken earlier.
        int watches = 0;
        QDirIterator fds(u"/proc/self/fdinfo"_s);
        while (fds.hasNext()) {
            QFile info(fds.next());
            if (info.open(QIODevice::ReadOnly))
                watches += int(info.readAll().count("inotify wd:"));
        }
        return watches;
    }

    // The watcher has read what the kernel queued and started a timer for it.
    [[nodiscard]] bool noticed(std::size_t timersBefore) const
    {
        // The caller must take the count before touching the file. Taken afterwards it could
        // already include the new timer, and the wait would run to its 5 s limit.
        return QTest::qWaitFor([&] { return timers.pending() > timersBefore; }, 5000);
    }

    // Watchers hold its address; as a fixture member it outlives those that are local to a test
    // body.
    ManualTimerSource timers;
    static constexpr std::chrono::milliseconds ms{1};
};

TEST_F(FileWatcherTest, ABurstIsOneCallAndStopSilencesIt)
{
    const QString file = put(u"w.txt"_s, "0");
    EditorFileWatcher watcher(file, nullptr, &timers);
    QSignalSpy changed(&watcher, &EditorFileWatcher::changed);
    watcher.start();
    for (int i = 0; i < 3; ++i) {
        // Waiting after each write matters because inotify merges identical events that are still
        // unread, which would turn three writes into one.
        const std::size_t before = timers.pending();
        put(u"w.txt"_s, QByteArray::number(i)); // writes in place
        ASSERT_TRUE(noticed(before)) << i;
        timers.advance(20 * ms);
    }
    EXPECT_EQ(changed.count(), 0) << "still within the burst";
    timers.advance(400 * ms);
    EXPECT_EQ(changed.count(), 1);

    const std::size_t before = timers.pending();
    put(u"w.txt"_s, "again");
    ASSERT_TRUE(noticed(before));
    // The final count stays at 1, so the call was still outstanding when stop() came 50 ms after
    // the write.
    timers.advance(50 * ms);
    watcher.stop();
    timers.advance(300 * ms);
    test::drainPostedEvents();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(FileWatcherTest, FollowsTheFileAcrossMvAndSedInPlace)
{
    const QString file = put(u"f.txt"_s, "one\n");
    const int before = inotifyWatches();
    EditorFileWatcher watcher(file, nullptr, &timers);
    QSignalSpy changed(&watcher, &EditorFileWatcher::changed);
    watcher.start();
    // Each round replaces the file twice, since sed -i also writes a new file and renames it over
    // the old one. Round 0 ends at 2 calls and round 4 at 10.
    for (int round = 0; round < 5; ++round) {
        put(u"new.txt"_s, "two\n");
        std::size_t timersBefore = timers.pending();
        shell(u"mv '%1' '%2'"_s.arg(path(u"new.txt"_s), file));
        ASSERT_TRUE(noticed(timersBefore)) << round;
        timers.advance(300 * ms); // the call, then the move to the new file 0.2 s after the rename
        EXPECT_EQ(changed.count(), 2 * round + 1) << round;
        ASSERT_TRUE(watcher.isWatching()) << round;

        timersBefore = timers.pending();
        shell(u"sed -i 's/two/three/' '%1'"_s.arg(file));
        ASSERT_TRUE(noticed(timersBefore)) << round;
        timers.advance(300 * ms);
        EXPECT_EQ(changed.count(), 2 * round + 2) << round;
    }
    EXPECT_TRUE(watcher.isWatching());
    // After ten replacements the process holds one watch more than at the start, so a second one
    // kept on a folder or an old file would show here.
    EXPECT_EQ(inotifyWatches() - before, 1);
}

TEST_F(FileWatcherTest, ADeletedFileIsFollowedOnceRecreatedWithoutACallForTheCreation)
{
    const QString file = put(u"d.txt"_s, "x");
    EditorFileWatcher watcher(file, nullptr, &timers);
    QSignalSpy changed(&watcher, &EditorFileWatcher::changed);
    watcher.start();
    std::size_t timersBefore = timers.pending();
    QFile::remove(file);
    ASSERT_TRUE(noticed(timersBefore));
    timers.advance(700 * ms); // the call, the move finding no file and its first retry
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(watcher.isWatching());
    put(u"d.txt"_s, "back");
    timers.advance(800 * ms);
    test::drainPostedEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(watcher.isWatching());
    timersBefore = timers.pending();
    shell(u"echo more >> '%1'"_s.arg(file));
    ASSERT_TRUE(noticed(timersBefore));
    // 150 ms is enough for the call, while the burst test sees none after 60 ms.
    timers.advance(150 * ms);
    EXPECT_EQ(changed.count(), 2);
}

// Inherits only to reuse shell() and the temporary folder under a separate suite name.
class OutsideChangeTest : public FileWatcherTest {};

TEST_F(OutsideChangeTest, OwnSavesAreKnownByTheirStampNotByTime)
{
    const QString file = put(u"o.txt"_s, "a\n");
    auto buffer = *EditorBufferFactory::makeBuffer(file);
    using A = EditorOutsideChange::Action;
    EXPECT_EQ(EditorOutsideChange::classify(*buffer), A::ignore);
    buffer->replaceRange({0, 0}, u"b"_s, nullptr);
    ASSERT_TRUE(buffer->save());
    EXPECT_EQ(EditorOutsideChange::classify(*buffer), A::ignore);
    // Another program writes right after the save: never hidden.
    shell(u"printf 'other\\n' > '%1'"_s.arg(file));
    EXPECT_EQ(EditorOutsideChange::classify(*buffer), A::reload);
    // The file on disk is unchanged since the last check; the unsaved edit alone turns reload into
    // conflict.
    buffer->replaceRange({0, 0}, u"c"_s, nullptr);
    EXPECT_EQ(EditorOutsideChange::classify(*buffer), A::conflict);
    // The buffer still has its unsaved edit, yet a missing file outranks the conflict.
    QFile::remove(file);
    EXPECT_EQ(EditorOutsideChange::classify(*buffer), A::fileGone);
}

} // namespace orv::test
