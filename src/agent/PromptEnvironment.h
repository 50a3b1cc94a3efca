#pragma once
// Everything the prompt builders read from outside their own texts: this machine's
// facts and profile, the missing-tool catalogue, the user's personalisation, the
// skills, the image encoder, the history setting and the scratch folder. Services
// that live in other libraries arrive as functions, so that a test hands in fixed
// answers and the application its real services. A plain value; every function may
// be called from any thread, and an empty one means "nothing known".
#include "agent/MachineProfile.h"
#include "agent/PromptPlatform.h"
#include "agent/PromptStores.h"
#include "agent/TabKind.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class SkillStore;
struct PersonalizationServices;
class TabKindRegistry;

// How a missing program is installed, from the missing-tool catalogue.
struct InstallSuggestion {
    QString installCommand;
    std::optional<QString> alternativeCommand;

    bool operator==(const InstallSuggestion &) const = default;
};

// The personal blocks of one prompt build, taken once: the text that opens the system
// message and the memory block of the user message (either may be empty).
struct PersonalBlocks {
    QString systemBlock;
    QString memoryBlock;
};

struct SkillInfo {
    QString name;
    QString instruction;
};

// An image ready for a model: its MIME type and Base64 bytes.
struct EncodedImage {
    QString mime;
    QString base64;
};

struct PromptEnvironment {
    PromptPlatform platform = PromptPlatform::current();
    std::function<MachineProfile()> machineProfile;
    std::function<std::optional<InstallSuggestion>(const QString &tool)> suggestInstall;
    // The blocks for a project folder.
    std::function<PersonalBlocks(const QString &directory)> personalization;
    std::function<std::optional<SkillInfo>(const QString &name)> findSkill;
    std::function<std::optional<EncodedImage>(const QString &path)> encodeImage;
    std::function<bool()> referenceChatHistory;
    std::shared_ptr<AgentScratchStore> scratch;
    // The kinds of tab whose prompts the builders use; none: every tab gets the shell's.
    std::shared_ptr<const TabKindRegistry> tabKinds;

    // This machine and the application's own services: the detected profile, the
    // missing-tool catalogue, the user's personalisation and memories from the stores of
    // `personalization` (none when it is incomplete), the image encoder, and the history
    // setting, the skills and the scratch folder of `stores`. The tab kinds stay empty
    // until the application sets its own.
    static PromptEnvironment standard(const PersonalizationServices &personalization, const PromptStores &stores);
    // A findSkill over `store`, which must outlive the environment.
    static std::function<std::optional<SkillInfo>(const QString &name)> skillLookup(const SkillStore &store);

    // Calls that stand in for an empty function.
    MachineProfile profile() const { return machineProfile ? machineProfile() : MachineProfile{}; }
    std::optional<InstallSuggestion> installSuggestion(const QString &tool) const
    {
        return suggestInstall ? suggestInstall(tool) : std::nullopt;
    }
    PersonalBlocks personal(const QString &directory) const
    {
        return personalization ? personalization(directory) : PersonalBlocks{};
    }
    bool historyEnabled() const { return referenceChatHistory ? referenceChatHistory() : true; }
    // The prompt of a tab of this kind: the registered kind's parts, the shell's
    // (TabPrompts::shell()) for a part it leaves empty or a kind nobody registered.
    TabPrompt tabPrompt(TabMode mode) const;
    // The store of `scratch`, which every environment is made with.
    const AgentScratchStore &scratchStore() const;
};

} // namespace orv
