#include "editor/EditorBufferFactory.h"
#include "editor/EditorFileWatcher.h"
#include "editor/EditorOutsideChange.h"

#include "EditorTestSupport.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace orv::test {

class FileWatcherTest : public EditorFiles {
protected:
    static void shell(const QString &command)
    {
        QProcess p;
        p.start(u"/bin/sh"_s, {u"-c"_s, command});
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0) << qPrintable(command);
    }
    // Watches held by this process's inotify descriptors.
    static int inotifyWatches()
    {
        int watches = 0;
        QDirIterator fds(u"/proc/self/fdinfo"_s);
        while (fds.hasNext()) {
            QFile info(fds.next());
            if (info.open(QIODevice::ReadOnly))
                watches += int(info.readAll().count("inotify wd:"));
        }
        return watches;
    }
};

TEST_F(FileWatcherTest, ABurstIsOneCallAndStopSilencesIt)
{
    const QString file = put(u"w.txt"_s, "0");
    EditorFileWatcher watcher(file);
    QSignalSpy changed(&watcher, &EditorFileWatcher::changed);
    watcher.start();
    for (int i = 0; i < 3; ++i) {
        put(u"w.txt"_s, QByteArray::number(i)); // writes in place
        QTest::qWait(20);
    }
    QTest::qWait(400);
    EXPECT_EQ(changed.count(), 1);

    put(u"w.txt"_s, "again");
    QTest::qWait(50);
    watcher.stop();
    QTest::qWait(300);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(FileWatcherTest, FollowsTheFileAcrossMvAndSedInPlace)
{
    const QString file = put(u"f.txt"_s, "one\n");
    const int before = inotifyWatches();
    EditorFileWatcher watcher(file);
    QSignalSpy changed(&watcher, &EditorFileWatcher::changed);
    watcher.start();
    for (int round = 0; round < 5; ++round) {
        put(u"new.txt"_s, "two\n");
        shell(u"mv '%1' '%2'"_s.arg(path(u"new.txt"_s), file));
        ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2 * round + 1; }, 3000)) << round;
        QTest::qWait(300); // the watcher moves to the new file 0.2 s after the rename
        shell(u"sed -i 's/two/three/' '%1'"_s.arg(file));
        ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2 * round + 2; }, 3000)) << round;
        QTest::qWait(300);
    }
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_EQ(inotifyWatches() - before, 1);
}

TEST_F(FileWatcherTest, ADeletedFileIsFollowedOnceRecreatedWithoutACallForTheCreation)
{
    const QString file = put(u"d.txt"_s, "x");
    EditorFileWatcher watcher(file);
    QSignalSpy changed(&watcher, &EditorFileWatcher::changed);
    watcher.start();
    QFile::remove(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 2000));
    QTest::qWait(700);
    put(u"d.txt"_s, "back");
    QTest::qWait(800);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(watcher.isWatching());
    shell(u"echo more >> '%1'"_s.arg(file));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2; }, 2000));
}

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
    buffer->replaceRange({0, 0}, u"c"_s, nullptr);
    EXPECT_EQ(EditorOutsideChange::classify(*buffer), A::conflict);
    QFile::remove(file);
    EXPECT_EQ(EditorOutsideChange::classify(*buffer), A::fileGone);
}

} // namespace orv::test
