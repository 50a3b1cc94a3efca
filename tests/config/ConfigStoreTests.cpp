#include "config/ConfigStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace orv::ConfigKeys;

namespace {

class Settings : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString base() const { return tmp.filePath(QStringLiteral("OrvOperator")); }
    OrvPersistence persistence{base()};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};

    void put(const char *key, const QString &text) { persistence.setConfig(QString::fromLatin1(key), text); }
    // What a fresh load of config.json holds for the key: proves the file was written.
    std::optional<QString> onDisk(const char *key) const
    {
        return OrvPersistence(base()).getConfig(QString::fromLatin1(key));
    }
};

const std::set<FileAnalysisCategory> kAllCategories = {
    FileAnalysisCategory::image,        FileAnalysisCategory::pdf,         FileAnalysisCategory::word,
    FileAnalysisCategory::presentation, FileAnalysisCategory::spreadsheet, FileAnalysisCategory::otherDocument};

TEST_F(Settings, EmptyConfigReadsEveryDefault)
{
    EXPECT_EQ(config.defaultProvider(), ProviderType::ollama);
    EXPECT_EQ(config.ollamaModel(), QStringLiteral("qwen2.5-coder:7b"));
    EXPECT_EQ(config.openAIModel(), QStringLiteral("gpt-5.5"));
    EXPECT_EQ(config.geminiModel(), QStringLiteral("gemini-2.5-pro"));
    EXPECT_EQ(config.ollamaBaseURL(), QStringLiteral("http://127.0.0.1:11434"));
    EXPECT_EQ(config.defaultApprovalMode(), ApprovalMode::riskBased);
    EXPECT_EQ(config.autonomyWritablePaths(), QStringList());
    EXPECT_FALSE(config.sudoAutoAuthorize());
    EXPECT_TRUE(config.mcpServers().isEmpty());

    EXPECT_EQ(config.defaultDirectory(), AppPaths::homeDirectory());
    EXPECT_FALSE(config.askDirectoryOnNewTab());
    EXPECT_EQ(config.terminalFontSize(), 13.0);
    EXPECT_EQ(config.appearanceMode(), AppearanceMode::system);
    EXPECT_TRUE(config.spotlightIndexingEnabled());
    EXPECT_TRUE(config.dockMenuEnabled());
    EXPECT_TRUE(config.dockAgentBadgeEnabled());
    EXPECT_TRUE(config.finderBadgesEnabled());
    EXPECT_EQ(config.finderWatchedRoots(), QStringList());
    EXPECT_EQ(config.finderSnapshotGeneration(), 0);
    EXPECT_FALSE(config.hotKeyEnabled());
    EXPECT_EQ(config.hotKeyCode(), 50);
    EXPECT_EQ(config.hotKeyModifiers(), 262144);
    EXPECT_TRUE(config.hotKeyHideOnFocusLost());
    EXPECT_FALSE(config.folderAutomationsEnabled());
    EXPECT_TRUE(config.diskAnalyzerSkipDevDirs());
    EXPECT_FALSE(config.whatsappEnabled());

    EXPECT_TRUE(config.quickAssistEnabled());
    EXPECT_EQ(config.quickAssistKeyCode(), 40);
    EXPECT_EQ(config.quickAssistModifiers(), 1572864);
    EXPECT_TRUE(config.ocrEnabled());
    EXPECT_EQ(config.ocrKeyCode(), 31);
    EXPECT_EQ(config.ocrModifiers(), 1310720);
    EXPECT_TRUE(config.quickAssistIncludeScreenshot());
    EXPECT_TRUE(config.quickAssistSensitiveGuard());
    EXPECT_FALSE(config.quickAssistLearnPreferences());
    EXPECT_FALSE(config.quickAssistMetricsEnabled());
    EXPECT_EQ(config.quickAssistContextChars(), 6000);
    EXPECT_EQ(config.quickAssistModel(), std::nullopt);
    EXPECT_EQ(config.quickAssistProvider(), std::nullopt);
    EXPECT_EQ(config.quickAssistDefaultAction(), std::nullopt);
    EXPECT_EQ(config.quickAssistPanelFrame(), std::nullopt);

    EXPECT_FALSE(config.clipboardHistoryEnabled());
    EXPECT_EQ(config.clipboardRetentionHours(), 12);
    EXPECT_EQ(config.clipboardExcludedApps(),
              (QStringList{QStringLiteral("com.apple.keychainaccess"), QStringLiteral("com.1password.1password"),
                           QStringLiteral("com.agilebits.onepassword7"), QStringLiteral("com.bitwarden.desktop"),
                           QStringLiteral("com.lastpass.LastPass")}));
    EXPECT_TRUE(config.memoryEnabled());
    EXPECT_TRUE(config.memoryAutoCapture());
    EXPECT_TRUE(config.referenceChatHistory());
    EXPECT_TRUE(config.systemProfileEnabled());
    EXPECT_EQ(config.personalityStyle(), PersonalityStyle::direct);
    EXPECT_EQ(config.customInstructions(), QString());
    EXPECT_EQ(config.transcriptionEngine(), TranscriptionEngine::openai);
    EXPECT_EQ(config.localWhisperModel(), QStringLiteral("turbo"));
    EXPECT_TRUE(config.localWhisperVerify());

    EXPECT_EQ(config.fileAnalysisProvider(), ProviderType::ollama);
    EXPECT_EQ(config.fileAnalysisModel(), QStringLiteral("qwen2.5-coder:7b"));
    EXPECT_EQ(config.fileAnalysisDocumentDetail(), FileAnalysisDetail::detailed);
    EXPECT_EQ(config.fileAnalysisImageDetail(), FileAnalysisDetail::deep);
    EXPECT_FALSE(config.fileAnalysisIncludeSourceText());
    EXPECT_TRUE(config.fileAnalysisAutoOpen());
    EXPECT_EQ(config.fileAnalysisMaxSections(), 0);
    EXPECT_EQ(config.fileAnalysisEnabledCategories(), kAllCategories);

    EXPECT_EQ(config.openAIAPIKey(), QString());
    EXPECT_EQ(config.geminiAPIKey(), QString());
}

