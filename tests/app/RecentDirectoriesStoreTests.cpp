/*
 * Checks how a list of visited folders is kept in memory, in a JSON file and in the copy meant for
 * the widget. The fixture gives each test one temporary folder for the list and another for the
 * shared defaults, with a single StoreWriter behind both. Its file helpers flush that writer
 * before they touch the disk, so a test sees the result of writes still queued. The tests then
 * cover order and length after adding, the format on disk, a file longer than the limit and a file
 * that does not load.
 */
#include "config/RecentDirectoriesStore.h"
#include "config/SharedDefaults.h"
#include "config/StoreWriter.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orv {
namespace {

class RecentDirectoriesStoreTest : public ::testing::Test {
protected:
    QTemporaryDir base;
    QTemporaryDir group;
    // Has to stay above sharedDefaults, whose initializer uses it: members are built in the order
    // they are declared.
    mutable StoreWriter writer;
    SharedDefaults sharedDefaults{group.path(), writer};

    QString filePath() const { return base.path() + QStringLiteral("/recent_directories.json"); }

    void writeFile(const QByteArray &bytes)
    {
        // Queued writes must land first, or one of them could later replace the bytes placed here.
        writer.flush();
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readFile(const QString &path)
    {
        writer.flush();
        QFile file(path);
        // A file that cannot be opened reads as empty bytes, which the JSON helpers then see as an
        // empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList paths(const RecentDirectoriesStore &store) const
    {
        QStringList list;
        for (const RecentDirectory &r : store.recents())
            list.append(r.path);
        return list;
    }

    QJsonArray widgetRecents()
    {
        return QJsonDocument::fromJson(readFile(sharedDefaults.filePath()))
            .object()
            .value(QStringLiteral("widget_recentDirectories"))
            .toArray();
    }
};

TEST(LastPathComponent, IgnoresTrailingSlashesAndKeepsTheRoot)
{
    EXPECT_EQ(lastPathComponent(QStringLiteral("/home/ana/proj")), QStringLiteral("proj"));
    EXPECT_EQ(lastPathComponent(QStringLiteral("/home/ana/proj/")), QStringLiteral("proj"));
    EXPECT_EQ(lastPathComponent(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(lastPathComponent(QStringLiteral("~")), QStringLiteral("~"));
}

TEST_F(RecentDirectoriesStoreTest, AddingMovesAPathToTheFrontOnceAndKeepsTwenty)
{
    RecentDirectoriesStore store(base.path(), sharedDefaults, writer);
    // Adds /d0 to /d20, 21 paths in all, so exactly one has to drop out.
    for (int i = 0; i < 21; ++i)
        store.add(QStringLiteral("/d%1").arg(i));
    ASSERT_EQ(store.recents().size(), 20);
    EXPECT_EQ(store.recents().first().path, QStringLiteral("/d20"));
    EXPECT_FALSE(paths(store).contains(QStringLiteral("/d0"))); // the oldest went

    // /d5 is still among the twenty, so this must move a record rather than add a second one.
    store.add(QStringLiteral("/d5"));
    EXPECT_EQ(paths(store).count(QStringLiteral("/d5")), 1);
    EXPECT_EQ(store.recents().first().path, QStringLiteral("/d5"));

    // Texts are identities: a trailing slash makes another record with the same name.
    store.add(QStringLiteral("/d5/"));
    EXPECT_EQ(store.recents().at(0).name, store.recents().at(1).name);
}

TEST_F(RecentDirectoriesStoreTest, WritesSortedRecordsWithWholeSecondsAndFeedsTheWidget)
{
    {
        RecentDirectoriesStore store(base.path(), sharedDefaults, writer);
        store.add(QStringLiteral("/srv/app"));
        store.add(QStringLiteral("/"));
    }
    const QJsonArray array = QJsonDocument::fromJson(readFile(filePath())).array();
    ASSERT_EQ(array.size(), 2);
    // The path added last is stored first, so record 0 is the root folder, whose name is the slash
    // itself.
    const QJsonObject root = array.at(0).toObject();
    EXPECT_EQ(root.keys(), (QStringList{"name", "path", "visitedAt"}));
    EXPECT_EQ(root.value("name").toString(), QStringLiteral("/"));
    EXPECT_TRUE(root.value("visitedAt").toString().endsWith(u'Z'));

    RecentDirectoriesStore reloaded(base.path(), sharedDefaults, writer);
    EXPECT_EQ(paths(reloaded), (QStringList{"/", "/srv/app"}));
    EXPECT_EQ(reloaded.recents().first().visitedAt.time().msec(), 0);

    EXPECT_EQ(widgetRecents().size(), 2);
    // Clearing has to reach both copies, the list's own file and the widget's array.
    reloaded.clear();
    EXPECT_EQ(QJsonDocument::fromJson(readFile(filePath())).array().size(), 0);
    EXPECT_TRUE(widgetRecents().isEmpty());
}

TEST_F(RecentDirectoriesStoreTest, LoadsALongFileAsStoredAndCutsOnTheNextAdd)
{
    QJsonArray array;
    for (int i = 0; i < 30; ++i)
        array.append(QJsonObject{{"path", QStringLiteral("/p%1").arg(i)},
                                 {"name", QStringLiteral("p%1").arg(i)},
                                 {"visitedAt", "2024-05-01T14:03:27Z"}});
    writeFile(QJsonDocument(array).toJson());
    RecentDirectoriesStore store(base.path(), sharedDefaults, writer);
    EXPECT_EQ(store.recents().size(), 30);
    // The 30 loaded records and the new one make 31, and the add cuts them to 20.
    store.add(QStringLiteral("/new"));
    EXPECT_EQ(store.recents().size(), 20);
}

// One record without a date fails the whole file, which then survives every change.
TEST_F(RecentDirectoriesStoreTest, AnUnreadableFileIsLoggedAndNeverWrittenOver)
{
    const QByteArray broken = R"([{"path": "/a", "name": "a"}])";
    writeFile(broken);
    test::LogCapture log;
    RecentDirectoriesStore store(base.path(), sharedDefaults, writer);
    EXPECT_TRUE(store.fileIsUnreadable());
    EXPECT_TRUE(store.recents().isEmpty());
    ASSERT_EQ(log.messages(QStringLiteral("config")).size(), 1);
    EXPECT_TRUE(
        log.messages(QStringLiteral("config")).first().startsWith("Failed to load recent directories: "));

    store.add(QStringLiteral("/b"));
    store.remove(QStringLiteral("/b"));
    // The raw bytes are compared, so even a rewrite of the same record in another layout would
    // fail here.
    EXPECT_EQ(readFile(filePath()), broken);
    EXPECT_EQ(paths(store), QStringList());
}

} // namespace
} // namespace orv
