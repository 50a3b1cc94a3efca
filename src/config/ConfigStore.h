#pragma once
// The typed settings: each key of config.json read with its fixed default and reading
// rule, and written back in its stored text form; plus the two model-provider API keys,
// which live only in the secret store. Nothing is cached: every read goes to
// OrvPersistence, so a value written by any path is seen at once.
//
// Every assignment writes first and then emits changed() on the assigning thread (the
// application assigns on the GUI thread); setFinderSnapshotGeneration alone is silent.
// Code that writes a raw key through store() emits changed() itself right after.
#include "config/OrvPersistence.h"
#include "config/SecretStoring.h"
#include "models/AppearanceMode.h"
#include "models/ApprovalMode.h"
#include "models/FileAnalysisOptions.h"
#include "models/MCPServerConfig.h"
#include "models/PersonalityStyle.h"
#include "models/ProviderType.h"
#include "models/QuickAssistAction.h"
#include "models/TranscriptionEngine.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace orv {

namespace ConfigKeys {
// Settings with a ConfigStore property.
inline constexpr char kDefaultProvider[] = "defaultProvider";
inline constexpr char kOllamaModel[] = "ollamaModel";
inline constexpr char kOpenAIModel[] = "openAIModel";
inline constexpr char kGeminiModel[] = "geminiModel";
inline constexpr char kOllamaBaseURL[] = "ollamaBaseURL";
inline constexpr char kDefaultApprovalMode[] = "defaultApprovalMode";
inline constexpr char kAutonomyWritablePaths[] = "autonomyWritablePaths";
inline constexpr char kSudoAutoAuthorize[] = "sudoAutoAuthorize";
inline constexpr char kMcpServers[] = "mcpServers";

inline constexpr char kDefaultDirectory[] = "defaultDirectory";
inline constexpr char kAskDirectoryOnNewTab[] = "askDirectoryOnNewTab";
inline constexpr char kTerminalFontSize[] = "terminalFontSize";
inline constexpr char kAppearanceMode[] = "appearanceMode";
inline constexpr char kSpotlightIndexingEnabled[] = "spotlightIndexingEnabled";
inline constexpr char kDockMenuEnabled[] = "dockMenuEnabled";
inline constexpr char kDockAgentBadgeEnabled[] = "dockAgentBadgeEnabled";
inline constexpr char kFinderBadgesEnabled[] = "finderBadgesEnabled";
inline constexpr char kFinderWatchedRoots[] = "finderWatchedRoots";
inline constexpr char kFinderSnapshotGeneration[] = "finderSnapshotGeneration";
inline constexpr char kHotKeyEnabled[] = "hotKeyEnabled";
inline constexpr char kHotKeyCode[] = "hotKeyCode";
inline constexpr char kHotKeyModifiers[] = "hotKeyModifiers";
inline constexpr char kHotKeyHideOnFocusLost[] = "hotKeyHideOnFocusLost";
inline constexpr char kFolderAutomationsEnabled[] = "folderAutomationsEnabled";
inline constexpr char kDiskAnalyzerSkipDevDirs[] = "diskAnalyzerSkipDevDirs";
inline constexpr char kWhatsappEnabled[] = "whatsappEnabled";

inline constexpr char kQuickAssistEnabled[] = "quickAssistEnabled";
inline constexpr char kQuickAssistKeyCode[] = "quickAssistKeyCode";
inline constexpr char kQuickAssistModifiers[] = "quickAssistModifiers";
inline constexpr char kOcrEnabled[] = "ocrEnabled";
inline constexpr char kOcrKeyCode[] = "ocrKeyCode";
inline constexpr char kOcrModifiers[] = "ocrModifiers";
inline constexpr char kQuickAssistIncludeScreenshot[] = "quickAssistIncludeScreenshot";
inline constexpr char kQuickAssistSensitiveGuard[] = "quickAssistSensitiveGuard";
inline constexpr char kQuickAssistLearnPreferences[] = "quickAssistLearnPreferences";
inline constexpr char kQuickAssistMetricsEnabled[] = "quickAssistMetricsEnabled";
inline constexpr char kQuickAssistContextChars[] = "quickAssistContextChars";
inline constexpr char kQuickAssistModel[] = "quickAssistModel";
inline constexpr char kQuickAssistProvider[] = "quickAssistProvider";
inline constexpr char kQuickAssistDefaultAction[] = "quickAssistDefaultAction";
inline constexpr char kQuickAssistPanelFrame[] = "quickAssistPanelFrame";

inline constexpr char kClipboardHistoryEnabled[] = "clipboardHistoryEnabled";
inline constexpr char kClipboardRetentionHours[] = "clipboardRetentionHours";
inline constexpr char kClipboardExcludedApps[] = "clipboardExcludedApps";
inline constexpr char kMemoryEnabled[] = "memoryEnabled";
inline constexpr char kMemoryAutoCapture[] = "memoryAutoCapture";
inline constexpr char kReferenceChatHistory[] = "referenceChatHistory";
inline constexpr char kSystemProfileEnabled[] = "systemProfileEnabled";
inline constexpr char kPersonalityStyle[] = "personalityStyle";
inline constexpr char kCustomInstructions[] = "customInstructions";
inline constexpr char kTranscriptionEngine[] = "transcriptionEngine";
inline constexpr char kLocalWhisperModel[] = "localWhisperModel";
inline constexpr char kLocalWhisperVerify[] = "localWhisperVerify";

inline constexpr char kFileAnalysisProvider[] = "fileAnalysisProvider";
inline constexpr char kFileAnalysisModel[] = "fileAnalysisModel";
inline constexpr char kFileAnalysisDocumentDetail[] = "fileAnalysisDocumentDetail";
inline constexpr char kFileAnalysisImageDetail[] = "fileAnalysisImageDetail";
inline constexpr char kFileAnalysisIncludeSourceText[] = "fileAnalysisIncludeSourceText";
inline constexpr char kFileAnalysisAutoOpen[] = "fileAnalysisAutoOpen";
inline constexpr char kFileAnalysisMaxSections[] = "fileAnalysisMaxSections";
inline constexpr char kFileAnalysisEnabledCategories[] = "fileAnalysisEnabledCategories";

// Keys that their own subsystems keep in config.json through OrvPersistence directly.
inline constexpr char kRecentDirectories[] = "recentDirectories"; // up to five paths joined by '|'
inline constexpr char kRecordingLastMode[] = "recording.lastMode";
inline constexpr char kRecordingLastMicID[] = "recording.lastMicID";
inline constexpr char kRecordingLastOutputDir[] = "recording.lastOutputDir";
inline constexpr char kWhisperInstalledVersion[] = "whisper.installed.version";
inline constexpr char kWhatsAppInstalledBridgeVersion[] = "wa.installed.bridgeVersion";
inline constexpr char kLastSeenReleaseNotesVersion[] = "lastSeenReleaseNotesVersion";

// Secret-store keys of the provider API keys; never written to config.json.
inline constexpr char kOpenAIAPIKey[] = "openAIAPIKey";
inline constexpr char kGeminiAPIKey[] = "geminiAPIKey";
} // namespace ConfigKeys

