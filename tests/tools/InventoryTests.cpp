/*
 * Checks how folder trees are listed and summarized, and how moves are planned from them. Small
 * trees are built on disk, scanned into snapshots or turned into plans, and compared with exact
 * lists, so the order of the entries is part of what is tested. The two planners only compute
 * destinations; nothing is moved here. Snapshots are also sent through JSON text and kept in a
 * store with a limited lifetime. The last test joins these parts through the tool executor, which
 * answers with a short summary and leaves the full snapshot in the store.
 */
#include "tools/FolderReorganizers.h"
#include "tools/OrvToolExecutor.h"
#include "tools/RecursiveInventory.h"
#include "tools/ToolsTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orv::test {
namespace {

using Kind = RecursiveInventoryEntry::Kind;

class Inventory : public ToolsTree {
protected:
    // Keeps the order of the scan, so comparing the result with a list checks the sorting as well
    // as the content.
    QStringList paths(const RecursiveInventorySnapshot &snap) const
    {
        QStringList out;
        for (const auto &e : snap.entries)
            out.append(e.relativePath);
        return out;
    }
};

TEST_F(Inventory, WalksInFinderOrderKeepingProjectsWholeAndLinksUnfollowed)
{
    // The contents are sized for the byte total: 10 + 9 + 5 + 1 = 25.
    put(s("t/file10.txt"), "1234567890");
    put(s("t/file9.txt"), "123456789");
    put(s("t/Notes.TXT"), "12345");
    // The .git folder makes "app" a project, which is listed as a single entry. Neither HEAD nor
    // main.c may appear in the list or the counts.
    put(s("t/app/.git/HEAD"));
    put(s("t/app/src/main.c"));
    put(s("t/.hidden"));
    put(s("t/sub/deep/x.bin"), "x");
    // Points at the root of the file system, so following it would lead the walk far out of the
    // tree.
    QFile::link(path(s("/")), path(s("t/sub/up")));

    const auto snap = RecursiveInventoryService::scan(path(s("t")), 12, 100, false);
    ASSERT_TRUE(snap);
    // Numbers compare by value, so file9 precedes file10; letter case is ignored, so Notes falls
    // between "file" and "sub". A folder comes directly before its own content.
    EXPECT_EQ(paths(*snap), (QStringList{s("app"), s("file9.txt"), s("file10.txt"), s("Notes.TXT"), s("sub"), s("sub/deep"),
                                         s("sub/deep/x.bin"), s("sub/up")}));
    EXPECT_EQ(snap->entries[0].kind, Kind::package);
    EXPECT_EQ(snap->entries[7].kind, Kind::symbolicLink);
    const auto &sum = snap->summary;
    // file9, file10, Notes and x.bin; the link and the files inside the project do not count.
    EXPECT_EQ(sum.fileCount, 4);
    EXPECT_EQ(sum.directoryCount, 3);
    EXPECT_EQ(sum.atomicPackageCount, 1);
    EXPECT_EQ(sum.totalBytes, 25);
    EXPECT_EQ(sum.extensionCounts, (QMap<QString, int>{{s("txt"), 3}, {s("bin"), 1}}));
    // A top-level folder counts itself along with everything listed below it: sub, sub/deep,
    // sub/deep/x.bin and sub/up.
    EXPECT_EQ(sum.topLevelCounts.value(s("sub")), 4);
    EXPECT_EQ(sum.largestFiles.first().relativePath, s("file10.txt"));
    EXPECT_FALSE(sum.truncated);

    // Zero is raised to one for both the depth and the entry limit. With hidden entries included,
    // .hidden sorts first and uses up the single place, so the rest is reported as truncated.
    const auto shallow = RecursiveInventoryService::scan(path(s("t")), 0, 0, true);
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->maxDepth, 1);
    EXPECT_EQ(paths(*shallow), QStringList{s(".hidden")});
    EXPECT_TRUE(shallow->summary.truncated);
}

TEST_F(Inventory, ExactlyTheLimitIsNotTruncated)
{
    put(s("t/a"));
    put(s("t/b"));
    // Two entries fill a limit of two without anything being left out; truncation means that at
    // least one more entry existed.
    EXPECT_FALSE(RecursiveInventoryService::scan(path(s("t")), 5, 2, false)->summary.truncated);
    EXPECT_TRUE(RecursiveInventoryService::scan(path(s("t")), 5, 1, false)->summary.truncated);
    // A root that exists but is a file gives an error and not an empty inventory.
    put(s("file"));
    const auto notFolder = RecursiveInventoryService::scan(path(s("file")), 5, 5, false);
    ASSERT_FALSE(notFolder);
    EXPECT_EQ(notFolder.error().description(), s("A raiz do inventário não é uma pasta acessível: ") + path(s("file")));
}

