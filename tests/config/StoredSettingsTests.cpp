// Every key of config.json with its default and the exact text a few values are stored
// as. Users' config.json files outlive any refactoring of the settings code, so these
// rows must never change.
#include "config/ConfigStore.h"

#include "platform/AppPaths.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"

using namespace orv;

namespace {

struct World {
    QTemporaryDir tmp;
    QString base() const { return tmp.filePath(QStringLiteral("OrvOperator")); }
    OrvPersistence persistence{base()};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};

    std::optional<QString> onDisk(const char *key) const
    {
        return OrvPersistence(base()).getConfig(QString::fromLatin1(key));
    }
};

struct Pin {
    const char *key;
    std::function<void(World &)> check;
};

template <typename T, typename Arg, typename W = std::decay_t<Arg>>
Pin pin(const char *key, T (ConfigStore::*get)() const, void (ConfigStore::*set)(Arg), T fallback,
        std::vector<std::pair<W, QString>> writes)
{
    return {key, [=](World &w) {
                EXPECT_EQ((w.config.*get)(), fallback) << "default";
                for (const auto &[value, text] : writes) {
                    (w.config.*set)(value);
                    EXPECT_EQ(w.onDisk(key), text);
                }
            }};
}

template <typename T>
Pin readOnlyPin(const char *key, T (ConfigStore::*get)() const, T fallback)
{
    return {key, [=](World &w) { EXPECT_EQ((w.config.*get)(), fallback) << "default"; }};
}

const QStringList kPasswordManagers = {
    QStringLiteral("com.apple.keychainaccess"), QStringLiteral("com.1password.1password"),
    QStringLiteral("com.agilebits.onepassword7"), QStringLiteral("com.bitwarden.desktop"),
    QStringLiteral("com.lastpass.LastPass")};
const std::set<FileAnalysisCategory> kAllCategories = {
    FileAnalysisCategory::image,        FileAnalysisCategory::pdf,         FileAnalysisCategory::word,
    FileAnalysisCategory::presentation, FileAnalysisCategory::spreadsheet, FileAnalysisCategory::otherDocument};
const QStringList kOddPaths = {QStringLiteral("/a b/c"), QStringLiteral("x\"y")};
const QString kOddPathsText = QStringLiteral(R"(["/a b/c","x\"y"])");

using S = QString;
using C = ConfigStore;

