// The provider and file-analysis keys of config.json with their defaults and the
// exact text a few values are stored as (see support/SettingPins.h).
#include "ai/FileAnalysisSettings.h"
#include "ai/ProviderSettings.h"

#include <QFileInfo>

#include "support/SettingPins.h"

using namespace orv;
using namespace orv::test;

namespace {

// Pins the provider and file-analysis settings to their key names, defaults and stored text, then
// checks how raw text is read back. The first test hands one pin per key to checkPins(). The
// others work on a SettingsWorld, mostly by placing text straight into its persistence and reading
// it through the typed config, so that text no typed value would produce can be tried as well. The
// full category set below is both a pinned default and the expected result for text that cannot be
// used as a category list.
const std::set<FileAnalysisCategory> kAllCategories = {
    FileAnalysisCategory::image,        FileAnalysisCategory::pdf,         FileAnalysisCategory::word,
    FileAnalysisCategory::presentation, FileAnalysisCategory::spreadsheet, FileAnalysisCategory::otherDocument};

using S = QString;

TEST(ProviderSettings, EveryKeyKeepsItsDefaultAndStoredText)
{
    // A pin holds the setting, its key name, its default, and pairs of a value and the text it is
    // stored as. Category sets become a JSON array in alphabetical order, so {word, pdf} is stored
    // as ["pdf","word"]. A section count of -3 is stored unchanged as "-3"; the lower bound of
    // zero applies only on reading. Changing a name or a text here means that existing config.json
    // files are read differently.
    checkPins({
        pin(Settings::defaultProvider, "defaultProvider", ProviderType::ollama,
            {{ProviderType::openAI, S("openAI")}, {ProviderType::gemini, S("gemini")}}),
        pin(Settings::ollamaModel, "ollamaModel", S("qwen2.5-coder:7b"), {{S("m:1"), S("m:1")}, {S(), S()}}),
        pin(Settings::openAIModel, "openAIModel", S("gpt-5.5"), {{S("gpt-x"), S("gpt-x")}}),
        pin(Settings::geminiModel, "geminiModel", S("gemini-2.5-pro"), {{S("g"), S("g")}}),
        pin(Settings::ollamaBaseURL, "ollamaBaseURL", S("http://127.0.0.1:11434"),
            {{S("http://h:1/"), S("http://h:1/")}}),
        pin(Settings::openAIBaseURL, "openAIBaseURL", S("https://api.openai.com/v1"),
            {{S("http://127.0.0.1:8080/v1"), S("http://127.0.0.1:8080/v1")}}),
        pin(Settings::geminiBaseURL, "geminiBaseURL", S("https://generativelanguage.googleapis.com"),
            {{S("http://127.0.0.1:8081"), S("http://127.0.0.1:8081")}}),

        pin(Settings::fileAnalysisProvider, "fileAnalysisProvider", ProviderType::ollama,
            {{ProviderType::gemini, S("gemini")}}),
        pin(Settings::fileAnalysisModel, "fileAnalysisModel", S("qwen2.5-coder:7b"),
            {{S("m"), S("m")}, {S(), S()}}),
        pin(Settings::fileAnalysisDocumentDetail, "fileAnalysisDocumentDetail",
            FileAnalysisDetail::detailed, {{FileAnalysisDetail::concise, S("concise")}}),
        pin(Settings::fileAnalysisImageDetail, "fileAnalysisImageDetail",
            FileAnalysisDetail::deep, {{FileAnalysisDetail::detailed, S("detailed")}}),
        pin(Settings::fileAnalysisIncludeSourceText, "fileAnalysisIncludeSourceText",
            false, {{true, S("true")}}),
        pin(Settings::fileAnalysisAutoOpen, "fileAnalysisAutoOpen", true,
            {{false, S("false")}}),
        pin(Settings::fileAnalysisMaxSections, "fileAnalysisMaxSections", qint64(0),
            {{qint64(3), S("3")}, {qint64(-3), S("-3")}}),
        pin(Settings::fileAnalysisEnabledCategories, "fileAnalysisEnabledCategories", kAllCategories,
            {{kAllCategories, S(R"(["image","otherDocument","pdf","presentation","spreadsheet","word"])")},
             {{FileAnalysisCategory::word, FileAnalysisCategory::pdf}, S(R"(["pdf","word"])")},
             {{}, S("[]")}}),
    });
}

TEST(ProviderSettings, ApiKeysStayInTheSecretStoreUnderTheirNames)
{
    SettingsWorld w;
    // The key goes in with a leading space and a line break and is expected back as "sk-1":
    // setSecret() trims before it stores.
    ASSERT_TRUE(w.config.setSecret(Settings::openAIAPIKey, QStringLiteral(" sk-1\n")).has_value());
    ASSERT_TRUE(w.config.setSecret(Settings::geminiAPIKey, QStringLiteral("g-1")).has_value());
    EXPECT_EQ(w.secrets.items.value(QStringLiteral("openAIAPIKey")), QStringLiteral("sk-1"));
    EXPECT_EQ(w.secrets.items.value(QStringLiteral("geminiAPIKey")), QStringLiteral("g-1"));
    // No ordinary setting is written in this test, so a config.json could only come from a key
    // that ended up outside the secret store.
    EXPECT_FALSE(QFileInfo::exists(w.base() + QStringLiteral("/config.json")));
}

// The reading rules of the settings this library declares, over a stored text.
class ProviderSettingsReading : public ::testing::Test {
protected:
    SettingsWorld w;
    // Writes the raw text under the setting's name and bypasses the typed conversion, which is how
    // misspelt or malformed values get in.
    template <typename T>
    void put(const Setting<T> &setting, const QString &text)
    {
        w.persistence.setConfig(setting.name(), text);
    }
};

TEST_F(ProviderSettingsReading, ProvidersMatchRawValuesExactlyAndEmptyModelsStayEmpty)
{
    // The match is case-sensitive: "OpenAI" is not "openAI", so the default applies. "Concise"
    // below fails in the same way and reads as the image default, deep.
    put(Settings::defaultProvider, QStringLiteral("OpenAI"));
    EXPECT_EQ(w.config.get(Settings::defaultProvider), ProviderType::ollama);
    put(Settings::defaultProvider, QStringLiteral("gemini"));
    EXPECT_EQ(w.config.get(Settings::defaultProvider), ProviderType::gemini);
    put(Settings::fileAnalysisImageDetail, QStringLiteral("Concise"));
    EXPECT_EQ(w.config.get(Settings::fileAnalysisImageDetail), FileAnalysisDetail::deep);
    // An empty model is a stored value of its own and is not replaced by the default name.
    put(Settings::ollamaModel, QString());
    EXPECT_EQ(w.config.get(Settings::ollamaModel), QString());
    // Compares addresses: model() must return a reference to the declared setting itself, not a
    // copy.
    EXPECT_EQ(&Settings::model(ProviderType::gemini), &Settings::geminiModel);
}

TEST_F(ProviderSettingsReading, MaxSectionsNeverReadsBelowZero)
{
    // Both "-3" and "four" read as 0, which is the lower bound as well as the default; only "4"
    // comes through as stored.
    const std::pair<QString, qint64> cases[] = {
        {QStringLiteral("-3"), 0}, {QStringLiteral("4"), 4}, {QStringLiteral("four"), 0}};
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.toStdString());
        put(Settings::fileAnalysisMaxSections, stored);
        EXPECT_EQ(w.config.get(Settings::fileAnalysisMaxSections), expected);
    }
}

