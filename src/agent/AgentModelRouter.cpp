#include "agent/AgentModelRouter.h"

#include "agent/PromptBuilder.h"
#include "tools/OrvPlanningToolSource.h"

namespace orv {

ModelRouter makeAgentModelRouter(ConfigStore &configStore, PromptEnvironment environment, ProviderEndpoints endpoints)
{
    return ModelRouter(configStore, std::make_shared<PromptBuilder>(std::move(environment)),
                       std::make_shared<OrvPlanningToolSource>(), std::move(endpoints));
}

} // namespace orv
