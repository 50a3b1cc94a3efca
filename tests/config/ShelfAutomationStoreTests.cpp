// The shelf and folder-automation stores over real files: what reaches the file, the
// operations' rules (duplicates, reservation, reordering, collections, relocation,
// the 200-event history) and an unreadable file kept exactly as it was.
#include "config/FolderAutomationStore.h"
#include "config/ShelfStore.h"
#include "config/StoreWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Every store in a test is built on base(), a folder inside the temporary directory that does not
// exist until something creates it, and shares the one writer. tmp is declared before writer, so
// the writer is destroyed while the directory is still there; stores are locals of the test and go
// before both.
class ShelfFiles : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    QString base() const { return tmp.filePath(u"app"_s); }
    QString file(const QString &name) const { return base() + u'/' + name; }
    // Writes straight to disk, past the writer, so it has to run before the store that should load
    // the bytes is built. The QFile closes on return, which is what makes the content visible to
    // that store.
    void put(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(base());
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Stores only queue their writes, so the flush is what makes the disk current. A file that
    // cannot be opened gives empty bytes, the same answer as an empty file.
    QByteArray bytes(const QString &name)
    {
        writer.flush();
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opening for writing is enough to create the empty file; its parent folders are made first
    // because QFile does not create them.
    QString touch(const QString &name)
    {
        const QString p = tmp.filePath(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        return p;
    }
    static QStringList paths(const QList<ShelfItem> &items)
    {
        QStringList out;
        for (const ShelfItem &i : items)
            out << i.path;
        return out;
    }
};

TEST_F(ShelfFiles, AddStandardisesSkipsDuplicatesAndRoundTrips)
{
    {
        ShelfStore store(base(), writer);
        EXPECT_EQ(store.add({u"/tmp/x/../y.txt"_s, u"/tmp/y.txt"_s, u"/tmp/Y.txt"_s}, std::nullopt), 2);
        EXPECT_EQ(paths(store.items()), (QStringList{u"/tmp/y.txt"_s, u"/tmp/Y.txt"_s}));
        EXPECT_EQ(store.add({u"/tmp/y.txt"_s}, std::nullopt), 0);
        const QUuid ws = QUuid::createUuid();
        store.add({u"/tmp/z"_s}, ws);
    }
    const QJsonObject o = QJsonDocument::fromJson(bytes(u"shelf.json"_s)).object();
    EXPECT_EQ(o.value(u"version").toInt(), 1);
    EXPECT_TRUE(o.value(u"collections").isArray());
    const QJsonArray items = o.value(u"items").toArray();
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items[0].toObject().contains(u"workspaceId"));
    EXPECT_TRUE(items[2].toObject().contains(u"workspaceId"));
    // A dot could only come from fractions of a second, so addedAt must be stored in whole
    // seconds.
    EXPECT_FALSE(items[0].toObject().value(u"addedAt").toString().contains(u'.'));
    ShelfStore again(base(), writer);
    EXPECT_EQ(paths(again.items()), (QStringList{u"/tmp/y.txt"_s, u"/tmp/Y.txt"_s, u"/tmp/z"_s}));
}

TEST_F(ShelfFiles, LenientKeysButOneBadEntryKeepsTheFileUnwritten)
{
    // An unfamiliar version number is no reason to refuse the file, a null workspaceId reads as
    // absent, and a collection without a name gets the default one.
    put(u"shelf.json"_s, R"({"version":7,"items":[{"path":"\/a","workspaceId":null}],"collections":[{"items":[]}]})");
    {
        ShelfStore store(base(), writer);
        EXPECT_FALSE(store.fileIsUnreadable());
        ASSERT_EQ(store.items().size(), 1);
        EXPECT_FALSE(store.items()[0].workspaceId.has_value());
        ASSERT_EQ(store.collections().size(), 1);
        EXPECT_EQ(store.collections()[0].name, u"Coleção"_s);
    }
    // The entry has an id but no path, and that alone makes the whole file unreadable rather than
    // dropping one item.
    const QByteArray broken = R"({"items":[{"id":"6F1C7B8E-3D3A-4B71-9C3B-2A8F0C1D2E3F"}]})";
    put(u"shelf.json"_s, broken);
    ShelfStore store(base(), writer);
    EXPECT_TRUE(store.fileIsUnreadable());
    EXPECT_TRUE(store.items().isEmpty());
    store.add({u"/tmp/a"_s}, std::nullopt);
    EXPECT_EQ(store.items().size(), 1); // works in memory
    // bytes() flushes first, so a write queued by add() would have landed by now and shown up
    // here.
    EXPECT_EQ(bytes(u"shelf.json"_s), broken);
}

TEST_F(ShelfFiles, ReserveClearRemoveAndReorder)
{
    ShelfStore store(base(), writer);
    store.add({u"/a"_s, u"/b"_s, u"/c"_s, u"/d"_s}, std::nullopt);
    const QUuid b = store.items()[1].id;
    store.setReserved(true, {b});
    EXPECT_EQ(store.reservedCount(), 1);
    // Indexes and destination both refer to the list before the move. Taking out a and c leaves b,
    // d; two removed items stood before position 4, so the pair goes in at 4 - 2 = 2, in its old
    // order.
    store.moveItems({0, 2}, 4); // a and c to the end
    EXPECT_EQ(paths(store.items()), (QStringList{u"/b"_s, u"/d"_s, u"/a"_s, u"/c"_s}));
    store.moveItems({3}, 0);
    EXPECT_EQ(paths(store.items()), (QStringList{u"/c"_s, u"/b"_s, u"/d"_s, u"/a"_s}));
    // clear() spares reserved items, so only b stays; remove() names its ids explicitly and takes
    // b even though it is reserved.
    store.clear();
    EXPECT_EQ(paths(store.items()), (QStringList{u"/b"_s}));
    store.remove({b});
    EXPECT_TRUE(store.items().isEmpty());
}

TEST_F(ShelfFiles, CollectionsPromoteLoadMergeAndUpdate)
{
    ShelfStore store(base(), writer);
    EXPECT_FALSE(store.promoteToCollection(u"x"_s).has_value()); // empty shelf
    store.add({u"/a"_s, u"/b"_s}, std::nullopt);
    EXPECT_FALSE(store.promoteToCollection(u" \n"_s).has_value());
    const auto c = store.promoteToCollection(u"  Fotos "_s);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->name, u"Fotos"_s);
    store.add({u"/c"_s}, std::nullopt);
    store.setReserved(true, {store.items()[2].id});
    // With false the collection is merged in: /a and /b are already on the shelf, so nothing is
    // doubled and /c stays. With true the shelf is replaced outright.
    store.loadCollection(c->id, false);
    EXPECT_EQ(paths(store.items()), (QStringList{u"/a"_s, u"/b"_s, u"/c"_s}));
    store.loadCollection(c->id, true); // reserved /c leaves too
    EXPECT_EQ(paths(store.items()), (QStringList{u"/a"_s, u"/b"_s}));
    store.add({u"/e"_s}, std::nullopt);
    // The collection takes over the current shelf as it stands, so /e joins the two items it was
    // promoted with.
    store.updateCollectionFromShelf(c->id);
    EXPECT_EQ(paths(store.collections()[0].items), (QStringList{u"/a"_s, u"/b"_s, u"/e"_s}));
    store.deleteCollection(c->id);
    EXPECT_TRUE(store.collections().isEmpty());
}

