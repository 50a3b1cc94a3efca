#include "support/fakes/GeminiFake.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <mutex>
#include <optional>

namespace orv::test {

namespace {

// The service answers every request with these headers beside its content type.
HttpReply withServiceHeaders(HttpReply reply)
{
    reply.headers.append(std::pair<QByteArray, QByteArray>("Vary", "Origin, X-Origin, Referer"));
    reply.headers.append(std::pair<QByteArray, QByteArray>("Server", "scaffolding on HTTPServer2"));
    return reply;
}

QJsonObject usageMetadata()
{
    return QJsonObject{{str("promptTokenCount"), 12},
                       {str("candidatesTokenCount"), 8},
                       {str("totalTokenCount"), 20},
                       {str("promptTokensDetails"),
                        QJsonArray{QJsonObject{{str("modality"), str("TEXT")}, {str("tokenCount"), 12}}}}};
}

QJsonObject responseFor(const QString &model, const QStringList &partTexts, const QString &finishReason, bool usage)
{
    QJsonArray parts;
    for (const QString &text : partTexts)
        parts.append(QJsonObject{{str("text"), text}});
    QJsonObject candidate{{str("content"), QJsonObject{{str("parts"), parts}, {str("role"), str("model")}}},
                          {str("index"), 0}};
    if (!finishReason.isEmpty())
        candidate.insert(str("finishReason"), finishReason);
    QJsonObject out{{str("candidates"), QJsonArray{candidate}},
                    {str("modelVersion"), model},
                    {str("responseId"), str("orvfake-response")}};
    if (usage)
        out.insert(str("usageMetadata"), usageMetadata());
    return out;
}

QList<QJsonObject> streamEvents(const QString &model, const QStringList &pieces)
{
    QList<QJsonObject> events;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        events.append(responseFor(model, {pieces[i]}, last ? str("STOP") : QString(), last));
    }
    if (events.isEmpty())
        events.append(responseFor(model, {QString()}, str("STOP"), true));
    return events;
}

HttpReply sseReply(const QList<QJsonObject> &events, std::chrono::milliseconds pause)
{
    QList<QByteArray> pieces;
    for (const QJsonObject &e : events)
        pieces.append(GeminiFake::event(e));
    return withServiceHeaders(HttpReply::streamed(pieces, pause, "text/event-stream"));
}

// Both spellings of a field name are accepted by the service.
QJsonValue field(const QJsonObject &object, const char *camel, const char *snake)
{
    const QJsonValue value = object.value(QLatin1StringView(camel));
    return value.isUndefined() ? object.value(QLatin1StringView(snake)) : value;
}

const QSet<QString> &knownTopLevel()
{
    static const QSet<QString> names{
        str("contents"),          str("tools"),          str("toolConfig"),     str("tool_config"),
        str("safetySettings"),    str("safety_settings"), str("systemInstruction"), str("system_instruction"),
        str("generationConfig"),  str("generation_config"), str("cachedContent"), str("cached_content"),
        str("model"),
    };
    return names;
}

const QSet<QString> &knownGenerationConfig()
{
    static const QSet<QString> names{
        str("temperature"),      str("topP"),             str("top_p"),             str("topK"),
        str("top_k"),            str("candidateCount"),   str("candidate_count"),   str("maxOutputTokens"),
        str("max_output_tokens"), str("stopSequences"),   str("stop_sequences"),    str("responseMimeType"),
        str("response_mime_type"), str("responseSchema"), str("response_schema"),   str("responseJsonSchema"),
        str("response_json_schema"), str("seed"),         str("presencePenalty"),   str("presence_penalty"),
        str("frequencyPenalty"), str("frequency_penalty"), str("responseLogprobs"), str("response_logprobs"),
        str("logprobs"),         str("thinkingConfig"),   str("thinking_config"),   str("responseModalities"),
        str("response_modalities"), str("mediaResolution"), str("media_resolution"),
    };
    return names;
}

std::optional<QString> unknownName(const QJsonObject &object, const QSet<QString> &known)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key()))
            return it.key();
    }
    return std::nullopt;
}

