/*
 * Builds the content stores over one base folder and one writer, taking six of them from the
 * caller when it has its own. The work is in the member initialisers of Private, which run in
 * declaration order, so a store can be built from those above it: the snippets from the clipboard,
 * the file operations from the run log and the shelf. The accessors then hand out references that
 * last as long as this object and the caller's own stores do. When the application is about to
 * quit, the clipboard, the snippets and the file journal are flushed.
 */
#include "app/ContentStores.h"

#include "config/ConfigStore.h"
#include "config/DiskInsightStore.h"
#include "config/IntegrationSettings.h"
#include "config/MosaicPresetStore.h"
#include "config/OrvPersistence.h"
#include "config/OrvWorkspaceStore.h"
#include "config/RecentDirectoriesStore.h"
#include "config/RoutineStore.h"
#include "config/ShelfStore.h"
#include "config/SkillStore.h"
#include "config/StoreWriter.h"
#include "config/WorkspaceStore.h"
#include "files/ExplorerFolderViewStore.h"
#include "files/FavoritesStore.h"
#include "files/FileOperationCenter.h"
#include "files/SidebarLocationsStore.h"
#include "integration/SpotlightIndexer.h"
#include "platform/AppPaths.h"
#include "terminal/TerminalBlockArchive.h"
#include "tools/ClipboardHistoryStore.h"
#include "tools/SnippetStore.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The given store, else one made here and kept in `owned`.
template <typename Store, typename Make>
Store &givenOrOwn(Store *given, std::unique_ptr<Store> &owned, Make make)
{
    // A store passed in stays the caller's: `owned` is left empty, so nothing here deletes it, and
    // it must outlive the reference kept to it.
    if (given)
        return *given;
    owned = make();
    return *owned;
}

} // namespace

// Declared in the order they are built: a store goes after the ones it reads.
struct ContentStores::Private {
    // Captures such as `&config = s.config` bind to the store itself and not to the struct's
    // member, so the callbacks do not depend on how long the caller's Services lives.
    explicit Private(const Services &s)
        : base(s.persistence.baseDirectory()), writer(s.persistence.writer()),
          recents(givenOrOwn(s.recents, ownRecents,
                             [&] { return std::make_unique<RecentDirectoriesStore>(base, s.sharedDefaults, writer); })),
          workspaces(givenOrOwn(s.workspaces, ownWorkspaces,
                                [&] { return std::make_unique<OrvWorkspaceStore>(base, writer); })),
          blocks(givenOrOwn(s.blocks, ownBlocks,
                            [&] { return std::make_unique<TerminalBlockArchive>(base + u"/blocks"_s, writer); })),
          executionLog(givenOrOwn(s.executionLog, ownExecutionLog,
                                  [&] {
                                      return std::make_unique<ExecutionLogStore>(base + u"/execution_log/sessions"_s,
                                                                                 writer);
                                  })),
          rollback(givenOrOwn(s.rollback, ownRollback,
                              [&] { return std::make_unique<RollbackStore>(base + u"/rollback"_s); })),
          skills(givenOrOwn(s.skills, ownSkills, [&] { return std::make_unique<SkillStore>(base, writer); })),
          routines(base, writer), mosaicPresets(base, writer), projects(base, writer), shelf(base, writer),
          diskInsights(privateFile(u"disk-insights.json"_s), DiskInsightStore::kDefaultMaxPaths, writer),
          folderViews(privateFile(u"explorer-folder-views.json"_s), writer),
          favorites(privateFile(u"favorites.json"_s), s.homeDirectory, writer),
          clipboard(privateFile(u"clipboard-history.json"_s), ClipboardHistoryStore::desktopServices(s.config, writer)),
          snippets(privateFile(u"snippets.json"_s), writer, clipboard),
          fileOperations(privateFile(u"file-operations-journal.json"_s), &executionLog,
                         [shelf = &shelf](const QMap<QString, QString> &moves) {
                             // The operations report an ordered map and the shelf is given a hash,
                             // so the pairs are copied over with the same roles: "/a" to "/b"
                             // stays "/a" to "/b".
                             QHash<QString, QString> pairs;
                             for (auto it = moves.cbegin(); it != moves.cend(); ++it)
                                 pairs.insert(it.key(), it.value());
                             shelf->reconcilePaths(pairs);
                         },
                         writer),
          spotlight(SpotlightIndexer::Sources{
              [&config = s.config] { return config.get(Settings::spotlightIndexingEnabled); },
              [&recents = recents] { return recents.recents(); }, [&projects = projects] { return projects.projects(); },
              [&favorites = favorites] { return favorites.favorites(); }})
    {
    }