TEST_F(ShelfFiles, ReconcileFollowsMovesLongestSourceFirst)
{
    // The moves sit in a QHash, which has no dependable order, so the result must come from the
    // length of the source paths. In the first case /a/bc.txt stays put, because /a/b matches
    // whole path components only. In the second, f.txt follows its own entry to /y, while g.txt
    // follows its ancestor /a to /x/b/g.txt.
    struct Case {
        QHash<QString, QString> moves;
        QStringList before;
        QStringList after;
    };
    const QList<Case> cases = {
        {{{u"/a/b"_s, u"/c/b"_s}}, {u"/a/b"_s, u"/a/b/x.txt"_s, u"/a/bc.txt"_s},
         {u"/c/b"_s, u"/c/b/x.txt"_s, u"/a/bc.txt"_s}},
        {{{u"/a"_s, u"/x"_s}, {u"/a/b/f.txt"_s, u"/y/f.txt"_s}}, {u"/a/b/f.txt"_s, u"/a/b/g.txt"_s},
         {u"/y/f.txt"_s, u"/x/b/g.txt"_s}},
    };
    for (const Case &c : cases) {
        // A fresh folder for each case keeps the second store from loading the shelf and
        // collection saved by the first.
        QTemporaryDir dir;
        ShelfStore store(dir.path(), writer);
        store.add(c.before, std::nullopt);
        // Promoting before the moves gives the collection the old paths too, so both lists have to
        // be rewritten.
        store.promoteToCollection(u"k"_s);
        store.reconcilePaths(c.moves);
        EXPECT_EQ(paths(store.items()), c.after);
        EXPECT_EQ(paths(store.collections()[0].items), c.after);
    }
}

