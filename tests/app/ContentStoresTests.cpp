/*
 * Builds ContentStores inside a temporary folder and checks where its stores keep their data,
 * whether stores the caller supplies replace the built ones, and how a finished file move reaches
 * the shelf. The fixture makes the collaborators that services() passes on, and a test's
 * ContentStores, being a local, is destroyed before them. The path checks only read the locations
 * the stores report, while the move test waits on a job that is carried out after it has been
 * queued.
 */
#include "app/ContentStores.h"
#include "config/ConfigStore.h"
#include "config/DiskInsightStore.h"
#include "config/MosaicPresetStore.h"
#include "config/OrvPersistence.h"
#include "config/OrvWorkspaceStore.h"
#include "config/RecentDirectoriesStore.h"
#include "config/RoutineStore.h"
#include "config/SharedDefaults.h"
#include "config/ShelfStore.h"
#include "config/SkillStore.h"
#include "config/StoreWriter.h"
#include "config/WorkspaceStore.h"
#include "files/FileOperationCenter.h"
#include "platform/AtomicFile.h"
#include "support/InMemorySecretStore.h"
#include "terminal/TerminalBlockArchive.h"
#include "tools/ClipboardHistoryStore.h"
#include "tools/SnippetStore.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orv {
namespace {

// A new fixture is made for each test, so no test sees files or settings that another one wrote.
class ContentStoresTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The folder comes first because the
    // paths below derive from it, and it is removed last, after the objects that use it.
    QTemporaryDir root;
    QString base = root.filePath(u"base"_s);
    StoreWriter writer;
    OrvPersistence persistence{base, writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    SharedDefaults sharedDefaults{root.filePath(u"group"_s), writer};

    ContentStores::Services services()
    {
        // The optional store pointers stay unset here, which makes ContentStores build its own
        // stores.
        return {persistence, config, sharedDefaults, root.filePath(u"home"_s)};
    }
};

// Each store reads the file the application has always kept it in.
TEST_F(ContentStoresTest, EachStoreIsBuiltOverItsOwnFileOfTheBaseFolder)
{
    const ContentStores stores(services());
    const struct {
        QString actual;
        QString name;
    } cases[] = {
        {stores.recents().filePath(), u"recent_directories.json"_s},
        {stores.workspaces().filePath(), u"orv-workspaces.json"_s},
        {stores.blocks().directory(), u"blocks"_s},
        {stores.executionLog().sessionsDirectory(), u"execution_log/sessions"_s},
        {stores.rollback().backupDirectory(), u"rollback"_s},
        {stores.skills().filePath(), u"skills.json"_s},
        {stores.routines().filePath(), u"routines.json"_s},
        {stores.mosaicPresets().filePath(), u"mosaic_presets.json"_s},
        {stores.projects().filePath(), u"workspace.json"_s},
        {stores.shelf().filePath(), u"shelf.json"_s},
        {stores.diskInsights().filePath(), u"disk-insights.json"_s},
        {stores.clipboard().filePath(), u"clipboard-history.json"_s},
        {stores.snippets().filePath(), u"snippets.json"_s},
        {stores.fileOperations().journalPath(), u"file-operations-journal.json"_s},
    };
    // Names are relative to base, so the blocks case expects base/blocks.
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, base + u'/' + c.name);
    EXPECT_FALSE(stores.routines().routines().isEmpty())
        << "the starter routines are written on the first run";
}

// A store the caller already holds is the one handed out: two on one file would each
// write over the other's changes.
TEST_F(ContentStoresTest, TheCallersOwnStoresAreTheOnesHandedOut)
{
    RecentDirectoriesStore recents(base, sharedDefaults, writer);
    OrvWorkspaceStore workspaces(base, writer);
    // This folder lies beside base, not in it, so it differs from the default base/blocks.
    TerminalBlockArchive blocks(root.filePath(u"blocks"_s), writer);
    ExecutionLogStore executionLog(root.filePath(u"runs"_s), writer);
    RollbackStore rollback(root.filePath(u"undo"_s));
    SkillStore skills(root.filePath(u"skills"_s), writer);
    ContentStores::Services given = services();
    given.recents = &recents;
    given.workspaces = &workspaces;
    given.blocks = &blocks;
    given.executionLog = &executionLog;
    given.rollback = &rollback;
    given.skills = &skills;
    const ContentStores stores(given);
    // Addresses are compared because a second store over the same file would report an equal path.
    EXPECT_EQ(&stores.recents(), &recents);
    EXPECT_EQ(&stores.workspaces(), &workspaces);
    EXPECT_EQ(&stores.blocks(), &blocks);
    EXPECT_EQ(&stores.executionLog(), &executionLog);
    EXPECT_EQ(&stores.rollback(), &rollback);
    EXPECT_EQ(&stores.skills(), &skills);
}

// The explorer's moves and renames reach the shelf, whose entries follow their files.
TEST_F(ContentStoresTest, AFileMovedByTheOperationCentreTakesItsShelfEntryAlong)
{
    const ContentStores stores(services());
    const QString from = root.filePath(u"a.txt"_s);
    const QString to = root.filePath(u"moved"_s);
    ASSERT_TRUE(writeFileAtomically(from, "a").has_value());
    ASSERT_TRUE(QDir().mkpath(to));
    // The entry must be on the shelf before the move starts. The asserted count of 1 also keeps
    // first() below from running on an empty list.
    ASSERT_EQ(stores.shelf().add({from}, std::nullopt), 1);
    // True means the job was accepted, not that the file has moved, hence the wait that follows.
    ASSERT_TRUE(stores.fileOperations().enqueue(FileOperationKind::move, {from}, to));
    // The entry should change from a.txt in the root to moved/a.txt, keeping the file name under
    // the new folder.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return stores.shelf().items().first().path == to + u"/a.txt"_s; }, 15000))
        << stores.shelf().items().first().path.toStdString();
}

} // namespace
} // namespace orv
