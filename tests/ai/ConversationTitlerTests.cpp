/*
 * Checks when a tab gets a model-written title, what text the model is sent for it, and what is
 * kept of the reply. Apart from the direct checks of userPrompt(), the tests run a titler and its
 * store against local fakes of Ollama, OpenAI and Gemini, so a request goes through settings, HTTP
 * and reply cleaning before a record is stored. The fixture shares one directory, one tab id and a
 * fixed clock between these parts. update() is the usual way in: it makes one call, waits for the
 * finished signal and tells whether a request was started.
 */
#include "ai/ConversationTitleStore.h"
#include "ai/ConversationTitler.h"
#include "ai/LLMSession.h"
#include "ai/ProviderSettings.h"
#include "ai/ProviderTestSupport.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "platform/DateCoding.h"
#include "platform/Uuid.h"
#include "support/InMemorySecretStore.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/fakes/GeminiFake.h"
#include "support/fakes/OllamaFake.h"
#include "support/fakes/OpenAIFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

using namespace orv;
using namespace orv::test;
using namespace std::chrono_literals;

namespace {

// Starts with its own newline, so after a text that already ends in one the expected prompt has a
// blank line before this request.
const QString kClosing = s("\nGere o título agora (3-6 palavras, pt-BR, sem aspas, sem ponto final):");

// The three fakes would give the same title, so a test learns who was asked from request counts
// and bodies, not from the stored title.
class ConversationTitlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked first because the stores write below this path; a fatal failure in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(dir.isValid());
        // Ollama's address is an ordinary setting and is read through the config. The other two
        // fakes are reached through the endpoints that open() hands to the ModelRouter.
        config.set(Settings::ollamaBaseURL, ollama.baseUrl().toString());
        ASSERT_TRUE(config.setSecret(Settings::openAIAPIKey, QString::fromLatin1(OpenAIFake::kDefaultKey)));
        ASSERT_TRUE(config.setSecret(Settings::geminiAPIKey, QString::fromLatin1(GeminiFake::kDefaultKey)));
        ollama.setReplyText(s("Organização de fotos"));
        openAI.setReplyText(s("Organização de fotos"));
        gemini.setReplyText(s("Organização de fotos"));
        open();
    }

    // (Re)opens the title store from its file, and a titler over it.
    void open()
    {
        // The titler is built over *titles, so it has to go before the assignment below destroys
        // the old store.
        titler.reset();
        titles = std::make_unique<ConversationTitleStore>(dir.path(), writer);
        // The clock returns the fixture's fixed time, so a title's age is exact to the second
        // however long a test takes.
        titler = std::make_unique<ConversationTitler>(
            config, *titles, ModelRouter(config, session, {}, {}, {openAI.endpoint(), gemini.baseUrl()}),
            [this] { return now; });
    }

    // A missing tabId means the fixture's tab as it is at the time of the call, so after a test
    // changes `tab` the new entries belong to the new tab.
    ConversationTitler::Entry agent(const QString &input, std::optional<QUuid> tabId = {}) const
    {
        return {tabId ? tabId : tab, true, input};
    }
    ConversationTitler::Entry shell(const QString &input) const { return {tab, false, input}; }

    // One call for the tab; when it started a request, waits until that has ended.
    bool update(const QList<ConversationTitler::Entry> &entries)
    {
        // Watching starts before the call, so a request that ends quickly cannot signal unseen.
        QSignalSpy finished(titler.get(), &ConversationTitler::requestFinished);
        titler->updateTitleIfNeeded(tab, entries);
        // Nothing in flight right after the call counts as "no request"; waiting here would only
        // run into the timeout.
        if (!titler->isInFlight(tab))
            return false;
        // The wait ends as soon as the signal arrives; five seconds is only the upper bound. These
        // are EXPECTs because ASSERT macros need a function that returns void.
        EXPECT_TRUE(finished.wait(5000));
        EXPECT_FALSE(titler->isInFlight(tab));
        return true;
    }

    // Summed over the three fakes, so a request that went to the wrong provider is counted too.
    int allRequests() const { return ollama.requestCount() + openAI.requestCount() + gemini.requestCount(); }

    // Expects a system message followed by the user message. With any other number of messages the
    // result is a null string, so a caller that looks for text in it fails instead of indexing
    // past the end.
    static QString userMessageOf(const QJsonObject &body)
    {
        const QJsonArray messages = body.value(u"messages").toArray();
        return messages.size() == 2 ? messages[1].toObject().value(u"content").toString() : QString();
    }

    // Members are built in this order and destroyed in reverse. The directory is there before
    // persistence takes its path and is removed last, and the titler goes before the store,
    // session and config it was built with.
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    OllamaFake ollama;
    OpenAIFake openAI;
    GeminiFake gemini;
    LLMSession session{quick()};
    QDateTime now{QDate(2025, 3, 10), QTime(12, 0), Qt::UTC};
    QUuid tab = QUuid::createUuid();
    std::unique_ptr<ConversationTitleStore> titles;
    std::unique_ptr<ConversationTitler> titler;
};