struct BoolCase {
    const char *name;
    const char *key;
    QString stored;
    bool (ConfigStore::*read)() const;
    bool expected;
};

TEST_F(Settings, BooleansHonourOnlyTheExactWordThatLeavesTheDefault)
{
    const BoolCase cases[] = {
        {"ocr_yes_is_off", kOcrEnabled, QStringLiteral("yes"), &ConfigStore::ocrEnabled, false},
        {"ocr_upper_case_true_is_off", kOcrEnabled, QStringLiteral("TRUE"), &ConfigStore::ocrEnabled, false},
        {"ocr_empty_is_off", kOcrEnabled, QString(), &ConfigStore::ocrEnabled, false},
        {"ocr_true_is_on", kOcrEnabled, QStringLiteral("true"), &ConfigStore::ocrEnabled, true},
        {"default_true_yes_stays_on", kDockMenuEnabled, QStringLiteral("yes"), &ConfigStore::dockMenuEnabled, true},
        {"default_true_upper_false_stays_on", kDockMenuEnabled, QStringLiteral("FALSE"),
         &ConfigStore::dockMenuEnabled, true},
        {"default_true_false_is_off", kDockMenuEnabled, QStringLiteral("false"), &ConfigStore::dockMenuEnabled,
         false},
        {"default_false_yes_stays_off", kSudoAutoAuthorize, QStringLiteral("yes"), &ConfigStore::sudoAutoAuthorize,
         false},
        {"default_false_upper_true_stays_off", kSudoAutoAuthorize, QStringLiteral("TRUE"),
         &ConfigStore::sudoAutoAuthorize, false},
        {"default_false_padded_true_stays_off", kSudoAutoAuthorize, QStringLiteral(" true"),
         &ConfigStore::sudoAutoAuthorize, false},
        {"default_false_true_is_on", kSudoAutoAuthorize, QStringLiteral("true"), &ConfigStore::sudoAutoAuthorize,
         true},
    };
    for (const BoolCase &c : cases) {
        SCOPED_TRACE(c.name);
        put(c.key, c.stored);
        EXPECT_EQ((config.*c.read)(), c.expected);
    }
}

struct IntegerCase {
    const char *name;
    const char *key;
    QString stored;
    qint64 (ConfigStore::*read)() const;
    qint64 expected;
};

