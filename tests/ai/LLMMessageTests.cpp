/*
 * Checks the plain values that travel between the application and a language model backend:
 * messages with text and image parts, errors with an English and a Portuguese wording, tool calls
 * read from JSON, and the splitting of streamed bytes into lines. Everything runs in memory.
 * RecordingProvider plays the backend and keeps what the base class hands to it, so the conversion
 * done by the defaults can be seen. Two suites are tables whose rows pair an input with its exact
 * expected result, and readAll drives the line splitter in the order a network loop would: feed,
 * drain, finish.
 */
#include "ai/LLMError.h"
#include "ai/LLMMessage.h"
#include "ai/LLMProvider.h"
#include "ai/LineReader.h"
#include "ai/tools/OrvToolCall.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <string_view>

using namespace orv;

namespace {

// No length is passed, so the conversion reads up to a terminating zero, which the constant has to
// keep.
const QString kPlaceholder = QString::fromUtf16(kImagePlaceholder);

TEST(LLMMessage, FlatteningReplacesImagesInPlaceWithoutSeparators)
{
    // Text stands on both sides of the image, so a lost order or an added separator would show in
    // the result.
    const LLMMessage mixed{QStringLiteral("user"),
                           {ContentPart::fromText(QStringLiteral("A")),
                            ContentPart::image(QStringLiteral("image/png"), QStringLiteral("iVBOR")),
                            ContentPart::fromText(QStringLiteral("B"))}};
    EXPECT_EQ(flattened(mixed), (ChatMessage{QStringLiteral("user"), QStringLiteral("A") + kPlaceholder + u'B'}));
    // The other comparisons use the constant on both sides and would pass with any wording; this
    // one fixes the text itself, including the line breaks that set it apart from its neighbours.
    EXPECT_EQ(kPlaceholder, QStringLiteral("\n[imagem anexada — este modelo não suporta análise de imagem]\n"));

    // Empty image data still yields the placeholder: the kind of the part decides, not its
    // content.
    const LLMMessage onlyImage{QStringLiteral("system"), {ContentPart::image(QStringLiteral("image/jpeg"), {})}};
    EXPECT_EQ(flattened(onlyImage), (ChatMessage{QStringLiteral("system"), kPlaceholder}));
    // A message without parts keeps its role and gets empty content; it is not dropped.
    EXPECT_EQ(flattened(LLMMessage{QStringLiteral("assistant"), {}}), (ChatMessage{QStringLiteral("assistant"), {}}));

    EXPECT_TRUE(mixed.hasImage());
    // Unlike flattened(), joinedText() leaves no trace of the image: "A" and "B" meet directly.
    EXPECT_EQ(mixed.joinedText(), QStringLiteral("AB"));
}

TEST(LLMMessage, ChatMessageJsonHasRoleAndContentOnly)
{
    const QJsonObject json = ChatMessage{QStringLiteral("user"), QStringLiteral("olá")}.toJson();
    // QJsonObject keeps its keys sorted, so "content" comes before "role" whatever the order of
    // insertion. Comparing the whole text also catches an additional key.
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact), QByteArray(R"({"content":"olá","role":"user"})"));
}

struct ErrorCase {
    // A view, not a copy: it must refer to storage that outlives the registered cases, as string
    // literals do.
    std::string_view name;
    LLMError error;
    QString text;
    // GoogleTest finds this function through the argument's type and prints the name instead of
    // the raw bytes of the struct.
    friend void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }
};

// The instantiated suite is called English/LLMErrorTexts, which lets the plain TEST below use the
// bare suite name without mixing fixtures.
class LLMErrorTexts : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LLMErrorTexts, ReadAsGiven)
{
    EXPECT_EQ(GetParam().error.errorDescription(), GetParam().text);
}

