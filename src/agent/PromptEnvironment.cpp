#include "agent/PromptEnvironment.h"

#include "agent/AgentScratchStore.h"
#include "config/ConfigStore.h"
#include "config/MemorySettings.h"
#include "tools/ToolAvailabilityChecker.h"

namespace orv {

PromptEnvironment PromptEnvironment::standard()
{
    PromptEnvironment environment;
    environment.machineProfile = &MachineProfile::detect;
    environment.suggestInstall = [](const QString &tool) -> std::optional<InstallSuggestion> {
        const std::optional<ToolInstallSuggestion> s = ToolAvailabilityChecker::suggestInstall(tool, {});
        if (!s)
            return std::nullopt;
        return InstallSuggestion{s->installCommand, s->alternativeCommand};
    };
    environment.referenceChatHistory = [] { return ConfigStore::shared().get(Settings::referenceChatHistory); };
    environment.scratch = AgentScratchStore::shared();
    return environment;
}

const AgentScratchStore &PromptEnvironment::scratchStore() const
{
    return scratch ? *scratch : *AgentScratchStore::shared();
}

} // namespace orv