TEST_F(Settings, IntegersAcceptOnlyASignAndAsciiDigits)
{
    constexpr auto chars = &ConfigStore::quickAssistContextChars;
    const IntegerCase cases[] = {
        {"leading_zeros", kQuickAssistContextChars, QStringLiteral("007"), chars, 7},
        {"plus_sign", kQuickAssistContextChars, QStringLiteral("+7"), chars, 7},
        {"minus_sign", kQuickAssistContextChars, QStringLiteral("-7"), chars, -7},
        {"largest", kQuickAssistContextChars, QStringLiteral("9223372036854775807"), chars,
         std::numeric_limits<qint64>::max()},
        {"leading_blank", kQuickAssistContextChars, QStringLiteral(" 7"), chars, 6000},
        {"trailing_blank", kQuickAssistContextChars, QStringLiteral("7 "), chars, 6000},
        {"fraction", kQuickAssistContextChars, QStringLiteral("7.0"), chars, 6000},
        {"thousands_separator", kQuickAssistContextChars, QStringLiteral("1,000"), chars, 6000},
        {"empty", kQuickAssistContextChars, QString(), chars, 6000},
        {"sign_alone", kQuickAssistContextChars, QStringLiteral("+"), chars, 6000},
        {"two_signs", kQuickAssistContextChars, QStringLiteral("--7"), chars, 6000},
        {"hexadecimal", kQuickAssistContextChars, QStringLiteral("0x1F"), chars, 6000},
        {"overflow", kQuickAssistContextChars, QStringLiteral("9223372036854775808"), chars, 6000},
        {"non_ascii_digit", kQuickAssistContextChars, QStringLiteral("\u0663"), chars, 6000},
        {"retention_zero_reads_one", kClipboardRetentionHours, QStringLiteral("0"),
         &ConfigStore::clipboardRetentionHours, 1},
        {"retention_negative_reads_one", kClipboardRetentionHours, QStringLiteral("-5"),
         &ConfigStore::clipboardRetentionHours, 1},
        {"retention_word_reads_default", kClipboardRetentionHours, QStringLiteral("abc"),
         &ConfigStore::clipboardRetentionHours, 12},
        {"retention_kept", kClipboardRetentionHours, QStringLiteral("48"), &ConfigStore::clipboardRetentionHours, 48},
        {"sections_negative_reads_zero", kFileAnalysisMaxSections, QStringLiteral("-3"),
         &ConfigStore::fileAnalysisMaxSections, 0},
        {"sections_kept", kFileAnalysisMaxSections, QStringLiteral("4"), &ConfigStore::fileAnalysisMaxSections, 4},
        {"hot_key_word_reads_default", kHotKeyCode, QStringLiteral("grave"), &ConfigStore::hotKeyCode, 50},
    };
    for (const IntegerCase &c : cases) {
        SCOPED_TRACE(c.name);
        put(c.key, c.stored);
        EXPECT_EQ((config.*c.read)(), c.expected);
    }
}

TEST_F(Settings, FontSizeReadsAWholeDecimalTextWithoutARange)
{
    const std::pair<QString, double> cases[] = {
        {QStringLiteral("14.5"), 14.5}, {QStringLiteral("1.45e1"), 14.5}, {QStringLiteral("5."), 5.0},
        {QStringLiteral(".5"), 0.5},    {QStringLiteral("40"), 40.0},     {QStringLiteral("-3"), -3.0},
        {QStringLiteral(" 14"), 13.0},  {QStringLiteral("14 "), 13.0},    {QStringLiteral("14,5"), 13.0},
        {QString(), 13.0},              {QStringLiteral("."), 13.0},      {QStringLiteral("e5"), 13.0},
        {QStringLiteral("1e"), 13.0},   {QStringLiteral("nan"), 13.0},    {QStringLiteral("inf"), 13.0},
        {QStringLiteral("1e999"), 13.0}, {QStringLiteral("0x10"), 13.0},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.toStdString());
        put(kTerminalFontSize, stored);
        EXPECT_EQ(config.terminalFontSize(), expected);
    }
}

