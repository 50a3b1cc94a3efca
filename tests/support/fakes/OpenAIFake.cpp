/*
 * Answers OpenAI-style HTTP requests from fixed data and builds the same reply shapes for tests to
 * script. The constructor installs a handler that passes a request to Private::answer(), which
 * checks path, key, scenario and body in that order, then hands over to transcription(), chat() or
 * responses(). Those three and the public static builders share the helpers in the unnamed
 * namespace, so scripted and self-made replies keep one shape. Setters and handler share one
 * Private object and its lock, so a test can change scenario, key or text while the server is
 * answering.
 */
#include "support/fakes/OpenAIFake.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <atomic>
#include <mutex>
#include <optional>

namespace orv::test {

namespace {

// A fixed creation time keeps replies reproducible.
constexpr qint64 kCreated = 1767225600;

// Error replies pass through here too, by way of OpenAIFake::error(), so they carry the same
// constant request id as successes.
HttpReply jsonReply(int status, const QJsonObject &body)
{
    HttpReply reply = HttpReply::json(status, compactJson(body));
    reply.headers.append(std::pair<QByteArray, QByteArray>("x-request-id", "req_orvfake"));
    return reply;
}

// Fixed counts, not measured from the text; they must keep adding up (12 + 8 = 20) for clients
// that check the total.
QJsonObject usage()
{
    return QJsonObject{{str("prompt_tokens"), 12}, {str("completion_tokens"), 8}, {str("total_tokens"), 20}};
}

// The caller must pass a finish reason that fits the message, "tool_calls" when it carries calls;
// nothing here checks the pair.
QJsonObject completion(const QString &model, const QJsonObject &message, const QString &finishReason)
{
    return QJsonObject{
        {str("id"), str("chatcmpl-orvfake")},
        {str("object"), str("chat.completion")},
        {str("created"), kCreated},
        {str("model"), model},
        {str("choices"), QJsonArray{QJsonObject{{str("index"), 0},
                                                {str("message"), message},
                                                {str("logprobs"), QJsonValue::Null},
                                                {str("finish_reason"), finishReason}}}},
        {str("usage"), usage()},
        {str("system_fingerprint"), str("fp_orvfake")},
    };
}

// The content is a QJsonValue rather than a string so that it can be null, as in a message that
// holds nothing but tool calls.
QJsonObject assistantMessage(const QJsonValue &content, const QJsonArray &toolCalls)
{
    QJsonObject message{
        {str("role"), str("assistant")}, {str("content"), content}, {str("refusal"), QJsonValue::Null}};
    // Without calls the key is left out altogether rather than sent as an empty array.
    if (!toolCalls.isEmpty())
        message.insert(str("tool_calls"), toolCalls);
    return message;
}

// All chunks of a stream share one id and creation time, which is how a client knows they belong
// to one completion. The choices may be empty, as in the usage event.
QJsonObject chunkFor(const QString &model, const QJsonArray &choices)
{
    return QJsonObject{{str("id"), str("chatcmpl-orvfake")},
                       {str("object"), str("chat.completion.chunk")},
                       {str("created"), kCreated},
                       {str("model"), model},
                       {str("system_fingerprint"), str("fp_orvfake")},
                       {str("choices"), choices}};
}

// The finish reason stays null while text is still coming and is set in the closing chunk alone.
QJsonObject choiceDelta(const QJsonObject &delta, const QJsonValue &finishReason)
{
    return QJsonObject{{str("index"), 0},
                       {str("delta"), delta},
                       {str("logprobs"), QJsonValue::Null},
                       {str("finish_reason"), finishReason}};
}

// Builds the whole event list up front and leaves the timing to HttpReply::streamed(). Two pieces
// with usage make six events: role, two pieces, stop, usage and the end mark. Without usage there
// are five, and with no pieces the role, stop and end mark still go out.
HttpReply streamReply(const QString &model, const QStringList &pieces, bool includeUsage,
                      std::chrono::milliseconds pause)
{
    QList<QByteArray> events;
    // The role is announced once, with empty content; the deltas after it carry content alone.
    events.append(OpenAIFake::event(chunkFor(
        model,
        {choiceDelta({{str("role"), str("assistant")}, {str("content"), str("")}}, QJsonValue::Null)})));
    for (const QString &piece : pieces)
        events.append(
            OpenAIFake::event(chunkFor(model, {choiceDelta({{str("content"), piece}}, QJsonValue::Null)})));
    events.append(OpenAIFake::event(chunkFor(model, {choiceDelta({}, str("stop"))})));
    if (includeUsage) {
        // The usage event has an empty choices array and its counts at the top level, so a client
        // must not assume that a chunk has a first choice.
        QJsonObject last = chunkFor(model, {});
        last.insert(str("usage"), usage());
        events.append(OpenAIFake::event(last));
    }
    // The end mark is not JSON, so it is written out here instead of going through event().
    events.append("data: [DONE]\n\n");
    HttpReply reply = HttpReply::streamed(events, pause, "text/event-stream; charset=utf-8");
    reply.headers.append(std::pair<QByteArray, QByteArray>("x-request-id", "req_orvfake"));
    return reply;
}

// Usage is spelled out here because this API names its counts input and output tokens, where chat
// says prompt and completion tokens.
QJsonObject responseObject(const QString &model, const QJsonArray &output)
{
    return QJsonObject{
        {str("id"), str("resp_orvfake")},
        {str("object"), str("response")},
        {str("created_at"), kCreated},
        {str("status"), str("completed")},
        {str("error"), QJsonValue::Null},
        {str("incomplete_details"), QJsonValue::Null},
        {str("model"), model},
        {str("output"), output},
        {str("usage"),
         QJsonObject{{str("input_tokens"), 12}, {str("output_tokens"), 8}, {str("total_tokens"), 20}}},
    };
}

// Every text a request carries, for the service's rule that a JSON-mode request
// must mention JSON.
QString allTexts(const QJsonValue &value)
{
    // A string ends the recursion. Numbers, booleans, null and missing values fall through to the
    // empty string below.
    if (value.isString())
        return value.toString();
    QString out;
    if (value.isArray()) {
        // The newline keeps neighbouring texts apart, so "js" followed by "on" does not read as
        // "json".
        for (const QJsonValue &element : value.toArray())
            out += allTexts(element) + u'\n';
    } else if (value.isObject()) {
        // Only these two keys are followed, so a role or type name does not count as text. A
        // message {"role": "user", "content": [{"type": "text", "text": "Use JSON"}]} yields "Use
        // JSON" plus newlines.
        const QJsonObject object = value.toObject();
        out += allTexts(object.value(u"content")) + u'\n' + allTexts(object.value(u"text"));
    }
    return out;
}

// What the service shows of a wrong key: its head and tail.
QString maskedKey(const QString &key)
{
    // Head and tail together show seven characters, which would give away nearly all of a key this
    // short.
    if (key.size() <= 8)
        return str("***");
    // The length is kept: 3 + (size - 7) + 4. The 12 characters of "sk-wrong-key" become "sk-",
    // five stars and "-key".
    return key.left(3) + QString(key.size() - 7, u'*') + key.right(4);
}

} // namespace

// State shared by the fake and its request handler. The lock guards scenario, key and replyText;
// hold it for any access once the handler is installed. The reply methods get the text as a
// parameter, so they need no lock.
struct OpenAIFake::Private {
    mutable std::mutex lock;
    Scenario scenario = Scenario::ok;
    QString key = str(OpenAIFake::kDefaultKey);
    QString replyText = str("Hello from the loopback model.");
    // Atomic because chat() raises it after answer() has released the lock.
    std::atomic<int> toolCallCounter{0};