    // A file of the base folder, which is made first (a failure shows up as failed saves).
    QString privateFile(const QString &name) const
    {
        // Runs inside the initialiser list, before most members exist, so it may use nothing but
        // `base`. With a base of "/data/orv", "favorites.json" gives "/data/orv/favorites.json".
        AppPaths::ensurePrivateDirectory(base);
        return base + u'/' + name;
    }

    QString base;
    StoreWriter &writer;
    // The six owning slots must stay above the references. givenOrOwn() fills a slot while the
    // matching reference is initialised; a slot declared further down would not be constructed yet
    // at that point.
    std::unique_ptr<RecentDirectoriesStore> ownRecents;
    std::unique_ptr<OrvWorkspaceStore> ownWorkspaces;
    std::unique_ptr<TerminalBlockArchive> ownBlocks;
    std::unique_ptr<ExecutionLogStore> ownExecutionLog;
    std::unique_ptr<RollbackStore> ownRollback;
    std::unique_ptr<SkillStore> ownSkills;
    RecentDirectoriesStore &recents;
    OrvWorkspaceStore &workspaces;
    TerminalBlockArchive &blocks;
    ExecutionLogStore &executionLog;
    RollbackStore &rollback;
    SkillStore &skills;
    RoutineStore routines;
    MosaicPresetStore mosaicPresets;
    WorkspaceStore projects;
    ShelfStore shelf;
    DiskInsightStore diskInsights;
    ExplorerFolderViewStore folderViews;
    FavoritesStore favorites;
    SidebarLocationsStore sidebarLocations;
    // Goes before the snippets, which are built with it, and so is destroyed after them.
    ClipboardHistoryStore clipboard;
    SnippetStore snippets;
    // Is given pointers to the run log and the shelf. The shelf and a run log owned here are
    // declared above, so they are destroyed later than this.
    FileOperationCenter fileOperations;
    // Comes last because its sources read the recent folders, the projects and the favourites
    // through references at the time they are called. Being destroyed first, it cannot reach a
    // store of this struct that is already gone.
    SpotlightIndexer spotlight;
};

ContentStores::ContentStores(const Services &services) : d(std::make_unique<Private>(services))
{
    // Polling ends with the event loop, and the waiting saves land before the
    // application's last flush of the writer; the journal is written on its own thread.
    if (auto *app = QCoreApplication::instance()) {
        // Private lives on the heap and is never replaced, so the raw pointer holds until this
        // object is destroyed.
        Private *p = d.get();
        // The clipboard store is the context object: its destruction drops the connection, so a
        // later quit does not run the lambda on a dead Private.
        QObject::connect(app, &QCoreApplication::aboutToQuit, &p->clipboard, [p] {
            // Stopped before its flush, so that no poll adds an entry after the last save.
            p->clipboard.stop();
            p->clipboard.flush();
            p->snippets.flush();
            p->fileOperations.flushJournal();
        });
    }
}

// Defaulted here because deleting Private needs its full definition, which the header does not
// have.
ContentStores::~ContentStores() = default;

StoreWriter &ContentStores::writer() const { return d->writer; }
RecentDirectoriesStore &ContentStores::recents() const { return d->recents; }
OrvWorkspaceStore &ContentStores::workspaces() const { return d->workspaces; }
TerminalBlockArchive &ContentStores::blocks() const { return d->blocks; }
ExecutionLogStore &ContentStores::executionLog() const { return d->executionLog; }
RollbackStore &ContentStores::rollback() const { return d->rollback; }
SkillStore &ContentStores::skills() const { return d->skills; }
RoutineStore &ContentStores::routines() const { return d->routines; }
MosaicPresetStore &ContentStores::mosaicPresets() const { return d->mosaicPresets; }
WorkspaceStore &ContentStores::projects() const { return d->projects; }
ShelfStore &ContentStores::shelf() const { return d->shelf; }
DiskInsightStore &ContentStores::diskInsights() const { return d->diskInsights; }
ExplorerFolderViewStore &ContentStores::folderViews() const { return d->folderViews; }
FavoritesStore &ContentStores::favorites() const { return d->favorites; }
SidebarLocationsStore &ContentStores::sidebarLocations() const { return d->sidebarLocations; }
ClipboardHistoryStore &ContentStores::clipboard() const { return d->clipboard; }
SnippetStore &ContentStores::snippets() const { return d->snippets; }
FileOperationCenter &ContentStores::fileOperations() const { return d->fileOperations; }
SpotlightIndexer &ContentStores::spotlight() const { return d->spotlight; }

} // namespace orv
