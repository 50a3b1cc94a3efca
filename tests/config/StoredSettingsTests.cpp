// Every key of config.json kept by the settings that config declares, with its
// default and the exact text a few values are stored as (see support/SettingPins.h).
#include "config/AgentSettings.h"
#include "config/ClipboardSettings.h"
#include "config/DiskSettings.h"
#include "config/GeneralSettings.h"
#include "config/IntegrationSettings.h"
#include "config/McpSettings.h"
#include "config/MediaSettings.h"
#include "config/MemorySettings.h"
#include "config/QuickAssistSettings.h"
#include "config/WhatsAppSettings.h"
#include "platform/AppPaths.h"

#include "support/SettingPins.h"

using namespace orv;
using namespace orv::test;

namespace {

// The default that clipboardExcludedApps is pinned to further down. It is spelled out here rather
// than taken from the setting, so adding, dropping or reordering an entry in the declared default
// fails the test: QStringList compares element by element, in order. A deliberate change to the
// default therefore has to be made in both places.
const QStringList kPasswordManagers = {
    QStringLiteral("com.apple.keychainaccess"), QStringLiteral("com.1password.1password"),
    QStringLiteral("com.agilebits.onepassword7"), QStringLiteral("com.bitwarden.desktop"),
    QStringLiteral("com.lastpass.LastPass")};
// Shared by autonomyWritablePaths and finderWatchedRoots, the two path lists pinned below. The
// first entry has a space, which would split it in any format that separates by blanks; the second
// has a double quote, which has to be escaped inside JSON text. The C++ escape in the second
// literal yields three characters, x, a quote and y.
const QStringList kOddPaths = {QStringLiteral("/a b/c"), QStringLiteral("x\"y")};
// The stored form of the list above: compact JSON, with no space after the comma, the slashes left
// unescaped and the quote escaped. In this raw literal the backslash is a real character of the
// stored text, so the second element is four characters between its quotes here, against three in
// the value itself. Keep both constants in step, since the rows compare one with the other.
const QString kOddPathsText = QStringLiteral(R"(["/a b/c","x\"y"])");

using S = QString;

