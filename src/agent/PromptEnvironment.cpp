#include "agent/PromptEnvironment.h"

#include "agent/AgentScratchStore.h"
#include "config/ConfigStore.h"

namespace orv {

PromptEnvironment PromptEnvironment::standard()
{
    PromptEnvironment environment;
    environment.machineProfile = &MachineProfile::detect;
    environment.referenceChatHistory = [] { return ConfigStore::shared().referenceChatHistory(); };
    environment.scratch = AgentScratchStore::shared();
    return environment;
}

const AgentScratchStore &PromptEnvironment::scratchStore() const
{
    return scratch ? *scratch : *AgentScratchStore::shared();
}

} // namespace orv