// ---- when a title is asked for

struct SeedCase {
    // Also used as the test's name, where GoogleTest accepts only letters, digits and underscores.
    std::string_view name;
    QList<std::pair<char, QString>> entries; // 'a' agent run of the tab, 's' shell line, 'o' other tab, 'n' no tab
    std::optional<QString> seed;             // none: no request at all
    friend void PrintTo(const SeedCase &c, std::ostream *os) { *os << c.name; }
};

class Seeds : public ConversationTitlerTest, public ::testing::WithParamInterface<SeedCase> {};

// Builds the history from the case's letters, calls update() once and checks both whether a
// request went out and which text heads its prompt.
TEST_P(Seeds, OnlyARealRequestOfTheTabSeedsATitle)
{
    QList<ConversationTitler::Entry> entries;
    for (const auto &[kind, text] : GetParam().entries) {
        switch (kind) {
        case 'a': entries.append(agent(text)); break;
        case 's': entries.append(shell(text)); break;
        case 'o': entries.append(agent(text, QUuid::createUuid())); break;
        // Written out by hand because agent() would replace a missing id with this tab.
        default: entries.append({std::nullopt, true, text}); break;
        }
    }

    const bool asked = update(entries);

    // Must be fatal: the check below dereferences the seed whenever a request was made.
    ASSERT_EQ(asked, GetParam().seed.has_value());
    EXPECT_EQ(allRequests(), asked ? 1 : 0);
    if (asked) {
        // The closing newline makes the match cover the whole seed, so a longer text that merely
        // begins with it does not pass.
        EXPECT_TRUE(userMessageOf(ollama.lastBody())
                        .startsWith(s("Pedido inicial do usuário:\n") + *GetParam().seed + u'\n'));
    }
}

// Length is judged without the surrounding white space: "  ok \n\t" is skipped and so is the
// three-letter "sim", while the four letters of "nada" are enough. " 2025 " also has four
// characters but is refused as a number. The seed itself keeps its white space.
INSTANTIATE_TEST_SUITE_P(
    Titler, Seeds,
    ::testing::Values(
        SeedCase{"menu_numbers_and_short_replies", {{'a', s("1")}, {'a', s("2")}, {'a', s("ok")}}, std::nullopt},
        SeedCase{"numerals_of_every_kind", {{'a', s("½⅔Ⅻ4")}, {'a', s(" 2025 ")}}, std::nullopt},
        SeedCase{"no_agent_run_of_the_tab",
                 {{'s', s("ls -la /tmp")}, {'o', s("configurar o git")}, {'n', s("limpar o cache")}},
                 std::nullopt},
        SeedCase{"a_longer_request_after_a_short_reply",
                 {{'a', s("sim")}, {'a', s("  ok \n\t")}, {'a', s("limpar a pasta Downloads")}},
                 s("limpar a pasta Downloads")},
        SeedCase{"the_seed_is_sent_untrimmed", {{'s', s("git status")}, {'a', s("\n  nada\t")}}, s("\n  nada\t")}),
    [](const auto &info) { return std::string(info.param.name); });