// Factory arguments are inserted as they are: "Ollama" gives "Ollama is not available…" and "32
// MiB" lands inside the size sentence. The lambda turns each case name into part of a test name,
// so names must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    English, LLMErrorTexts,
    ::testing::Values(
        ErrorCase{"network", LLMError::network(TransportFailure::timedOut), "Network error: The request timed out."},
        ErrorCase{"refused", LLMError::network(TransportFailure::cannotConnect),
                  "Network error: Could not connect to the server."},
        ErrorCase{"parsing", LLMError::parsing(QStringLiteral("no JSON")), "Failed to parse AI response: no JSON"},
        ErrorCase{"api", LLMError::api(QStringLiteral("OpenAI returned status 429: slow down")),
                  "API error: OpenAI returned status 429: slow down"},
        ErrorCase{"provider_name_runs_straight_into_the_sentence", LLMError::providerUnavailable(QStringLiteral("Ollama")),
                  "Ollama is not available. Check if it's running and configured correctly."},
        ErrorCase{"invalid_url", LLMError::invalidURL(), "Invalid URL configuration. Check your provider settings."},
        ErrorCase{"invalid_response", LLMError::invalidResponse(), "Received an invalid response from the AI provider."},
        ErrorCase{"missing_key", LLMError::missingAPIKey(), "API key not configured. Open Settings to add your key."},
        ErrorCase{"cancelled", LLMError::cancelled(), "The request was cancelled."},
        ErrorCase{"too_large", LLMError::responseTooLarge(QStringLiteral("32 MiB")),
                  "The AI provider's response is larger than the 32 MiB this application accepts."}),
    [](const auto &info) { return std::string(info.param.name); });

// What the user reads: Portuguese, each fact once. The Ollama text used to read
// "Ollama at http://… Make sure Ollama is running. is not available. Check if it's running…".
TEST(LLMErrorTexts, TheUserReadsEachErrorInPortugueseOnce)
{
    // The first two rows share an error kind but not a sentence: a text with an address becomes
    // "Não foi possível conectar ao Ollama em …" without the English advice, while the bare name
    // "Gemini" becomes "Gemini não está disponível". The API row shows that the provider's own
    // words stay untranslated.
    const struct {
        const char *name;
        LLMError error;
        QString text;
    } cases[] = {
        {"ollama_down", LLMError::providerUnavailable(QStringLiteral("Ollama at http://127.0.0.1:11434. Make sure Ollama is running.")),
         QStringLiteral("Não foi possível conectar ao Ollama em http://127.0.0.1:11434. Verifique se ele está rodando e "
                        "configurado corretamente.")},
        {"bare_name", LLMError::providerUnavailable(QStringLiteral("Gemini")),
         QStringLiteral("Gemini não está disponível. Verifique se está rodando e configurado corretamente.")},
        {"timeout", LLMError::network(TransportFailure::timedOut),
         QStringLiteral("Timeout na conexão com a LLM (código -1001). Verifique sua internet ou tente um modelo menor.")},
        {"refused", LLMError::network(TransportFailure::cannotConnect),
         QStringLiteral("Não foi possível conectar ao servidor da LLM (código -1004).")},
        {"truncated_plan", LLMError::parsing(QStringLiteral("Could not extract a valid plan. ")),
         QStringLiteral("Erro ao interpretar resposta da LLM: o plano veio cortado ou ilegível.")},
        {"api", LLMError::api(QStringLiteral("OpenAI returned status 429: slow down")),
         QStringLiteral("Erro da API: OpenAI returned status 429: slow down")},
        {"missing_key", LLMError::missingAPIKey(),
         QStringLiteral("API Key não configurada. Vá em Configurações e adicione sua chave.")},
    };
    for (const auto &c : cases) {
        // All rows run in one test, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.userDescription(), c.text);
        EXPECT_FALSE(c.error.userDescription().contains(QStringLiteral("Make sure")));
    }
}

// Records what reaches the plain operations, to see what the defaults hand on.
class RecordingProvider : public LLMProvider {
public:
    QString id() const override { return QStringLiteral("ollama"); }
    QString displayName() const override { return QStringLiteral("Ollama"); }
    LLMResult<AgentPlan> generatePlan(const AgentInput &, const CancellationToken &) const override
    {
        return std::unexpected(LLMError::invalidResponse());
    }
    LLMResult<QString> sendRaw(const QList<ChatMessage> &messages, const CancellationToken &) const override
    {
        // Replaces the earlier list, so sent shows the latest call and not a history.
        sent = messages;
        return QStringLiteral("reply");
    }
    LLMResult<QString> sendRawStreaming(const QList<ChatMessage> &messages, const ChunkCallback &onChunk,
                                        const CancellationToken &) const override
    {
        sent = messages;
        // The chunk differs from the returned text, so a test can tell what came through the
        // callback from what came back as the result.
        onChunk(QStringLiteral("re"));
        return QStringLiteral("reply");
    }
    // The overridden operations are const, so recording from inside them needs a mutable member.
    mutable QList<ChatMessage> sent;
};

