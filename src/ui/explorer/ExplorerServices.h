#pragma once
// What an explorer pane reaches outside its folder: the tab operations, the models it
// shows or changes (the panels, the workspaces, the agent sessions), the stores its menus
// write to, and the jobs they start. The explorer's tab kind fills it from the
// application's parts (explorerServices in ExplorerTabKind.h); every member outlives the
// panes, menus and bars that hold it.
namespace orv {

class AgentSessions;
class ConfigStore;
class ContentStores;
class FileAnalysisJobController;
class FilePicking;
class PanelState;
class RecordingPreferences;
class SettingsOpener;
class TabOperations;
class TranscriptionJobController;
class WorkspaceState;

struct ExplorerServices {
    TabOperations &tabs;
    PanelState &panels;
    WorkspaceState &workspaces;
    AgentSessions &agents;
    ContentStores &contents;
    FilePicking &picker;
    SettingsOpener &settingsOpener;
    const ConfigStore &config;
    TranscriptionJobController &transcriptions;
    FileAnalysisJobController &fileAnalyses;
    RecordingPreferences &recording;
};

} // namespace orv