struct RenewalCase {
    std::string_view name;
    // Compared with agentRuns: 4 stored and 10 present make six more runs.
    qint64 entriesAtGeneration;
    qint64 ageSeconds;
    int agentRuns;
    bool asks;
    friend void PrintTo(const RenewalCase &c, std::ostream *os) { *os << c.name; }
};

class Renewal : public ConversationTitlerTest, public ::testing::WithParamInterface<RenewalCase> {};

// Puts an older title on disk, reopens the store over it and makes one call. Both the run count
// and the age must allow a renewal.
TEST_P(Renewal, ATitleIsRenewedAfterSixMoreRunsAndFiveMinutes)
{
    const RenewalCase &c = GetParam();
    const QJsonObject stored{
        {uuidText(tab), ConversationTitleStore::Record{s("Título antigo"), now.addSecs(-c.ageSeconds),
                                                       c.entriesAtGeneration}
                            .toJson()}};
    // SetUp has already opened a store on the empty directory, so the record goes into the file
    // and open() must run again to load it.
    ASSERT_TRUE(writeJsonAtomically(dir.path() + s("/conversation_titles.json"), QJsonDocument(stored)));
    open();
    QList<ConversationTitler::Entry> entries;
    // These texts would all do as a seed, so only run count and age can hold the request back.
    for (int i = 1; i <= c.agentRuns; ++i)
        entries.append(agent(s("pedido número %1").arg(i)));

    EXPECT_EQ(update(entries), c.asks);

    const std::optional<ConversationTitleStore::Record> record = titles->title(tab);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, c.asks ? s("Organização de fotos") : s("Título antigo"));
    // A renewal moves the base to the current count, here 10, from which later runs are counted.
    // Without one the stored count stays, even when it is 20 and only 10 runs are left.
    EXPECT_EQ(record->entriesAtGeneration, c.asks ? c.agentRuns : c.entriesAtGeneration);
}

