#pragma once
#include <memory>

namespace orv {

class AgentScratchStore;
class ConfigStore;
class SkillStore;

// The application's stores a standard environment reads besides the personal ones, made
// by the composition root; each must outlive the environments built over it.
struct PromptStores {
    // The history setting; none: the chat history is referenced.
    const ConfigStore *config = nullptr;
    // The skills a request names; none: no skill is found.
    const SkillStore *skills = nullptr;
    // Where large texts go; every environment that builds a prompt needs one.
    std::shared_ptr<AgentScratchStore> scratch;
};

} // namespace orv
