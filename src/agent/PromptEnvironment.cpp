/*
 * Wires the application's services into the function slots that the prompt builders call, and
 * resolves which texts a tab uses. standard() wraps the services in small adapters that turn their
 * results into the environment's own plain structs. A service that is absent leaves its slot
 * empty, and the accessors in the class then answer with a default. tabPrompt() works by overlay:
 * it starts from the shell's prompt and replaces parts with those of the registered kind.
 */
#include "agent/PromptEnvironment.h"

#include "agent/AgentScratchStore.h"
#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "config/ConfigStore.h"
#include "config/MemorySettings.h"
#include "config/SkillStore.h"
#include "files/ImageDownscaler.h"
#include "memory/PersonalizationContext.h"
#include "memory/PersonalizationSources.h"
#include "tools/ToolAvailabilityChecker.h"

namespace orv {

PromptEnvironment PromptEnvironment::standard(const PersonalizationServices &personalization,
                                              const PromptStores &stores)
{
    PromptEnvironment environment;
    environment.machineProfile = &MachineProfile::detect;
    environment.suggestInstall = [](const QString &tool) -> std::optional<InstallSuggestion> {
        const std::optional<ToolInstallSuggestion> s = ToolAvailabilityChecker::suggestInstall(tool, {});
        if (!s)
            return std::nullopt;
        return InstallSuggestion{s->installCommand, s->alternativeCommand};
    };
    // One fresh snapshot per prompt build; the memory store hands a call from an agent
    // thread over to its own.
    if (personalization.isComplete()) {
        // The bundle is copied into the function, but its members are dereferenced at call time
        // with no further check, so this relies on the isComplete() test above.
        environment.personalization = [p = personalization](const QString &directory) {
            // Both blocks are built from this one snapshot, so the system text and the memory text
            // of a prompt describe the same state.
            const PersonalizationContext::Snapshot snapshot =
                PersonalizationContext::currentSnapshot(*p.config, *p.memories, *p.profile, p.systemProfile, p.insights);
            // An empty path means that there is no project folder, which is passed on as nullopt
            // and not as a folder named "".
            const std::optional<QString> folder =
                directory.isEmpty() ? std::nullopt : std::optional<QString>(directory);
            return PersonalBlocks{PersonalizationContext::systemBlock(snapshot, folder, *p.rules),
                                  PersonalizationContext::memoryBlock(snapshot, folder)};
        };
    }
    // The setting is read on each call, so a change reaches the next prompt without rebuilding the
    // environment. Without a config store the slot stays empty and historyEnabled() answers true.
    if (const ConfigStore *config = stores.config)
        environment.referenceChatHistory = [config] { return config->get(Settings::referenceChatHistory); };
    environment.encodeImage = [](const QString &path) -> std::optional<EncodedImage> {
        const auto image = ImageDownscaler::encode(path);
        if (!image)
            return std::nullopt;
        return EncodedImage{image->mime, image->base64};
    };
    environment.scratch = stores.scratch;
    if (stores.skills)
        environment.findSkill = skillLookup(*stores.skills);
    return environment;
}

std::function<std::optional<SkillInfo>(const QString &name)> PromptEnvironment::skillLookup(const SkillStore &store)
{
    // The store's lookups may run on the agent's thread.
    return [&store](const QString &name) -> std::optional<SkillInfo> {
        const std::optional<Skill> skill = store.find(name);
        if (!skill)
            return std::nullopt;
        return SkillInfo{skill->name, skill->instruction};
    };
}

TabPrompt PromptEnvironment::tabPrompt(TabMode mode) const
{
    TabPrompt prompt = TabPrompts::shell();
    const TabKind *kind = tabKinds ? tabKinds->find(mode) : nullptr;
    if (!kind)
        return prompt;
    // A kind that sets just a role keeps the shell's index and user parts.
    if (kind->prompt.index)
        prompt.index = kind->prompt.index;
    if (kind->prompt.role)
        prompt.role = kind->prompt.role;
    if (kind->prompt.user)
        prompt.user = kind->prompt.user;
    // These three are copied without a test for emptiness, so a registered kind's values replace
    // the shell's even when they are empty.
    prompt.readCommand = kind->prompt.readCommand;
    prompt.contextNotice = kind->prompt.contextNotice;
    prompt.subject = kind->prompt.subject;
    return prompt;
}

const AgentScratchStore &PromptEnvironment::scratchStore() const
{
    // The root hands standard() its store and every caller's own environment sets one:
    // none is a wiring fault.
    if (!scratch)
        qFatal("A prompt environment was used without its scratch store");
    // qFatal() ends the process, so a null pointer does not get as far as this dereference.
    return *scratch;
}

} // namespace orv
