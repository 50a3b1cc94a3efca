// The availability service against the loopback fakes and a secret store in memory:
// flags, model lists, the validation run, single re-validation and overlapping
// refreshes.
#include "ai/ModelCapabilities.h"
#include "ai/ProviderAvailabilityService.h"
#include "ai/ProviderSettings.h"
#include "ai/ProviderTestSupport.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "support/InMemorySecretStore.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/fakes/GeminiFake.h"
#include "support/fakes/OllamaFake.h"
#include "support/fakes/OpenAIFake.h"

#include <atomic>

using namespace orv;
using namespace orv::test;
using namespace std::chrono_literals;

namespace {

// Runs the availability service against loopback fakes of three providers, with the keys held in
// memory, and checks what it publishes: flags, model lists, validation results and the validating
// state. The fixture points the base URLs at the fakes. A test then shapes the outcome by queuing
// replies, choosing a scenario or storing keys, and starts a refresh or a single re-validation.
// Both work asynchronously, so the helpers pump the Qt event loop until the completion callback
// has run. Service, store and fakes live for a whole test, so keys and settings from one step
// still apply in the next.
class ProviderAvailabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        persistence = std::make_unique<OrvPersistence>(dir.path(), writer);
        config = std::make_unique<ConfigStore>(*persistence, secrets);
        // These overrides must be in place before the first refresh. Otherwise the settings read
        // as their defaults, and for OpenAI and Gemini those are the public endpoints.
        config->set(Settings::ollamaBaseURL, ollama.baseUrl().toString());
        config->set(Settings::openAIBaseURL, openAI.endpoint().toString());
        config->set(Settings::geminiBaseURL, gemini.baseUrl().toString());
        service = std::make_unique<ProviderAvailabilityService>(*config, &session);
    }

    // Waits up to 15 s for the callback while the event loop runs. A failed ASSERT leaves only
    // this helper, so after a time-out the calling test goes on and reports its own expectations
    // too.
    void refresh()
    {
        bool done = false;
        service->refresh(*config, [&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    }

    void revalidate(const QString &model, ProviderType provider)
    {
        bool done = false;
        service->revalidateModel(model, provider, [&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    }

    // The declaration order matters because members are destroyed in reverse. The service goes
    // first, while the session, the fakes and the config it was given still exist; the config in
    // turn goes before the persistence and the secrets it was built on.
    QTemporaryDir dir;
    InMemorySecretStore secrets;
    StoreWriter writer;
    std::unique_ptr<OrvPersistence> persistence;
    std::unique_ptr<ConfigStore> config;
    LLMSession session{quick()};
    OllamaFake ollama;
    OpenAIFake openAI;
    GeminiFake gemini;
    std::unique_ptr<ProviderAvailabilityService> service;
};

TEST_F(ProviderAvailabilityTest, KeysDecideTheCloudFlagsAndAnUnreadableKeyIsRecorded)
{
    // A key of nothing but white space can be read but counts as no key: OpenAI is unavailable,
    // yet gets no entry among the inaccessible credentials.
    secrets.items.insert(s("openAIAPIKey"), s(" \n "));
    secrets.items.insert(s("geminiAPIKey"), s("whatever"));
    secrets.failingReads.insert(s("geminiAPIKey"));
    LogCapture log;
    refresh();
    EXPECT_TRUE(service->hasChecked());
    EXPECT_FALSE(service->isAvailable(ProviderType::openAI));
    EXPECT_FALSE(service->isAvailable(ProviderType::gemini));
    EXPECT_FALSE(service->inaccessibleCredentials().contains(ProviderType::openAI));
    ASSERT_TRUE(service->inaccessibleCredentials().contains(ProviderType::gemini));
    EXPECT_FALSE(service->inaccessibleCredentials().value(ProviderType::gemini).isEmpty());
    const QStringList lines = log.messages(s("config"));
    // Only the failed Gemini read is logged; the blank OpenAI key is not. The ASSERT also guards
    // the first() call below against an empty list.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(s("Credential inaccessible for gemini: ")));
    // No probe goes to a provider that is not available.
    EXPECT_EQ(openAI.requestCount() + gemini.requestCount(), 0);
    EXPECT_TRUE(service->availableModels(ProviderType::openAI).isEmpty());

    // A later refresh that reads the key drops the entry.
    secrets.failingReads.clear();
    secrets.items.insert(s("geminiAPIKey"), QString::fromLatin1(GeminiFake::kDefaultKey));
    refresh();
    EXPECT_TRUE(service->inaccessibleCredentials().isEmpty());
    EXPECT_TRUE(service->isAvailable(ProviderType::gemini));
    // Equality with the full catalogue means that the validation run dropped no Gemini model.
    EXPECT_EQ(service->availableModels(ProviderType::gemini), modelCatalogue(ProviderType::gemini));
}

TEST_F(ProviderAvailabilityTest, OllamaListNamesWithoutLatestAndValidationNarrowsThem)
{
    // Two different answers are set up: the queued reply serves the listing, and setModels()
    // decides what the later validation request sees. The listing loses the ":latest" suffix and
    // skips the entry without a name, so three entries give two names.
    ollama.enqueue(HttpReply::json(
        200, R"({"models":[{"name":"llama3:latest"},{"name":"qwen2.5-coder:7b"},{"digest":"x"}]})"));
    ollama.setModels({s("llama3")});
    refresh();
    EXPECT_TRUE(service->isAvailable(ProviderType::ollama));
    // ollamaModels() keeps the names from the listing even after the run; only availableModels()
    // is narrowed to those that passed.
    EXPECT_EQ(service->ollamaModels(), (QStringList{s("llama3"), s("qwen2.5-coder:7b")}));
    // The run asked the server again: only llama3 is installed now.
    EXPECT_EQ(service->availableModels(ProviderType::ollama), QStringList{s("llama3")});
    EXPECT_EQ(service->validationResults().value(s("qwen2.5-coder:7b")).error, s("Modelo não instalado localmente"));
    EXPECT_FALSE(service->isValidatingModels());
}

TEST_F(ProviderAvailabilityTest, OllamaWithoutModelsOrServerOffersTheDefaultsUntilValidated)
{
    // Both replies leave the model list empty but differ in the flag: a 200 without a "models"
    // field still means a running server, while a 500 means none.
    for (const HttpReply &reply : {HttpReply::json(200, "{}"), HttpReply::json(500, "{}")}) {
        const bool running = reply.status == 200;
        ollama.enqueue(reply);
        ollama.setModels({});
        bool published = false;
        bool done = false;
        // The defaults are on offer only between the end of the check and the end of validation,
        // so they have to be observed from inside the signal. The published flag limits the
        // expectation to the first signal in that window.
        QMetaObject::Connection c = QObject::connect(service.get(), &ProviderAvailability::changed, [&] {
            if (!published && service->hasChecked() && service->isValidatingModels()) {
                published = true;
                EXPECT_EQ(service->availableModels(ProviderType::ollama), modelCatalogue(ProviderType::ollama));
            }
        });
        service->refresh(*config, [&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
        // The slot captures variables of this loop round by reference, and the service outlives
        // the round, so the connection must end here.
        QObject::disconnect(c);
        EXPECT_EQ(service->isAvailable(ProviderType::ollama), running);
        EXPECT_TRUE(service->ollamaModels().isEmpty());
        EXPECT_TRUE(service->modelsAreFallback(ProviderType::ollama));
        if (running) {
            EXPECT_TRUE(published);
            // Every default failed with "Ollama indisponível".
            EXPECT_TRUE(service->availableModels(ProviderType::ollama).isEmpty());
            EXPECT_EQ(service->validationResults().value(s("gemma2")).error, s("Ollama indisponível"));
        }
    }
}

TEST_F(ProviderAvailabilityTest, BestProviderPrefersTheSettingThenTheFixedOrder)
{
    // Row 1: gemini is set but has no key, so the running ollama wins. Row 2: the unknown text
    // reads as ollama, which is down, so openAI with its key is next. Row 3: both are up and the
    // setting beats ollama. Row 4: nothing is available, so there is no best provider.
    struct Case {
        std::optional<ProviderType> setting;
        bool ollamaUp, openAIKey;
        std::optional<ProviderType> best;
    } cases[] = {
        {ProviderType::gemini, true, false, ProviderType::ollama},
        {std::nullopt, false, true, ProviderType::openAI},
        {ProviderType::openAI, true, true, ProviderType::openAI},
        {std::nullopt, false, false, std::nullopt},
    };
    for (const Case &c : cases) {
        if (c.setting)
            config->set(Settings::defaultProvider, *c.setting);
        else
            config->setText("defaultProvider", s("neither")); // reads as the default, ollama
        // The store is shared by all rows, so without this removal the key from row 3 would still
        // be there in row 4.
        secrets.items.remove(s("openAIAPIKey"));
        if (c.openAIKey)
            secrets.items.insert(s("openAIAPIKey"), QString::fromLatin1(OpenAIFake::kDefaultKey));
        ollama.enqueue(c.ollamaUp ? HttpReply::json(200, R"({"models":[]})") : HttpReply::json(503, "{}"));
        refresh();
        EXPECT_EQ(service->bestAvailableProvider(), c.best);
    }
}

TEST_F(ProviderAvailabilityTest, FailedRunHidesModelsAndARevalidationBringsOneBack)
{
    secrets.items.insert(s("openAIAPIKey"), QString::fromLatin1(OpenAIFake::kDefaultKey));
    openAI.setScenario(OpenAIFake::Scenario::rateLimited);
    LogCapture log;
    refresh();
    // The count equals the catalogue size, so each model is probed once and a rate-limited probe
    // is not repeated.
    EXPECT_EQ(openAI.requestCount(), int(modelCatalogue(ProviderType::openAI).size()));
    EXPECT_TRUE(service->validatedModels(ProviderType::openAI).isEmpty());
    EXPECT_TRUE(service->availableModels(ProviderType::openAI).isEmpty());
    // The 21 is the size of the OpenAI catalogue, as every model failed. Adding or removing a
    // catalogue model changes this text.
    EXPECT_TRUE(log.contains(s("ai"), s("OpenAI model validation: 0 OK, 21 falhou")));
    for (const QString &line : log.messages(s("ai")))
        EXPECT_FALSE(line.contains(QString::fromLatin1(OpenAIFake::kDefaultKey)));

    openAI.setScenario(OpenAIFake::Scenario::ok);
    // A single re-validation replaces the result of that one model. The others keep their failures
    // from the run, so the list holds gpt-4o alone.
    revalidate(s("gpt-4o"), ProviderType::openAI);
    EXPECT_EQ(service->availableModels(ProviderType::openAI), QStringList{s("gpt-4o")});

    openAI.setScenario(OpenAIFake::Scenario::serverError);
    revalidate(s("gpt-4o"), ProviderType::openAI);
    EXPECT_TRUE(service->validatedModels(ProviderType::openAI).isEmpty());
    EXPECT_TRUE(log.contains(s("ai"), s("Modelo gpt-4o (OpenAI) inválido: API error: HTTP 500")));

    // Without a key the probe fails at once, whatever the availability.
    secrets.items.remove(s("geminiAPIKey"));
    revalidate(s("gemini-2.5-pro"), ProviderType::gemini);
    EXPECT_EQ(service->validationResults().value(s("gemini-2.5-pro")).error, s("API key ausente"));
}

// Turns the body into one piece that is sent after the delay. The piece has to copy the body
// before the body is cleared.
HttpReply delayed(HttpReply reply, std::chrono::milliseconds delay)
{
    reply.pieces = {{reply.body, delay}};
    reply.body.clear();
    return reply;
}

TEST_F(ProviderAvailabilityTest, AnOlderRefreshNeverPublishesOverANewerOne)
{
    // The first answer arrives late, the second at once.
    ollama.enqueue(delayed(HttpReply::json(200, R"({"models":[{"name":"old:1"}]})"), 600ms));
    ollama.enqueue(HttpReply::json(200, R"({"models":[{"name":"new:1"}]})"));
    ollama.setModels({s("new:1")});
    int finished = 0;
    service->refresh(*config, [&] { ++finished; });
    // The second refresh may start only once the first request has reached the fake; otherwise the
    // two could take each other's queued reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ollama.requestCount() == 1; }, 5000));
    service->refresh(*config, [&] { ++finished; });
    // Both callbacks must run: an overtaken refresh still reports its end, although its result is
    // not published.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 15000));
    EXPECT_EQ(service->ollamaModels(), QStringList{s("new:1")});
    EXPECT_EQ(service->availableModels(ProviderType::ollama), QStringList{s("new:1")});
    EXPECT_FALSE(service->isValidatingModels());
}

TEST_F(ProviderAvailabilityTest, ValidatingStaysOnWhileAnyRunProbes)
{
    secrets.items.insert(s("openAIAPIKey"), QString::fromLatin1(OpenAIFake::kDefaultKey));
    const int models = int(modelCatalogue(ProviderType::openAI).size());
    // The second run's answers come well after the first's: with equal delays the two
    // runs could end in either order, and the first then ended with nothing probing.
    for (int i = 0; i < 2 * models; ++i)
        openAI.enqueue(delayed(OpenAIFake::chatCompletion(s("{}")), i < models ? 800ms : 1600ms));
    // Empty until the first callback runs, so a callback that never came is not mistaken for a
    // false.
    std::optional<bool> validatingWhenFirstEnded;
    int finished = 0;
    service->refresh(*config, [&] {
        validatingWhenFirstEnded = service->isValidatingModels();
        ++finished;
    });
    // Waiting for all probes of the first run keeps the slower replies for the second. At 800 ms
    // each, 21 probes in sequence would take 16.8 s, so the 5 s limit also requires them to
    // overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return openAI.requestCount() == models; }, 5000));
    service->refresh(*config, [&] { ++finished; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 20000));
    EXPECT_EQ(validatingWhenFirstEnded, true);
    EXPECT_FALSE(service->isValidatingModels());
}

// The refresh at start read the keyring on the GUI thread, ahead of the first prompt.
TEST_F(ProviderAvailabilityTest, KeysAreReadOffTheCallingThreadAndShowBeforeTheLocalServerAnswers)
{
    // Notes the thread of each state() call and otherwise behaves like the plain in-memory store.
    // The list has no lock, hence the rule to read it only after the refresh.
    struct ThreadRecordingStore : InMemorySecretStore {
        SecretState state(const QString &key) override
        {
            readers.append(QThread::currentThread());
            return InMemorySecretStore::state(key);
        }
        QList<QThread *> readers; // read once the refresh has ended
    } recording;
    recording.items.insert(s("openAIAPIKey"), QString::fromLatin1(OpenAIFake::kDefaultKey));
    // Built on the fixture's persistence, so the loopback URLs set in SetUp apply here too; only
    // the secret store differs.
    ConfigStore ownConfig(*persistence, recording);
    ProviderAvailabilityService own(ownConfig, &session);
    ollama.enqueue(delayed(HttpReply::json(200, R"({"models":[]})"), 800ms));

    bool done = false;
    own.refresh(ownConfig, [&] { done = true; });
    EXPECT_FALSE(own.isAvailable(ProviderType::openAI)) << "nothing is read before the call returns";
    ASSERT_TRUE(QTest::qWaitFor([&] { return own.isAvailable(ProviderType::openAI); }, 5000));
    EXPECT_FALSE(own.hasChecked()) << "the key showed before the local server answered";
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    // Two reads for the whole refresh, validation included, which matches the two cloud keys.
    ASSERT_EQ(recording.readers.size(), 2);
    for (QThread *reader : std::as_const(recording.readers))
        EXPECT_NE(reader, QThread::currentThread());
}

} // namespace