TEST_F(Settings, EnumerationsMatchRawValuesExactly)
{
    put(kDefaultProvider, QStringLiteral("OpenAI"));
    EXPECT_EQ(config.defaultProvider(), ProviderType::ollama);
    put(kDefaultProvider, QStringLiteral("gemini"));
    EXPECT_EQ(config.defaultProvider(), ProviderType::gemini);
    put(kDefaultApprovalMode, QStringLiteral("autoall"));
    EXPECT_EQ(config.defaultApprovalMode(), ApprovalMode::riskBased);
    put(kDefaultApprovalMode, QStringLiteral("manualOnly"));
    EXPECT_EQ(config.defaultApprovalMode(), ApprovalMode::manualOnly);
    put(kTranscriptionEngine, QStringLiteral("Local"));
    EXPECT_EQ(config.transcriptionEngine(), TranscriptionEngine::openai);
    put(kTranscriptionEngine, QStringLiteral("local"));
    EXPECT_EQ(config.transcriptionEngine(), TranscriptionEngine::local);
    put(kPersonalityStyle, QStringLiteral("friendly"));
    EXPECT_EQ(config.personalityStyle(), PersonalityStyle::friendly);
    put(kFileAnalysisImageDetail, QStringLiteral("Concise"));
    EXPECT_EQ(config.fileAnalysisImageDetail(), FileAnalysisDetail::deep);

    put(kQuickAssistProvider, QStringLiteral("Gemini"));
    EXPECT_EQ(config.quickAssistProvider(), std::nullopt);
    put(kQuickAssistProvider, QStringLiteral("openAI"));
    EXPECT_EQ(config.quickAssistProvider(), ProviderType::openAI);
    put(kQuickAssistDefaultAction, QStringLiteral("none"));
    EXPECT_EQ(config.quickAssistDefaultAction(), std::nullopt);
    put(kQuickAssistDefaultAction, QStringLiteral("Fix"));
    EXPECT_EQ(config.quickAssistDefaultAction(), std::nullopt);
    put(kQuickAssistDefaultAction, QStringLiteral("translatePT"));
    EXPECT_EQ(config.quickAssistDefaultAction(), QuickAssistAction::translatePT);
}

TEST_F(Settings, StoredEmptyTextIsKeptUnlessTheSettingTreatsItAsMissing)
{
    for (const char *key : {kOllamaModel, kDefaultDirectory, kQuickAssistPanelFrame, kQuickAssistModel,
                            kQuickAssistProvider, kLocalWhisperModel})
        put(key, QString());
    EXPECT_EQ(config.ollamaModel(), QString());
    EXPECT_EQ(config.defaultDirectory(), QString()); // not the home folder
    EXPECT_EQ(config.localWhisperModel(), QString());
    EXPECT_EQ(config.quickAssistPanelFrame(), QString());
    EXPECT_EQ(config.quickAssistModel(), std::nullopt);
    EXPECT_EQ(config.quickAssistProvider(), std::nullopt);
}

TEST_F(Settings, TextListsFallBackOnlyWhenMissingEmptyOrUndecodable)
{
    const QStringList fallback = config.clipboardExcludedApps();
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("[]"), {}},
        {QStringLiteral(R"(["a","b\/c"])"), {QStringLiteral("a"), QStringLiteral("b/c")}},
        {QString(), fallback},
        {QStringLiteral("com.example"), fallback},
        {QStringLiteral("[1]"), fallback},
        {QStringLiteral(R"({"a":"b"})"), fallback},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.toStdString());
        put(kClipboardExcludedApps, stored);
        EXPECT_EQ(config.clipboardExcludedApps(), expected);
    }
    put(kAutonomyWritablePaths, QStringLiteral(R"(["/srv/app"])"));
    EXPECT_EQ(config.autonomyWritablePaths(), QStringList{QStringLiteral("/srv/app")});
    put(kFinderWatchedRoots, QStringLiteral("[oops"));
    EXPECT_EQ(config.finderWatchedRoots(), QStringList());
}

TEST_F(Settings, McpServersReadAsEmptyWhenAnyPartIsMalformed)
{
    put(kMcpServers, QStringLiteral(R"([{"name":"fs","command":"npx","args":["-y"],"env":{"K":"V"},"enabled":false}])"));
    ASSERT_EQ(config.mcpServers().size(), 1);
    EXPECT_EQ(config.mcpServers().first(),
              (MCPServerConfig{QStringLiteral("fs"), QStringLiteral("npx"), {QStringLiteral("-y")},
                               {{QStringLiteral("K"), QStringLiteral("V")}}, false}));
    for (const QString &stored : {QString(), QStringLiteral("["), QStringLiteral("{}"),
                                  QStringLiteral(R"([{"name":"fs","command":"npx","args":[],"env":{}}])")}) {
        SCOPED_TRACE(stored.toStdString());
        put(kMcpServers, stored);
        EXPECT_TRUE(config.mcpServers().isEmpty());
    }
}

