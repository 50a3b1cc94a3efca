/*
 * Drives the publisher with its surroundings replaced: timers move by hand, the clock is a
 * variable, and the collector returns a prepared list. A request goes through a debounce timer or
 * starts a pass directly; the pass collects, compares with the last snapshot and writes a file
 * only if something changed. Tests check the number of collector calls, the file on disk and the
 * stored generation. Passes finish through the event loop, so settle() comes before results are
 * read.
 */
#include "integration/FinderStatusPublisher.h"

#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "support/InMemorySecretStore.h"
#include "support/LogCapture.h"
#include "support/ManualTimerSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <semaphore>

namespace orv {
namespace {

using namespace std::chrono_literals;

FinderRepoStatus repo(const char *root)
{
    return {QString::fromUtf8(root), QStringLiteral("main"),
            {{QString::fromUtf8(root) + QStringLiteral("/f"), FinderFileState::modified}}};
}

// The order of the members matters. Each is built from those above it, and the publisher comes
// last so that it is destroyed first, while the objects its callbacks use are still alive.
struct PublisherFixture : ::testing::Test {
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.filePath(QStringLiteral("base")), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    test::ManualTimerSource timers;
    QString container = dir.filePath(QStringLiteral("group"));
    bool containerAvailable = true;
    // Guards repos, which the collector reads while a pass is running. duringCollect has no such
    // guard and has to be set before a pass begins.
    std::mutex mutex;
    QList<FinderRepoStatus> repos{repo("/b"), repo("/a")};
    std::atomic<int> collects{0};
    std::function<void()> duringCollect;
    QStringList workspace;
    QStringList recents;
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    std::unique_ptr<FinderStatusPublisher> publisher;

    // The callbacks read the fixture's members on each call, so a test can change the workspace,
    // the clock or the container without building a new publisher. Calling this again stands for a
    // restart of the program with the same settings and files.
    void make()
    {
        publisher = std::make_unique<FinderStatusPublisher>(FinderStatusPublisher::Services{
            config, [this] { return workspace; }, [this] { return recents; },
            [this]() -> std::optional<QString> {
                if (containerAvailable)
                    return container;
                return std::nullopt;
            },
            &timers,
            [this](const QStringList &) {
                // Counted before the hook runs, so a test can see that a pass has reached the
                // collector while the hook still holds it there.
                ++collects;
                if (duringCollect)
                    duringCollect();
                const std::lock_guard lock(mutex);
                return repos;
            },
            [this] { return now; }});
    }
    void SetUp() override { make(); }

