#pragma once
// The tools library as the executor's backends: its file-action executor, its native
// tool executor in approved mode, and its folder planners for the dry run.
#include "agent/DryRunPlanner.h"
#include "agent/ExecutorServices.h"

#include <memory>

namespace orv {

class ExecutionLogStore;
class RollbackStore;

namespace ToolBackends {

// Null stores: the shared ones.
std::shared_ptr<FileActionRunning> fileActions(ExecutionLogStore *log = nullptr, RollbackStore *rollback = nullptr);
std::shared_ptr<NativeToolRunning> nativeTools(RollbackStore *rollback = nullptr);
const FolderPlanning &folderPlanning();

} // namespace ToolBackends

} // namespace orv
