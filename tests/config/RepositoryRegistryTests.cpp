// The cockpit's repository registry over real files: the bytes of workspace.json that
// other readers share, the add rules, the load order and an unreadable file kept as is.
#include "config/StoreWriter.h"
#include "config/WorkspaceStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Each test gets its own temporary folder and its own writer, and the stores built inside one test
// share that writer. The app folder does not exist at first, so a test that never calls put()
// starts with no workspace.json.
class Registry : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    QString base() const { return tmp.filePath(u"app"_s); }
    QString file() const { return base() + u"/workspace.json"_s; }
    // Has to run before a store is constructed, because the tests expect the store to have loaded
    // the file by the time its constructor returns. A failed ASSERT in here leaves only this
    // helper, not the calling test.
    void put(const QByteArray &bytes)
    {
        QDir().mkpath(base());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Flushes the writer first, so that a queued write is on disk before the file is read. A file
    // that cannot be opened gives empty bytes, the same as an empty file.
    QByteArray bytes()
    {
        writer.flush();
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Creates the folder as well as naming it, since add() refuses a path where nothing exists.
    QString folder(const QString &name) const
    {
        const QString p = tmp.filePath(u"code/"_s + name);
        QDir().mkpath(p);
        return p;
    }
    static QStringList names(const QList<WorkspaceProject> &ps)
    {
        QStringList out;
        for (const WorkspaceProject &p : ps)
            out << p.name;
        return out;
    }
};

TEST_F(Registry, SavedFileHasTheSharedByteForm)
{
    const QString api = folder(u"api"_s);
    WorkspaceStore store(base(), writer);
    const auto added = store.add(api, std::nullopt, u"Backend"_s, {u"go"_s});
    ASSERT_TRUE(added);
    // The shared form escapes each slash, so a path ending in /code/api is expected to end in
    // \/code\/api.
    const QString escapedPath = QString(api).replace(u"/"_s, u"\\/"_s);
    // Compared as raw bytes and not as parsed JSON, because parsing would hide the key order, the
    // two-space indent, the space before each colon, the upper-case id and the lack of a final
    // newline.
    const QByteArray expected = "[\n  {\n    \"group\" : \"Backend\",\n    \"id\" : \"" +
                                added->id.toString(QUuid::WithoutBraces).toUpper().toUtf8() +
                                "\",\n    \"isPinned\" : false,\n    \"name\" : \"api\",\n    \"order\" : 0,\n"
                                "    \"path\" : \"" + escapedPath.toUtf8() +
                                "\",\n    \"tags\" : [\n      \"go\"\n    ]\n  }\n]";
    EXPECT_EQ(bytes(), expected);

    WorkspaceStore again(base(), writer);
    ASSERT_EQ(again.projects().size(), 1);
    EXPECT_EQ(again.projects().first(), *added);
}

TEST_F(Registry, AddFollowsItsRules)
{
    const QString api = folder(u"api"_s);
    const QString web = folder(u"web"_s);
    WorkspaceStore store(base(), writer);
    const auto first = store.add(api, std::nullopt, QString(), {});
    ASSERT_TRUE(first);
    const QByteArray written = bytes();

    // Another spelling of a registered folder answers with its entry and writes nothing.
    const auto same = store.add(api + u"/./"_s, u"ignored"_s, u"G"_s, {});
    // The name and group passed here differ from the stored ones, so the unchanged bytes below
    // show that neither was applied to the existing entry.
    ASSERT_TRUE(same);
    EXPECT_EQ(same->id, first->id);
    EXPECT_EQ(bytes(), written);

    // Nothing there, or a plain file: refused.
    EXPECT_FALSE(store.add(tmp.filePath(u"missing"_s), std::nullopt, QString(), {}));
    // Opening for writing and closing again leaves an empty regular file: the path exists but is
    // no folder, which is a different case from the missing path above.
    QFile plain(tmp.filePath(u"notes.txt"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(store.add(plain.fileName(), std::nullopt, QString(), {}));

    // An empty name stays empty; the order counts within the group only.
    const auto unnamed = store.add(web, u""_s, u"Front"_s, {});
    // An empty name is a given name; only std::nullopt falls back to the folder's name, as "docs"
    // shows below.
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->name, QString());
    EXPECT_EQ(unnamed->order, 0);
    const auto other = store.add(folder(u"docs"_s), std::nullopt, QString(), {});
    // The group without a name already holds api at order 0, so docs gets 1. It would be 2 if web,
    // which sits in "Front", were counted too.
    EXPECT_EQ(other->order, 1);
    EXPECT_EQ(other->name, u"docs"_s);
}

TEST_F(Registry, LoadOrdersByGroupThenPinThenOrder)
{
    // Builds an entry as another writer might: lower-case id, an unknown "extra" member and a path
    // that need not exist. Loading has to accept all three.
    const auto entry = [](const char *name, const char *group, int order, bool pinned) -> QByteArray {
        return QByteArray(R"({"id":")") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toUtf8() +
               R"(","path":"/x/)" + name + R"(","name":")" + name + R"(","group":")" + group +
               R"(","tags":[],"order":)" + QByteArray::number(order) + R"(,"isPinned":)" +
               (pinned ? "true" : "false") + R"(,"extra":1})";
    };
    // The file order is wrong on purpose. The entries a5pin and a5pin2 tie on group, pin and
    // order, and they must keep their file order.
    put("[" + entry("b1", "b", 0, false) + "," + entry("none", "", 0, false) + "," + entry("a0", "A", 0, false) + "," +
        entry("a5pin", "A", 5, true) + "," + entry("a5pin2", "A", 5, true) + "]");
    WorkspaceStore store(base(), writer);
    // The groups come out as "", "A", "b". Inside "A" the pinned entries with order 5 stand before
    // the unpinned a0 with order 0, so the pin outweighs the order.
    EXPECT_EQ(names(store.projects()), (QStringList{u"none"_s, u"a5pin"_s, u"a5pin2"_s, u"a0"_s, u"b1"_s}));
    // Display order ignores the group.
    EXPECT_EQ(names(store.orderedProjects()), (QStringList{u"a5pin"_s, u"a5pin2"_s, u"none"_s, u"a0"_s, u"b1"_s}));
}

TEST_F(Registry, UnreadableFileIsKeptByteForByte)
{
    // One entry without "tags" makes the whole file unreadable.
    const QByteArray broken = R"([{"id":"6F1C1B8A-9A43-4B4F-8B0E-2D7C9B1E0A11","path":"/x/a","name":"a","group":"",)"
                              R"("order":0,"isPinned":false},{"id":"not-a-uuid"}])";
    put(broken);
    WorkspaceStore store(base(), writer);
    EXPECT_TRUE(store.fileIsUnreadable());
    EXPECT_TRUE(store.projects().isEmpty());
    EXPECT_EQ(writer.keptNotices().size(), 1);

    const auto added = store.add(folder(u"api"_s), std::nullopt, QString(), {});
    ASSERT_TRUE(added); // the change lives in memory
    store.togglePin(added->id);
    store.remove(added->id);
    // bytes() flushes first, so a write queued by any of the three changes above would show up
    // here.
    EXPECT_EQ(bytes(), broken);
}

TEST_F(Registry, PinAndRemoveRewriteTheFile)
{
    WorkspaceStore store(base(), writer);
    const auto a = store.add(folder(u"a"_s), std::nullopt, QString(), {});
    const auto b = store.add(folder(u"b"_s), std::nullopt, QString(), {});
    store.togglePin(b->id);
    // A reload would put the pinned b first, since both are in the same group; the running store
    // leaves the list as it was.
    EXPECT_EQ(names(store.projects()), (QStringList{u"a"_s, u"b"_s})); // kept in place
    store.remove(a->id);
    // No flush is called between the changes and this load, yet the new store must already see
    // both: one entry left, and that one pinned.
    WorkspaceStore again(base(), writer);
    ASSERT_EQ(again.projects().size(), 1);
    EXPECT_TRUE(again.projects().first().isPinned);

    const QByteArray before = bytes();
    store.togglePin(QUuid::createUuid()); // unknown id: nothing written
    EXPECT_EQ(bytes(), before);
}

} // namespace
