#pragma once
// The model router of agent requests: every prompt from the prompt builder, and the
// read-only native tools for the tool-calling phase before the first plan.
#include "agent/PromptEnvironment.h"
#include "ai/ModelRouter.h"

namespace orv {

class ConfigStore;

ModelRouter makeAgentModelRouter(ConfigStore &configStore, PromptEnvironment environment = PromptEnvironment::standard(),
                                 ProviderEndpoints endpoints = {});

} // namespace orv