TEST_F(Settings, FileAnalysisCategoriesKeepKnownNamesOnly)
{
    const std::pair<QString, std::set<FileAnalysisCategory>> cases[] = {
        {QStringLiteral(R"(["pdf","slides"])"), {FileAnalysisCategory::pdf}},
        {QStringLiteral("[]"), {}},
        {QStringLiteral("pdf"), kAllCategories},
        {QString(), kAllCategories},
        {QStringLiteral(R"(["pdf",3])"), kAllCategories},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.toStdString());
        put(kFileAnalysisEnabledCategories, stored);
        EXPECT_EQ(config.fileAnalysisEnabledCategories(), expected);
    }
}

TEST_F(Settings, FileAnalysisProviderAndModelFallBackThroughTheDefaults)
{
    put(kDefaultProvider, QStringLiteral("gemini"));
    EXPECT_EQ(config.fileAnalysisProvider(), ProviderType::gemini);
    EXPECT_EQ(config.fileAnalysisModel(), QStringLiteral("gemini-2.5-pro"));
    put(kGeminiModel, QStringLiteral("gemini-flash"));
    EXPECT_EQ(config.fileAnalysisModel(), QStringLiteral("gemini-flash"));
    put(kGeminiModel, QString());
    EXPECT_EQ(config.fileAnalysisModel(), QString()); // a present empty model stays empty

    put(kFileAnalysisProvider, QStringLiteral("OpenAI")); // wrong case: not a provider
    EXPECT_EQ(config.fileAnalysisProvider(), ProviderType::gemini);
    put(kFileAnalysisProvider, QStringLiteral("openAI"));
    EXPECT_EQ(config.fileAnalysisProvider(), ProviderType::openAI);
    EXPECT_EQ(config.fileAnalysisModel(), QStringLiteral("gpt-5.5"));

    put(kFileAnalysisModel, QString());
    EXPECT_EQ(config.fileAnalysisModel(), QStringLiteral("gpt-5.5"));
    put(kFileAnalysisModel, QStringLiteral("gpt-4o"));
    EXPECT_EQ(config.fileAnalysisModel(), QStringLiteral("gpt-4o"));
}

struct WriteCase {
    const char *name;
    std::function<void(ConfigStore &)> assign;
    const char *key;
    QString expected;
};

TEST_F(Settings, SettersWriteTheStoredForm)
{
    const WriteCase cases[] = {
        {"font_rounded", [](ConfigStore &c) { c.setTerminalFontSize(14.6); }, kTerminalFontSize, "15"},
        {"font_clamped_high", [](ConfigStore &c) { c.setTerminalFontSize(40); }, kTerminalFontSize, "36"},
        {"font_clamped_low", [](ConfigStore &c) { c.setTerminalFontSize(7.2); }, kTerminalFontSize, "8"},
        {"boolean_on", [](ConfigStore &c) { c.setSudoAutoAuthorize(true); }, kSudoAutoAuthorize, "true"},
        {"boolean_off", [](ConfigStore &c) { c.setOcrEnabled(false); }, kOcrEnabled, "false"},
        {"integer", [](ConfigStore &c) { c.setQuickAssistContextChars(-12); }, kQuickAssistContextChars, "-12"},
        {"generation", [](ConfigStore &c) { c.setFinderSnapshotGeneration(42); }, kFinderSnapshotGeneration,
         "42"},
        {"enumeration",
         [](ConfigStore &c) { c.setDefaultApprovalMode(ApprovalMode::autoReadOnly); }, kDefaultApprovalMode,
         "autoReadOnly"},
        {"no_quick_assist_model", [](ConfigStore &c) { c.setQuickAssistModel(std::nullopt); }, kQuickAssistModel,
         ""},
        {"no_quick_assist_provider", [](ConfigStore &c) { c.setQuickAssistProvider(std::nullopt); },
         kQuickAssistProvider, ""},
        {"no_quick_assist_action", [](ConfigStore &c) { c.setQuickAssistDefaultAction(std::nullopt); },
         kQuickAssistDefaultAction, "none"},
        {"text_list",
         [](ConfigStore &c) { c.setFinderWatchedRoots({QStringLiteral("/a b/c"), QStringLiteral("x\"y")}); },
         kFinderWatchedRoots, R"(["/a b/c","x\"y"])"},
        {"empty_list", [](ConfigStore &c) { c.setClipboardExcludedApps({}); }, kClipboardExcludedApps, "[]"},
        {"all_categories_sorted", [](ConfigStore &c) { c.setFileAnalysisEnabledCategories(kAllCategories); },
         kFileAnalysisEnabledCategories, R"(["image","otherDocument","pdf","presentation","spreadsheet","word"])"},
        {"no_category", [](ConfigStore &c) { c.setFileAnalysisEnabledCategories({}); },
         kFileAnalysisEnabledCategories, "[]"},
        {"mcp_servers",
         [](ConfigStore &c) {
             c.setMcpServers({MCPServerConfig{QStringLiteral("fs"), QStringLiteral("npx"), {QStringLiteral("-y")},
                                              {{QStringLiteral("K"), QStringLiteral("V")}}, true}});
         },
         kMcpServers, R"([{"args":["-y"],"command":"npx","enabled":true,"env":{"K":"V"},"name":"fs"}])"},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.assign(config);
        EXPECT_EQ(onDisk(c.key), c.expected);
    }
    // The "none" forms read back as none.
    EXPECT_EQ(config.quickAssistModel(), std::nullopt);
    EXPECT_EQ(config.quickAssistProvider(), std::nullopt);
    EXPECT_EQ(config.quickAssistDefaultAction(), std::nullopt);
    EXPECT_EQ(config.fileAnalysisEnabledCategories(), std::set<FileAnalysisCategory>{});
    EXPECT_EQ(config.mcpServers().size(), 1);
}