TEST(LLMProvider, DefaultsFlattenPartsAndRefuseTools)
{
    RecordingProvider provider;
    // The calls must go through the base class. The overrides of sendRaw and sendRawStreaming in
    // RecordingProvider hide the inherited overloads that take LLMMessage lists, so calling them
    // on provider would not compile.
    const LLMProvider &p = provider;
    const QList<LLMMessage> parts{
        {QStringLiteral("system"), {ContentPart::fromText(QStringLiteral("S"))}},
        {QStringLiteral("user"), {ContentPart::fromText(QStringLiteral("U")), ContentPart::image(QStringLiteral("image/png"), QStringLiteral("x"))}}};

    // A result equals a plain value just when it holds one, so this also rules out an error.
    EXPECT_EQ(p.sendRaw(parts, CancellationToken()), QStringLiteral("reply"));
    EXPECT_EQ(provider.sent, (QList<ChatMessage>{{QStringLiteral("system"), QStringLiteral("S")},
                                                 {QStringLiteral("user"), QStringLiteral("U") + kPlaceholder}}));

    QStringList chunks;
    // Without clearing, the two messages left by the first call would satisfy the size check below
    // even if streaming handed on nothing.
    provider.sent.clear();
    EXPECT_EQ(p.sendRawStreaming(parts, [&](const QString &t) { chunks.append(t); }, CancellationToken()),
              QStringLiteral("reply"));
    EXPECT_EQ(chunks, QStringList{QStringLiteral("re")});
    EXPECT_EQ(provider.sent.size(), 2);

    EXPECT_FALSE(p.supportsToolCalling());
    const auto tools = p.sendWithTools({}, {}, CancellationToken());
    // Must stop the test here: error() may be read only when the result holds no value.
    ASSERT_FALSE(tools);
    // The refusal names the provider by displayName(), "Ollama", and not by id(), "ollama".
    EXPECT_EQ(tools.error().errorDescription(), QStringLiteral("API error: Tool calling not supported by Ollama"));
}

struct ToolCallCase {
    std::string_view name;
    QByteArray element;
    // An empty optional means that the element must be refused, which differs from a call with an
    // empty argument map.
    std::optional<OrvToolCall> expected;
    friend void PrintTo(const ToolCallCase &c, std::ostream *os) { *os << c.name; }
};

class ToolCallReading : public ::testing::TestWithParam<ToolCallCase> {};

TEST_P(ToolCallReading, FromAChatCompletionsElement)
{
    // Text that fails to parse gives an empty object here, so a typing slip in a row that expects
    // refusal would go unnoticed.
    const QJsonObject element = QJsonDocument::fromJson(GetParam().element).object();
    EXPECT_EQ(OrvToolCall::fromOpenAI(element), GetParam().expected);
}

// Fixes the id "c1" and the name "read_file"; the JSON of a row that expects a call has to use the
// same two values.
OrvToolCall call(QMap<QString, QString> args)
{
    return OrvToolCall{QStringLiteral("c1"), QStringLiteral("read_file"), std::move(args)};
}

