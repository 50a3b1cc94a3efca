#include "agent/ExecutorServices.h"

#include "agent/GitActionBackend.h"
#include "agent/ResponsePresenter.h"
#include "agent/ToolBackends.h"

#include "terminal/CommandExecutor.h"
#include "terminal/SudoManager.h"
#include "utils/CrashLog.h"
#include "utils/ExecutionLogStore.h"
#include "utils/SessionLogger.h"

namespace orv {

ExecutorServices ExecutorServices::shared()
{
    ExecutorServices services;
    services.logger = &SessionLogger::shared();
    services.crashLog = &CrashLog::shared();
    services.executionLog = &ExecutionLogStore::shared();
    services.sudo = &SudoManager::shared();
    services.runCommand = [](const QString &command, const std::optional<QString> &workingDirectory,
                             std::optional<double> timeoutSeconds, const std::optional<QString> &sudoPassword,
                             const std::function<void(const QString &)> &onInputPrompt,
                             const CancellationToken &cancel) {
        return CommandExecutor::run(command, workingDirectory, timeoutSeconds, sudoPassword, onInputPrompt, cancel);
    };
    services.files = ToolBackends::fileActions();
    services.nativeTools = ToolBackends::nativeTools();
    services.mcp = ToolBackends::mcpCalls();
    services.memory = ToolBackends::memories();
    services.readRichOutput = &ResponsePresenter::derive;
    services.git = std::make_shared<GitActionBackend>();
    // Skills and the pending WhatsApp check join here as their subsystems
    // arrive.
    return services;
}

} // namespace orv