// Each row ties a setting to its key, its default and pairs of a value with its stored text. Enums
// are stored by name, numbers in decimal and lists as JSON, with an empty list as []. An unset
// quickAssistDefaultAction is stored as the word none, which the other optional settings do not
// use. The key is pinned apart from the C++ name because the two can differ, as in
// recordingLastMode and recording.lastMode: renaming the variable is harmless, while changing the
// key leaves values saved under the old one unread.
TEST(StoredSettings, EveryKeyKeepsItsDefaultAndStoredText)
{
    // Some rows hold more than they show. The mcpServers text lists its keys alphabetically, as
    // QJsonObject does, and writes enabled even when false. 0x40000 must come out as 262144, in
    // decimal. The values -1 and -12 are stored with their sign, not raised to zero.
    // customInstructions keeps its line break and slash as they are, since a plain string is not
    // JSON encoded. The default of defaultDirectory is computed at run time, because it depends on
    // the user's home. The rows for hotKeyCode and hotKeyModifiers have no value pairs, so they
    // pin just key and default.
    checkPins({
        pin(Settings::defaultApprovalMode, "defaultApprovalMode", ApprovalMode::riskBased,
            {{ApprovalMode::autoAll, S("autoAll")}, {ApprovalMode::autoReadOnly, S("autoReadOnly")}}),
        pin(Settings::autonomyWritablePaths, "autonomyWritablePaths", QStringList(),
            {{kOddPaths, kOddPathsText}, {QStringList(), S("[]")}}),
        pin(Settings::sudoAutoAuthorize, "sudoAutoAuthorize", false,
            {{true, S("true")}, {false, S("false")}}),
        pin(Settings::mcpServers, "mcpServers", QList<MCPServerConfig>(),
            {{{MCPServerConfig{S("fs"), S("npx"), {S("-y")}, {{S("K"), S("V")}}, false}},
              S(R"([{"args":["-y"],"command":"npx","enabled":false,"env":{"K":"V"},"name":"fs"}])")},
             {{}, S("[]")}}),

        pin(Settings::defaultDirectory, "defaultDirectory", AppPaths::homeDirectory(),
            {{S("/srv/x"), S("/srv/x")}, {S(), S()}}),
        pin(Settings::askDirectoryOnNewTab, "askDirectoryOnNewTab", false,
            {{true, S("true")}, {false, S("false")}}),
        pin(Settings::appearanceMode, "appearanceMode", AppearanceMode::system,
            {{AppearanceMode::dark, S("dark")}, {AppearanceMode::light, S("light")}}),
        pin(Settings::spotlightIndexingEnabled, "spotlightIndexingEnabled", true,
            {{false, S("false")}, {true, S("true")}}),
        pin(Settings::dockMenuEnabled, "dockMenuEnabled", true, {{false, S("false")}}),
        pin(Settings::dockAgentBadgeEnabled, "dockAgentBadgeEnabled", true,
            {{false, S("false")}}),
        pin(Settings::finderBadgesEnabled, "finderBadgesEnabled", true, {{false, S("false")}}),
        pin(Settings::finderWatchedRoots, "finderWatchedRoots", QStringList(),
            {{kOddPaths, kOddPathsText}}),
        pin(Settings::finderSnapshotGeneration, "finderSnapshotGeneration", qint64(0),
            {{qint64(42), S("42")}, {qint64(-1), S("-1")}}, Announced::no),
        pin(Settings::hotKeyEnabled, "hotKeyEnabled", false, {{true, S("true")}}),
        pin(Settings::hotKeyCode, "hotKeyCode", qint64(50), {}),
        pin(Settings::hotKeyModifiers, "hotKeyModifiers", qint64(1048576), {}),
        pin(Settings::hotKeyHideOnFocusLost, "hotKeyHideOnFocusLost", true,
            {{false, S("false")}}),
        pin(Settings::diskAnalyzerSkipDevDirs, "diskAnalyzerSkipDevDirs", true,
            {{false, S("false")}}),
        pin(Settings::whatsappEnabled, "whatsappEnabled", false, {{true, S("true")}}),

        pin(Settings::quickAssistEnabled, "quickAssistEnabled", true, {{false, S("false")}}),
        pin(Settings::quickAssistKeyCode, "quickAssistKeyCode", qint64(40),
            {{qint64(7), S("7")}}),
        pin(Settings::quickAssistModifiers, "quickAssistModifiers", qint64(1572864),
            {{qint64(0x40000), S("262144")}}),
        pin(Settings::ocrEnabled, "ocrEnabled", true, {{false, S("false")}, {true, S("true")}}),
        pin(Settings::ocrKeyCode, "ocrKeyCode", qint64(31), {{qint64(3), S("3")}}),
        pin(Settings::ocrModifiers, "ocrModifiers", qint64(1310720), {{qint64(4), S("4")}}),
        pin(Settings::quickAssistIncludeScreenshot, "quickAssistIncludeScreenshot",
            true, {{false, S("false")}}),
        pin(Settings::quickAssistSensitiveGuard, "quickAssistSensitiveGuard", true,
            {{false, S("false")}}),
        pin(Settings::quickAssistLearnPreferences, "quickAssistLearnPreferences",
            false, {{true, S("true")}}),
        pin(Settings::quickAssistMetricsEnabled, "quickAssistMetricsEnabled", false,
            {{true, S("true")}}),
        pin(Settings::quickAssistContextChars, "quickAssistContextChars", qint64(6000),
            {{qint64(-12), S("-12")}}),
        pin(Settings::quickAssistModel, "quickAssistModel", std::optional<QString>(),
            {{S("m"), S("m")}, {std::nullopt, S()}}),
        pin(Settings::quickAssistProvider, "quickAssistProvider",
            std::optional<ProviderType>(), {{ProviderType::openAI, S("openAI")}, {std::nullopt, S()}}),
        pin(Settings::quickAssistDefaultAction, "quickAssistDefaultAction",
            std::optional<QuickAssistAction>(),
            {{QuickAssistAction::translatePT, S("translatePT")}, {std::nullopt, S("none")}}),
        pin(Settings::quickAssistPanelFrame, "quickAssistPanelFrame", std::optional<QString>(),
            {{S("{{0, 0}, {400, 300}}"), S("{{0, 0}, {400, 300}}")}}),

        pin(Settings::clipboardHistoryEnabled, "clipboardHistoryEnabled", false,
            {{true, S("true")}}),
        pin(Settings::clipboardRetentionHours, "clipboardRetentionHours", qint64(12),
            {{qint64(48), S("48")}, {qint64(0), S("0")}}),
        pin(Settings::clipboardExcludedApps, "clipboardExcludedApps", kPasswordManagers,
            {{QStringList(), S("[]")}, {QStringList{S("a.b")}, S(R"(["a.b"])")}}),
        pin(Settings::memoryEnabled, "memoryEnabled", true, {{false, S("false")}}),
        pin(Settings::memoryAutoCapture, "memoryAutoCapture", true, {{false, S("false")}}),
        pin(Settings::referenceChatHistory, "referenceChatHistory", true,
            {{false, S("false")}}),
        pin(Settings::systemProfileEnabled, "systemProfileEnabled", true,
            {{false, S("false")}}),
        pin(Settings::personalityStyle, "personalityStyle", PersonalityStyle::direct,
            {{PersonalityStyle::technical, S("technical")}}),
        pin(Settings::customInstructions, "customInstructions", S(),
            {{S("seja breve\n/ok"), S("seja breve\n/ok")}}),
        pin(Settings::transcriptionEngine, "transcriptionEngine", TranscriptionEngine::openai,
            {{TranscriptionEngine::local, S("local")}, {TranscriptionEngine::openai, S("openai")}}),
        pin(Settings::localWhisperModel, "localWhisperModel", S("turbo"), {{S("small"), S("small")}}),
        pin(Settings::localWhisperVerify, "localWhisperVerify", true, {{false, S("false")}}),

        pin(Settings::lastSeenReleaseNotesVersion, "lastSeenReleaseNotesVersion", std::optional<QString>(),
            {{S("2.1"), S("2.1")}}, Announced::no),
        pin(Settings::recordingLastMode, "recording.lastMode", std::optional<QString>(), {{S("screen"), S("screen")}},
            Announced::no),
        pin(Settings::recordingLastMicID, "recording.lastMicID", std::optional<QString>(), {{S("mic"), S("mic")}},
            Announced::no),
        pin(Settings::recordingLastOutputDir, "recording.lastOutputDir", std::optional<QString>(),
            {{S("/v"), S("/v")}}, Announced::no),
        pin(Settings::whisperInstalledVersion, "whisper.installed.version", std::optional<QString>(),
            {{S("1.0"), S("1.0")}}, Announced::no),
        pin(Settings::whatsAppInstalledBridgeVersion, "wa.installed.bridgeVersion", std::optional<QString>(),
            {{S("3"), S("3")}}, Announced::no),
    });
}

} // namespace
