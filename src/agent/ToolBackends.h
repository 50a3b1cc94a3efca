#pragma once
// The application's libraries as the executor's backends: the tools library's
// file-action executor, native-tool executor in approved mode and folder planners for
// the dry run; the MCP manager's tool calls; the memory store's plan updates.
#include "agent/DryRunPlanner.h"
#include "agent/ExecutorServices.h"

#include <memory>

namespace orv {

class ExecutionLogStore;
class MCPManager;
class MemoryStore;
class RollbackStore;

namespace ToolBackends {

// Null stores: the shared ones.
std::shared_ptr<FileActionRunning> fileActions(ExecutionLogStore *log = nullptr, RollbackStore *rollback = nullptr);
std::shared_ptr<NativeToolRunning> nativeTools(RollbackStore *rollback = nullptr);
const FolderPlanning &folderPlanning();
// Each call is made on the manager's (GUI) thread while the run's worker waits; a
// cancelled run stops waiting and gets a failed outcome. Null: the shared manager.
std::shared_ptr<MCPToolRunning> mcpCalls(MCPManager *manager = nullptr);
// Null: the shared store.
std::shared_ptr<MemoryUpdating> memories(MemoryStore *store = nullptr);

} // namespace ToolBackends

} // namespace orv