// A part holds exactly one kind of data.
bool validPart(const QJsonValue &value)
{
    if (!value.isObject())
        return false;
    const QJsonObject part = value.toObject();
    if (part.value(u"text").isString())
        return true;
    const QJsonValue inlineData = field(part, "inlineData", "inline_data");
    if (!inlineData.isObject())
        return false;
    const QJsonObject blob = inlineData.toObject();
    return field(blob, "mimeType", "mime_type").isString() && blob.value(u"data").isString();
}

QString invalidPayload(const QString &detail)
{
    return str("Invalid JSON payload received. ") + detail;
}

} // namespace

struct GeminiFake::Private {
    mutable std::mutex lock;
    Scenario scenario = Scenario::ok;
    QString key = str(GeminiFake::kDefaultKey);
    QString replyText = str("Hello from the loopback model.");

    HttpReply answer(const HttpRequest &request);
};

HttpReply GeminiFake::Private::answer(const HttpRequest &request)
{
    Scenario currentScenario;
    QString expectedKey;
    QString text;
    {
        std::lock_guard guard(lock);
        currentScenario = scenario;
        expectedKey = key;
        text = replyText;
    }

    // /v1beta/models/{model}:{method}
    const QByteArray path = request.path();
    const QByteArray prefix = "/v1beta/models/";
    const qsizetype colon = path.lastIndexOf(':');
    const QString model = QUrl::fromPercentEncoding(path.mid(prefix.size(), colon - prefix.size()));
    const QByteArray method = colon < 0 ? QByteArray() : path.mid(colon + 1);
    const bool generate = method == "generateContent";
    const bool streamMethod = method == "streamGenerateContent";
    if (request.method != "POST" || !path.startsWith(prefix) || colon < prefix.size() || (!generate && !streamMethod))
        return GeminiFake::error(404, str("Requested entity was not found."), str("NOT_FOUND"));

    const QUrlQuery query(QString::fromUtf8(request.query()));
    QString givenKey = QString::fromUtf8(request.header("x-goog-api-key"));
    if (givenKey.isEmpty())
        givenKey = query.queryItemValue(str("key"), QUrl::FullyDecoded);
    if (givenKey.isEmpty())
        return GeminiFake::error(403,
                                 str("Method doesn't allow unregistered callers (callers without established "
                                     "identity). Please use API Key or other form of API consumer identity to call "
                                     "this API."),
                                 str("PERMISSION_DENIED"));
    if (givenKey != expectedKey)
        return GeminiFake::error(400, str("API key not valid. Please pass a valid API key."), str("INVALID_ARGUMENT"));

    switch (currentScenario) {
    case Scenario::ok: break;
    case Scenario::rateLimited:
        return GeminiFake::error(429,
                                 str("You exceeded your current quota, please check your plan and billing details."),
                                 str("RESOURCE_EXHAUSTED"));
    case Scenario::serverError:
        return GeminiFake::error(500,
                                 str("An internal error has occurred. Please retry or report in "
                                     "https://developers.generativeai.google/guide/troubleshooting"),
                                 str("INTERNAL"));
    }

    static const QRegularExpression modelName(QStringLiteral("^gemini-[A-Za-z0-9.-]+$"));
    if (!modelName.match(model).hasMatch())
        return GeminiFake::error(404,
                                 str("models/") + model +
                                     str(" is not found for API version v1beta, or is not supported for ") +
                                     QString::fromLatin1(method) +
                                     str(". Call ListModels to see the list of available models and their supported "
                                         "methods."),
                                 str("NOT_FOUND"));

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return GeminiFake::error(400, invalidPayload(str("Unexpected token.")), str("INVALID_ARGUMENT"));
    const QJsonObject body = document.object();
    if (const std::optional<QString> unknown = unknownName(body, knownTopLevel()))
        return GeminiFake::error(400, invalidPayload(str("Unknown name \"") + *unknown + str("\": Cannot find field.")),
                                 str("INVALID_ARGUMENT"));
    const QJsonObject config = field(body, "generationConfig", "generation_config").toObject();
    if (const std::optional<QString> unknown = unknownName(config, knownGenerationConfig()))
        return GeminiFake::error(400,
                                 invalidPayload(str("Unknown name \"") + *unknown +
                                                str("\" at 'generation_config': Cannot find field.")),
                                 str("INVALID_ARGUMENT"));

    const QJsonValue system = field(body, "systemInstruction", "system_instruction");
    if (!system.isUndefined()) {
        const QJsonValue parts = system.toObject().value(u"parts");
        for (const QJsonValue &part : parts.toArray()) {
            if (!validPart(part))
                return GeminiFake::error(400, str("* GenerateContentRequest.system_instruction.parts: a part must "
                                                  "hold text or inline data\n"),
                                         str("INVALID_ARGUMENT"));
        }
    }
    const QJsonArray contents = body.value(u"contents").toArray();
    if (contents.isEmpty())
        return GeminiFake::error(400, str("* GenerateContentRequest.contents: contents is not specified\n"),
                                 str("INVALID_ARGUMENT"));
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const QJsonObject turn = contents[i].toObject();
        const QString role = turn.value(u"role").toString();
        if (!role.isEmpty() && role != u"user" && role != u"model")
            return GeminiFake::error(400, str("Please use a valid role: user, model."), str("INVALID_ARGUMENT"));
        const QJsonArray parts = turn.value(u"parts").toArray();
        const QString where = str("* GenerateContentRequest.contents[") + QString::number(i) + str("].parts");
        if (parts.isEmpty())
            return GeminiFake::error(400, where + str(": contents.parts must not be empty.\n"),
                                     str("INVALID_ARGUMENT"));
        for (const QJsonValue &part : parts) {
            if (!validPart(part))
                return GeminiFake::error(400, where + str(": a part must hold text or inline data\n"),
                                         str("INVALID_ARGUMENT"));
        }
    }

    if (generate)
        return withServiceHeaders(HttpReply::json(200, compactJson(responseFor(model, {text}, str("STOP"), true))));
    const QList<QJsonObject> events = streamEvents(model, wordPieces(text));
    if (query.queryItemValue(str("alt")) == u"sse")
        return sseReply(events, std::chrono::milliseconds(0));
    QJsonArray array;
    for (const QJsonObject &e : events)
        array.append(e);
    return withServiceHeaders(HttpReply::json(200, compactJson(array)));
}