std::vector<Pin> pins()
{
    return {
        pin("defaultProvider", &C::defaultProvider, &C::setDefaultProvider, ProviderType::ollama,
            {{ProviderType::openAI, S("openAI")}, {ProviderType::gemini, S("gemini")}}),
        pin("ollamaModel", &C::ollamaModel, &C::setOllamaModel, S("qwen2.5-coder:7b"), {{S("m:1"), S("m:1")}, {S(), S()}}),
        pin("openAIModel", &C::openAIModel, &C::setOpenAIModel, S("gpt-5.5"), {{S("gpt-x"), S("gpt-x")}}),
        pin("geminiModel", &C::geminiModel, &C::setGeminiModel, S("gemini-2.5-pro"), {{S("g"), S("g")}}),
        pin("ollamaBaseURL", &C::ollamaBaseURL, &C::setOllamaBaseURL, S("http://127.0.0.1:11434"),
            {{S("http://h:1/"), S("http://h:1/")}}),
        pin("defaultApprovalMode", &C::defaultApprovalMode, &C::setDefaultApprovalMode, ApprovalMode::riskBased,
            {{ApprovalMode::autoAll, S("autoAll")}, {ApprovalMode::autoReadOnly, S("autoReadOnly")}}),
        pin("autonomyWritablePaths", &C::autonomyWritablePaths, &C::setAutonomyWritablePaths, QStringList(),
            {{kOddPaths, kOddPathsText}, {QStringList(), S("[]")}}),
        pin("sudoAutoAuthorize", &C::sudoAutoAuthorize, &C::setSudoAutoAuthorize, false,
            {{true, S("true")}, {false, S("false")}}),
        pin("mcpServers", &C::mcpServers, &C::setMcpServers, QList<MCPServerConfig>(),
            {{{MCPServerConfig{S("fs"), S("npx"), {S("-y")}, {{S("K"), S("V")}}, false}},
              S(R"([{"args":["-y"],"command":"npx","enabled":false,"env":{"K":"V"},"name":"fs"}])")},
             {{}, S("[]")}}),

        pin("defaultDirectory", &C::defaultDirectory, &C::setDefaultDirectory, AppPaths::homeDirectory(),
            {{S("/srv/x"), S("/srv/x")}, {S(), S()}}),
        pin("askDirectoryOnNewTab", &C::askDirectoryOnNewTab, &C::setAskDirectoryOnNewTab, false,
            {{true, S("true")}, {false, S("false")}}),
        pin("terminalFontSize", &C::terminalFontSize, &C::setTerminalFontSize, 13.0,
            {{14.6, S("15")}, {40.0, S("36")}, {7.2, S("8")}, {12.0, S("12")}}),
        pin("appearanceMode", &C::appearanceMode, &C::setAppearanceMode, AppearanceMode::system,
            {{AppearanceMode::dark, S("dark")}, {AppearanceMode::light, S("light")}}),
        pin("spotlightIndexingEnabled", &C::spotlightIndexingEnabled, &C::setSpotlightIndexingEnabled, true,
            {{false, S("false")}, {true, S("true")}}),
        pin("dockMenuEnabled", &C::dockMenuEnabled, &C::setDockMenuEnabled, true, {{false, S("false")}}),
        pin("dockAgentBadgeEnabled", &C::dockAgentBadgeEnabled, &C::setDockAgentBadgeEnabled, true,
            {{false, S("false")}}),
        pin("finderBadgesEnabled", &C::finderBadgesEnabled, &C::setFinderBadgesEnabled, true, {{false, S("false")}}),
        pin("finderWatchedRoots", &C::finderWatchedRoots, &C::setFinderWatchedRoots, QStringList(),
            {{kOddPaths, kOddPathsText}}),
        pin("finderSnapshotGeneration", &C::finderSnapshotGeneration, &C::setFinderSnapshotGeneration, qint64(0),
            {{qint64(42), S("42")}, {qint64(-1), S("-1")}}),
        pin("hotKeyEnabled", &C::hotKeyEnabled, &C::setHotKeyEnabled, false, {{true, S("true")}}),
        readOnlyPin("hotKeyCode", &C::hotKeyCode, qint64(50)),
        readOnlyPin("hotKeyModifiers", &C::hotKeyModifiers, qint64(262144)),
        pin("hotKeyHideOnFocusLost", &C::hotKeyHideOnFocusLost, &C::setHotKeyHideOnFocusLost, true,
            {{false, S("false")}}),
        pin("folderAutomationsEnabled", &C::folderAutomationsEnabled, &C::setFolderAutomationsEnabled, false,
            {{true, S("true")}}),
        pin("diskAnalyzerSkipDevDirs", &C::diskAnalyzerSkipDevDirs, &C::setDiskAnalyzerSkipDevDirs, true,
            {{false, S("false")}}),
        pin("whatsappEnabled", &C::whatsappEnabled, &C::setWhatsappEnabled, false, {{true, S("true")}}),

        pin("quickAssistEnabled", &C::quickAssistEnabled, &C::setQuickAssistEnabled, true, {{false, S("false")}}),
        pin("quickAssistKeyCode", &C::quickAssistKeyCode, &C::setQuickAssistKeyCode, qint64(40),
            {{qint64(7), S("7")}}),
        pin("quickAssistModifiers", &C::quickAssistModifiers, &C::setQuickAssistModifiers, qint64(1572864),
            {{qint64(0x40000), S("262144")}}),
        pin("ocrEnabled", &C::ocrEnabled, &C::setOcrEnabled, true, {{false, S("false")}, {true, S("true")}}),
        pin("ocrKeyCode", &C::ocrKeyCode, &C::setOcrKeyCode, qint64(31), {{qint64(3), S("3")}}),
        pin("ocrModifiers", &C::ocrModifiers, &C::setOcrModifiers, qint64(1310720), {{qint64(4), S("4")}}),
        pin("quickAssistIncludeScreenshot", &C::quickAssistIncludeScreenshot, &C::setQuickAssistIncludeScreenshot,
            true, {{false, S("false")}}),
        pin("quickAssistSensitiveGuard", &C::quickAssistSensitiveGuard, &C::setQuickAssistSensitiveGuard, true,
            {{false, S("false")}}),
        pin("quickAssistLearnPreferences", &C::quickAssistLearnPreferences, &C::setQuickAssistLearnPreferences,
            false, {{true, S("true")}}),
        pin("quickAssistMetricsEnabled", &C::quickAssistMetricsEnabled, &C::setQuickAssistMetricsEnabled, false,
            {{true, S("true")}}),
        pin("quickAssistContextChars", &C::quickAssistContextChars, &C::setQuickAssistContextChars, qint64(6000),
            {{qint64(-12), S("-12")}}),
        pin("quickAssistModel", &C::quickAssistModel, &C::setQuickAssistModel, std::optional<QString>(),
            {{S("m"), S("m")}, {std::nullopt, S()}}),
        pin("quickAssistProvider", &C::quickAssistProvider, &C::setQuickAssistProvider,
            std::optional<ProviderType>(), {{ProviderType::openAI, S("openAI")}, {std::nullopt, S()}}),
        pin("quickAssistDefaultAction", &C::quickAssistDefaultAction, &C::setQuickAssistDefaultAction,
            std::optional<QuickAssistAction>(),
            {{QuickAssistAction::translatePT, S("translatePT")}, {std::nullopt, S("none")}}),
        pin("quickAssistPanelFrame", &C::quickAssistPanelFrame, &C::setQuickAssistPanelFrame, std::optional<QString>(),
            {{S("{{0, 0}, {400, 300}}"), S("{{0, 0}, {400, 300}}")}}),

        pin("clipboardHistoryEnabled", &C::clipboardHistoryEnabled, &C::setClipboardHistoryEnabled, false,
            {{true, S("true")}}),
        pin("clipboardRetentionHours", &C::clipboardRetentionHours, &C::setClipboardRetentionHours, qint64(12),
            {{qint64(48), S("48")}, {qint64(0), S("0")}}),
        pin("clipboardExcludedApps", &C::clipboardExcludedApps, &C::setClipboardExcludedApps, kPasswordManagers,
            {{QStringList(), S("[]")}, {QStringList{S("a.b")}, S(R"(["a.b"])")}}),
        pin("memoryEnabled", &C::memoryEnabled, &C::setMemoryEnabled, true, {{false, S("false")}}),
        pin("memoryAutoCapture", &C::memoryAutoCapture, &C::setMemoryAutoCapture, true, {{false, S("false")}}),
        pin("referenceChatHistory", &C::referenceChatHistory, &C::setReferenceChatHistory, true,
            {{false, S("false")}}),
        pin("systemProfileEnabled", &C::systemProfileEnabled, &C::setSystemProfileEnabled, true,
            {{false, S("false")}}),
        pin("personalityStyle", &C::personalityStyle, &C::setPersonalityStyle, PersonalityStyle::direct,
            {{PersonalityStyle::technical, S("technical")}}),
        pin("customInstructions", &C::customInstructions, &C::setCustomInstructions, S(),
            {{S("seja breve\n/ok"), S("seja breve\n/ok")}}),
        pin("transcriptionEngine", &C::transcriptionEngine, &C::setTranscriptionEngine, TranscriptionEngine::openai,
            {{TranscriptionEngine::local, S("local")}, {TranscriptionEngine::openai, S("openai")}}),
        pin("localWhisperModel", &C::localWhisperModel, &C::setLocalWhisperModel, S("turbo"), {{S("small"), S("small")}}),
        pin("localWhisperVerify", &C::localWhisperVerify, &C::setLocalWhisperVerify, true, {{false, S("false")}}),

        pin("fileAnalysisProvider", &C::fileAnalysisProvider, &C::setFileAnalysisProvider, ProviderType::ollama,
            {{ProviderType::gemini, S("gemini")}}),
        pin("fileAnalysisModel", &C::fileAnalysisModel, &C::setFileAnalysisModel, S("qwen2.5-coder:7b"),
            {{S("m"), S("m")}, {S(), S()}}),
        pin("fileAnalysisDocumentDetail", &C::fileAnalysisDocumentDetail, &C::setFileAnalysisDocumentDetail,
            FileAnalysisDetail::detailed, {{FileAnalysisDetail::concise, S("concise")}}),
        pin("fileAnalysisImageDetail", &C::fileAnalysisImageDetail, &C::setFileAnalysisImageDetail,
            FileAnalysisDetail::deep, {{FileAnalysisDetail::detailed, S("detailed")}}),
        pin("fileAnalysisIncludeSourceText", &C::fileAnalysisIncludeSourceText, &C::setFileAnalysisIncludeSourceText,
            false, {{true, S("true")}}),
        pin("fileAnalysisAutoOpen", &C::fileAnalysisAutoOpen, &C::setFileAnalysisAutoOpen, true,
            {{false, S("false")}}),
        pin("fileAnalysisMaxSections", &C::fileAnalysisMaxSections, &C::setFileAnalysisMaxSections, qint64(0),
            {{qint64(3), S("3")}, {qint64(-3), S("-3")}}),
        pin("fileAnalysisEnabledCategories", &C::fileAnalysisEnabledCategories,
            &C::setFileAnalysisEnabledCategories, kAllCategories,
            {{kAllCategories, S(R"(["image","otherDocument","pdf","presentation","spreadsheet","word"])")},
             {{FileAnalysisCategory::word, FileAnalysisCategory::pdf}, S(R"(["pdf","word"])")},
             {{}, S("[]")}}),
    };
}

TEST(StoredSettings, EveryKeyKeepsItsDefaultAndStoredText)
{
    for (const Pin &p : pins()) {
        SCOPED_TRACE(p.key);
        World world;
        p.check(world);
    }
}

TEST(StoredSettings, ApiKeysStayInTheSecretStoreUnderTheirNames)
{
    World w;
    ASSERT_TRUE(w.config.setOpenAIAPIKey(QStringLiteral(" sk-1\n")).has_value());
    ASSERT_TRUE(w.config.setGeminiAPIKey(QStringLiteral("g-1")).has_value());
    EXPECT_EQ(w.secrets.items.value(QStringLiteral("openAIAPIKey")), QStringLiteral("sk-1"));
    EXPECT_EQ(w.secrets.items.value(QStringLiteral("geminiAPIKey")), QStringLiteral("g-1"));
    EXPECT_FALSE(QFileInfo::exists(w.base() + QStringLiteral("/config.json")));
}

} // namespace
