#pragma once
// The model router of agent requests: every prompt from the prompt builder, and the
// read-only native tools for the tool-calling phase before the first plan, which keep
// their undo and inventories in the stores of `planningTools`.
#include "agent/PromptEnvironment.h"
#include "ai/ModelRouter.h"
#include "tools/OrvToolExecutor.h"

namespace orv {

class ConfigStore;
class LLMSession;

ModelRouter makeAgentModelRouter(ConfigStore &configStore, const LLMSession &session,
                                 PromptEnvironment environment,
                                 ProviderEndpoints endpoints = {}, OrvToolEnvironment planningTools = {});

} // namespace orv