TEST_F(Settings, EveryAssignmentPublishesOnceExceptTheSnapshotGeneration)
{
    const std::function<void(ConfigStore &)> setters[] = {
        [](ConfigStore &c) { c.setDefaultProvider(ProviderType::gemini); },
        [](ConfigStore &c) { c.setOllamaModel(QStringLiteral("m")); },
        [](ConfigStore &c) { c.setOpenAIModel(QStringLiteral("m")); },
        [](ConfigStore &c) { c.setGeminiModel(QStringLiteral("m")); },
        [](ConfigStore &c) { c.setOllamaBaseURL(QStringLiteral("http://127.0.0.1:1")); },
        [](ConfigStore &c) { c.setDefaultApprovalMode(ApprovalMode::alwaysAsk); },
        [](ConfigStore &c) { c.setAutonomyWritablePaths({QStringLiteral("/tmp")}); },
        [](ConfigStore &c) { c.setSudoAutoAuthorize(true); },
        [](ConfigStore &c) { c.setMcpServers({}); },
        [](ConfigStore &c) { c.setDefaultDirectory(QStringLiteral("/tmp")); },
        [](ConfigStore &c) { c.setAskDirectoryOnNewTab(true); },
        [](ConfigStore &c) { c.setTerminalFontSize(20); },
        [](ConfigStore &c) { c.setAppearanceMode(AppearanceMode::dark); },
        [](ConfigStore &c) { c.setSpotlightIndexingEnabled(false); },
        [](ConfigStore &c) { c.setDockMenuEnabled(false); },
        [](ConfigStore &c) { c.setDockAgentBadgeEnabled(false); },
        [](ConfigStore &c) { c.setFinderBadgesEnabled(false); },
        [](ConfigStore &c) { c.setFinderWatchedRoots({}); },
        [](ConfigStore &c) { c.setHotKeyEnabled(true); },
        [](ConfigStore &c) { c.setHotKeyHideOnFocusLost(false); },
        [](ConfigStore &c) { c.setFolderAutomationsEnabled(true); },
        [](ConfigStore &c) { c.setDiskAnalyzerSkipDevDirs(false); },
        [](ConfigStore &c) { c.setWhatsappEnabled(true); },
        [](ConfigStore &c) { c.setQuickAssistEnabled(false); },
        [](ConfigStore &c) { c.setQuickAssistKeyCode(1); },
        [](ConfigStore &c) { c.setQuickAssistModifiers(2); },
        [](ConfigStore &c) { c.setOcrEnabled(false); },
        [](ConfigStore &c) { c.setOcrKeyCode(3); },
        [](ConfigStore &c) { c.setOcrModifiers(4); },
        [](ConfigStore &c) { c.setQuickAssistIncludeScreenshot(false); },
        [](ConfigStore &c) { c.setQuickAssistSensitiveGuard(false); },
        [](ConfigStore &c) { c.setQuickAssistLearnPreferences(true); },
        [](ConfigStore &c) { c.setQuickAssistMetricsEnabled(true); },
        [](ConfigStore &c) { c.setQuickAssistContextChars(100); },
        [](ConfigStore &c) { c.setQuickAssistModel(QStringLiteral("m")); },
        [](ConfigStore &c) { c.setQuickAssistProvider(ProviderType::openAI); },
        [](ConfigStore &c) { c.setQuickAssistDefaultAction(QuickAssistAction::fix); },
        [](ConfigStore &c) { c.setQuickAssistPanelFrame(QStringLiteral("{{0, 0}, {400, 300}}")); },
        [](ConfigStore &c) { c.setClipboardHistoryEnabled(true); },
        [](ConfigStore &c) { c.setClipboardRetentionHours(24); },
        [](ConfigStore &c) { c.setClipboardExcludedApps({}); },
        [](ConfigStore &c) { c.setMemoryEnabled(false); },
        [](ConfigStore &c) { c.setMemoryAutoCapture(false); },
        [](ConfigStore &c) { c.setReferenceChatHistory(false); },
        [](ConfigStore &c) { c.setSystemProfileEnabled(false); },
        [](ConfigStore &c) { c.setPersonalityStyle(PersonalityStyle::technical); },
        [](ConfigStore &c) { c.setCustomInstructions(QStringLiteral("seja breve")); },
        [](ConfigStore &c) { c.setTranscriptionEngine(TranscriptionEngine::local); },
        [](ConfigStore &c) { c.setLocalWhisperModel(QStringLiteral("small")); },
        [](ConfigStore &c) { c.setLocalWhisperVerify(false); },
        [](ConfigStore &c) { c.setFileAnalysisProvider(ProviderType::gemini); },
        [](ConfigStore &c) { c.setFileAnalysisModel(QStringLiteral("m")); },
        [](ConfigStore &c) { c.setFileAnalysisDocumentDetail(FileAnalysisDetail::concise); },
        [](ConfigStore &c) { c.setFileAnalysisImageDetail(FileAnalysisDetail::concise); },
        [](ConfigStore &c) { c.setFileAnalysisIncludeSourceText(true); },
        [](ConfigStore &c) { c.setFileAnalysisAutoOpen(false); },
        [](ConfigStore &c) { c.setFileAnalysisMaxSections(3); },
        [](ConfigStore &c) { c.setFileAnalysisEnabledCategories({FileAnalysisCategory::pdf}); },
    };
    QSignalSpy spy(&config, &ConfigStore::changed);
    for (std::size_t i = 0; i < std::size(setters); ++i) {
        SCOPED_TRACE(i);
        setters[i](config);
        EXPECT_EQ(spy.size(), qsizetype(i + 1));
    }
    config.setFinderSnapshotGeneration(7);
    EXPECT_EQ(spy.size(), qsizetype(std::size(setters)));
    EXPECT_EQ(config.finderSnapshotGeneration(), 7);
}