class ConfigStore : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultTerminalFontSize = 13;
    static constexpr double kMinTerminalFontSize = 8;
    static constexpr double kMaxTerminalFontSize = 36;

    // Over OrvPersistence::shared() and KeychainSecretStore::shared(); created at first use.
    static ConfigStore &shared();
    // The built-in model of each provider: the setting's default, and what a tab gets
    // where nothing else is known.
    static QString defaultModel(ProviderType provider);

    ConfigStore(OrvPersistence &store, SecretStoring &secrets, QObject *parent = nullptr);
    ~ConfigStore() override;

    OrvPersistence &store() const { return m_store; }
    SecretStoring &secrets() const { return m_secrets; }

    // Providers, models and the agent.
    ProviderType defaultProvider() const;
    void setDefaultProvider(ProviderType value);
    QString ollamaModel() const;
    void setOllamaModel(const QString &value);
    QString openAIModel() const;
    void setOpenAIModel(const QString &value);
    QString geminiModel() const;
    void setGeminiModel(const QString &value);
    // The model setting of the given provider (one of the three above).
    QString model(ProviderType provider) const;
    void setModel(ProviderType provider, const QString &value);
    QString ollamaBaseURL() const;
    void setOllamaBaseURL(const QString &value);
    ApprovalMode defaultApprovalMode() const;
    void setDefaultApprovalMode(ApprovalMode value);
    QStringList autonomyWritablePaths() const;
    void setAutonomyWritablePaths(const QStringList &value);
    bool sudoAutoAuthorize() const;
    void setSudoAutoAuthorize(bool value);
    QList<MCPServerConfig> mcpServers() const;
    void setMcpServers(const QList<MCPServerConfig> &value);

    // General, terminal and appearance.
    QString defaultDirectory() const;
    void setDefaultDirectory(const QString &value);
    bool askDirectoryOnNewTab() const;
    void setAskDirectoryOnNewTab(bool value);
    double terminalFontSize() const;
    // Clamps to [8, 36], stores it rounded, emits changed() and then
    // terminalFontSizeChanged() with the clamped size.
    void setTerminalFontSize(double value);
    AppearanceMode appearanceMode() const;
    void setAppearanceMode(AppearanceMode value);
    bool spotlightIndexingEnabled() const;
    void setSpotlightIndexingEnabled(bool value);
    bool dockMenuEnabled() const;
    void setDockMenuEnabled(bool value);
    bool dockAgentBadgeEnabled() const;
    void setDockAgentBadgeEnabled(bool value);
    bool finderBadgesEnabled() const;
    void setFinderBadgesEnabled(bool value);
    QStringList finderWatchedRoots() const;
    void setFinderWatchedRoots(const QStringList &value);
    qint64 finderSnapshotGeneration() const;
    void setFinderSnapshotGeneration(qint64 value); // writes without emitting changed()
    bool hotKeyEnabled() const;
    void setHotKeyEnabled(bool value);
    // Key code and modifier flags of the drop-down terminal's hot key, in the stored
    // key-code and modifier-flag values; nothing in the application writes them.
    qint64 hotKeyCode() const;
    qint64 hotKeyModifiers() const;
    bool hotKeyHideOnFocusLost() const;
    void setHotKeyHideOnFocusLost(bool value);
    bool folderAutomationsEnabled() const;
    void setFolderAutomationsEnabled(bool value);
    bool diskAnalyzerSkipDevDirs() const;
    void setDiskAnalyzerSkipDevDirs(bool value);
    bool whatsappEnabled() const;
    void setWhatsappEnabled(bool value);

    // Quick Assist.
    bool quickAssistEnabled() const;
    void setQuickAssistEnabled(bool value);
    qint64 quickAssistKeyCode() const;
    void setQuickAssistKeyCode(qint64 value);
    qint64 quickAssistModifiers() const;
    void setQuickAssistModifiers(qint64 value);
    bool ocrEnabled() const;
    void setOcrEnabled(bool value);
    qint64 ocrKeyCode() const;
    void setOcrKeyCode(qint64 value);
    qint64 ocrModifiers() const;
    void setOcrModifiers(qint64 value);
    bool quickAssistIncludeScreenshot() const;
    void setQuickAssistIncludeScreenshot(bool value);
    bool quickAssistSensitiveGuard() const;
    void setQuickAssistSensitiveGuard(bool value);
    bool quickAssistLearnPreferences() const;
    void setQuickAssistLearnPreferences(bool value);
    bool quickAssistMetricsEnabled() const;
    void setQuickAssistMetricsEnabled(bool value);
    qint64 quickAssistContextChars() const;
    void setQuickAssistContextChars(qint64 value);
    std::optional<QString> quickAssistModel() const;
    void setQuickAssistModel(const std::optional<QString> &value);
    std::optional<ProviderType> quickAssistProvider() const;
    void setQuickAssistProvider(std::optional<ProviderType> value);
    std::optional<QuickAssistAction> quickAssistDefaultAction() const;
    void setQuickAssistDefaultAction(std::optional<QuickAssistAction> value);
    std::optional<QString> quickAssistPanelFrame() const;
    void setQuickAssistPanelFrame(const QString &value);

    // Clipboard, memory, personalisation, transcription.
    bool clipboardHistoryEnabled() const;
    void setClipboardHistoryEnabled(bool value);
    qint64 clipboardRetentionHours() const;
    void setClipboardRetentionHours(qint64 value);
    QStringList clipboardExcludedApps() const;
    void setClipboardExcludedApps(const QStringList &value);
    bool memoryEnabled() const;
    void setMemoryEnabled(bool value);
    bool memoryAutoCapture() const;
    void setMemoryAutoCapture(bool value);
    bool referenceChatHistory() const;
    void setReferenceChatHistory(bool value);
    bool systemProfileEnabled() const;
    void setSystemProfileEnabled(bool value);
    PersonalityStyle personalityStyle() const;
    void setPersonalityStyle(PersonalityStyle value);
    QString customInstructions() const;
    void setCustomInstructions(const QString &value);
    TranscriptionEngine transcriptionEngine() const;
    void setTranscriptionEngine(TranscriptionEngine value);
    QString localWhisperModel() const;
    void setLocalWhisperModel(const QString &value);
    bool localWhisperVerify() const;
    void setLocalWhisperVerify(bool value);

    // File analysis.
    ProviderType fileAnalysisProvider() const; // falls back to defaultProvider()
    void setFileAnalysisProvider(ProviderType value);
    QString fileAnalysisModel() const; // falls back to the model setting of fileAnalysisProvider()
    void setFileAnalysisModel(const QString &value);
    FileAnalysisDetail fileAnalysisDocumentDetail() const;
    void setFileAnalysisDocumentDetail(FileAnalysisDetail value);
    FileAnalysisDetail fileAnalysisImageDetail() const;
    void setFileAnalysisImageDetail(FileAnalysisDetail value);
    bool fileAnalysisIncludeSourceText() const;
    void setFileAnalysisIncludeSourceText(bool value);
    bool fileAnalysisAutoOpen() const;
    void setFileAnalysisAutoOpen(bool value);
    qint64 fileAnalysisMaxSections() const;
    void setFileAnalysisMaxSections(qint64 value);
    std::set<FileAnalysisCategory> fileAnalysisEnabledCategories() const;
    void setFileAnalysisEnabledCategories(const std::set<FileAnalysisCategory> &value);

    // API keys, from the secret store: the empty text when missing or unreadable.
    QString openAIAPIKey() const;
    QString geminiAPIKey() const;
    // Stores the trimmed key (or removes it when blank) and emits changed() on success.
    [[nodiscard]] SecretResult setOpenAIAPIKey(const QString &key);
    [[nodiscard]] SecretResult setGeminiAPIKey(const QString &key);
    // As above, but nothing when the trimmed key equals the stored one (a missing or
    // unreadable secret counts as empty): then nothing is written or emitted.
    std::optional<SecretResult> setOpenAIAPIKeyIfChanged(const QString &key);
    std::optional<SecretResult> setGeminiAPIKeyIfChanged(const QString &key);

Q_SIGNALS:
    // After every assignment (but setFinderSnapshotGeneration), once the value is written.
    void changed();
    // After setTerminalFontSize, following changed(); carries the clamped size.
    void terminalFontSizeChanged(double size);

private:
    void write(const char *key, const QString &text);
    void writeAndPublish(const char *key, const QString &text);
    SecretResult storeAPIKey(const QString &key, const char *name);
    std::optional<SecretResult> storeAPIKeyIfChanged(const QString &key, const char *name);

    OrvPersistence &m_store;
    SecretStoring &m_secrets;
};

} // namespace orv
