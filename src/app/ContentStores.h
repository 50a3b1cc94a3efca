#pragma once
// The stores of what the user keeps in the application's areas (recent folders, saved
// workspaces, the shelf, skills, routines, snippets, the clipboard history, favourites,
// the explorer's folder views and its file operations, the run log and its undo, the
// shells' blocks, the disk insights), each built once over the base folder and handed
// by reference to whoever shows or changes them. The root builds one for the
// application; a state made without one builds its own. GUI thread.
#include <QString>
#include <memory>

namespace orv {

class ClipboardHistoryStore;
class ConfigStore;
class DiskInsightStore;
class ExecutionLogStore;
class ExplorerFolderViewStore;
class FavoritesStore;
class FileOperationCenter;
class SpotlightIndexer;
class MosaicPresetStore;
class OrvPersistence;
class OrvWorkspaceStore;
class RecentDirectoriesStore;
class RollbackStore;
class RoutineStore;
class SharedDefaults;
class ShelfStore;
class SidebarLocationsStore;
class SkillStore;
class SnippetStore;
class StoreWriter;
class TerminalBlockArchive;
class WorkspaceStore;

class ContentStores {
public:
    struct Services {
        // The base folder and its writer.
        OrvPersistence &persistence;
        ConfigStore &config;
        SharedDefaults &sharedDefaults;
        // The user's folders, which the default favourites name.
        QString homeDirectory;
        // The caller's own; none: built here over the base folder.
        RecentDirectoriesStore *recents = nullptr;
        OrvWorkspaceStore *workspaces = nullptr;
        TerminalBlockArchive *blocks = nullptr;
        ExecutionLogStore *executionLog = nullptr;
        RollbackStore *rollback = nullptr;
        SkillStore *skills = nullptr;
    };

    explicit ContentStores(const Services &services);
    ~ContentStores();
    ContentStores(const ContentStores &) = delete;
    ContentStores &operator=(const ContentStores &) = delete;

    StoreWriter &writer() const;
    RecentDirectoriesStore &recents() const;
    OrvWorkspaceStore &workspaces() const;
    TerminalBlockArchive &blocks() const;
    ExecutionLogStore &executionLog() const;
    RollbackStore &rollback() const;
    SkillStore &skills() const;
    RoutineStore &routines() const;
    MosaicPresetStore &mosaicPresets() const;
    // The cockpit's registered repositories.
    WorkspaceStore &projects() const;
    ShelfStore &shelf() const;
    DiskInsightStore &diskInsights() const;
    ExplorerFolderViewStore &folderViews() const;
    FavoritesStore &favorites() const;
    SidebarLocationsStore &sidebarLocations() const;
    ClipboardHistoryStore &clipboard() const;
    SnippetStore &snippets() const;
    // Moved and renamed files take their shelf entries along; its steps go to the run log.
    FileOperationCenter &fileOperations() const;
    // The desktop's search over the recent folders, the cockpit's repositories and the
    // favourites, while the setting allows it.
    SpotlightIndexer &spotlight() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