    bool settle() { return QTest::qWaitFor([this] { return !publisher->isPublishing(); }, 10'000); }
    // Runs one full pass without the debounce. A timeout here ends only this helper, but it still
    // marks the test as failed.
    void passNow()
    {
        publisher->publishNow();
        ASSERT_TRUE(settle());
    }
    QString file() const { return container + QStringLiteral("/finder-status.json"); }
    std::optional<FinderSnapshot> onDisk() const
    {
        return FinderSnapshotStore::read(file());
    }
};

// Each request restarts the debounce. Ten of them 100 ms apart cover a whole second without a
// pass; the last 650 ms bring the quiet time after the final request to 750 ms, and one pass runs.
TEST_F(PublisherFixture, ABurstOfRequestsLeadsToOnePassAfterTheLast)
{
    for (int i = 0; i < 10; ++i) {
        publisher->setNeedsPublish();
        timers.advance(100ms);
    }
    EXPECT_EQ(collects, 0);
    timers.advance(650ms);
    ASSERT_TRUE(settle());
    EXPECT_EQ(collects, 1);
    EXPECT_EQ(publisher->lastPublishedRepos(), 2);
}

// Requests made while a pass runs are not queued one by one. The first pass is held, three more
// requests arrive, and the count ends at 2: the running pass and a single one that sees the newest
// state.
TEST_F(PublisherFixture, RequestsDuringAPassOweExactlyOneMore)
{
    std::binary_semaphore release{0};
    duringCollect = [&] {
        release.acquire();
        release.release(); // a latch: every later pass goes through
    };
    publisher->publishNow();
    // The first pass must really be inside the collector before the requests are made, or they
    // could merge with its start and prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return collects == 1; }, 5000));
    for (int i = 0; i < 3; ++i)
        publisher->publishNow();
    release.release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(collects, 2);
}

// The first pass comes from the debounce after start and the second from the period. Both starts
// together must give just those two.
TEST_F(PublisherFixture, StartingTwiceKeepsOnePeriod)
{
    publisher->start();
    publisher->start();
    timers.advance(FinderStatusPublisher::kDebounce);
    ASSERT_TRUE(settle());
    timers.advance(FinderStatusPublisher::kPeriod);
    ASSERT_TRUE(settle());
    EXPECT_EQ(collects, 2);
}

// The collector returns /b before /a and then the other way round. The snapshot is sorted by root,
// so both passes give the same content: no new file and no new generation, only a later time of
// publication.
TEST_F(PublisherFixture, SameRepositoriesInAnotherOrderAreNotWrittenAgain)
{
    passNow();
    const std::optional<FinderSnapshot> first = onDisk();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rootPaths(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    {
        // The lock is taken in its own block so that it is free again before the next pass needs
        // it in the collector.
        const std::lock_guard lock(mutex);
        std::swap(repos[0], repos[1]);
    }
    now = now.addSecs(30);
    passNow();
    EXPECT_EQ(onDisk()->generation, first->generation);
    EXPECT_EQ(publisher->lastPublishedAt(), now);
    // The stored generation must match the one on disk, since the next start counts on from it.
    EXPECT_EQ(config.text(Settings::finderSnapshotGeneration.key), QString::number(first->generation));
}

// Turning badges off still has to reach the reader, so one empty snapshot is written. The second
// pass finds nothing new and keeps its generation, and the collector is not called in either.
TEST_F(PublisherFixture, BadgesOffRunsNoGitAndWritesAnEmptySnapshotOnce)
{
    config.set(Settings::finderBadgesEnabled, false);
    passNow();
    const std::optional<FinderSnapshot> first = onDisk();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->badgesEnabled);
    EXPECT_TRUE(first->repos.isEmpty());
    now = now.addSecs(5);
    passNow();
    EXPECT_EQ(collects, 0);
    EXPECT_EQ(onDisk()->generation, first->generation);
    EXPECT_EQ(publisher->lastPublishedAt(), now);
}

// The setting is still on here, yet the file must say that badges are off. A request is left
// waiting on purpose: if clear() did not drop it, it would fire after the debounce and publish the
// repositories again. The one collector call is from the first pass.
TEST_F(PublisherFixture, ClearWritesBadgesOffWhateverTheSetting)
{
    passNow();
    publisher->setNeedsPublish();
    publisher->clear();
    ASSERT_TRUE(settle());
    timers.advance(FinderStatusPublisher::kDebounce); // the dropped request runs no pass
    EXPECT_FALSE(publisher->isPublishing());
    EXPECT_EQ(collects, 1);
    EXPECT_FALSE(onDisk()->badgesEnabled);
    EXPECT_EQ(publisher->lastPublishedRepos(), 0);
}

// The next generation is one above the larger of the setting and the file: 41 and 50 give 51, 60
// and 50 give 61. A setting that is no unsigned number is ignored, so "-4" with 7 in the file
// gives 8. A reader that compares generations would otherwise take a new file for an old one.
TEST_F(PublisherFixture, GenerationGoesOnAboveTheSettingAndTheFile)
{
    struct Case { const char *name; const char *stored; std::optional<quint64> inFile; quint64 expected; };
    const Case cases[] = {
        {"setting only", "41", std::nullopt, 42},
        {"file ahead of the setting", "41", 50, 51},
        {"setting ahead of the file", "60", 50, 61},
        {"unreadable setting", "-4", 7, 8},
        {"past 2^63, exactly", "9223372036854775809", std::nullopt, 9223372036854775810ULL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file from the previous case must go, or its higher generation would decide this one
        // too.
        QFile::remove(file());
        if (c.inFile) {
            FinderSnapshot old;
            old.generation = *c.inFile;
            old.publishedAt = now;
            ASSERT_TRUE(QDir().mkpath(container));
            QFile out(file());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(old.toJson());
        }
        // Written as text because the last value, 2^63 + 1, fits neither a signed 64-bit integer
        // nor a double exactly.
        config.setText(Settings::finderSnapshotGeneration.key, QString::fromLatin1(c.stored), false);
        // A new publisher is needed so that it takes up the setting and the file just prepared,
        // and not the generation the last one reached.
        make();
        passNow();
        EXPECT_EQ(onDisk()->generation, c.expected);
        EXPECT_EQ(config.text(Settings::finderSnapshotGeneration.key), QString::number(c.expected));
    }
}

// Without a container the pass ends before the collector runs and leaves no publication time.
// clear() has to cope with the same state: it starts nothing and does not create the folder.
TEST_F(PublisherFixture, WithoutAContainerNothingIsWrittenAndTheUserIsTold)
{
    containerAvailable = false;
    test::LogCapture log;
    passNow();
    EXPECT_TRUE(log.contains(QStringLiteral("general"), QStringLiteral("Finder: container do App Group indisponível")));
    EXPECT_FALSE(publisher->lastPublishedAt());
    EXPECT_EQ(collects, 0);
    publisher->clear();
    EXPECT_FALSE(publisher->isPublishing());
    EXPECT_FALSE(QFileInfo::exists(container));
}

// The list of repositories is changed as well as the folder removed, so the second pass has new
// content and a reason to write. It must then create the folder again before the file.
TEST_F(PublisherFixture, ADeletedContainerIsMadeAgain)
{
    passNow();
    ASSERT_TRUE(QDir(container).removeRecursively());
    {
        const std::lock_guard lock(mutex);
        repos.removeLast();
    }
    passNow();
    ASSERT_TRUE(onDisk());
    EXPECT_EQ(onDisk()->repos.size(), 1);
}

// Recent folders are cut to ten before repeats are dropped. Entries 3 and 4 repeat the two
// projects, so eight remain of r0 to r9, and r10 and r11 do not move up to fill the gaps. Paths
// are cleaned before they are compared: /a/b/../c equals /a/c.
TEST_F(PublisherFixture, RootsComeFromTheSettingElseProjectsThenTenRecentFolders)
{
    workspace = {QStringLiteral("/p1"), QStringLiteral("/a/b/../c")};
    for (int i = 0; i < 12; ++i)
        recents << QStringLiteral("/r%1").arg(i);
    recents[3] = QStringLiteral("/p1");
    recents[4] = QStringLiteral("/a/c");
    QStringList expected{QStringLiteral("/p1"), QStringLiteral("/a/c")};
    for (int i = 0; i < 10; ++i) {
        if (i != 3 && i != 4)
            expected << QStringLiteral("/r%1").arg(i);
    }
    EXPECT_EQ(publisher->resolvedRoots(), expected);

    // Once the setting has roots, projects and recent folders no longer count. "/x/" and "/x"
    // clean to the same path and are listed once.
    config.set(Settings::finderWatchedRoots, {QStringLiteral("/x/"), QStringLiteral("/x")});
    EXPECT_EQ(publisher->resolvedRoots(), QStringList{QStringLiteral("/x")});
}

} // namespace
} // namespace orv
