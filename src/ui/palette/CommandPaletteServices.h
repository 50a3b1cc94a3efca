#pragma once
// The models the command palette lists and the operations its rows start, as its
// creator hands them in.
namespace orv {

class AgentSessions;
class ConfigStore;
class OrvWorkspaceStore;
class PanelState;
class TabListState;
class TabOperations;
class TerminalSessionManager;

// What a chosen row acts on: the tabs, the panels it opens, the selected tab's agent
// (a skill), and the settings a new tab reads.
struct PaletteRunServices {
    TabOperations &tabs;
    PanelState &panels;
    AgentSessions &agents;
    ConfigStore &config;
};

struct CommandPaletteServices {
    PaletteRunServices run;
    // The tabs' rows and the selected tab, whose shell's blocks are listed.
    TabListState &tabList;
    OrvWorkspaceStore &workspaces;
    TerminalSessionManager &sessions;
};

} // namespace orv
