#include "app/AreaServices.h"

#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "media/FileAnalysisJobController.h"
#include "media/LocalWhisperInstaller.h"
#include "media/RecordingPreferences.h"
#include "media/TranscriptionJobController.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistOutcomeStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistRecentsStore.h"

namespace orv {

AreaServices::AreaServices(ConfigStore &config, const LLMSession &llm, const QString &baseDirectory,
                           StoreWriter &writer)
    : m_recording(std::make_unique<RecordingPreferences>(config)),
      m_transcriptions(std::make_unique<TranscriptionJobController>(config, llm)),
      m_fileAnalyses(std::make_unique<FileAnalysisJobController>(config, llm)),
      m_whisperInstaller(std::make_unique<LocalWhisperInstaller>(config, LocalWhisperInstaller::Services{})),
      m_quickAssistProfiles(std::make_unique<QuickAssistProfileStore>(baseDirectory, writer)),
      m_quickAssistOutcomes(std::make_unique<QuickAssistOutcomeStore>(baseDirectory, writer)),
      m_quickAssistRecents(std::make_unique<QuickAssistRecentsStore>(baseDirectory, writer)),
      m_quickAssistMetrics(std::make_unique<QuickAssistMetricsStore>(
          baseDirectory, writer, [&config] { return config.get(Settings::quickAssistMetricsEnabled); }))
{
}

AreaServices::~AreaServices() = default;

} // namespace orv
