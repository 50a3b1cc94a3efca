#include "config/ConfigStore.h"

#include "config/KeychainSecretStore.h"
#include "platform/AppPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace orv {

using namespace ConfigKeys;

namespace {

const QString kDefaultOllamaBaseURL = QStringLiteral("http://127.0.0.1:11434");
const QString kDefaultLocalWhisperModel = QStringLiteral("turbo");
const QString kNoQuickAssistAction = QStringLiteral("none");

// Password managers whose copies never enter the clipboard history.
const QStringList kDefaultClipboardExcludedApps = {
    QStringLiteral("com.apple.keychainaccess"), QStringLiteral("com.1password.1password"),
    QStringLiteral("com.agilebits.onepassword7"), QStringLiteral("com.bitwarden.desktop"),
    QStringLiteral("com.lastpass.LastPass")};

constexpr qint64 kDefaultHotKeyCode = 50;             // grave accent
constexpr qint64 kDefaultHotKeyModifiers = 0x40000;   // control
constexpr qint64 kDefaultQuickAssistKeyCode = 40;     // K
constexpr qint64 kDefaultQuickAssistModifiers = 0x180000; // option + command
constexpr qint64 kDefaultOcrKeyCode = 31;             // O
constexpr qint64 kDefaultOcrModifiers = 0x140000;     // control + command

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// An optional sign and ASCII digits only: no blanks, no fraction, no separators.
std::optional<qint64> parseInteger(const QString &text)
{
    qsizetype i = (text.startsWith(u'+') || text.startsWith(u'-')) ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    for (; i < text.size(); ++i) {
        if (!isAsciiDigit(text[i]))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10); // fails on overflow
    return ok ? std::optional(value) : std::nullopt;
}

// Decimal with a point and an optional exponent, making up the whole text. Words like
// "nan" or "inf" and values too large for a double are refused, so a setting never
// reads as something no setter could have written.
std::optional<double> parseReal(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && isAsciiDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QJsonArray> parseJsonArray(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

std::optional<QStringList> parseStringArray(const QString &text)
{
    const auto array = parseJsonArray(text);
    if (!array)
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &v : *array) {
        if (!v.isString())
            return std::nullopt;
        list.append(v.toString());
    }
    return list;
}

QString compactJson(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString rawText(const char *key)
{
    return QString::fromLatin1(key);
}

// The reading rules, each over one key of the store.
struct Reader {
    const OrvPersistence &store;

    std::optional<QString> text(const char *key) const { return store.getConfig(rawText(key)); }
    QString textOr(const char *key, const QString &fallback) const { return text(key).value_or(fallback); }
    bool defaultFalse(const char *key) const { return text(key) == QStringLiteral("true"); }
    bool defaultTrue(const char *key) const { return text(key) != QStringLiteral("false"); }

    qint64 integer(const char *key, qint64 fallback) const
    {
        const auto stored = text(key);
        return stored ? parseInteger(*stored).value_or(fallback) : fallback;
    }

    double real(const char *key, double fallback) const
    {
        const auto stored = text(key);
        return stored ? parseReal(*stored).value_or(fallback) : fallback;
    }

    template <typename E>
    E enumeration(const char *key, E fallback) const
    {
        const auto stored = text(key);
        return stored ? fromRawOr<E>(*stored, fallback) : fallback;
    }

    // Missing, empty and undecodable all give the default.
    QStringList list(const char *key, const QStringList &fallback) const
    {
        const auto stored = text(key);
        if (!stored || stored->isEmpty())
            return fallback;
        return parseStringArray(*stored).value_or(fallback);
    }

    QString modelOf(ProviderType provider) const
    {
        switch (provider) {
        case ProviderType::ollama: return textOr(kOllamaModel, ConfigStore::defaultModel(provider));
        case ProviderType::openAI: return textOr(kOpenAIModel, ConfigStore::defaultModel(provider));
        case ProviderType::gemini: return textOr(kGeminiModel, ConfigStore::defaultModel(provider));
        }
        return {};
    }
};

} // namespace

ConfigStore &ConfigStore::shared()
{
    static ConfigStore instance(OrvPersistence::shared(), KeychainSecretStore::shared());
    return instance;
}

QString ConfigStore::defaultModel(ProviderType provider)
{
    switch (provider) {
    case ProviderType::ollama:
        return QStringLiteral("qwen2.5-coder:7b");
    case ProviderType::openAI:
        return QStringLiteral("gpt-5.5");
    case ProviderType::gemini:
        return QStringLiteral("gemini-2.5-pro");
    }
    return {};
}

ConfigStore::ConfigStore(OrvPersistence &store, SecretStoring &secrets, QObject *parent)
    : QObject(parent), m_store(store), m_secrets(secrets)
{
}

ConfigStore::~ConfigStore() = default;

void ConfigStore::write(const char *key, const QString &text)
{
    m_store.setConfig(rawText(key), text);
}

// The write comes first so that an observer re-reading on changed() sees the new value.
void ConfigStore::writeAndPublish(const char *key, const QString &text)
{
    write(key, text);
    Q_EMIT changed();
}

// Providers, models and the agent.

ProviderType ConfigStore::defaultProvider() const
{
    return Reader{m_store}.enumeration(kDefaultProvider, ProviderType::ollama);
}

void ConfigStore::setDefaultProvider(ProviderType value)
{
    writeAndPublish(kDefaultProvider, toRaw(value));
}

QString ConfigStore::ollamaModel() const
{
    return Reader{m_store}.modelOf(ProviderType::ollama);
}

void ConfigStore::setOllamaModel(const QString &value)
{
    writeAndPublish(kOllamaModel, value);
}

QString ConfigStore::openAIModel() const
{
    return Reader{m_store}.modelOf(ProviderType::openAI);
}

void ConfigStore::setOpenAIModel(const QString &value)
{
    writeAndPublish(kOpenAIModel, value);
}

QString ConfigStore::geminiModel() const
{
    return Reader{m_store}.modelOf(ProviderType::gemini);
}

void ConfigStore::setGeminiModel(const QString &value)
{
    writeAndPublish(kGeminiModel, value);
}

QString ConfigStore::model(ProviderType provider) const
{
    return Reader{m_store}.modelOf(provider);
}

void ConfigStore::setModel(ProviderType provider, const QString &value)
{
    switch (provider) {
    case ProviderType::ollama: return setOllamaModel(value);
    case ProviderType::openAI: return setOpenAIModel(value);
    case ProviderType::gemini: return setGeminiModel(value);
    }
}

QString ConfigStore::ollamaBaseURL() const
{
    return Reader{m_store}.textOr(kOllamaBaseURL, kDefaultOllamaBaseURL);
}

void ConfigStore::setOllamaBaseURL(const QString &value)
{
    writeAndPublish(kOllamaBaseURL, value);
}

ApprovalMode ConfigStore::defaultApprovalMode() const
{
    return Reader{m_store}.enumeration(kDefaultApprovalMode, ApprovalMode::riskBased);
}

void ConfigStore::setDefaultApprovalMode(ApprovalMode value)
{
    writeAndPublish(kDefaultApprovalMode, toRaw(value));
}

QStringList ConfigStore::autonomyWritablePaths() const
{
    return Reader{m_store}.list(kAutonomyWritablePaths, {});
}

void ConfigStore::setAutonomyWritablePaths(const QStringList &value)
{
    writeAndPublish(kAutonomyWritablePaths, compactJson(QJsonArray::fromStringList(value)));
}

bool ConfigStore::sudoAutoAuthorize() const
{
    return Reader{m_store}.defaultFalse(kSudoAutoAuthorize);
}

void ConfigStore::setSudoAutoAuthorize(bool value)
{
    writeAndPublish(kSudoAutoAuthorize, boolText(value));
}

QList<MCPServerConfig> ConfigStore::mcpServers() const
{
    const auto stored = Reader{m_store}.text(kMcpServers);
    if (!stored)
        return {};
    const auto array = parseJsonArray(*stored);
    if (!array)
        return {};
    return MCPServerConfig::listFromJson(*array).value_or(QList<MCPServerConfig>{});
}

void ConfigStore::setMcpServers(const QList<MCPServerConfig> &value)
{
    writeAndPublish(kMcpServers, compactJson(MCPServerConfig::listToJson(value)));
}

// General, terminal and appearance.

QString ConfigStore::defaultDirectory() const
{
    return Reader{m_store}.textOr(kDefaultDirectory, AppPaths::homeDirectory());
}

void ConfigStore::setDefaultDirectory(const QString &value)
{
    writeAndPublish(kDefaultDirectory, value);
}

bool ConfigStore::askDirectoryOnNewTab() const
{
    return Reader{m_store}.defaultFalse(kAskDirectoryOnNewTab);
}

void ConfigStore::setAskDirectoryOnNewTab(bool value)
{
    writeAndPublish(kAskDirectoryOnNewTab, boolText(value));
}

double ConfigStore::terminalFontSize() const
{
    return Reader{m_store}.real(kTerminalFontSize, kDefaultTerminalFontSize);
}

void ConfigStore::setTerminalFontSize(double value)
{
    const double size = std::clamp(value, kMinTerminalFontSize, kMaxTerminalFontSize);
    writeAndPublish(kTerminalFontSize, QString::asprintf("%.0f", size));
    Q_EMIT terminalFontSizeChanged(size);
}

AppearanceMode ConfigStore::appearanceMode() const
{
    return Reader{m_store}.enumeration(kAppearanceMode, AppearanceMode::system);
}

void ConfigStore::setAppearanceMode(AppearanceMode value)
{
    writeAndPublish(kAppearanceMode, toRaw(value));
}

bool ConfigStore::spotlightIndexingEnabled() const
{
    return Reader{m_store}.defaultTrue(kSpotlightIndexingEnabled);
}

void ConfigStore::setSpotlightIndexingEnabled(bool value)
{
    writeAndPublish(kSpotlightIndexingEnabled, boolText(value));
}

bool ConfigStore::dockMenuEnabled() const
{
    return Reader{m_store}.defaultTrue(kDockMenuEnabled);
}

void ConfigStore::setDockMenuEnabled(bool value)
{
    writeAndPublish(kDockMenuEnabled, boolText(value));
}

bool ConfigStore::dockAgentBadgeEnabled() const
{
    return Reader{m_store}.defaultTrue(kDockAgentBadgeEnabled);
}

void ConfigStore::setDockAgentBadgeEnabled(bool value)
{
    writeAndPublish(kDockAgentBadgeEnabled, boolText(value));
}

bool ConfigStore::finderBadgesEnabled() const
{
    return Reader{m_store}.defaultTrue(kFinderBadgesEnabled);
}

void ConfigStore::setFinderBadgesEnabled(bool value)
{
    writeAndPublish(kFinderBadgesEnabled, boolText(value));
}

QStringList ConfigStore::finderWatchedRoots() const
{
    return Reader{m_store}.list(kFinderWatchedRoots, {});
}

void ConfigStore::setFinderWatchedRoots(const QStringList &value)
{
    writeAndPublish(kFinderWatchedRoots, compactJson(QJsonArray::fromStringList(value)));
}

qint64 ConfigStore::finderSnapshotGeneration() const
{
    return Reader{m_store}.integer(kFinderSnapshotGeneration, 0);
}

// The publisher bumps this on every snapshot; telling every settings observer each
// time would only make views redraw for nothing.
void ConfigStore::setFinderSnapshotGeneration(qint64 value)
{
    write(kFinderSnapshotGeneration, QString::number(value));
}

bool ConfigStore::hotKeyEnabled() const
{
    return Reader{m_store}.defaultFalse(kHotKeyEnabled);
}

void ConfigStore::setHotKeyEnabled(bool value)
{
    writeAndPublish(kHotKeyEnabled, boolText(value));
}

qint64 ConfigStore::hotKeyCode() const
{
    return Reader{m_store}.integer(kHotKeyCode, kDefaultHotKeyCode);
}

qint64 ConfigStore::hotKeyModifiers() const
{
    return Reader{m_store}.integer(kHotKeyModifiers, kDefaultHotKeyModifiers);
}

bool ConfigStore::hotKeyHideOnFocusLost() const
{
    return Reader{m_store}.defaultTrue(kHotKeyHideOnFocusLost);
}

void ConfigStore::setHotKeyHideOnFocusLost(bool value)
{
    writeAndPublish(kHotKeyHideOnFocusLost, boolText(value));
}

bool ConfigStore::folderAutomationsEnabled() const
{
    return Reader{m_store}.defaultFalse(kFolderAutomationsEnabled);
}

void ConfigStore::setFolderAutomationsEnabled(bool value)
{
    writeAndPublish(kFolderAutomationsEnabled, boolText(value));
}

bool ConfigStore::diskAnalyzerSkipDevDirs() const
{
    return Reader{m_store}.defaultTrue(kDiskAnalyzerSkipDevDirs);
}

void ConfigStore::setDiskAnalyzerSkipDevDirs(bool value)
{
    writeAndPublish(kDiskAnalyzerSkipDevDirs, boolText(value));
}

bool ConfigStore::whatsappEnabled() const
{
    return Reader{m_store}.defaultFalse(kWhatsappEnabled);
}

void ConfigStore::setWhatsappEnabled(bool value)
{
    writeAndPublish(kWhatsappEnabled, boolText(value));
}

// Quick Assist.

bool ConfigStore::quickAssistEnabled() const
{
    return Reader{m_store}.defaultTrue(kQuickAssistEnabled);
}

void ConfigStore::setQuickAssistEnabled(bool value)
{
    writeAndPublish(kQuickAssistEnabled, boolText(value));
}

qint64 ConfigStore::quickAssistKeyCode() const
{
    return Reader{m_store}.integer(kQuickAssistKeyCode, kDefaultQuickAssistKeyCode);
}

void ConfigStore::setQuickAssistKeyCode(qint64 value)
{
    writeAndPublish(kQuickAssistKeyCode, QString::number(value));
}

qint64 ConfigStore::quickAssistModifiers() const
{
    return Reader{m_store}.integer(kQuickAssistModifiers, kDefaultQuickAssistModifiers);
}

void ConfigStore::setQuickAssistModifiers(qint64 value)
{
    writeAndPublish(kQuickAssistModifiers, QString::number(value));
}

// On when never set, but once stored only the exact "true" keeps it on.
bool ConfigStore::ocrEnabled() const
{
    const auto stored = Reader{m_store}.text(kOcrEnabled);
    return !stored || *stored == QStringLiteral("true");
}

void ConfigStore::setOcrEnabled(bool value)
{
    writeAndPublish(kOcrEnabled, boolText(value));
}

qint64 ConfigStore::ocrKeyCode() const
{
    return Reader{m_store}.integer(kOcrKeyCode, kDefaultOcrKeyCode);
}

void ConfigStore::setOcrKeyCode(qint64 value)
{
    writeAndPublish(kOcrKeyCode, QString::number(value));
}

qint64 ConfigStore::ocrModifiers() const
{
    return Reader{m_store}.integer(kOcrModifiers, kDefaultOcrModifiers);
}

void ConfigStore::setOcrModifiers(qint64 value)
{
    writeAndPublish(kOcrModifiers, QString::number(value));
}

bool ConfigStore::quickAssistIncludeScreenshot() const
{
    return Reader{m_store}.defaultTrue(kQuickAssistIncludeScreenshot);
}

void ConfigStore::setQuickAssistIncludeScreenshot(bool value)
{
    writeAndPublish(kQuickAssistIncludeScreenshot, boolText(value));
}

bool ConfigStore::quickAssistSensitiveGuard() const
{
    return Reader{m_store}.defaultTrue(kQuickAssistSensitiveGuard);
}

void ConfigStore::setQuickAssistSensitiveGuard(bool value)
{
    writeAndPublish(kQuickAssistSensitiveGuard, boolText(value));
}

bool ConfigStore::quickAssistLearnPreferences() const
{
    return Reader{m_store}.defaultFalse(kQuickAssistLearnPreferences);
}

void ConfigStore::setQuickAssistLearnPreferences(bool value)
{
    writeAndPublish(kQuickAssistLearnPreferences, boolText(value));
}

bool ConfigStore::quickAssistMetricsEnabled() const
{
    return Reader{m_store}.defaultFalse(kQuickAssistMetricsEnabled);
}

void ConfigStore::setQuickAssistMetricsEnabled(bool value)
{
    writeAndPublish(kQuickAssistMetricsEnabled, boolText(value));
}

qint64 ConfigStore::quickAssistContextChars() const
{
    return Reader{m_store}.integer(kQuickAssistContextChars, 6000);
}

void ConfigStore::setQuickAssistContextChars(qint64 value)
{
    writeAndPublish(kQuickAssistContextChars, QString::number(value));
}

std::optional<QString> ConfigStore::quickAssistModel() const
{
    auto stored = Reader{m_store}.text(kQuickAssistModel);
    if (stored && stored->isEmpty())
        return std::nullopt;
    return stored;
}

void ConfigStore::setQuickAssistModel(const std::optional<QString> &value)
{
    writeAndPublish(kQuickAssistModel, value.value_or(QString()));
}

std::optional<ProviderType> ConfigStore::quickAssistProvider() const
{
    const auto stored = Reader{m_store}.text(kQuickAssistProvider);
    return stored ? fromRaw<ProviderType>(*stored) : std::nullopt;
}

void ConfigStore::setQuickAssistProvider(std::optional<ProviderType> value)
{
    writeAndPublish(kQuickAssistProvider, value ? toRaw(*value) : QString());
}

std::optional<QuickAssistAction> ConfigStore::quickAssistDefaultAction() const
{
    const auto stored = Reader{m_store}.text(kQuickAssistDefaultAction);
    return stored ? fromRaw<QuickAssistAction>(*stored) : std::nullopt; // "none" names no action
}

void ConfigStore::setQuickAssistDefaultAction(std::optional<QuickAssistAction> value)
{
    writeAndPublish(kQuickAssistDefaultAction, value ? toRaw(*value) : kNoQuickAssistAction);
}

std::optional<QString> ConfigStore::quickAssistPanelFrame() const
{
    return Reader{m_store}.text(kQuickAssistPanelFrame);
}

void ConfigStore::setQuickAssistPanelFrame(const QString &value)
{
    writeAndPublish(kQuickAssistPanelFrame, value);
}

// Clipboard, memory, personalisation, transcription.

bool ConfigStore::clipboardHistoryEnabled() const
{
    return Reader{m_store}.defaultFalse(kClipboardHistoryEnabled);
}

void ConfigStore::setClipboardHistoryEnabled(bool value)
{
    writeAndPublish(kClipboardHistoryEnabled, boolText(value));
}

qint64 ConfigStore::clipboardRetentionHours() const
{
    return std::max<qint64>(1, Reader{m_store}.integer(kClipboardRetentionHours, 12));
}

void ConfigStore::setClipboardRetentionHours(qint64 value)
{
    writeAndPublish(kClipboardRetentionHours, QString::number(value));
}

QStringList ConfigStore::clipboardExcludedApps() const
{
    return Reader{m_store}.list(kClipboardExcludedApps, kDefaultClipboardExcludedApps);
}

void ConfigStore::setClipboardExcludedApps(const QStringList &value)
{
    writeAndPublish(kClipboardExcludedApps, compactJson(QJsonArray::fromStringList(value)));
}

bool ConfigStore::memoryEnabled() const
{
    return Reader{m_store}.defaultTrue(kMemoryEnabled);
}

void ConfigStore::setMemoryEnabled(bool value)
{
    writeAndPublish(kMemoryEnabled, boolText(value));
}

bool ConfigStore::memoryAutoCapture() const
{
    return Reader{m_store}.defaultTrue(kMemoryAutoCapture);
}

void ConfigStore::setMemoryAutoCapture(bool value)
{
    writeAndPublish(kMemoryAutoCapture, boolText(value));
}

bool ConfigStore::referenceChatHistory() const
{
    return Reader{m_store}.defaultTrue(kReferenceChatHistory);
}

void ConfigStore::setReferenceChatHistory(bool value)
{
    writeAndPublish(kReferenceChatHistory, boolText(value));
}

bool ConfigStore::systemProfileEnabled() const
{
    return Reader{m_store}.defaultTrue(kSystemProfileEnabled);
}

void ConfigStore::setSystemProfileEnabled(bool value)
{
    writeAndPublish(kSystemProfileEnabled, boolText(value));
}

PersonalityStyle ConfigStore::personalityStyle() const
{
    return Reader{m_store}.enumeration(kPersonalityStyle, PersonalityStyle::direct);
}

void ConfigStore::setPersonalityStyle(PersonalityStyle value)
{
    writeAndPublish(kPersonalityStyle, toRaw(value));
}

QString ConfigStore::customInstructions() const
{
    return Reader{m_store}.textOr(kCustomInstructions, QString());
}

void ConfigStore::setCustomInstructions(const QString &value)
{
    writeAndPublish(kCustomInstructions, value);
}

TranscriptionEngine ConfigStore::transcriptionEngine() const
{
    return Reader{m_store}.enumeration(kTranscriptionEngine, TranscriptionEngine::openai);
}

void ConfigStore::setTranscriptionEngine(TranscriptionEngine value)
{
    writeAndPublish(kTranscriptionEngine, toRaw(value));
}

QString ConfigStore::localWhisperModel() const
{
    return Reader{m_store}.textOr(kLocalWhisperModel, kDefaultLocalWhisperModel);
}

void ConfigStore::setLocalWhisperModel(const QString &value)
{
    writeAndPublish(kLocalWhisperModel, value);
}

bool ConfigStore::localWhisperVerify() const
{
    return Reader{m_store}.defaultTrue(kLocalWhisperVerify);
}

void ConfigStore::setLocalWhisperVerify(bool value)
{
    writeAndPublish(kLocalWhisperVerify, boolText(value));
}

// File analysis.

ProviderType ConfigStore::fileAnalysisProvider() const
{
    const auto stored = Reader{m_store}.text(kFileAnalysisProvider);
    if (stored) {
        if (auto provider = fromRaw<ProviderType>(*stored))
            return *provider;
    }
    return defaultProvider();
}

void ConfigStore::setFileAnalysisProvider(ProviderType value)
{
    writeAndPublish(kFileAnalysisProvider, toRaw(value));
}

QString ConfigStore::fileAnalysisModel() const
{
    const Reader read{m_store};
    const auto stored = read.text(kFileAnalysisModel);
    if (stored && !stored->isEmpty())
        return *stored;
    return read.modelOf(fileAnalysisProvider());
}

void ConfigStore::setFileAnalysisModel(const QString &value)
{
    writeAndPublish(kFileAnalysisModel, value);
}

FileAnalysisDetail ConfigStore::fileAnalysisDocumentDetail() const
{
    return Reader{m_store}.enumeration(kFileAnalysisDocumentDetail, FileAnalysisDetail::detailed);
}

void ConfigStore::setFileAnalysisDocumentDetail(FileAnalysisDetail value)
{
    writeAndPublish(kFileAnalysisDocumentDetail, toRaw(value));
}

FileAnalysisDetail ConfigStore::fileAnalysisImageDetail() const
{
    return Reader{m_store}.enumeration(kFileAnalysisImageDetail, FileAnalysisDetail::deep);
}

void ConfigStore::setFileAnalysisImageDetail(FileAnalysisDetail value)
{
    writeAndPublish(kFileAnalysisImageDetail, toRaw(value));
}

bool ConfigStore::fileAnalysisIncludeSourceText() const
{
    return Reader{m_store}.defaultFalse(kFileAnalysisIncludeSourceText);
}

void ConfigStore::setFileAnalysisIncludeSourceText(bool value)
{
    writeAndPublish(kFileAnalysisIncludeSourceText, boolText(value));
}

bool ConfigStore::fileAnalysisAutoOpen() const
{
    return Reader{m_store}.defaultTrue(kFileAnalysisAutoOpen);
}

void ConfigStore::setFileAnalysisAutoOpen(bool value)
{
    writeAndPublish(kFileAnalysisAutoOpen, boolText(value));
}

qint64 ConfigStore::fileAnalysisMaxSections() const
{
    return std::max<qint64>(0, Reader{m_store}.integer(kFileAnalysisMaxSections, 0));
}

void ConfigStore::setFileAnalysisMaxSections(qint64 value)
{
    writeAndPublish(kFileAnalysisMaxSections, QString::number(value));
}

std::set<FileAnalysisCategory> ConfigStore::fileAnalysisEnabledCategories() const
{
    const auto all = allCases<FileAnalysisCategory>();
    const std::set<FileAnalysisCategory> everything(all.begin(), all.end());
    const auto stored = Reader{m_store}.text(kFileAnalysisEnabledCategories);
    if (!stored)
        return everything;
    const auto names = parseStringArray(*stored);
    if (!names)
        return everything;
    std::set<FileAnalysisCategory> categories;
    for (const QString &name : *names) {
        if (auto category = fromRaw<FileAnalysisCategory>(name))
            categories.insert(*category);
    }
    return categories;
}

void ConfigStore::setFileAnalysisEnabledCategories(const std::set<FileAnalysisCategory> &value)
{
    QStringList names;
    for (FileAnalysisCategory category : value)
        names.append(toRaw(category));
    names.sort(); // text order, so the same set is always the same text
    writeAndPublish(kFileAnalysisEnabledCategories, compactJson(QJsonArray::fromStringList(names)));
}

// API keys.

QString ConfigStore::openAIAPIKey() const
{
    return m_secrets.value(rawText(kOpenAIAPIKey)).value_or(QString());
}

QString ConfigStore::geminiAPIKey() const
{
    return m_secrets.value(rawText(kGeminiAPIKey)).value_or(QString());
}

SecretResult ConfigStore::setOpenAIAPIKey(const QString &key)
{
    return storeAPIKey(key, kOpenAIAPIKey);
}

SecretResult ConfigStore::setGeminiAPIKey(const QString &key)
{
    return storeAPIKey(key, kGeminiAPIKey);
}

std::optional<SecretResult> ConfigStore::setOpenAIAPIKeyIfChanged(const QString &key)
{
    return storeAPIKeyIfChanged(key, kOpenAIAPIKey);
}

std::optional<SecretResult> ConfigStore::setGeminiAPIKeyIfChanged(const QString &key)
{
    return storeAPIKeyIfChanged(key, kGeminiAPIKey);
}

SecretResult ConfigStore::storeAPIKey(const QString &key, const char *name)
{
    SecretResult result = m_secrets.setOrRemove(key, rawText(name));
    if (result)
        Q_EMIT changed();
    return result;
}

std::optional<SecretResult> ConfigStore::storeAPIKeyIfChanged(const QString &key, const char *name)
{
    const QString current = m_secrets.value(rawText(name)).value_or(QString());
    if (key.trimmed() == current)
        return std::nullopt;
    return storeAPIKey(key, name);
}

} // namespace orv
