/*
 * Checks how stored text becomes typed settings, and how changes and secrets are written and
 * announced. The reading tests plant raw text under a setting's key through the persistence layer,
 * bypassing the typed setter, and compare what the config store returns for it. The writing tests
 * go through the setters and watch the changed signal, the config file and an in-memory secret
 * store. Secrets follow a path of their own: they are trimmed, compared with the stored text and
 * kept out of config.json.
 */
#include "config/ConfigStore.h"
#include "config/StoreWriter.h"

#include "config/AgentSettings.h"
#include "config/ClipboardSettings.h"
#include "config/GeneralSettings.h"
#include "config/IntegrationSettings.h"
#include "config/McpSettings.h"
#include "config/MediaSettings.h"
#include "config/MemorySettings.h"
#include "config/QuickAssistSettings.h"
#include "config/SettingForms.h"
#include "config/WhatsAppSettings.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"

using namespace orv;

namespace {

class ConfigStoreTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString base() const { return tmp.filePath(QStringLiteral("OrvOperator")); }
    StoreWriter writer;
    // Members are built in the order they are declared: base() reads tmp, and the config store
    // below takes both persistence and secrets, so the declarations must not be reordered.
    OrvPersistence persistence{base(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};

    template <typename T>
    void put(const Setting<T> &setting, const QString &text)
    {
        // Goes around the typed setter, so a test can plant text that is not valid for T.
        persistence.setConfig(setting.name(), text);
    }
    // What a fresh load of config.json holds for the key: proves the file was written.
    template <typename T>
    std::optional<QString> onDisk(const Setting<T> &setting)
    {
        // Pending changes have to reach the file first, because the fresh load below uses a writer
        // of its own and cannot see what this one still holds.
        writer.flush();
        StoreWriter reader; // nothing pending: what the file holds
        return OrvPersistence(base(), reader).getConfig(setting.name());
    }
};

// Holds the setting by reference, so a row may name only an object that outlives the table, not a
// temporary.
struct BoolCase {
    const char *name;
    const Setting<bool> &setting;
    QString stored;
    bool expected;
};

// In these rows ocrEnabled and sudoAutoAuthorize turn on only for the exact text true, and
// dockMenuEnabled turns off only for the exact text false. Other case, padding, other words and
// empty text change nothing, so a damaged value cannot switch on automatic sudo.
TEST_F(ConfigStoreTest, BooleansHonourOnlyTheExactWordThatLeavesTheDefault)
{
    const BoolCase cases[] = {
        {"ocr_yes_is_off", Settings::ocrEnabled, QStringLiteral("yes"), false},
        {"ocr_upper_case_true_is_off", Settings::ocrEnabled, QStringLiteral("TRUE"), false},
        {"ocr_empty_is_off", Settings::ocrEnabled, QString(), false},
        {"ocr_true_is_on", Settings::ocrEnabled, QStringLiteral("true"), true},
        {"default_true_yes_stays_on", Settings::dockMenuEnabled, QStringLiteral("yes"), true},
        {"default_true_upper_false_stays_on", Settings::dockMenuEnabled, QStringLiteral("FALSE"), true},
        {"default_true_false_is_off", Settings::dockMenuEnabled, QStringLiteral("false"), false},
        {"default_false_yes_stays_off", Settings::sudoAutoAuthorize, QStringLiteral("yes"), false},
        {"default_false_upper_true_stays_off", Settings::sudoAutoAuthorize, QStringLiteral("TRUE"), false},
        {"default_false_padded_true_stays_off", Settings::sudoAutoAuthorize, QStringLiteral(" true"), false},
        {"default_false_true_is_on", Settings::sudoAutoAuthorize, QStringLiteral("true"), true},
    };
    for (const BoolCase &c : cases) {
        // The rows share the same check line, so the trace is what tells which one failed.
        SCOPED_TRACE(c.name);
        put(c.setting, c.stored);
        EXPECT_EQ(config.get(c.setting), c.expected);
    }
}

struct IntegerCase {
    const char *name;
    const Setting<qint64> &setting;
    QString stored;
    qint64 expected;
};

// Text reads as a number only if it is at most one sign followed by ASCII digits and fits in
// qint64. Otherwise the setting's default is returned: 6000 for the context characters, 12 for the
// retention hours, 50 for the hot key code.
TEST_F(ConfigStoreTest, IntegersAcceptOnlyASignAndAsciiDigits)
{
    const Setting<qint64> &chars = Settings::quickAssistContextChars;
    // The retention setting parses first and then applies a minimum of 1: 0 and -5 are numbers and
    // read as 1, while abc is not a number and reads as the default 12. The context setting has no
    // such minimum, so -7 stays -7. The overflow row is one above the largest qint64 and falls
    // back instead of wrapping round.
    const IntegerCase cases[] = {
        {"leading_zeros", chars, QStringLiteral("007"), 7},
        {"plus_sign", chars, QStringLiteral("+7"), 7},
        {"minus_sign", chars, QStringLiteral("-7"), -7},
        {"largest", chars, QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {"leading_blank", chars, QStringLiteral(" 7"), 6000},
        {"trailing_blank", chars, QStringLiteral("7 "), 6000},
        {"fraction", chars, QStringLiteral("7.0"), 6000},
        {"thousands_separator", chars, QStringLiteral("1,000"), 6000},
        {"empty", chars, QString(), 6000},
        {"sign_alone", chars, QStringLiteral("+"), 6000},
        {"two_signs", chars, QStringLiteral("--7"), 6000},
        {"hexadecimal", chars, QStringLiteral("0x1F"), 6000},
        {"overflow", chars, QStringLiteral("9223372036854775808"), 6000},
        {"non_ascii_digit", chars, QStringLiteral("\u0663"), 6000},
        {"retention_zero_reads_one", Settings::clipboardRetentionHours, QStringLiteral("0"), 1},
        {"retention_negative_reads_one", Settings::clipboardRetentionHours, QStringLiteral("-5"), 1},
        {"retention_word_reads_default", Settings::clipboardRetentionHours, QStringLiteral("abc"), 12},
        {"retention_kept", Settings::clipboardRetentionHours, QStringLiteral("48"), 48},
        {"hot_key_word_reads_default", Settings::hotKeyCode, QStringLiteral("grave"), 50},
    };
    for (const IntegerCase &c : cases) {
        SCOPED_TRACE(c.name);
        put(c.setting, c.stored);
        EXPECT_EQ(config.get(c.setting), c.expected);
    }
}

// Case matters when text is matched to an enumeration: Local falls back to openai, while local
// selects the local engine.
TEST_F(ConfigStoreTest, EnumerationsMatchRawValuesExactly)
{
    // The rejected text is followed by an accepted one for the same setting, which shows that the
    // first result was a fallback and not a setting that ignores what is stored.
    put(Settings::defaultApprovalMode, QStringLiteral("autoall"));
    EXPECT_EQ(config.get(Settings::defaultApprovalMode), ApprovalMode::riskBased);
    put(Settings::defaultApprovalMode, QStringLiteral("manualOnly"));
    EXPECT_EQ(config.get(Settings::defaultApprovalMode), ApprovalMode::manualOnly);
    put(Settings::transcriptionEngine, QStringLiteral("Local"));
    EXPECT_EQ(config.get(Settings::transcriptionEngine), TranscriptionEngine::openai);
    put(Settings::transcriptionEngine, QStringLiteral("local"));
    EXPECT_EQ(config.get(Settings::transcriptionEngine), TranscriptionEngine::local);
    put(Settings::personalityStyle, QStringLiteral("friendly"));
    EXPECT_EQ(config.get(Settings::personalityStyle), PersonalityStyle::friendly);

    // These two settings are optional, so text that matches no raw value reads as nullopt instead
    // of as one of the enumeration's values.
    put(Settings::quickAssistProvider, QStringLiteral("Gemini"));
    EXPECT_EQ(config.get(Settings::quickAssistProvider), std::nullopt);
    put(Settings::quickAssistProvider, QStringLiteral("openAI"));
    EXPECT_EQ(config.get(Settings::quickAssistProvider), ProviderType::openAI);
    put(Settings::quickAssistDefaultAction, QStringLiteral("none"));
    EXPECT_EQ(config.get(Settings::quickAssistDefaultAction), std::nullopt);
    put(Settings::quickAssistDefaultAction, QStringLiteral("Fix"));
    EXPECT_EQ(config.get(Settings::quickAssistDefaultAction), std::nullopt);
    put(Settings::quickAssistDefaultAction, QStringLiteral("translatePT"));
    EXPECT_EQ(config.get(Settings::quickAssistDefaultAction), QuickAssistAction::translatePT);
}

// An empty stored text is not the same as a missing key. Plain text settings return it as it is,
// which keeps their defaults from coming back, while the optional model and provider turn it into
// nullopt.
TEST_F(ConfigStoreTest, StoredEmptyTextIsKeptUnlessTheSettingTreatsItAsMissing)
{
    // The settings have different value types and could not share one list, so the loop runs over
    // their key strings.
    for (const char *key : {Settings::defaultDirectory.key, Settings::quickAssistPanelFrame.key,
                            Settings::quickAssistModel.key, Settings::quickAssistProvider.key,
                            Settings::localWhisperModel.key})
        persistence.setConfig(QString::fromLatin1(key), QString());
    EXPECT_EQ(config.get(Settings::defaultDirectory), QString()); // not the home folder
    EXPECT_EQ(config.get(Settings::localWhisperModel), QString());
    EXPECT_EQ(config.get(Settings::quickAssistPanelFrame), QString());
    EXPECT_EQ(config.get(Settings::quickAssistModel), std::nullopt);
    EXPECT_EQ(config.get(Settings::quickAssistProvider), std::nullopt);
}

TEST_F(ConfigStoreTest, TextListsFallBackOnlyWhenMissingEmptyOrUndecodable)
{
    // Read before anything is stored, so this is the built-in default and the test need not repeat
    // its contents.
    const QStringList fallback = config.get(Settings::clipboardExcludedApps);
    // An empty JSON array is a real choice, nothing excluded, and must not bring the default back.
    // A list with one element that is not text, such as [1], is rejected whole, and the escaped
    // solidus in the second row decodes to a plain one.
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
        put(Settings::clipboardExcludedApps, stored);
        EXPECT_EQ(config.get(Settings::clipboardExcludedApps), expected);
    }
    put(Settings::autonomyWritablePaths, QStringLiteral(R"(["/srv/app"])"));
    EXPECT_EQ(config.get(Settings::autonomyWritablePaths), QStringList{QStringLiteral("/srv/app")});
    put(Settings::finderWatchedRoots, QStringLiteral("[oops"));
    EXPECT_EQ(config.get(Settings::finderWatchedRoots), QStringList());
}

// One list holds all servers, and it is decoded as a unit: a fault in one entry empties the result
// rather than dropping that entry.
TEST_F(ConfigStoreTest, McpServersReadAsEmptyWhenAnyPartIsMalformed)
{
    put(Settings::mcpServers,
        QStringLiteral(R"([{"name":"fs","command":"npx","args":["-y"],"env":{"K":"V"},"enabled":false}])"));
    ASSERT_EQ(config.get(Settings::mcpServers).size(), 1);
    EXPECT_EQ(config.get(Settings::mcpServers).first(),
              (MCPServerConfig{QStringLiteral("fs"), QStringLiteral("npx"), {QStringLiteral("-y")},
                               {{QStringLiteral("K"), QStringLiteral("V")}}, false}));
    // The last text is well-formed JSON that only lacks the enabled field, and that is enough to
    // make the list read as empty.
    for (const QString &stored : {QString(), QStringLiteral("["), QStringLiteral("{}"),
                                  QStringLiteral(R"([{"name":"fs","command":"npx","args":[],"env":{}}])")}) {
        SCOPED_TRACE(stored.toStdString());
        put(Settings::mcpServers, stored);
        EXPECT_TRUE(config.get(Settings::mcpServers).isEmpty());
    }
}

constexpr Setting<QString> kSource = SettingForms::text("test.source", SettingForms::empty<QString>);

// Receives the store being read, so a default can consult other settings. It must not read
// kDerived itself: with nothing stored there, that read would call this function again without
// end.
QString derivedFromSource(const ConfigStore &config)
{
    return config.get(kSource) + QStringLiteral("/derived");
}

constexpr Setting<QString> kDerived = SettingForms::text("test.derived", derivedFromSource);

// A default may derive from other settings; it is worked out at every read.
TEST_F(ConfigStoreTest, ADerivedDefaultFollowsTheSettingItComesFrom)
{
    // Nothing is stored under either key, so the source contributes its empty default and only the
    // suffix remains.
    EXPECT_EQ(config.get(kDerived), QStringLiteral("/derived"));
    // Only the source changes. The next read of kDerived still finds nothing stored and works its
    // default out again, now /a plus /derived.
    config.set(kSource, QStringLiteral("/a"));
    EXPECT_EQ(config.get(kDerived), QStringLiteral("/a/derived"));
    config.set(kDerived, QString());
    EXPECT_EQ(config.get(kDerived), QString()); // a stored value, even empty, wins
}

// Observers re-read on the signal, so the value must already be in memory and on disk.
TEST_F(ConfigStoreTest, ChangeIsPublishedAfterTheFileIsWritten)
{
    // Optional, so that a signal that did not arrive shows as nullopt and cannot pass for a stored
    // value.
    std::optional<ApprovalMode> seen;
    std::optional<QString> seenOnDisk;
    QString seenKey;
    // Sender and receiver live in the same thread, so this runs inside set() and the captured
    // variables are filled by the time set() returns.
    QObject::connect(&config, &ConfigStore::changed, &config, [&](const QString &key) {
        seenKey = key;
        seen = config.get(Settings::defaultApprovalMode);
        // The helper flushes the writer itself, so what this proves is that the change had been
        // handed over before the signal went out.
        seenOnDisk = onDisk(Settings::defaultApprovalMode);
    });
    config.set(Settings::defaultApprovalMode, ApprovalMode::alwaysAsk);
    EXPECT_EQ(seenKey, QStringLiteral("defaultApprovalMode"));
    EXPECT_TRUE(Settings::defaultApprovalMode.is(seenKey));
    EXPECT_EQ(seen, ApprovalMode::alwaysAsk);
    EXPECT_EQ(seenOnDisk, QStringLiteral("alwaysAsk"));
}

// A config.json that failed to load stays untouched; the setter still publishes and the
// value holds for the run.
TEST_F(ConfigStoreTest, UnwritableConfigStillPublishesAndKeepsTheValueForTheRun)
{
    QDir().mkpath(base());
    const QString file = base() + QStringLiteral("/config.json");
    // The JSON parses, but 14 is a number where config values are text, so the load fails as a
    // whole.
    const QByteArray original = R"({"terminalFontSize": 14})";
    ASSERT_TRUE(writeFileAtomically(file, original).has_value());
    // A second set of objects is built after the file is planted, so that the load meets the
    // broken content. The fixture's own persistence was created before the file existed.
    StoreWriter brokenWriter;
    OrvPersistence broken(base(), brokenWriter);
    ConfigStore store(broken, secrets);
    QSignalSpy spy(&store, &ConfigStore::changed);
    store.set(Settings::whatsappEnabled, true);
    EXPECT_EQ(spy.size(), 1);
    EXPECT_TRUE(store.get(Settings::whatsappEnabled));
    EXPECT_EQ(*readWholeFile(file), original);
}

const SecretSetting kFirstKey{"firstAPIKey"};
const SecretSetting kSecondKey{"secondAPIKey"};

TEST_F(ConfigStoreTest, SecretsAreWrittenOnlyWhenTheTrimmedTextChanges)
{
    const QString first = kFirstKey.name();
    QSignalSpy spy(&config, &ConfigStore::changed);

    // The result has two layers. The outer optional is empty when nothing differed and no write
    // was tried; otherwise it holds the outcome of the write, which is itself a success or an
    // error. Both layers must be checked to know that a secret was saved.
    auto result = config.setSecretIfChanged(kFirstKey, QStringLiteral("  sk-1 \n"));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->has_value());
    EXPECT_EQ(secrets.items.value(first), QStringLiteral("sk-1"));
    EXPECT_EQ(config.secret(kFirstKey), QStringLiteral("sk-1"));
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.last().value(0).toString(), first);
    EXPECT_FALSE(QFile::exists(base() + QStringLiteral("/config.json"))); // never in config.json

    // The count catches a write of the same value, which the stored text alone would not reveal.
    const int writes = secrets.writeCount;
    EXPECT_EQ(config.setSecretIfChanged(kFirstKey, QStringLiteral("\tsk-1  ")), std::nullopt);
    EXPECT_EQ(secrets.writeCount, writes);
    EXPECT_EQ(spy.size(), 1);

    // White space trims to empty text, and saving empty text removes the item instead of storing
    // an empty one.
    result = config.setSecretIfChanged(kFirstKey, QStringLiteral(" \n "));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->has_value());
    EXPECT_FALSE(secrets.items.contains(first));
    EXPECT_EQ(config.secret(kFirstKey), QString());
    EXPECT_EQ(spy.size(), 2);

    EXPECT_EQ(config.setSecretIfChanged(kFirstKey, QString()), std::nullopt); // missing counts as empty

    ASSERT_TRUE(config.setSecretIfChanged(kSecondKey, QStringLiteral("g-1")).has_value());
    EXPECT_EQ(secrets.items.value(kSecondKey.name()), QStringLiteral("g-1"));
    EXPECT_FALSE(secrets.items.contains(first));
    // Three signals so far: the first key saved, the first key removed and the second key saved.
    // The two calls that changed nothing added none.
    EXPECT_EQ(spy.size(), 3);

    // Saving unconditionally writes and publishes even when nothing differs.
    EXPECT_TRUE(config.setSecret(kSecondKey, QStringLiteral("g-1")).has_value());
    EXPECT_EQ(spy.size(), 4);
}

TEST_F(ConfigStoreTest, FailedOrUnreadableSecretsPublishNothing)
{
    QSignalSpy spy(&config, &ConfigStore::changed);
    secrets.failingWrites.insert(kFirstKey.name());
    const auto result = config.setSecretIfChanged(kFirstKey, QStringLiteral("sk-2"));
    // A write was tried, so the outer optional is set, while the inner result carries the error
    // with the key that failed.
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().key, kFirstKey.name());
    EXPECT_EQ(config.secret(kFirstKey), QString());

    // Put straight into the fake store, so that no signal comes from the setup. The item exists
    // from here on but cannot be read.
    secrets.items.insert(kSecondKey.name(), QStringLiteral("g-1"));
    secrets.failingReads.insert(kSecondKey.name());
    EXPECT_EQ(config.secret(kSecondKey), QString());
    // The unreadable item reads as empty and the new text trims to empty, so the two match and no
    // removal is tried.
    EXPECT_EQ(config.setSecretIfChanged(kSecondKey, QStringLiteral("  ")), std::nullopt); // unreadable counts as empty
    EXPECT_EQ(spy.size(), 0);
}

} // namespace