namespace {
const NamedScenario<GeminiFake::Scenario> kGeminiScenarios[] = {
    {"ok", GeminiFake::Scenario::ok},
    {"rate-limited", GeminiFake::Scenario::rateLimited},
    {"server-error", GeminiFake::Scenario::serverError},
};
} // namespace

GeminiFake::GeminiFake(Scenario scenario) : d(std::make_shared<Private>())
{
    d->scenario = scenario;
    answerWith([state = d](const HttpRequest &request) { return state->answer(request); });
}

GeminiFake::~GeminiFake() = default;

std::unique_ptr<GeminiFake> GeminiFake::forScenario(const QString &scenario)
{
    return fakeForScenario<GeminiFake>(kGeminiScenarios, scenario);
}

QStringList GeminiFake::scenarioNames()
{
    return namesOf(kGeminiScenarios);
}

void GeminiFake::setScenario(Scenario scenario)
{
    std::lock_guard guard(d->lock);
    d->scenario = scenario;
}

void GeminiFake::setApiKey(const QString &key)
{
    std::lock_guard guard(d->lock);
    d->key = key;
}

void GeminiFake::setReplyText(const QString &text)
{
    std::lock_guard guard(d->lock);
    d->replyText = text;
}

QJsonObject GeminiFake::response(const QStringList &partTexts, const QString &finishReason)
{
    return responseFor(str("gemini-2.5-flash"), partTexts, finishReason, true);
}

HttpReply GeminiFake::generateContent(const QStringList &partTexts)
{
    return withServiceHeaders(HttpReply::json(200, compactJson(response(partTexts))));
}

QByteArray GeminiFake::event(const QJsonObject &response)
{
    return "data: " + compactJson(response) + "\r\n\r\n";
}

HttpReply GeminiFake::stream(const QStringList &pieces, std::chrono::milliseconds pause)
{
    return sseReply(streamEvents(str("gemini-2.5-flash"), pieces), pause);
}

HttpReply GeminiFake::error(int status, const QString &message, const QString &statusName)
{
    const QJsonObject body{{str("error"), QJsonObject{{str("code"), status},
                                                      {str("message"), message},
                                                      {str("status"), statusName}}}};
    HttpReply reply = HttpReply::json(status, compactJson(body));
    reply.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
    return withServiceHeaders(reply);
}

} // namespace orv::test
