/*
 * Builds the stores and job controllers that the areas share and owns them for its lifetime. The
 * memories and project rules may come from the caller or be made here; either way the rest of the
 * class reaches them through one plain pointer. The history insights and machine profile are only
 * borrowed and may be null. personalization() bundles these sources for the readers of personal
 * context.
 */
#include "app/AreaServices.h"

#include "agent/AgentScratchStore.h"
#include "agent/CodebaseIndex.h"
#include "ai/ConversationTitleStore.h"
#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "config/StandardDefaults.h"
#include "media/FileAnalysisJobController.h"
#include "media/LocalWhisperInstaller.h"
#include "media/RecordingPreferences.h"
#include "media/TranscriptionJobController.h"
#include "memory/CockpitProfileStore.h"
#include "memory/LearnedContextStore.h"
#include "memory/LearningStore.h"
#include "memory/MemoryStore.h"
#include "memory/ProjectRulesLoader.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistOutcomeStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistRecentsStore.h"

namespace orv {

// Members initialise in their declared order, so each owning pointer is set just before the plain
// pointer that may read it: with no memories given, m_ownMemories holds a new store and m_memories
// points to it; otherwise m_ownMemories stays null. The learned context dereferences memories,
// learnings and rules, so it follows all three. The metrics store gets a callback, so the setting
// is read at each call rather than fixed here.
AreaServices::AreaServices(ConfigStore &config, const LLMSession &llm, const QString &baseDirectory,
                           StoreWriter &writer, Memory memory)
    : m_config(config), m_ownMemories(memory.memories ? nullptr : std::make_unique<MemoryStore>(baseDirectory, writer)),
      m_memories(memory.memories ? memory.memories : m_ownMemories.get()),
      m_ownRules(memory.rules ? nullptr : std::make_unique<ProjectRulesLoader>()),
      m_rules(memory.rules ? memory.rules : m_ownRules.get()), m_insights(memory.insights),
      m_systemProfile(memory.systemProfile),
      m_learnings(std::make_unique<LearningStore>(baseDirectory, writer)),
      m_learnedContext(std::make_unique<LearnedContextStore>(*m_memories, *m_learnings, *m_rules, memory.insights)),
      m_cockpitProfile(std::make_unique<CockpitProfileStore>(baseDirectory)),
      m_recording(std::make_unique<RecordingPreferences>(config)),
      m_transcriptions(std::make_unique<TranscriptionJobController>(config, llm)),
      m_fileAnalyses(std::make_unique<FileAnalysisJobController>(config, llm)),
      m_whisperInstaller(std::make_unique<LocalWhisperInstaller>(config, LocalWhisperInstaller::Services{})),
      m_quickAssistProfiles(std::make_unique<QuickAssistProfileStore>(baseDirectory, writer)),
      m_quickAssistOutcomes(std::make_unique<QuickAssistOutcomeStore>(baseDirectory, writer)),
      m_quickAssistRecents(std::make_unique<QuickAssistRecentsStore>(baseDirectory, writer)),
      m_quickAssistMetrics(std::make_unique<QuickAssistMetricsStore>(
          baseDirectory, writer, [&config] { return config.get(Settings::quickAssistMetricsEnabled); })),
      m_conversationTitles(std::make_unique<ConversationTitleStore>(baseDirectory, writer)),
      m_agentScratch(std::make_shared<AgentScratchStore>(baseDirectory)),
      m_standardDefaults(std::make_unique<StandardDefaults>(baseDirectory)),
      m_codebaseIndex(std::make_unique<CodebaseIndex>())
{
}

AreaServices::AreaServices(ConfigStore &config, const LLMSession &llm, const QString &baseDirectory,
                           StoreWriter &writer)
    : AreaServices(config, llm, baseDirectory, writer, Memory{})
{
}

// Defined where the owned types are complete, as unique_ptr needs to delete them.
AreaServices::~AreaServices() = default;

// Returns borrowed pointers, valid only while this object and the caller's sources live. The
// insights and the machine profile can be null.
PersonalizationServices AreaServices::personalization() const
{
    return PersonalizationServices{&m_config, m_memories, m_cockpitProfile.get(), m_rules, m_insights, m_systemProfile};
}

} // namespace orv
