/*
 * Exercises the authorized-location store against real folders and a real JSON file in a temporary
 * directory. Each test authorizes folders or plants a file, then compares the store's in-memory
 * list with what reaches disk. Saves pass through the fixture's StoreWriter, so a direct read of
 * the file has to flush it first, while a second store built on the same file and writer stands
 * for a restart.
 */
#include "config/OrvAuthorizedLocationStore.h"
#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

class AuthorizedLocations : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last: the directory outlives the writer and the codec.
    QTemporaryDir tmp;
    StoreWriter writer;
    InodeBookmarkCodec codec;
    QString file() const { return tmp.filePath(u"support/authorized-locations.json"_s); }
    QString folder(const QString &name) const
    {
        QDir().mkpath(tmp.filePath(name));
        return tmp.filePath(name);
    }
    QJsonObject saved()
    {
        writer.flush();
        // A missing or unparsable file gives an empty object, so the checks fail on absent values
        // rather than crash.
        return QJsonDocument::fromJson(readWholeFile(file()).value_or(QByteArray())).object();
    }
    const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
};

TEST_F(AuthorizedLocations, AuthorizeWritesAndReplacesByPath)
{
    OrvAuthorizedLocationStore store(file(), codec, writer);
    const QString a = folder(u"a"_s);
    ASSERT_TRUE(store.authorize(a, t0).has_value());
    ASSERT_TRUE(store.authorize(folder(u"b"_s), t0.addSecs(1)).has_value());
    const QUuid idA = store.locations().at(1).id;
    // Another spelling of a replaces its record instead of adding a third. The newer time, t0+2 s
    // against t0+1 s for b, moves it from index 1 to 0, and its id survives.
    ASSERT_TRUE(store.authorize(a + u"/../a/."_s, t0.addSecs(2)).has_value());
    ASSERT_EQ(store.locations().size(), 2);
    EXPECT_EQ(store.locations().at(0).id, idA);
    EXPECT_EQ(store.locations().at(0).path, a);
    EXPECT_EQ(store.resolvedPaths(), (QStringList{a, tmp.filePath(u"b"_s)}));

    const QJsonObject json = saved();
    EXPECT_EQ(json.value(u"version"_s).toInt(), 1);
    const QJsonObject first = json.value(u"locations"_s).toArray().at(0).toObject();
    // QJsonObject returns its keys sorted, so this also fails on an extra field.
    EXPECT_EQ(first.keys(), (QStringList{u"addedAt"_s, u"bookmark"_s, u"id"_s, u"path"_s}));
    EXPECT_EQ(first.value(u"addedAt"_s).toString(), u"2026-03-01T10:00:02Z"_s);

    OrvAuthorizedLocationStore again(file(), codec, writer);
    EXPECT_EQ(again.locations(), store.locations());
}

TEST_F(AuthorizedLocations, StaleWhenGoneOrReplaced)
{
    OrvAuthorizedLocationStore store(file(), codec, writer);
    const QString gone = folder(u"gone"_s);
    const QString swapped = folder(u"swapped"_s);
    ASSERT_TRUE(store.authorize(gone, t0).has_value());
    ASSERT_TRUE(store.authorize(swapped, t0).has_value());
    ASSERT_TRUE(QDir(gone).removeRecursively());
    // The old folder stays alive under another name, so the new one cannot reuse its inode.
    ASSERT_TRUE(QDir().rename(swapped, swapped + u"-old"_s));
    // The path exists again but is a different folder from the one bookmarked, so an existence
    // check alone would not find it stale.
    folder(u"swapped"_s);
    OrvAuthorizedLocationStore reloaded(file(), codec, writer);
    EXPECT_EQ(reloaded.staleLocationIds().size(), 2);
    EXPECT_TRUE(reloaded.resolvedPaths().isEmpty());
    reloaded.remove(reloaded.locations().at(0).id);
    EXPECT_EQ(reloaded.locations().size(), 1);
}

TEST_F(AuthorizedLocations, UnreadableFileIsKeptAndAuthorizeFails)
{
    QDir().mkpath(QFileInfo(file()).absolutePath());
    ASSERT_TRUE(writeFileAtomically(file(), "{not json").has_value());
    OrvAuthorizedLocationStore store(file(), codec, writer);
    EXPECT_TRUE(store.fileIsUnreadable());
    EXPECT_FALSE(store.authorize(folder(u"a"_s), t0).has_value());
    // A change made after the failed load must not overwrite the unreadable text either.
    store.remove(QUuid::createUuid());
    writer.flush();
    EXPECT_EQ(readWholeFile(file()).value_or(QByteArray()), QByteArray("{not json"));
}

TEST_F(AuthorizedLocations, LenientFieldsLoad)
{
    const QByteArray bookmark = codec.makeBookmark(folder(u"x"_s)).value().toBase64();
    const QByteArray json = R"({"version": 7, "locations": [
        {"path": "/undated", "bookmark": ")" + bookmark + R"("},
        {"path": "/dated", "bookmark": ")" + bookmark + R"(", "addedAt": "2026-01-01T00:00:00Z",
         "id": "8F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0"}]})";
    QDir().mkpath(QFileInfo(file()).absolutePath());
    ASSERT_TRUE(writeFileAtomically(file(), json).has_value());
    OrvAuthorizedLocationStore store(file(), codec, writer);
    ASSERT_EQ(store.locations().size(), 2);
    // The file lists the undated record first, yet it loads behind the dated one. It also has no
    // id and is given one.
    EXPECT_EQ(store.locations().at(0).path, u"/dated"_s);
    EXPECT_FALSE(store.locations().at(1).id.isNull());
    store.remove(QUuid::createUuid());
    // Version 7 is accepted on load, but the file is saved back as version 1.
    EXPECT_EQ(saved().value(u"version"_s).toInt(), 1);
}

} // namespace
