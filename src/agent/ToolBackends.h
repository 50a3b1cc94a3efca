#pragma once
// The application's libraries as the executor's backends: the tools library's
// file-action executor, native-tool executor in approved mode and folder planners for
// the dry run; the MCP manager's tool calls; the memory store's plan updates; the skill
// store's plan-made skills.
#include "agent/DryRunPlanner.h"
#include "agent/ExecutorServices.h"

#include <memory>

namespace orv {

class BrowserPaneControl;
struct EditorAIBridge;
class ExecutionLogStore;
class MCPManager;
class MemoryStore;
class RecursiveInventoryStore;
class RollbackStore;
class SkillStore;
class ToolNotices;

namespace ToolBackends {

// `notices`: where "openfile" asks the application's editor; none: never the editor.
std::shared_ptr<FileActionRunning> fileActions(ExecutionLogStore &log, RollbackStore &rollback,
                                               ToolNotices *notices = nullptr);
// `inventory`: where the inventories of approved runs are kept; none: not kept.
// `browserPanes`: the application's browser panes for the browser tool; none: no pane.
// `editors`: the open editor buffers for patch_open_editor; none: no editor open.
std::shared_ptr<NativeToolRunning> nativeTools(RollbackStore &rollback, RecursiveInventoryStore *inventory = nullptr,
                                               BrowserPaneControl *browserPanes = nullptr,
                                               const EditorAIBridge *editors = nullptr);
const FolderPlanning &folderPlanning();
// Each call is made on the manager's (GUI) thread while the run's worker waits; a
// cancelled run stops waiting and gets a failed outcome.
std::shared_ptr<MCPToolRunning> mcpCalls(MCPManager &manager);
std::shared_ptr<MemoryUpdating> memories(MemoryStore &store);
// Called on the store's (GUI) thread; false when the skill did not reach the file.
std::shared_ptr<SkillStoring> skills(SkillStore &store);

} // namespace ToolBackends

} // namespace orv