    HttpReply answer(const HttpRequest &request);
    HttpReply chat(const QJsonObject &body, const QString &text);
    HttpReply responses(const QJsonObject &body, const QString &text);
    static HttpReply transcription(const HttpRequest &request, const QString &text);
};

// The order of the checks decides which error wins: an unknown path gets 404 even with a bad key,
// and a wrong key gets 401 even in the rateLimited scenario. Keep it when adding checks, since
// tests can depend on it.
HttpReply OpenAIFake::Private::answer(const HttpRequest &request)
{
    Scenario currentScenario;
    QString expectedKey;
    QString text;
    {
        // Copying the settings lets one request see a consistent set even if a setter runs
        // meanwhile, and keeps the lock free while the reply is built.
        std::lock_guard guard(lock);
        currentScenario = scenario;
        expectedKey = key;
        text = replyText;
    }

    const QByteArray path = request.path();
    // Paths are compared whole, so "/v1/chat/completions/" is unknown. A known path with a method
    // other than POST gets the same 404.
    const bool chatPath = path == "/v1/chat/completions";
    const bool responsesPath = path == "/v1/responses";
    const bool transcriptionPath = path == "/v1/audio/transcriptions";
    if (request.method != "POST" || (!chatPath && !responsesPath && !transcriptionPath))
        return OpenAIFake::error(404,
                                 str("Invalid URL (") + QString::fromLatin1(request.method) + u' ' +
                                     QString::fromUtf8(path) + u')',
                                 str("invalid_request_error"));

    const QByteArray authorization = request.header("authorization");
    // Seven is the length of "Bearer ", so a header with nothing after the scheme counts as a
    // missing key.
    if (!authorization.startsWith("Bearer ") || authorization.size() == 7)
        return OpenAIFake::error(401,
                                 str("You didn't provide an API key. You need to provide your API key in an "
                                     "Authorization header using "
                                     "Bearer auth (i.e. Authorization: Bearer YOUR_KEY)."),
                                 str("invalid_request_error"));
    const QString givenKey = QString::fromUtf8(authorization.mid(7));
    // A wrong key carries the code "invalid_api_key", while a missing one has a null code; a
    // client can tell the two 401 replies apart by that.
    if (givenKey != expectedKey)
        return OpenAIFake::error(
            401,
            str("Incorrect API key provided: ") + maskedKey(givenKey) +
                str(". You can find your API key at https://platform.openai.com/account/api-keys."),
            str("invalid_request_error"), str("invalid_api_key"));

    // There is no default case, so compilers that check enum switches can warn when a new scenario
    // is not handled here.
    switch (currentScenario) {
    case Scenario::ok:
        break;
    case Scenario::rateLimited:
        return OpenAIFake::error(
            429,
            str("Rate limit reached for requests per min (RPM): Limit 3, Used 3, Requested 1. "
                "Please try again in 20s."),
            str("requests"), str("rate_limit_exceeded"));
    case Scenario::serverError:
        return OpenAIFake::error(
            500, str("The server had an error while processing your request. Sorry about that!"),
            str("server_error"));
    }

    // This must come before the JSON parsing, because a transcription body is a multipart form.
    if (transcriptionPath)
        return transcription(request, text);
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    // Valid JSON that is not an object, such as [], is refused with the same message.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return OpenAIFake::error(
            400,
            str("We could not parse the JSON body of your request. (HINT: This likely means you "
                "aren't using your HTTP library correctly. The OpenAI API expects a JSON payload, "
                "but what was sent was not valid JSON.)"),
            str("invalid_request_error"));
    const QJsonObject body = document.object();
    // A missing, non-string or empty model is refused. Any other name is accepted and echoed in
    // the reply.
    if (!body.value(u"model").isString() || body.value(u"model").toString().isEmpty())
        return OpenAIFake::error(400, str("you must provide a model parameter"),
                                 str("invalid_request_error"));
    return chatPath ? chat(body, text) : responses(body, text);
}

