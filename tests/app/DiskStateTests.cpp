// The disk tabs' part of the application state: summaries kept per tab, published with
// the tail, carried by the tab's requests and dropped on close; and the Trash queue over
// the real file-operation centre and the real Trash.
#include "app/AgentSessions.h"
#include "app/DiskState.h"
#include "config/StoreWriter.h"
#include "disk/DiskHotspotService.h"
#include "disk/DiskTrashQueue.h"
#include "files/FileOperationCenter.h"

#include "AppStateFixture.h"

#include <QSignalSpy>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

class DiskStateTest : public test::AppStateTest {};

} // namespace

TEST_F(DiskStateTest, SnapshotIsPublishedCarriedByRequestsAndDroppedOnClose)
{
    const auto state = start();
    const QString folder = this->folder(u"scan me"_s);
    state->openTab(TabMode::diskAnalyzer, folder);
    // Copied by value, so the id and the other fields can still be used after closeTab has removed
    // the tab itself.
    const TerminalTab tab = *state->activeTab();
    EXPECT_TRUE(state->tabList().diskAnalyzerMayScanOnAppear(tab.id)) << "a new disk tab scans at once";

    // With no summary stored yet, the context reports the scan as unfinished but still names the
    // tab's folder after the end marker.
    const QString before = state->agents().services().requestContext(tab, u"o que ocupa espaço?"_s);
    EXPECT_TRUE(before.contains(u"(Scan ainda não concluído"_s));
    EXPECT_TRUE(before.contains(u"=== FIM DISK ANALYZER ===\nDiretório da aba: "_s + folder));

    // The spy is attached after the tab is opened, so signals from opening it don't count and the
    // update must account for exactly one.
    QSignalSpy changed(state.get(), &AppState::tabStateChanged);
    const int version = state->tabStateVersion();
    DiskAnalyzerSnapshot snapshot;
    snapshot.directory = folder;
    snapshot.totalBytes = 2'500'000;
    snapshot.itemCount = 3;
    state->disk().updateSnapshot(tab.id, snapshot);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(state->tabStateVersion(), version + 1);
    // The tab value was copied before the update, so the new figures have to come from the state.
    // Sizes use decimal units and a comma: 2,500,000 / 1,000,000 gives "2,5 MB".
    const QString after = state->agents().services().requestContext(tab, u"o que ocupa espaço?"_s);
    EXPECT_TRUE(after.contains(u"=== DISK ANALYZER ATIVO ===\nDiretório analisado: "_s + folder +
                               u"\nTamanho total indexado: 2,5 MB\nItens contabilizados: 3"_s));

    state->closeTab(tab.id, true);
    EXPECT_FALSE(state->disk().snapshot(tab.id));
    EXPECT_FALSE(state->tabList().diskAnalyzerMayScanOnAppear(tab.id));
}

TEST_F(DiskStateTest, TrashBatchesGoThroughTheOperationCentreToTheRealTrash)
{
    // The desktop Trash lives under XDG_DATA_HOME. It is redirected before anything is moved,
    // because emptyTrash below would otherwise empty the Trash of whoever runs the test.
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", root.filePath(u"data"_s).toLocal8Bit());
    StoreWriter writer;
    FileOperationCenter center(root.filePath(u"journal.json"_s), nullptr, {}, writer);
    // Declared after the centre it points to, so it is destroyed first.
    DiskState queue;
    queue.setFileOperationCenter(&center);

    const QString cache = folder(u"cache"_s);
    QFile file(cache + u"/blob"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();
    const QString missing = root.filePath(u"never-there"_s);

    // An optional tells "not called back yet" from a callback with an empty list.
    std::optional<QStringList> moved;
    queue.trashQueue().moveToTrash({cache, missing}, [&moved](const QStringList &m) { moved = m; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved.has_value(); }, 20000));
    EXPECT_EQ(*moved, QStringList{cache}) << "only what really went";
    EXPECT_FALSE(QFileInfo::exists(cache));
    // The folder moves whole, with its file inside, and gets a matching .trashinfo record beside
    // it.
    EXPECT_TRUE(QFileInfo::exists(root.filePath(u"data/Trash/files/cache/blob"_s)));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(u"data/Trash/info/cache.trashinfo"_s)));

    std::optional<bool> emptied;
    queue.trashQueue().emptyTrash([&emptied](bool ok) { emptied = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return emptied.has_value(); }, 20000));
    EXPECT_TRUE(*emptied);
    EXPECT_FALSE(QFileInfo::exists(root.filePath(u"data/Trash/files/cache"_s)));
    center.flushJournal();
    // An unset variable reads as empty, so it is removed again instead of being set to an empty
    // string.
    if (previousData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previousData);
}
