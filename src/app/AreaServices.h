#pragma once
// The areas' services that views and the root share: built once over the application's
// settings, model session and base folder (by the composition root, or by a state that
// was given none) and reached through the application state.
#include "memory/PersonalizationSources.h"

#include <QString>

#include <memory>

namespace orv {

class AgentScratchStore;
class CockpitProfileStore;
class CodebaseIndex;
class ConfigStore;
class ConversationTitleStore;
class FileAnalysisJobController;
class HistoryInsightsSource;
class LearnedContextStore;
class LearningStore;
class LLMSession;
class LocalWhisperInstaller;
class MemoryStore;
class ProjectRulesLoader;
class QuickAssistMetricsStore;
class QuickAssistOutcomeStore;
class QuickAssistProfileStore;
class QuickAssistRecentsStore;
class RecordingPreferences;
class StandardDefaults;
class StoreWriter;
class TranscriptionJobController;

class AreaServices {
public:
    // What the memories' side is built over; each left empty is the areas' own (in the
    // base folder, the user's home, no history analysis).
    struct Memory {
        MemoryStore *memories = nullptr;
        const ProjectRulesLoader *rules = nullptr;
        HistoryInsightsSource *insights = nullptr;
        SystemProfileSource *systemProfile = nullptr;
    };
    AreaServices(ConfigStore &config, const LLMSession &llm, const QString &baseDirectory, StoreWriter &writer,
                 Memory memory);
    AreaServices(ConfigStore &config, const LLMSession &llm, const QString &baseDirectory, StoreWriter &writer);
    ~AreaServices();
    AreaServices(const AreaServices &) = delete;
    AreaServices &operator=(const AreaServices &) = delete;

    // The choices of the last recording.
    RecordingPreferences &recording() const { return *m_recording; }
    // The transcription batches started from the explorer, the strip and the menus.
    TranscriptionJobController &transcriptions() const { return *m_transcriptions; }
    // The file analyses started from the explorer's menu.
    FileAnalysisJobController &fileAnalyses() const { return *m_fileAnalyses; }
    // The local transcription runtime's installer.
    LocalWhisperInstaller &whisperInstaller() const { return *m_whisperInstaller; }

    // Quick Assist's stores: what the user told it, how its answers went, the recent
    // requests and the counts the user allowed.
    QuickAssistProfileStore &quickAssistProfiles() const { return *m_quickAssistProfiles; }
    QuickAssistOutcomeStore &quickAssistOutcomes() const { return *m_quickAssistOutcomes; }
    QuickAssistRecentsStore &quickAssistRecents() const { return *m_quickAssistRecents; }
    QuickAssistMetricsStore &quickAssistMetrics() const { return *m_quickAssistMetrics; }

    // The memories, the lessons learned from failed commands, the projects' rules and
    // the view over all three that the learned-context pane edits.
    MemoryStore &memories() const { return *m_memories; }
    LearningStore &learnings() const { return *m_learnings; }
    const ProjectRulesLoader &projectRules() const { return *m_rules; }
    LearnedContextStore &learnedContext() const { return *m_learnedContext; }
    // The stable profile (stable_profile.md in the base folder).
    CockpitProfileStore &cockpitProfile() const { return *m_cockpitProfile; }
    // What every prompt's personal blocks and the personalisation pane read: the settings,
    // the memories, the stable profile, the projects' rules, the history analysis and the
    // machine's profile.
    PersonalizationServices personalization() const;

    // The titles of the tabs' conversations.
    ConversationTitleStore &conversationTitles() const { return *m_conversationTitles; }
    // Where the prompts put large texts (the base folder's "scratch").
    const std::shared_ptr<AgentScratchStore> &agentScratch() const { return m_agentScratch; }
    // The view preferences every window shares.
    StandardDefaults &standardDefaults() const { return *m_standardDefaults; }
    // The symbols of the folders the command palette searched, kept for the run.
    CodebaseIndex &codebaseIndex() const { return *m_codebaseIndex; }

private:
    const ConfigStore &m_config;
    std::unique_ptr<MemoryStore> m_ownMemories;
    MemoryStore *m_memories;
    std::unique_ptr<ProjectRulesLoader> m_ownRules;
    const ProjectRulesLoader *m_rules;
    HistoryInsightsSource *m_insights;
    SystemProfileSource *m_systemProfile;
    std::unique_ptr<LearningStore> m_learnings;
    std::unique_ptr<LearnedContextStore> m_learnedContext;
    std::unique_ptr<CockpitProfileStore> m_cockpitProfile;
    std::unique_ptr<RecordingPreferences> m_recording;
    std::unique_ptr<TranscriptionJobController> m_transcriptions;
    std::unique_ptr<FileAnalysisJobController> m_fileAnalyses;
    std::unique_ptr<LocalWhisperInstaller> m_whisperInstaller;
    std::unique_ptr<QuickAssistProfileStore> m_quickAssistProfiles;
    std::unique_ptr<QuickAssistOutcomeStore> m_quickAssistOutcomes;
    std::unique_ptr<QuickAssistRecentsStore> m_quickAssistRecents;
    std::unique_ptr<QuickAssistMetricsStore> m_quickAssistMetrics;
    std::unique_ptr<ConversationTitleStore> m_conversationTitles;
    std::shared_ptr<AgentScratchStore> m_agentScratch;
    std::unique_ptr<StandardDefaults> m_standardDefaults;
    std::unique_ptr<CodebaseIndex> m_codebaseIndex;
};

} // namespace orv