// Scans the raw body from boundary to boundary. On a malformed or cut-off part it stops and
// returns the parts read so far, so a short list does not prove that the form was complete.
QList<OpenAIFake::FormPart> OpenAIFake::formParts(const HttpRequest &request)
{
    // RFC 7578: parts between "--boundary" lines, each with its headers, a blank line
    // and the data, the last boundary followed by "--".
    const QByteArray type = request.header("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return {};
    // Nine is the length of "boundary=".
    QByteArray boundary = type.mid(at + 9);
    // Quotes around the boundary are header syntax and do not appear in the body.
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    QList<FormPart> parts;
    // At the top of each round, from stands on the first dash of a boundary line. Anything before
    // the first boundary is skipped.
    qsizetype from = request.body.indexOf(delimiter);
    while (from >= 0) {
        qsizetype start = from + delimiter.size();
        if (request.body.mid(start, 2) == "--")
            break;
        start += 2; // CRLF after the boundary
        // The CRLF before a boundary belongs to the boundary, not to the data. Searching for both
        // together keeps data "abc" at three bytes and ignores the boundary text in the middle of
        // a line.
        const qsizetype next = request.body.indexOf(QByteArray("\r\n" + delimiter), start);
        if (next < 0)
            break;
        const QByteArray part = request.body.mid(start, next - start);
        // The first blank line ends the headers; later ones are data and stay untouched.
        const qsizetype blank = part.indexOf("\r\n\r\n");
        if (blank < 0)
            break;
        FormPart form;
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // removes.
        for (const QByteArray &line : part.left(blank).split('\n')) {
            const QByteArray header = line.trimmed();
            // The header name is matched in any case, but the value is cut from the original line,
            // so its own case survives. Thirteen is the length of "content-type:".
            if (header.toLower().startsWith("content-type:"))
                form.contentType = header.mid(13).trimmed();
            if (!header.toLower().startsWith("content-disposition:"))
                continue;
            for (const QByteArray &item : header.split(';')) {
                const QByteArray field = item.trimmed();
                // Drops the name with its opening quote, then the closing quote: name="file" with
                // skip 6 becomes file. For filename=" the skip is 10. Both tests below look at the
                // start of the field, so a filename is not taken for a name.
                const auto value = [&field](qsizetype skip) { return QString::fromUtf8(field.mid(skip).chopped(1)); };
                if (field.startsWith("name=\""))
                    form.name = value(6);
                else if (field.startsWith("filename=\""))
                    form.fileName = value(10);
            }
        }
        form.data = part.mid(blank + 4);
        parts.append(form);
        // Steps over the CRLF found by the search, so that from stands on the next boundary again.
        from = next + 2;
    }
    return parts;
}

// Fields are looked up by name, so their order in the form does not matter. When both are missing,
// the file is reported before the model.
HttpReply OpenAIFake::Private::transcription(const HttpRequest &request, const QString &text)
{
    const QList<FormPart> parts = formParts(request);
    // The pointer reaches into parts and is valid only as long as that list lives unchanged. With
    // duplicate names the first part wins.
    const auto field = [&parts](const char *name) -> const FormPart * {
        for (const FormPart &part : parts) {
            if (part.name == QLatin1StringView(name))
                return &part;
        }
        return nullptr;
    };
    if (!field("file"))
        return OpenAIFake::error(400, str("Missing required parameter: 'file'."), str("invalid_request_error"),
                                 str("missing_required_parameter"), str("file"));
    // An empty model counts as missing, whereas the file part needs only to be present.
    if (!field("model") || field("model")->data.isEmpty())
        return OpenAIFake::error(400, str("you must provide a model parameter"), str("invalid_request_error"));
    const QByteArray format = field("response_format") ? field("response_format")->data : QByteArray("json");
    if (format == "text")
        return HttpReply::text(200, text.toUtf8() + '\n');
    // Any format other than "text" and "verbose_json" ends here and gets the plain JSON form.
    if (format != "verbose_json")
        return jsonReply(200, QJsonObject{{str("text"), text}});
    // The service puts a space before each segment's words.
    const double duration = 2.5;
    // The single segment runs from 0 to the same duration that the reply reports, so the timings
    // agree. The token list is fixed and does not follow the text.
    const QJsonObject segment{{str("id"), 0},
                              {str("seek"), 0},
                              {str("start"), 0.0},
                              {str("end"), duration},
                              {str("text"), QString(str(" ") + text)},
                              {str("tokens"), QJsonArray{50364, 2425, 50489}},
                              {str("temperature"), 0.0},
                              {str("avg_logprob"), -0.25},
                              {str("compression_ratio"), 1.1},
                              {str("no_speech_prob"), 0.01}};
    return jsonReply(200, QJsonObject{{str("task"), str("transcribe")},
                                      {str("language"), str("portuguese")},
                                      {str("duration"), duration},
                                      {str("text"), text},
                                      {str("segments"), QJsonArray{segment}}});
}

// Refusals come first, so a bad request gets a 400 whether or not it asks for a stream. Streaming
// is then decided before tools, so a streamed request gets the reply text even when it offers
// tools.
HttpReply OpenAIFake::Private::chat(const QJsonObject &body, const QString &text)
{
    const QString model = body.value(u"model").toString();
    const QJsonValue messages = body.value(u"messages");
    if (!messages.isArray() || messages.toArray().isEmpty())
        return OpenAIFake::error(400, str("Missing required parameter: 'messages'."),
                                 str("invalid_request_error"), str("missing_required_parameter"),
                                 str("messages"));
    // A missing or non-array value turns into an empty array, so it counts as no tools.
    const QJsonArray tools = body.value(u"tools").toArray();
    if (body.contains(u"tool_choice") && tools.isEmpty())
        return OpenAIFake::error(
            400,
            str("Invalid value for 'tool_choice': 'tool_choice' is only allowed when 'tools' are specified."),
            str("invalid_request_error"), QJsonValue::Null, str("tool_choice"));
    const bool stream = body.value(u"stream").toBool();
    // The key's mere presence is refused without streaming, whatever its value.
    if (body.contains(u"stream_options") && !stream)
        return OpenAIFake::error(
            400, str("The 'stream_options' parameter is only allowed when 'stream' is enabled."),
            str("invalid_request_error"), QJsonValue::Null, str("stream_options"));
    // The word may stand in any message and in any case. Missing keys along the response_format
    // path give an empty string, which skips the check.
    if (body.value(u"response_format").toObject().value(u"type").toString() == u"json_object" &&
        !allTexts(messages).contains(u"json", Qt::CaseInsensitive))
        return OpenAIFake::error(
            400,
            str("'messages' must contain the word 'json' in some form, to use 'response_format' "
                "of type 'json_object'."),
            str("invalid_request_error"), QJsonValue::Null, str("messages"));

    // Usage is sent only on request: a missing stream_options or include_usage reads as false.
    if (stream)
        return streamReply(model, wordPieces(text),
                           body.value(u"stream_options").toObject().value(u"include_usage").toBool(),
                           std::chrono::milliseconds(0));

    // Offered tools and no tool result yet: ask for the first tool, as a model
    // that wants to look around first does.
    bool hasToolResult = false;
    // One tool message anywhere in the conversation is enough. A client that runs the tool and
    // sends its result therefore gets text the next time, and its loop ends after one round.
    for (const QJsonValue &m : messages.toArray())
        hasToolResult = hasToolResult || m.toObject().value(u"role").toString() == u"tool";
    if (!tools.isEmpty() && !hasToolResult) {
        const QString name = tools.first().toObject().value(u"function").toObject().value(u"name").toString();
        // The counter is raised before use, so ids run call_orvfake1, call_orvfake2 and so on,
        // distinct across the requests to one fake.
        const QString id = str("call_orvfake") + QString::number(++toolCallCounter);
        return jsonReply(
            200,
            completion(model, assistantMessage(QJsonValue::Null, {OpenAIFake::toolCall(id, name, str("{}"))}),
                       str("tool_calls")));
    }
    return jsonReply(200, completion(model, assistantMessage(text, {}), str("stop")));
}

// The input may be a plain string or an array of items, as allTexts() reads both; apart from the
// JSON-mode rule it only has to be present.
HttpReply OpenAIFake::Private::responses(const QJsonObject &body, const QString &text)
{
    const QString model = body.value(u"model").toString();
    if (!body.contains(u"input"))
        return OpenAIFake::error(400, str("Missing required parameter: 'input'."),
                                 str("invalid_request_error"), str("missing_required_parameter"),
                                 str("input"));
    if (body.value(u"stream").toBool())
        return OpenAIFake::error(400, str("This loopback service does not stream Responses."),
                                 str("invalid_request_error"), QJsonValue::Null, str("stream"));
    if (body.value(u"text").toObject().value(u"format").toObject().value(u"type").toString() ==
            u"json_object" &&
        !allTexts(body.value(u"input")).contains(u"json", Qt::CaseInsensitive))
        return OpenAIFake::error(
            400,
            str("Response input messages must contain the word 'json' in some form to use "
                "'text.format' of type 'json_object'."),
            str("invalid_request_error"), QJsonValue::Null, str("input"));
    QJsonArray output;
    // Reasoning models put their reasoning item before the message.
    if (body.contains(u"reasoning"))
        output.append(QJsonObject{
            {str("id"), str("rs_orvfake")}, {str("type"), str("reasoning")}, {str("summary"), QJsonArray{}}});
    output.append(OpenAIFake::outputMessage({text}));
    return jsonReply(200, responseObject(model, output));
}

namespace {
// Both forScenario() and scenarioNames() read this table, so the names accepted and the names
// listed stay the same. A new scenario needs an entry here and a case in answer().
const NamedScenario<OpenAIFake::Scenario> kOpenAIScenarios[] = {
    {"ok", OpenAIFake::Scenario::ok},
    {"rate-limited", OpenAIFake::Scenario::rateLimited},
    {"server-error", OpenAIFake::Scenario::serverError},
};
} // namespace

OpenAIFake::OpenAIFake(Scenario scenario) : d(std::make_shared<Private>())
{
    d->scenario = scenario;
    // The handler holds its own shared pointer instead of this, so the state outlives the fake's
    // members if a request is still being answered. The scenario is set before this line without
    // the lock, as no handler can read it yet.
    answerWith([state = d](const HttpRequest &request) { return state->answer(request); });
}

OpenAIFake::~OpenAIFake() = default;

std::unique_ptr<OpenAIFake> OpenAIFake::forScenario(const QString &scenario)
{
    return fakeForScenario<OpenAIFake>(kOpenAIScenarios, scenario);
}

QStringList OpenAIFake::scenarioNames()
{
    return namesOf(kOpenAIScenarios);
}

// The version prefix is already included: a client that appends "/chat/completions" reaches the
// path that answer() compares with.
QUrl OpenAIFake::endpoint() const
{
    return url(str("/v1"));
}

// A request that has already copied its settings in answer() finishes with the old scenario; later
// ones see the new one.
void OpenAIFake::setScenario(Scenario scenario)
{
    std::lock_guard guard(d->lock);
    d->scenario = scenario;
}

// Give the bare key; answer() strips "Bearer " from the header before comparing.
void OpenAIFake::setApiKey(const QString &key)
{
    std::lock_guard guard(d->lock);
    d->key = key;
}

void OpenAIFake::setReplyText(const QString &text)
{
    std::lock_guard guard(d->lock);
    d->replyText = text;
}

// The model name is fixed because there is no request to echo. The finish reason is not derived
// from toolCalls: a scripted tool call needs null content and "tool_calls" passed explicitly.
HttpReply OpenAIFake::chatCompletion(const QJsonValue &content, const QString &finishReason,
                                     const QJsonArray &toolCalls)
{
    return jsonReply(200, completion(str("gpt-4o"), assistantMessage(content, toolCalls), finishReason));
}

// The arguments travel as a string holding JSON, not as a nested object, so the client has to
// parse them a second time. They are not checked here, which lets a test script malformed
// arguments.
QJsonObject OpenAIFake::toolCall(const QString &id, const QString &name, const QString &argumentsJson)
{
    return QJsonObject{
        {str("id"), id},
        {str("type"), str("function")},
        {str("function"), QJsonObject{{str("name"), name}, {str("arguments"), argumentsJson}}}};
}

QJsonObject OpenAIFake::chunk(const QJsonObject &delta, const QJsonValue &finishReason)
{
    return chunkFor(str("gpt-4o"), {choiceDelta(delta, finishReason)});
}

// Compact JSON has no raw line breaks, so one data line holds the whole object; the blank line
// after it ends the event.
QByteArray OpenAIFake::event(const QJsonObject &chunk)
{
    return "data: " + compactJson(chunk) + "\n\n";
}

HttpReply OpenAIFake::chatStream(const QStringList &pieces, std::chrono::milliseconds pause)
{
    // Usage is always included here, while the fake's own streams send it only when the request
    // asks.
    return streamReply(str("gpt-4o"), pieces, true, pause);
}

HttpReply OpenAIFake::responses(const QJsonArray &output)
{
    return jsonReply(200, responseObject(str("gpt-5.5-pro"), output));
}

// All texts become parts of one message, in order; an empty list gives a message with empty
// content.
QJsonObject OpenAIFake::outputMessage(const QStringList &texts)
{
    QJsonArray content;
    for (const QString &text : texts)
        content.append(QJsonObject{
            {str("type"), str("output_text")}, {str("text"), text}, {str("annotations"), QJsonArray{}}});
    return QJsonObject{{str("id"), str("msg_orvfake")},
                       {str("type"), str("message")},
                       {str("status"), str("completed")},
                       {str("role"), str("assistant")},
                       {str("content"), content}};
}

// An unused code or param is sent as null rather than left out, so the error object has the same
// four keys each time. Mind the argument order: code comes before param.
HttpReply OpenAIFake::error(int status, const QString &message, const QString &type, const QJsonValue &code,
                            const QJsonValue &param)
{
    return jsonReply(status, QJsonObject{{str("error"), QJsonObject{{str("message"), message},
                                                                    {str("type"), type},
                                                                    {str("param"), param},
                                                                    {str("code"), code}}}});
}

} // namespace orv::test