// The arguments field is a string that itself holds JSON, hence the double escaping. Its values
// become text: 20 turns into "20" and [1,2] into "[1,2]". A string that is empty, not JSON or not
// an object still gives a call, without arguments, whereas a field that is an object or a missing
// id or name refuses the element.
INSTANTIATE_TEST_SUITE_P(
    OpenAI, ToolCallReading,
    ::testing::Values(
        ToolCallCase{"values_become_text",
                     R"({"id":"c1","function":{"name":"read_file","arguments":"{\"path\":\"/tmp\",\"max_lines\":20,\"all\":true,\"ratio\":0.5,\"list\":[1,2]}"}})",
                     call({{QStringLiteral("path"), QStringLiteral("/tmp")},
                           {QStringLiteral("max_lines"), QStringLiteral("20")},
                           {QStringLiteral("all"), QStringLiteral("true")},
                           {QStringLiteral("ratio"), QStringLiteral("0.5")},
                           {QStringLiteral("list"), QStringLiteral("[1,2]")}})},
        ToolCallCase{"empty_arguments_text", R"({"id":"c1","function":{"name":"read_file","arguments":""}})", call({})},
        ToolCallCase{"arguments_not_json", R"({"id":"c1","function":{"name":"read_file","arguments":"nope"}})", call({})},
        ToolCallCase{"arguments_a_json_list", R"({"id":"c1","function":{"name":"read_file","arguments":"[1]"}})", call({})},
        ToolCallCase{"arguments_as_object_is_refused", R"({"id":"c1","function":{"name":"read_file","arguments":{}}})",
                     std::nullopt},
        ToolCallCase{"missing_id", R"({"function":{"name":"read_file","arguments":"{}"}})", std::nullopt},
        ToolCallCase{"missing_name", R"({"id":"c1","function":{"arguments":"{}"}})", std::nullopt},
        ToolCallCase{"empty_element", R"({})", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OrvToolCall, JsonFormNeedsAllThreeKeys)
{
    const OrvToolCall c = call({{QStringLiteral("path"), QStringLiteral("/tmp")}});
    EXPECT_EQ(OrvToolCall::fromJson(c.toJson()), c);
    // Starts from a form that was just read back successfully, so the removed key is the sole
    // reason for the refusal.
    QJsonObject noArguments = c.toJson();
    noArguments.remove(QStringLiteral("arguments"));
    EXPECT_FALSE(OrvToolCall::fromJson(noArguments));
}

QList<QByteArray> readAll(const QList<QByteArray> &chunks)
{
    LineReader reader;
    QList<QByteArray> lines;
    for (const QByteArray &chunk : chunks) {
        reader.feed(chunk);
        // One chunk can complete several lines or none, so the reader is drained before the next
        // chunk goes in.
        while (auto line = reader.nextLine())
            lines.append(*line);
    }
    // Hands out a last line that had no ending, such as "tail"; after input that stopped on a line
    // ending nothing is left to add.
    if (auto last = reader.finish())
        lines.append(*last);
    return lines;
}

TEST(LineReader, EveryCutOfTheStreamGivesTheSameLines)
{
    // LF, CRLF, CR, an empty line, UTF-8 and a last line without an ending.
    const QByteArray wire = "data: {\"a\":1}\n\ndata: ol\xc3\xa1\r\n: comment\rdata: [DONE]\r\n\r\ntail";
    const QList<QByteArray> expected{"data: {\"a\":1}", "", "data: ol\xc3\xa1", ": comment", "data: [DONE]", "", "tail"};
    // The uncut stream is the baseline: if it is already wrong, the cuts below would just repeat
    // the failure.
    ASSERT_EQ(readAll({wire}), expected);
    // Runs from 1 to size - 1, so neither piece is empty.
    for (qsizetype cut = 1; cut < wire.size(); ++cut)
        EXPECT_EQ(readAll({wire.first(cut), wire.sliced(cut)}), expected) << "cut at byte " << cut;
    // The 57 bytes give 1540 pairs of cuts. ASSERT ends the test at the first bad pair instead of
    // reporting hundreds.
    for (qsizetype a = 1; a < wire.size(); ++a) {
        for (qsizetype b = a + 1; b < wire.size(); ++b)
            ASSERT_EQ(readAll({wire.first(a), wire.sliced(a, b - a), wire.sliced(b)}), expected)
                << "cuts at " << a << " and " << b;
    }
    // One byte per chunk separates each CR from its LF and splits the two-byte character as well.
    QList<QByteArray> bytes;
    for (char c : wire)
        bytes.append(QByteArray(1, c));
    EXPECT_EQ(readAll(bytes), expected);
}

TEST(LineReader, ACrLfSplitAcrossChunksIsOneEnding)
{
    // The CR arrives alone; the LF of the next chunk must not make an empty line.
    EXPECT_EQ(readAll({"a\r", "\nb\r", "\n"}), (QList<QByteArray>{"a", "b"}));
    // An empty chunk between CR and LF must not make the reader forget that an LF may still belong
    // to the CR.
    EXPECT_EQ(readAll({"a\r", "", "\n"}), (QList<QByteArray>{"a"}));
    // The first CR ends "a", the second ends an empty line, and the LF joins the second CR: two
    // lines, not three.
    EXPECT_EQ(readAll({"a\r\r", "\n"}), (QList<QByteArray>{"a", ""}));
}

} // namespace