TEST_F(ShelfFiles, ExistingPathsLeaveMissingFilesOut)
{
    const QString here = touch(u"files/here.txt"_s);
    ShelfStore store(base(), writer);
    store.add({here, tmp.filePath(u"files/gone.txt"_s)}, std::nullopt);
    EXPECT_EQ(store.existingPaths(), QStringList{here});
    EXPECT_EQ(store.missingCount(), 1);
    EXPECT_TRUE(store.existingPathsOfCollection(QUuid::createUuid()).isEmpty());
}

// ---- Folder automations ---------------------------------------------------------------

AutomationEvent event(const QUuid &rule, const QString &path)
{
    // Each event gets a new id, so two calls with the same rule and path can only be matched by
    // those two values.
    return AutomationEvent{QUuid::createUuid(), rule, path, QDateTime::currentDateTimeUtc(), u"s"_s};
}

TEST_F(ShelfFiles, AutomationHistoryDedupesAndKeepsTwoHundred)
{
    FolderAutomationStore store(base(), writer);
    FolderAutomation rule;
    rule.id = QUuid::createUuid();
    rule.name = u"r"_s;
    rule.folderPath = tmp.path();
    rule.createdAt = QDateTime::currentDateTimeUtc();
    store.upsert(rule);
    store.record(event(rule.id, u"/f/0"_s));
    store.record(event(rule.id, u"/f/0"_s));
    EXPECT_EQ(store.history().size(), 1);
    // /f/0 plus these 200 make 201 events, one over the limit, so the oldest, /f/0, drops out. The
    // newest is kept first.
    for (int i = 1; i <= 200; ++i)
        store.record(event(rule.id, u"/f/%1"_s.arg(i)));
    EXPECT_EQ(store.history().size(), 200);
    EXPECT_EQ(store.history().first().path, u"/f/200"_s);
    // Dropping an event also drops its dedupe key; otherwise this path would be refused for good
    // as already seen.
    store.record(event(rule.id, u"/f/0"_s)); // forgotten with its event
    EXPECT_EQ(store.history().first().path, u"/f/0"_s);
    store.remove(rule.id);
    EXPECT_TRUE(store.history().isEmpty());
    EXPECT_TRUE(store.dedupeKeys().isEmpty());
}

TEST_F(ShelfFiles, AutomationRulesRoundTripAndMissingFolderIsNotEnabled)
{
    FolderAutomation rule;
    {
        FolderAutomationStore store(base(), writer);
        rule.id = QUuid::createUuid();
        rule.name = u"Downloads"_s;
        rule.folderPath = tmp.filePath(u"gone"_s);
        rule.extensions = {u"pdf"_s};
        rule.suggestion = FolderAutomation::Suggestion::notify;
        // A time without a fraction, so the equality check at the end does not depend on how parts
        // of a second are stored.
        rule.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        store.upsert(rule);
        // The folder was never created, so the rule is kept and saved but left out of the enabled
        // ones.
        EXPECT_TRUE(store.enabledAutomations().isEmpty());
    }
    const QJsonObject o = QJsonDocument::fromJson(bytes(u"folder-automations.json"_s)).object();
    EXPECT_EQ(o.value(u"automations").toArray()[0].toObject().value(u"suggestion").toString(), u"notify"_s);
    FolderAutomationStore again(base(), writer);
    ASSERT_EQ(again.automations().size(), 1);
    EXPECT_EQ(again.automations()[0], rule);
}

TEST_F(ShelfFiles, AutomationFileWithBadSuggestionIsKept)
{
    const QByteArray broken = R"({"automations":[{"folderPath":"/x","suggestion":"move"}]})";
    put(u"folder-automations.json"_s, broken);
    FolderAutomationStore store(base(), writer);
    EXPECT_TRUE(store.fileIsUnreadable());
    FolderAutomation rule;
    rule.id = QUuid::createUuid();
    rule.folderPath = u"/y"_s;
    store.upsert(rule);
    EXPECT_EQ(store.automations().size(), 1);
    EXPECT_EQ(bytes(u"folder-automations.json"_s), broken);
}

} // namespace