TEST_F(Inventory, RecordsRoundTripThroughTheirJsonText)
{
    put(s("t/Notes.TXT"), "12345");
    put(s("t/Tool.app/.git/HEAD"));
    put(s("t/sub/x.bin"), "x");
    QFile::link(path(s("t/sub")), path(s("t/link")));
    auto snap = RecursiveInventoryService::scan(path(s("t")), 4, 100, false);
    ASSERT_TRUE(snap);
    // A copy of the first entry without its date, so that the round trip also covers an entry that
    // has none.
    RecursiveInventoryEntry dateless = snap->entries.first();
    dateless.modificationDate.reset();
    snap->entries.append(dateless);

    // Goes through real JSON text and not just the object, so a value that loses precision or type
    // when written out would break the comparison below.
    const QByteArray text = QJsonDocument(snap->toJson()).toJson();
    const auto decoded = RecursiveInventorySnapshot::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(decoded) << decoded.error().description().toStdString();
    EXPECT_EQ(*decoded, *snap);
    const QJsonArray entries = snap->toJson().value(s("entries")).toArray();
    // An absent date is left out of the object altogether, while a present one is written as a
    // number.
    EXPECT_FALSE(entries.last().toObject().contains(s("modificationDate")));
    EXPECT_TRUE(entries.first().toObject().value(s("modificationDate")).isDouble());
    QStringList kinds;
    for (const QJsonValue &e : entries)
        kinds << e.toObject().value(s("kind")).toString();
    // All four kinds occur here; the last one belongs to the dateless copy of the link.
    EXPECT_EQ(kinds, (QStringList{s("symbolicLink"), s("file"), s("directory"), s("file"), s("package"), s("symbolicLink")}));

    const QJsonObject entry = entries.first().toObject();
    // Each case changes one key of an otherwise valid entry. The date is the one key in the table
    // that may be missing or null; a bad kind, size or id, or a missing extension, makes the whole
    // entry fail.
    const struct {
        const char *name;
        QString key;
        QJsonValue value; // undefined: the key is removed
        bool decodes;
    } cases[] = {
        {"kind outside the four raw values", s("kind"), s("folder"), false},
        {"size given as text", s("byteSize"), s("12"), false},
        {"id that is no UUID", s("id"), s("nope"), false},
        {"extension missing", s("fileExtension"), QJsonValue(QJsonValue::Undefined), false},
        {"date missing", s("modificationDate"), QJsonValue(QJsonValue::Undefined), true},
        {"date null", s("modificationDate"), QJsonValue(QJsonValue::Null), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the untouched entry each time, so the changes do not add up from case to
        // case.
        QJsonObject changed = entry;
        if (c.value.isUndefined())
            changed.remove(c.key);
        else
            changed.insert(c.key, c.value);
        const auto read = RecursiveInventoryEntry::fromJson(changed);
        EXPECT_EQ(read.has_value(), c.decodes);
        if (read && c.key == s("modificationDate")) {
            EXPECT_FALSE(read->modificationDate);
        }
    }
    QJsonObject summary = snap->summary.toJson();
    // One wrong value inside the nested map rejects the whole summary; it is not skipped or read
    // as zero.
    summary.insert(s("extensionCounts"), QJsonObject{{s("txt"), s("two")}});
    EXPECT_FALSE(RecursiveInventorySummary::fromJson(summary));
}

TEST(InventoryStore, DropsSnapshotsOlderThanItsTimeToLiveOnTheNextPut)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The clock is a lambda reading "now" by reference, so moving that variable lets time pass
    // without waiting. The lifetime of 1800 seconds is 30 minutes.
    RecursiveInventoryStore store(1800, [&] { return now; });
    RecursiveInventorySnapshot old, recent, next;
    // Snapshots are looked up by id, so each needs one of its own.
    for (RecursiveInventorySnapshot *snapshot : {&old, &recent, &next})
        snapshot->id = QUuid::createUuid();
    store.put(old);
    now = now.addSecs(2 * 60);
    store.put(recent);
    // The clock now stands at 120 + 1770 = 1890 seconds. "old" is 1890 seconds old and past the
    // limit of 1800, while "recent" is 1770 seconds old and stays.
    now = now.addSecs(29 * 60 + 30);
    store.put(next);
    EXPECT_FALSE(store.snapshot(old.id));
    EXPECT_TRUE(store.snapshot(recent.id));
    EXPECT_TRUE(store.snapshot(next.id));
}

TEST_F(Inventory, OrganizerPlansPerExtensionWithFreeNames)
{
    put(s("r/Photo.JPG"));
    put(s("r/photo2.jpg"));
    put(s("r/backup.tar.gz"));
    put(s("r/README"));
    put(s("r/a.pdf"));
    // Occupies the target of the loose a.pdf, which is the one collision. Its folder is the one
    // skipped directory, and the file in it is not planned again.
    put(s("r/pdf/a.pdf"));
    put(s("r/.DS_Store"));
    const auto plan = FolderByTypeOrganizer::plan(path(s("r")));
    ASSERT_TRUE(plan);
    // Only the last extension counts, in lower case: backup.tar.gz goes to "gz" and Photo.JPG to
    // "jpg". The .DS_Store gets no move and no folder.
    EXPECT_EQ(plan->folderNames, (QStringList{s("gz"), s("jpg"), s("pdf"), s("sem-extensao")}));
    EXPECT_EQ(plan->collisionCount, 1);
    EXPECT_EQ(plan->skippedDirectories, 1);
    QStringList destinations;
    // Cuts off the root together with its slash, leaving paths that do not depend on where the
    // test tree lies.
    for (const auto &m : plan->moves)
        destinations.append(m.destination.mid(path(s("r/")).size()));
    EXPECT_EQ(destinations, (QStringList{s("pdf/a (2).pdf"), s("gz/backup.tar.gz"), s("jpg/Photo.JPG"), s("jpg/photo2.jpg"),
                                         s("sem-extensao/README")}));
}

