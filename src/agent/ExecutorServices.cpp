/*
 * Wires the application's stores into the set of services an agent run calls. The loggers and
 * managers are kept as plain pointers without ownership, so the stores must outlive the returned
 * services and their copies. Backends are built once here and held through shared pointers, which
 * copies of the services share.
 */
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


ExecutorServices ExecutorServices::application(const Stores &stores)
{
    ExecutorServices services;
    services.logger = &stores.logger;
    services.crashLog = &stores.crashLog;
    services.executionLog = &stores.executionLog;
    services.sudo = &stores.sudo;
    services.sessionSecrets = stores.sessionSecrets;
    // Captures the secrets pointer by value and not `stores`, which is only a reference to the
    // caller's struct and may be gone when a command runs. A null pointer is passed on as it is.
    services.runCommand = [secrets = stores.sessionSecrets](
                              const QString &command, const std::optional<QString> &workingDirectory,
                              std::optional<double> timeoutSeconds, const std::optional<QString> &sudoPassword,
                              const std::function<void(const QString &)> &onInputPrompt,
                              const CancellationToken &cancel) {
        return CommandExecutor::run(command, workingDirectory, timeoutSeconds, sudoPassword, onInputPrompt, cancel,
                                    secrets);
    };
    services.files = ToolBackends::fileActions(stores.executionLog, stores.rollback, stores.toolNotices);
    services.nativeTools =
        ToolBackends::nativeTools(stores.rollback, stores.inventory, stores.browserPanes, stores.editors);
    services.mcp = ToolBackends::mcpCalls(stores.mcp);
    services.memory = ToolBackends::memories(stores.memory);
    services.readRichOutput = &ResponsePresenter::derive;
    services.git = std::make_shared<GitActionBackend>(stores.gitRepositoryChanged);
    // Without a skill store the member stays null, so code that uses it must check first.
    if (stores.skills)
        services.skills = ToolBackends::skills(*stores.skills);
    // The pending WhatsApp check is the application's (the delivery sits above this library).
    return services;
}

} // namespace orv