// Observers re-read on the signal, so the value must already be in memory and on disk.
TEST_F(Settings, ChangeIsPublishedAfterTheFileIsWritten)
{
    std::optional<ProviderType> seen;
    std::optional<QString> seenOnDisk;
    QObject::connect(&config, &ConfigStore::changed, &config, [&] {
        seen = config.defaultProvider();
        seenOnDisk = onDisk(kDefaultProvider);
    });
    config.setDefaultProvider(ProviderType::gemini);
    EXPECT_EQ(seen, ProviderType::gemini);
    EXPECT_EQ(seenOnDisk, QStringLiteral("gemini"));
}

TEST_F(Settings, FontSizeIsClampedAndAnnouncedAfterTheChange)
{
    QStringList events;
    QObject::connect(&config, &ConfigStore::changed, &config, [&] { events << QStringLiteral("changed"); });
    QObject::connect(&config, &ConfigStore::terminalFontSizeChanged, &config,
                     [&](double size) { events << QStringLiteral("font %1").arg(size); });
    config.setTerminalFontSize(40);
    config.setTerminalFontSize(7.2);
    config.setTerminalFontSize(14.6); // the clamped size travels; the file holds it rounded
    EXPECT_EQ(events, (QStringList{QStringLiteral("changed"), QStringLiteral("font 36"), QStringLiteral("changed"),
                                   QStringLiteral("font 8"), QStringLiteral("changed"), QStringLiteral("font 14.6")}));
    EXPECT_EQ(config.terminalFontSize(), 15.0);
}