TEST_F(Inventory, FlattenerTakesTopLevelNamesFirstAndListsFoldersDeepestFirst)
{
    put(s("r/docs/readme.md"));
    // A file that shares its name with the top-level folder "docs". It has to become "docs (2)",
    // even though that folder is itself listed for removal.
    put(s("r/c/docs"));
    put(s("r/a/b/x.txt"));
    put(s("r/z/x.txt"));
    const auto plan = FolderFlattener::plan(path(s("r")), true, 1000);
    ASSERT_TRUE(plan);
    QStringList moves;
    for (const auto &m : plan->moves)
        moves.append(m.source.mid(path(s("r/")).size()) + s(" -> ") + m.destination.mid(path(s("r/")).size()));
    EXPECT_EQ(moves, (QStringList{s("a/b/x.txt -> x.txt"), s("c/docs -> docs (2)"), s("docs/readme.md -> readme.md"),
                                  s("z/x.txt -> x (2).txt")}));
    EXPECT_EQ(plan->collisionCount, 2);
    QStringList folders;
    for (const auto &f : plan->emptyDirectories)
        folders.append(f.mid(path(s("r/")).size()));
    // a/b stands before "a", so a folder is reached only after the folders inside it are gone.
    EXPECT_EQ(folders, (QStringList{s("a/b"), s("z"), s("docs"), s("c"), s("a")}));

    // The tree holds more than three entries, and the planner then refuses outright; a plan from a
    // partial list could miss files and name collisions.
    const auto tooBig = FolderFlattener::plan(path(s("r")), true, 3);
    ASSERT_FALSE(tooBig);
    EXPECT_EQ(tooBig.error(), s("O inventário ultrapassou 3 entradas; recuse achatar às cegas e peça um recorte."));
}

TEST_F(Inventory, TheToolAnswersWithABoundedSummaryAndKeepsTheSnapshot)
{
    // The folders run from n00 to n44, padded to two digits so that sorting by name matches the
    // numeric order.
    for (int i = 0; i < 45; ++i)
        put(s("r/n%1/f.txt").arg(i, 2, 10, QChar(u'0')));
    put(s("r/n07/g.txt"));
    // The environment keeps a plain pointer to the store, so the store is declared before the
    // executor and outlives it.
    RecursiveInventoryStore store(1800);
    OrvToolEnvironment env;
    env.inventoryStore = &store;
    OrvToolExecutor exec(path(s("r")), OrvToolExecutionMode::readOnlyPlanning, env);
    // A negative limit does not mean unlimited. The walk begins with the folder n00, so even a
    // single entry leaves the file count at zero, and the answer is marked as truncated.
    const OrvToolResult result =
        exec.execute(toolCall("inventory_directory", {{s("max_depth"), s("500")}, {s("max_entries"), s("-5")}}));
    const QJsonObject one = QJsonDocument::fromJson(result.content.toUtf8()).object();
    EXPECT_EQ(one.value(u"fileCount").toInt(), 0);
    EXPECT_TRUE(one.value(u"truncated").toBool());

    const QJsonObject all = QJsonDocument::fromJson(exec.execute(toolCall("inventory_directory")).content.toUtf8()).object();
    EXPECT_EQ(all.value(u"fileCount").toInt(), 46);
    // 45 top-level folders against a list of at most 40 leaves five unnamed, but the file count
    // still covers all 46 files.
    EXPECT_EQ(all.value(u"topLevelOmitted").toInt(), 5);
    const QJsonArray top = all.value(u"topLevel").toArray();
    ASSERT_EQ(top.size(), 40);
    // Sorted by number of items, largest first, then by name. n07 has itself and two files, which
    // makes three; the others have two, so n00 comes next.
    EXPECT_EQ(top[0].toObject(), (QJsonObject{{s("name"), s("n07")}, {s("items"), 3}}));
    EXPECT_EQ(top[1].toObject().value(u"name").toString(), s("n00"));
    // The answer carries the snapshot's id, through which the complete listing can be fetched from
    // the store. Its depth of 12 is what applies when no argument is given.
    const auto stored = store.snapshot(QUuid::fromString(all.value(u"snapshotId").toString()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->maxDepth, 12);
    EXPECT_EQ(exec.execute(toolCall("inventory_directory", {{s("path"), s("missing")}})).content,
              s("Erro: A raiz do inventário não é uma pasta acessível: ") + path(s("r/missing")));
}

} // namespace
} // namespace orv::test