TEST_F(ProviderSettingsReading, FileAnalysisCategoriesKeepKnownNamesOnly)
{
    // An unknown name such as "slides" is dropped and the rest kept, and "[]" stays a valid choice
    // of no category. Text that is not an array, or an array with a non-string element such as 3,
    // is rejected as a whole and gives the full set. Empty text does the same, unlike an empty
    // model name.
    const std::pair<QString, std::set<FileAnalysisCategory>> cases[] = {
        {QStringLiteral(R"(["pdf","slides"])"), {FileAnalysisCategory::pdf}},
        {QStringLiteral("[]"), {}},
        {QStringLiteral("pdf"), kAllCategories},
        {QString(), kAllCategories},
        {QStringLiteral(R"(["pdf",3])"), kAllCategories},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.toStdString());
        put(Settings::fileAnalysisEnabledCategories, stored);
        EXPECT_EQ(w.config.get(Settings::fileAnalysisEnabledCategories), expected);
    }
}

TEST_F(ProviderSettingsReading, FileAnalysisProviderAndModelFallBackThroughTheDefaults)
{
    ConfigStore &config = w.config;
    // The stored values build up from here on, so the order of the steps matters. With no
    // file-analysis key present, the provider comes from defaultProvider and the model from the
    // setting of that provider, here still at its default.
    put(Settings::defaultProvider, QStringLiteral("gemini"));
    EXPECT_EQ(config.get(Settings::fileAnalysisProvider), ProviderType::gemini);
    EXPECT_EQ(config.get(Settings::fileAnalysisModel), QStringLiteral("gemini-2.5-pro"));
    put(Settings::geminiModel, QStringLiteral("gemini-flash"));
    EXPECT_EQ(config.get(Settings::fileAnalysisModel), QStringLiteral("gemini-flash"));
    put(Settings::geminiModel, QString());
    EXPECT_EQ(config.get(Settings::fileAnalysisModel), QString()); // a present empty model stays empty

    put(Settings::fileAnalysisProvider, QStringLiteral("OpenAI")); // wrong case: not a provider
    EXPECT_EQ(config.get(Settings::fileAnalysisProvider), ProviderType::gemini);
    // A valid provider of its own now overrides defaultProvider, and the model follows it to
    // openAIModel, which has no stored value and gives "gpt-5.5".
    put(Settings::fileAnalysisProvider, QStringLiteral("openAI"));
    EXPECT_EQ(config.get(Settings::fileAnalysisProvider), ProviderType::openAI);
    EXPECT_EQ(config.get(Settings::fileAnalysisModel), QStringLiteral("gpt-5.5"));

    // For this key empty counts as not set and falls through to the provider's model, whereas an
    // empty geminiModel above was kept.
    put(Settings::fileAnalysisModel, QString());
    EXPECT_EQ(config.get(Settings::fileAnalysisModel), QStringLiteral("gpt-5.5"));
    put(Settings::fileAnalysisModel, QStringLiteral("gpt-4o"));
    EXPECT_EQ(config.get(Settings::fileAnalysisModel), QStringLiteral("gpt-4o"));
}

} // namespace