// The cases sit on both sides of each limit: 9 - 4 = 5 runs against 10 - 4 = 6, and 299 seconds
// against 300. With 20 stored and 10 present the difference is -10, so even an hour-old title
// stays.
INSTANTIATE_TEST_SUITE_P(
    Titler, Renewal,
    ::testing::Values(RenewalCase{"five_more_runs_are_too_few", 4, 600, 9, false},
                      RenewalCase{"six_more_runs_ten_minutes_later", 4, 600, 10, true},
                      RenewalCase{"299_seconds_are_too_soon", 4, 299, 10, false},
                      RenewalCase{"300_seconds_are_enough", 4, 300, 10, true},
                      RenewalCase{"a_shortened_history_is_too_few", 20, 3600, 10, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConversationTitlerTest, OneRequestAtATimeAndAFailureLetsTheNextRunTryAgain)
{
    // Serves one request only; the retry at the end gets the reply text from SetUp.
    ollama.enqueue(OllamaFake::error(404, s("model \"qwen2.5-coder:7b\" not found, try pulling it first")));
    const QList<ConversationTitler::Entry> entries{agent(s("organizar minhas fotos"))};
    LogCapture log;
    QSignalSpy finished(titler.get(), &ConversationTitler::requestFinished);

    titler->updateTitleIfNeeded(tab, entries);
    titler->updateTitleIfNeeded(tab, entries + QList{agent(s("agora as de 2024"))}); // ignored, not remembered
    ASSERT_TRUE(finished.wait(5000));
    // Gives a wrongly queued second request the chance to start before the counts are checked.
    QCoreApplication::processEvents();

    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(ollama.requestCount(), 1);
    EXPECT_FALSE(titler->isInFlight(tab));
    EXPECT_FALSE(titles->title(tab));
    const QStringList failures = log.messages(s("ai")).filter(s("ConversationTitler failed: "));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first(), s("ConversationTitler failed: API error: Ollama returned status 404: ") +
                                    s(R"({"error":"model \"qwen2.5-coder:7b\" not found, try pulling it first"})"));

    // The same entries at the same clock time are asked again at once: with no title stored,
    // neither the six runs nor the five minutes apply.
    ASSERT_TRUE(update(entries));
    EXPECT_EQ(ollama.requestCount(), 2);
    EXPECT_EQ(titles->title(tab)->title, s("Organização de fotos"));
}

// ---- what is asked and what is kept

TEST_F(ConversationTitlerTest, UserPromptNamesTheSeedAndTheFollowingRequests)
{
    // A single recent request gives no list of following messages, since the first one is taken to
    // be the seed.
    EXPECT_EQ(ConversationTitler::userPrompt(s("Analisar Downloads"), {s("Analisar Downloads")}),
              s("Pedido inicial do usuário:\nAnalisar Downloads\n") + kClosing);
    // The first recent entry is dropped by position, not by comparison: "A" is missing although it
    // differs from "S". Numbering starts at 2 because the seed counts as the first request.
    EXPECT_EQ(ConversationTitler::userPrompt(s("S"), {s("A"), s("B"), s("C")}),
              s("Pedido inicial do usuário:\nS\n\nMensagens seguintes nesta mesma conversa:\n2. B\n3. C\n") + kClosing);

    // The seed is cut to 400 characters, each following request to 160, and at most
    // four follow the seed. An accented letter counts once.
    const QString seed = QString(999, u'a') + s("é");
    // "x" is dropped as the first entry. The second has 201 characters and keeps "1" plus 159
    // times "b"; "5" would be the fifth to follow and is left out.
    const QStringList recent{s("x"), s("1") + QString(200, u'b'), s("2"), s("3"), s("4"), s("5")};
    const QString prompt = ConversationTitler::userPrompt(seed, recent);
    EXPECT_EQ(prompt, s("Pedido inicial do usuário:\n") + QString(400, u'a') +
                          s("\n\nMensagens seguintes nesta mesma conversa:\n2. 1") + QString(159, u'b') +
                          s("\n3. 2\n4. 3\n5. 4\n") + kClosing);
}

// The seed comes from the whole history, so "pedido 1" still heads the prompt although it is
// outside the eight latest runs.
TEST_F(ConversationTitlerTest, TheRequestCarriesTheLatestEightRunsWithoutJsonMode)
{
    persistence.setConfig(s("ollamaModel"), s("llama3.1:8b"));
    QList<ConversationTitler::Entry> entries;
    for (int i = 1; i <= 10; ++i)
        entries.append(agent(s("pedido %1").arg(i)));

    ASSERT_TRUE(update(entries));

    const QJsonObject body = ollama.lastBody();
    EXPECT_EQ(body.value(u"model").toString(), s("llama3.1:8b"));
    EXPECT_FALSE(body.contains(u"format"));
    const QJsonArray messages = body.value(u"messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(u"content").toString(), ConversationTitler::systemPrompt());
    // Pins the prompt's line count, so adding or removing a line there means changing this number.
    EXPECT_EQ(ConversationTitler::systemPrompt().split(u'\n').size(), 24);
    // The recent inputs are runs 3 to 10; the numbered lines skip the first of them.
    EXPECT_EQ(userMessageOf(body), s("Pedido inicial do usuário:\npedido 1\n\nMensagens seguintes nesta mesma conversa:\n"
                                     "2. pedido 4\n3. pedido 5\n4. pedido 6\n5. pedido 7\n") +
                                       kClosing);
}

struct ProviderCase {
    std::string_view name;
    std::optional<QString> defaultProvider;
    QString expectedModel;
    char expectedFake; // 'o' Ollama, 'a' OpenAI, 'g' Gemini
    friend void PrintTo(const ProviderCase &c, std::ostream *os) { *os << c.name; }
};

class ProviderChoice : public ConversationTitlerTest, public ::testing::WithParamInterface<ProviderCase> {};

// The titler already exists when these settings are written, so provider and model have to be
// looked up when the request is made.
TEST_P(ProviderChoice, TheDefaultProviderSettingChoosesWhoIsAsked)
{
    const ProviderCase &c = GetParam();
    persistence.setConfig(s("ollamaModel"), s("llama3.1:8b"));
    persistence.setConfig(s("openAIModel"), s("gpt-4o-mini"));
    persistence.setConfig(s("geminiModel"), s("gemini-2.0-flash"));
    if (c.defaultProvider)
        persistence.setConfig(s("defaultProvider"), *c.defaultProvider);

    ASSERT_TRUE(update({agent(s("organizar minhas fotos"))}));

    EXPECT_EQ(allRequests(), 1);
    // Gemini gets the model in the URL path and JSON mode inside generationConfig, while the other
    // two carry both at the top level of the body.
    if (c.expectedFake == 'g') {
        ASSERT_EQ(gemini.requestCount(), 1);
        EXPECT_TRUE(gemini.requests().first().path().contains(c.expectedModel.toUtf8()));
        EXPECT_FALSE(gemini.lastBody().value(u"generationConfig").toObject().contains(u"responseMimeType"));
    } else {
        const QJsonObject body = c.expectedFake == 'a' ? openAI.lastBody() : ollama.lastBody();
        EXPECT_EQ(body.value(u"model").toString(), c.expectedModel);
        EXPECT_FALSE(body.contains(u"response_format") || body.contains(u"format"));
    }
    EXPECT_EQ(titles->title(tab)->title, s("Organização de fotos"));
}

// The setting is matched with its exact case: "openAI" selects OpenAI, but "openai" falls back to
// Ollama just as a missing value does.
INSTANTIATE_TEST_SUITE_P(
    Titler, ProviderChoice,
    ::testing::Values(ProviderCase{"missing_means_ollama", std::nullopt, s("llama3.1:8b"), 'o'},
                      ProviderCase{"lower_case_openai_means_ollama", s("openai"), s("llama3.1:8b"), 'o'},
                      ProviderCase{"openAI", s("openAI"), s("gpt-4o-mini"), 'a'},
                      ProviderCase{"gemini", s("gemini"), s("gemini-2.0-flash"), 'g'}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConversationTitlerTest, CredentialsInTheRequestsNeverReachTheModel)
{
    const QString openAIKey = s("sk-proj-abcdefghijklmnopqrstuvwx");
    const QString password = s("hunter2hunter2");
    // The first run becomes the seed and the second a numbered line, so masking has to cover both
    // parts of the prompt.
    ASSERT_TRUE(update({agent(s("configure o deploy com a chave ") + openAIKey),
                        agent(s("use DB_PASSWORD=") + password + s(" no .env"))}));

    const QString sent = userMessageOf(ollama.lastBody());
    EXPECT_FALSE(sent.contains(openAIKey)) << sent.toStdString();
    EXPECT_FALSE(sent.contains(password)) << sent.toStdString();
    // One mark for each credential; this also fails if the user message could not be read, which
    // the two checks above would let through.
    EXPECT_EQ(sent.count(s("[oculto]")), 2) << sent.toStdString();
}

TEST_F(ConversationTitlerTest, TheCleanedReplyIsStoredWithTheRunCountOfTheRequest)
{
    // Surrounding white space, the "Título:" label and the quotation marks must all be gone from
    // the stored title.
    ollama.enqueue(OllamaFake::chat(s("  Título: \"Limpeza de arquivos temporários\"\n")));
    const QList<ConversationTitler::Entry> entries{agent(s("limpar os temporários")), shell(s("rm -rf /tmp/x")),
                                                   agent(s("e o cache também")),
                                                   agent(s("outra aba"), QUuid::createUuid())};
    ASSERT_TRUE(update(entries));
    const std::optional<ConversationTitleStore::Record> record = titles->title(tab);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, s("Limpeza de arquivos temporários"));
    // Of the four entries, the shell line and the other tab's run do not count, which leaves two.
    EXPECT_EQ(record->entriesAtGeneration, 2);

    // An empty reply stores nothing and logs nothing.
    tab = QUuid::createUuid();
    // Sent for a fresh tab, because the first one has just received a title and would not ask
    // again.
    ollama.enqueue(OllamaFake::chat(s(" \n\t ")));
    LogCapture log;
    ASSERT_TRUE(update({agent(s("limpar os temporários"))}));
    EXPECT_FALSE(titles->title(tab));
    EXPECT_TRUE(log.messages(s("ai")).filter(s("ConversationTitler")).isEmpty());
}

} // namespace
