/*
 * Sends chat messages to OpenAI over HTTP and turns the replies into text, tool calls or an
 * LLMError. Messages are encoded as JSON, wrapped in a body by buildRequest, given address, key
 * and timeout by makeRequest, sent through the session, and then decoded. Two roads exist, chat
 * completions and Responses, and the capabilities of m_model choose between them separately for
 * the encoding, the body, the path and the decoder, so these choices must stay in agreement. Tool
 * requests have a body of their own and go to chat completions. The operations are const and keep
 * nothing between calls.
 */
#include "ai/OpenAIProvider.h"

#include "ai/ModelCapabilities.h"
#include "ai/ProviderSupport.h"
#include "platform/OrvLog.h"

#include <QJsonArray>
#include <QStringList>
#include <optional>

namespace orv {

namespace {

// Both limits are in seconds, the unit makeRequest gives them: 300 is five minutes, 600 is ten.
constexpr int kTimeout = 300;
constexpr int kLongTimeout = 600; // streamed reasoning, Responses, tools of reasoning models

// The part must already hold base64 text, as nothing is encoded here. With mime image/png and
// base64 "AAAA" the result is "data:image/png;base64,AAAA".
QString dataUrl(const ContentPart &part)
{
    return QStringLiteral("data:") + part.mime + QStringLiteral(";base64,") + part.base64;
}

// Returns string literals, so the pointer stays valid for a "%s" in a log call.
const char *boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// Ends in the version segment, because makeRequest appends the rest: "/v1" with
// "/chat/completions" gives "/v1/chat/completions".
QUrl OpenAIProvider::defaultEndpoint()
{
    return QUrl(QStringLiteral("https://api.openai.com/v1"));
}

// Keeps the address of the session, not a copy, so the session must outlive the provider and a
// temporary must not be passed. Key and endpoint are accepted unchecked; makeRequest tests them
// for each request.
OpenAIProvider::OpenAIProvider(QString apiKey, QString model, bool jsonMode,
                               std::shared_ptr<const PlanPromptSource> prompts, QUrl endpoint,
                               const LLMSession &session)
    : m_apiKey(std::move(apiKey)), m_model(std::move(model)), m_jsonMode(jsonMode),
      m_prompts(std::move(prompts)), m_endpoint(std::move(endpoint)),
      m_session(&session)
{}

// ---- request bodies

QJsonObject OpenAIProvider::chatPayloadBase(bool stream) const
{
    // Holds everything but the conversation: buildRequest adds "messages" to it afterwards.
    QJsonObject body{{str("model"), m_model}};
    if (m_jsonMode)
        body.insert(str("response_format"), QJsonObject{{str("type"), str("json_object")}});
    // Streamed replies ask for low effort and whole replies for medium. For other models the key
    // is left out altogether.
    if (capabilities(m_model).supportsReasoning)
        body.insert(str("reasoning_effort"), stream ? str("low") : str("medium"));
    if (stream) {
        body.insert(str("stream"), true);
        // Asks for a closing event that carries token usage and an empty "choices" array, which is
        // why the line handler in performChatStreaming has to accept events without choices.
        body.insert(str("stream_options"), QJsonObject{{str("include_usage"), true}});
    }
    return body;
}

// The Responses counterpart of chatPayloadBase, complete in one step. The same settings sit
// elsewhere in this body: the conversation is "input", the JSON format is nested under "text", and
// the effort is inside a "reasoning" object. It has no "stream" key, as this road gets its reply
// in one piece.
QJsonObject OpenAIProvider::responsesPayload(const QJsonValue &input) const
{
    QJsonObject body{{str("model"), m_model}, {str("input"), input}};
    if (m_jsonMode)
        body.insert(str("text"),
                    QJsonObject{{str("format"), QJsonObject{{str("type"), str("json_object")}}}});
    if (capabilities(m_model).supportsReasoning)
        body.insert(str("reasoning"), QJsonObject{{str("effort"), str("medium")}});
    return body;
}

// Encodes messages for chat completions, keeping the order of the messages and of the parts within
// them.
QJsonArray OpenAIProvider::openAIContentPayload(const QList<LLMMessage> &messages)
{
    QJsonArray out;
    for (const LLMMessage &m : messages) {
        // A message without images keeps "content" as one plain string; only a message with an
        // image needs the array of typed parts.
        if (!m.hasImage()) {
            out.append(QJsonObject{{str("role"), m.role}, {str("content"), m.joinedText()}});
            continue;
        }
        QJsonArray parts;
        for (const ContentPart &p : m.content) {
            if (p.isImage())
                parts.append(QJsonObject{{str("type"), str("image_url")},
                                         {str("image_url"), QJsonObject{{str("url"), dataUrl(p)}}}});
            else
                parts.append(QJsonObject{{str("type"), str("text")}, {str("text"), p.text}});
        }
        out.append(QJsonObject{{str("role"), m.role}, {str("content"), parts}});
    }
    return out;
}

// Does for the Responses road what openAIContentPayload does for chat completions. The part names
// differ, so the two results cannot be exchanged.
QJsonArray OpenAIProvider::responsesContentPayload(const QList<LLMMessage> &messages)
{
    QJsonArray out;
    for (const LLMMessage &m : messages) {
        if (!m.hasImage()) {
            out.append(QJsonObject{{str("role"), m.role}, {str("content"), m.joinedText()}});
            continue;
        }
        // The Responses interface types a message's text by who wrote it.
        const QString textType = m.role == u"assistant" ? str("output_text") : str("input_text");
        QJsonArray parts;
        for (const ContentPart &p : m.content) {
            // Here "image_url" is the data URL itself, while chat completions wants an object with
            // a "url" inside.
            if (p.isImage())
                parts.append(QJsonObject{{str("type"), str("input_image")}, {str("image_url"), dataUrl(p)}});
            else
                parts.append(QJsonObject{{str("type"), textType}, {str("text"), p.text}});
        }
        out.append(QJsonObject{{str("role"), m.role}, {str("content"), parts}});
    }
    return out;
}

// ---- requests

LLMResult<LLMRequest> OpenAIProvider::makeRequest(const QString &path, const QJsonObject &payload,
                                                  int timeoutSeconds) const
{
    // Fails before anything is sent, and for custom endpoints too: an empty key is refused
    // whatever the address.
    if (m_apiKey.isEmpty())
        return std::unexpected(LLMError::missingAPIKey());
    if (!isHttpAddress(m_endpoint))
        return std::unexpected(LLMError::invalidURL());
    QUrl url = m_endpoint;
    QString base = url.path();
    // Makes "/v1", "/v1/" and "/v1//" all give the same address, since `path` brings its own
    // leading slash. Only the path of the endpoint is replaced; a query in it is kept.
    while (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + path);

    LLMRequest request = jsonPost(url, payload, {{"Authorization", "Bearer " + m_apiKey.toUtf8()}});
    request.timeout = std::chrono::seconds(timeoutSeconds);
    return request;
}

// The payload must already have the form of the road chosen here, as only path and timeout are
// decided. A reasoning model gets 600 seconds when streaming and 300 when not; a Responses model
// gets 600 either way.
LLMResult<LLMRequest> OpenAIProvider::chatURLRequest(const QJsonObject &payload, bool stream) const
{
    const ModelCapabilities caps = capabilities(m_model);
    const int timeout =
        (stream && caps.supportsReasoning) || caps.requiresResponsesAPI ? kLongTimeout : kTimeout;
    return makeRequest(caps.requiresResponsesAPI ? str("/responses") : str("/chat/completions"), payload,
                       timeout);
}

// `messages` must be encoded for the road of the current model, because the array goes into the
// body as it is.
LLMResult<LLMRequest> OpenAIProvider::buildRequest(const QJsonArray &messages, bool stream) const
{
    // `stream` is dropped on this road. Passing false costs no time, as chatURLRequest gives
    // Responses models the long timeout regardless.
    if (capabilities(m_model).requiresResponsesAPI)
        return chatURLRequest(responsesPayload(messages), false);
    QJsonObject body = chatPayloadBase(stream);
    body.insert(str("messages"), messages);
    return chatURLRequest(body, stream);
}

// Does not start from chatPayloadBase, so JSON mode has no effect on tool requests and the effort
// comes from the capability made for tools instead of the low or medium used elsewhere.
LLMResult<LLMRequest> OpenAIProvider::buildToolRequest(const QJsonArray &messages,
                                                       const QJsonArray &tools) const
{
    const ModelCapabilities caps = capabilities(m_model);
    QJsonObject body{{str("model"), m_model}, {str("messages"), messages}, {str("tools"), tools}};
    if (!tools.isEmpty())
        body.insert(str("tool_choice"), str("auto"));
    // The effort is optional; it may be dereferenced only after this test, and without a value the
    // key is not sent.
    if (caps.toolCallReasoningEffort)
        body.insert(str("reasoning_effort"), *caps.toolCallReasoningEffort);
    return makeRequest(str("/chat/completions"), body, caps.supportsReasoning ? kLongTimeout : kTimeout);
}

// ---- replies

LLMError OpenAIProvider::statusError(const LLMResponse &response) const
{
    // A key the server rejects is reported like an empty one, so callers have a single case for
    // "the key needs attention".
    if (response.status == 401)
        return LLMError::missingAPIKey();
    // Error bodies may quote what they were sent; our key is not shown to anyone.
    return statusFailure(QStringLiteral("OpenAI"), response, m_apiKey);
}

// Reads the first choice only. The status is tested first because an error body has no choices and
// would otherwise be reported as an invalid response, losing the real cause.
LLMResult<QString> OpenAIProvider::decodeChatResponse(const LLMResponse &response) const
{
    if (response.status != 200)
        return std::unexpected(statusError(response));
    const LLMResult<QJsonObject> reply = jsonObjectBody(response);
    if (!reply)
        return std::unexpected(reply.error());
    const std::optional<QJsonArray> choices = objectArray(reply->value(u"choices"));
    if (!choices || choices->isEmpty())
        return std::unexpected(LLMError::invalidResponse());
    // toObject() on anything but an object gives an empty one, so the lookups can be chained and
    // checked together below. A null "content" is an invalid response, while an empty string is
    // returned as a valid reply.
    const QJsonValue message = choices->first().toObject().value(u"message");
    const QJsonValue content = message.toObject().value(u"content");
    if (!message.isObject() || !content.isString())
        return std::unexpected(LLMError::invalidResponse());
    return content.toString();
}

// Takes the top-level text when there is one, otherwise joins the text parts of all message items
// in order and without a separator: a reasoning item followed by a message with the parts "Hel"
// and "lo" gives "Hello".
LLMResult<QString> OpenAIProvider::decodeResponsesOutput(const LLMResponse &response) const
{
    if (response.status != 200)
        return std::unexpected(statusError(response));
    const LLMResult<QJsonObject> reply = jsonObjectBody(response);
    if (!reply)
        return std::unexpected(reply.error());
    const QJsonObject &top = *reply;
    // A missing or non-string value reads as an empty string, so those cases go on to the "output"
    // items as well.
    if (const QString direct = top.value(u"output_text").toString(); !direct.isEmpty())
        return direct;
    const std::optional<QJsonArray> output = objectArray(top.value(u"output"));
    if (!output)
        return std::unexpected(LLMError::invalidResponse());
    QString text;
    for (const QJsonValue &item : *output) {
        const QJsonObject object = item.toObject();
        const std::optional<QJsonArray> content = objectArray(object.value(u"content"));
        // Items of other types, such as reasoning, stand beside the messages in a normal reply, so
        // they are skipped and not treated as errors.
        if (object.value(u"type").toString() != u"message" || !content)
            continue;
        for (const QJsonValue &part : *content) {
            const QJsonObject p = part.toObject();
            const QString partText = p.value(u"text").toString();
            if (p.value(u"type").toString() == u"output_text")
                text += partText;
        }
    }
    if (text.isEmpty()) // no part with text at all
        return std::unexpected(LLMError::invalidResponse());
    return text;
}

// ---- exchanges

LLMResult<QString> OpenAIProvider::performChat(const LLMRequest &request,
                                               const CancellationToken &cancel) const
{
    const LLMResult<LLMResponse> response = m_session->send(request, cancel);
    if (!response)
        return std::unexpected(response.error());
    // The same test chose body and path in buildRequest, so the decoder fits the reply only if the
    // request was built for this model.
    if (capabilities(m_model).requiresResponsesAPI)
        return decodeResponsesOutput(*response);
    return decodeChatResponse(*response);
}

// Hands pieces to onChunk while they arrive and returns the whole text at the end. A failure can
// come after pieces have been delivered, so a caller must be ready to discard what it has shown.
LLMResult<QString> OpenAIProvider::performChatStreaming(const LLMRequest &request,
                                                        const ChunkCallback &onChunk,
                                                        const CancellationToken &cancel) const
{
    if (capabilities(m_model).requiresResponsesAPI) {
        // The Responses road does not stream: one exchange, one callback.
        LLMResult<QString> text = performChat(request, cancel);
        // The callback may be empty, and it is not called when the exchange failed.
        if (text && onChunk)
            onChunk(*text);
        return text;
    }

    // The session bounds the bytes of a stream; the text we gather from it is held
    // to the limit of a whole reply as well.
    const qint64 textLimit = m_session->configuration().maxBodyBytes;
    QString accumulated;
    // Captures locals by reference, so the handler must not be kept beyond this call. `next` goes
    // on reading, `stop` ends the stream normally, and an error ends it as a failure.
    const LLMSession::LineHandler onLine = [&](const QByteArray &line) -> LLMResult<LLMSession::StreamStep> {
        // Server-sent events (WHATWG HTML, 9.2): only "data: " lines carry a payload;
        // empty lines, comments (":") and "event:" lines are passed over.
        const std::optional<QByteArray> payload = serverSentData(line);
        if (!payload)
            return LLMSession::StreamStep::next;
        if (*payload == "[DONE]")
            return LLMSession::StreamStep::stop;
        // A payload that is not a JSON object is passed over, so one bad event does not cost the
        // whole reply.
        const std::optional<QJsonObject> event = jsonObject(*payload);
        if (!event)
            return LLMSession::StreamStep::next;
        const std::optional<QJsonArray> choices = objectArray(event->value(u"choices"));
        if (!choices || choices->isEmpty()) // the closing usage event has no choices
            return LLMSession::StreamStep::next;
        const QJsonObject choice = choices->first().toObject();
        if (!choice.value(u"delta").isObject())
            return LLMSession::StreamStep::next;
        const QJsonObject delta = choice.value(u"delta").toObject();
        // Content comes before refusal: an event with both counts as content. An event with
        // neither, such as the first one that only names the role, falls through to the finish
        // test.
        if (const QString piece = delta.value(u"content").toString(); !piece.isEmpty()) {
            if (std::optional<LLMError> tooLarge = appendPiece(accumulated, piece, textLimit, onChunk))
                return std::unexpected(*tooLarge);
        } else if (const QString refusal = delta.value(u"refusal").toString(); !refusal.isEmpty()) {
            qCWarning(OrvLog::ai, "OpenAI stream refusal: %s", qUtf8Printable(refusal));
            return std::unexpected(LLMError::api(QStringLiteral("Model refused request: ") + refusal));
        }
        // Tested after the piece is appended, so text in the same event as the finish reason is
        // kept. Other reasons, such as "length", do not stop here; reading goes on to "[DONE]" or
        // the end of the stream.
        if (choice.value(u"finish_reason").toString() == u"stop")
            return LLMSession::StreamStep::stop;
        return LLMSession::StreamStep::next;
    };

    const LLMResult<LLMResponse> response = m_session->stream(request, onLine, cancel);
    if (!response)
        return std::unexpected(response.error());
    if (response->status != 200)
        return std::unexpected(statusError(*response));
    // Stricter than decodeChatResponse: a stream that ends normally but brought no text is a
    // failure, not an empty reply.
    if (accumulated.isEmpty()) {
        qCWarning(OrvLog::ai, "Streaming returned empty content for model %s", qUtf8Printable(m_model));
        return std::unexpected(LLMError::invalidResponse());
    }
    return accumulated;
}

// ---- the provider operations

LLMResult<QString> OpenAIProvider::sendRaw(const QList<ChatMessage> &messages,
                                           const CancellationToken &cancel) const
{
    const LLMResult<LLMRequest> request = buildRequest(chatMessagesJson(messages), false);
    if (!request)
        return std::unexpected(request.error());
    qCInfo(OrvLog::ai, "Sending request to OpenAI with model %s", qUtf8Printable(m_model));
    return performChat(*request, cancel);
}

LLMResult<QString> OpenAIProvider::sendRawStreaming(const QList<ChatMessage> &messages,
                                                    const ChunkCallback &onChunk,
                                                    const CancellationToken &cancel) const
{
    const ModelCapabilities caps = capabilities(m_model);
    // Asks for streaming whatever the model; buildRequest and performChatStreaming each turn to
    // the single exchange for a Responses model.
    const LLMResult<LLMRequest> request = buildRequest(chatMessagesJson(messages), true);
    if (!request)
        return std::unexpected(request.error());
    if (caps.requiresResponsesAPI)
        qCInfo(OrvLog::ai, "Sending Responses API request to OpenAI with model %s (no streaming)",
               qUtf8Printable(m_model));
    else
        qCInfo(OrvLog::ai, "Sending streaming request to OpenAI with model %s (reasoning=%s)",
               qUtf8Printable(m_model), boolText(caps.supportsReasoning));
    return performChatStreaming(*request, onChunk, cancel);
}

LLMResult<QString> OpenAIProvider::sendRaw(const QList<LLMMessage> &parts,
                                           const CancellationToken &cancel) const
{
    const ModelCapabilities caps = capabilities(m_model);
    // Without vision the parts are flattened and go through the ChatMessage overload, which the
    // type of flattened()'s result selects.
    if (!caps.supportsVision)
        return sendRaw(flattened(parts), cancel);
    // Has to follow the same capability as buildRequest, or parts named for one road would end up
    // in the body of the other.
    const QJsonArray encoded =
        caps.requiresResponsesAPI ? responsesContentPayload(parts) : openAIContentPayload(parts);
    const LLMResult<LLMRequest> request = buildRequest(encoded, false);
    if (!request)
        return std::unexpected(request.error());
    qCInfo(OrvLog::ai, "Sending multimodal request to OpenAI with model %s", qUtf8Printable(m_model));
    return performChat(*request, cancel);
}

LLMResult<QString> OpenAIProvider::sendRawStreaming(const QList<LLMMessage> &parts,
                                                    const ChunkCallback &onChunk,
                                                    const CancellationToken &cancel) const
{
    const ModelCapabilities caps = capabilities(m_model);
    if (!caps.supportsVision)
        return sendRawStreaming(flattened(parts), onChunk, cancel);
    const QJsonArray encoded =
        caps.requiresResponsesAPI ? responsesContentPayload(parts) : openAIContentPayload(parts);
    const LLMResult<LLMRequest> request = buildRequest(encoded, true);
    if (!request)
        return std::unexpected(request.error());
    if (caps.requiresResponsesAPI)
        qCInfo(OrvLog::ai, "Sending multimodal Responses API request to OpenAI with model %s",
               qUtf8Printable(m_model));
    else
        qCInfo(OrvLog::ai, "Sending multimodal streaming request to OpenAI with model %s",
               qUtf8Printable(m_model));
    return performChatStreaming(*request, onChunk, cancel);
}

// The prompt source is lent as a raw pointer; it stays valid during the call because m_prompts
// holds a share in it.
LLMResult<AgentPlan> OpenAIProvider::generatePlan(const AgentInput &input,
                                                  const CancellationToken &cancel) const
{
    // Through sendRaw, so a Responses model repairs on the Responses road too.
    return requestPlan(*this, m_prompts.get(), input, cancel, UnparsablePlan::firstError);
}

// A reasoning model must also be able to combine reasoning with tools: with supportsToolCalling
// and supportsReasoning true but supportsReasoningWithTools false, the answer is no. For other
// models the last flag does not matter.
bool OpenAIProvider::supportsToolCalling() const
{
    const ModelCapabilities caps = capabilities(m_model);
    return caps.supportsToolCalling && (!caps.supportsReasoning || caps.supportsReasoningWithTools);
}

// Makes one exchange and returns either the calls the model asks for or its text. It runs no tools
// itself, and `messages` must already be in the chat completions form, as they are sent unchanged.
LLMResult<LLMToolResponse> OpenAIProvider::sendWithTools(const QJsonArray &messages, const QJsonArray &tools,
                                                         const CancellationToken &cancel) const
{
    if (!supportsToolCalling()) {
        qCWarning(OrvLog::ai,
                   "Model %s cannot use tools on /v1/chat/completions (reasoning model without tool support)",
                   qUtf8Printable(m_model));
        return std::unexpected(LLMError::api(
            QStringLiteral("Modelo ") + m_model +
            QStringLiteral(
                " não suporta tools no endpoint chat/completions. Use um modelo compatível ou desative tool "
                "calling.")));
    }
    const LLMResult<LLMRequest> request = buildToolRequest(messages, tools);
    if (!request)
        return std::unexpected(request.error());
    // The cast matches "%lld" on every platform, since the type behind a Qt container size differs
    // between them.
    qCInfo(OrvLog::ai, "Sending tool-aware request to OpenAI with model %s, %lld tools",
           qUtf8Printable(m_model), static_cast<long long>(tools.size()));

    const LLMResult<LLMResponse> response = m_session->send(*request, cancel);
    if (!response)
        return std::unexpected(response.error());
    if (response->status != 200)
        return std::unexpected(statusError(*response));
    const LLMResult<QJsonObject> reply = jsonObjectBody(*response);
    if (!reply)
        return std::unexpected(reply.error());
    const std::optional<QJsonArray> choices = objectArray(reply->value(u"choices"));
    if (!choices || choices->isEmpty())
        return std::unexpected(LLMError::invalidResponse());
    const QJsonObject choice = choices->first().toObject();
    if (!choice.value(u"message").isObject())
        return std::unexpected(LLMError::invalidResponse());
    const QJsonObject message = choice.value(u"message").toObject();

    // Calls are read only under this finish reason. Elements that cannot be converted are left
    // out: of two with one unreadable, one call is returned. If none remains, the reply is treated
    // as text below.
    if (choice.value(u"finish_reason").toString() == u"tool_calls") {
        if (const std::optional<QJsonArray> elements = objectArray(message.value(u"tool_calls"))) {
            QList<OrvToolCall> calls;
            QStringList names;
            for (const QJsonValue &element : *elements) {
                if (std::optional<OrvToolCall> call = OrvToolCall::fromOpenAI(element.toObject())) {
                    // The name is copied before the call is moved from on the next line; the other
                    // way round the log could show empty names.
                    names.append(call->name);
                    calls.append(std::move(*call));
                }
            }
            if (!calls.isEmpty()) {
                qCInfo(OrvLog::ai, "OpenAI requested %lld tool call(s): %s",
                       static_cast<long long>(calls.size()),
                       qUtf8Printable(names.join(QStringLiteral(", "))));
                return LLMToolResponse::toolCalls(std::move(calls));
            }
        }
    }
    const QJsonValue content = message.value(u"content");
    // "content" is usually null when the model asks for tools, so a tool reply without a usable
    // call ends here as an invalid response.
    if (!content.isString())
        return std::unexpected(LLMError::invalidResponse());
    return LLMToolResponse::text(content.toString());
}

} // namespace orv