// A config.json that failed to load stays untouched; the setter still publishes and the
// value holds for the run.
TEST_F(Settings, UnwritableConfigStillPublishesAndKeepsTheValueForTheRun)
{
    QDir().mkpath(base());
    const QString file = base() + QStringLiteral("/config.json");
    const QByteArray original = R"({"terminalFontSize": 14})";
    ASSERT_TRUE(writeFileAtomically(file, original).has_value());
    OrvPersistence broken(base());
    ConfigStore store(broken, secrets);
    QSignalSpy spy(&store, &ConfigStore::changed);
    store.setWhatsappEnabled(true);
    EXPECT_EQ(spy.size(), 1);
    EXPECT_TRUE(store.whatsappEnabled());
    EXPECT_EQ(*readWholeFile(file), original);
}

TEST_F(Settings, ApiKeysAreWrittenOnlyWhenTheTrimmedTextChanges)
{
    const QString openAI = QString::fromLatin1(kOpenAIAPIKey);
    const QString gemini = QString::fromLatin1(kGeminiAPIKey);
    QSignalSpy spy(&config, &ConfigStore::changed);

    auto result = config.setOpenAIAPIKeyIfChanged(QStringLiteral("  sk-1 \n"));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->has_value());
    EXPECT_EQ(secrets.items.value(openAI), QStringLiteral("sk-1"));
    EXPECT_EQ(config.openAIAPIKey(), QStringLiteral("sk-1"));
    EXPECT_EQ(spy.size(), 1);
    EXPECT_FALSE(QFile::exists(base() + QStringLiteral("/config.json"))); // never in config.json

    const int writes = secrets.writeCount;
    EXPECT_EQ(config.setOpenAIAPIKeyIfChanged(QStringLiteral("\tsk-1  ")), std::nullopt);
    EXPECT_EQ(secrets.writeCount, writes);
    EXPECT_EQ(spy.size(), 1);

    result = config.setOpenAIAPIKeyIfChanged(QStringLiteral(" \n "));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->has_value());
    EXPECT_FALSE(secrets.items.contains(openAI));
    EXPECT_EQ(config.openAIAPIKey(), QString());
    EXPECT_EQ(spy.size(), 2);

    EXPECT_EQ(config.setOpenAIAPIKeyIfChanged(QString()), std::nullopt); // missing counts as empty

    ASSERT_TRUE(config.setGeminiAPIKeyIfChanged(QStringLiteral("g-1")).has_value());
    EXPECT_EQ(secrets.items.value(gemini), QStringLiteral("g-1"));
    EXPECT_FALSE(secrets.items.contains(openAI));
    EXPECT_EQ(spy.size(), 3);

    // Saving unconditionally writes and publishes even when nothing differs.
    EXPECT_TRUE(config.setGeminiAPIKey(QStringLiteral("g-1")).has_value());
    EXPECT_EQ(spy.size(), 4);
}

TEST_F(Settings, FailedOrUnreadableApiKeysPublishNothing)
{
    QSignalSpy spy(&config, &ConfigStore::changed);
    secrets.failingWrites.insert(QString::fromLatin1(kOpenAIAPIKey));
    const auto result = config.setOpenAIAPIKeyIfChanged(QStringLiteral("sk-2"));
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().key, QString::fromLatin1(kOpenAIAPIKey));
    EXPECT_EQ(config.openAIAPIKey(), QString());

    secrets.items.insert(QString::fromLatin1(kGeminiAPIKey), QStringLiteral("g-1"));
    secrets.failingReads.insert(QString::fromLatin1(kGeminiAPIKey));
    EXPECT_EQ(config.geminiAPIKey(), QString());
    EXPECT_EQ(config.setGeminiAPIKeyIfChanged(QStringLiteral("  ")), std::nullopt); // unreadable counts as empty
    EXPECT_EQ(spy.size(), 0);
}

} // namespace
