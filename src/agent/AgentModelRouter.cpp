/*
 * Assembles the agent's model router, moving the environment, tools and endpoints it received by
 * value into the router's parts and passing the config store and session on as references.
 */
#include "agent/AgentModelRouter.h"

#include "agent/PromptBuilder.h"
#include "tools/OrvPlanningToolSource.h"

namespace orv {

ModelRouter makeAgentModelRouter(ConfigStore &configStore, const LLMSession &session, PromptEnvironment environment,
                                 ProviderEndpoints endpoints, OrvToolEnvironment planningTools)
{
    return ModelRouter(configStore, session, std::make_shared<PromptBuilder>(std::move(environment)),
                       std::make_shared<OrvPlanningToolSource>(std::move(planningTools)), std::move(endpoints));
}

} // namespace orv
