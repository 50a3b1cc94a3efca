/*
 * Turns chat messages into Gemini request bodies, sends them through the LLMSession and takes the
 * text out of the answers. Each send operation first builds a payload, from plain messages or from
 * text and image parts, then passes it to one of two exchanges: a single reply or a stream. Both
 * exchanges share buildRequest for the address and key, statusError for failed statuses and
 * replyText for finding the text. Errors travel back as LLMResult values, and the first failing
 * step ends the exchange. The operations are const and change no member.
 */
#include "ai/GeminiProvider.h"

#include "ai/ModelCapabilities.h"
#include "ai/PlanPromptSource.h"
#include "ai/ProviderSupport.h"
#include "platform/OrvLog.h"

#include <QJsonArray>

#include <optional>

namespace orv {

namespace {

QJsonObject textPart(const QString &text)
{
    return QJsonObject{{str("text"), text}};
}

// The API knows two turn roles; an assistant's turn is the model's.
QString turnRole(const QString &role)
{
    // Any other role also becomes "user": a message with the role "tool", for example, is sent as
    // a user turn.
    return role == u"assistant" || role == u"model" ? str("model") : str("user");
}

QJsonObject turn(const QString &role, const QJsonArray &parts)
{
    return QJsonObject{{str("role"), turnRole(role)}, {str("parts"), parts}};
}

// The system instruction is sent also when it is empty, and a request always has at
// least one turn, so the body has the same shape whatever the caller passed.
QJsonObject payloadOf(QJsonArray systemParts, QJsonArray contents, const QJsonObject &generationConfig)
{
    if (systemParts.isEmpty())
        systemParts.append(textPart(QString()));
    if (contents.isEmpty())
        contents.append(turn(str("user"), QJsonArray{textPart(QString())}));
    return QJsonObject{{str("system_instruction"), QJsonObject{{str("parts"), systemParts}}},
                       {str("contents"), contents},
                       {str("generationConfig"), generationConfig}};
}

// candidates[0].content.parts[0].text; further candidates and parts are not read.
std::optional<QString> replyText(const QJsonObject &reply)
{
    const std::optional<QJsonArray> candidates = objectArray(reply.value(u"candidates"));
    // The emptiness check must come before first(), which may not be called on an empty array. The
    // same holds for the parts below.
    if (!candidates || candidates->isEmpty())
        return std::nullopt;
    const QJsonValue content = candidates->first().toObject().value(u"content");
    if (!content.isObject())
        return std::nullopt;
    const std::optional<QJsonArray> parts = objectArray(content.toObject().value(u"parts"));
    if (!parts || parts->isEmpty())
        return std::nullopt;
    // A first part without a text string gives nullopt, but an empty string counts as a reply.
    // Callers can therefore tell "no text here" from "the text is empty".
    const QJsonValue text = parts->first().toObject().value(u"text");
    if (!text.isString())
        return std::nullopt;
    return text.toString();
}

} // namespace

QUrl GeminiProvider::defaultBaseURL()
{
    // Host only: buildRequest adds the version and model path, so a path given here would end up
    // in front of it.
    return QUrl(QStringLiteral("https://generativelanguage.googleapis.com"));
}

GeminiProvider::GeminiProvider(QString apiKey, QString model, bool jsonMode,
                               std::shared_ptr<const PlanPromptSource> prompts, QUrl baseURL,
                               const LLMSession &session)
    : m_apiKey(std::move(apiKey)), m_model(std::move(model)), m_jsonMode(jsonMode), m_prompts(std::move(prompts)),
      m_baseURL(std::move(baseURL)), m_session(&session)
{
}

// ---- request bodies

QJsonObject GeminiProvider::generationConfig() const
{
    QJsonObject config{{str("temperature"), 0.3}};
    // Without JSON mode the member is left out altogether, not sent with another value.
    if (m_jsonMode)
        config.insert(str("responseMimeType"), str("application/json"));
    return config;
}

QJsonObject GeminiProvider::buildPayload(const QList<ChatMessage> &messages) const
{
    QJsonArray systemParts;
    QJsonArray contents;
    // System messages are gathered wherever they stand in the list, and the others keep their
    // order. The roles system, user, assistant give one system part and two turns, "user" and
    // "model". Neighbouring turns of the same role are not merged.
    for (const ChatMessage &m : messages) {
        if (m.role == u"system")
            systemParts.append(textPart(m.content));
        else
            contents.append(turn(m.role, QJsonArray{textPart(m.content)}));
    }
    return payloadOf(systemParts, contents, generationConfig());
}

QJsonObject GeminiProvider::buildPartsPayload(const QList<LLMMessage> &messages) const
{
    QJsonArray systemParts;
    QJsonArray contents;
    for (const LLMMessage &m : messages) {
        if (m.role == u"system") {
            // The system instruction is text only; its images are dropped.
            systemParts.append(textPart(m.joinedText()));
            continue;
        }
        QJsonArray parts;
        // Text and images stay in the order of the message, so text that refers to an image before
        // or after it still fits.
        for (const ContentPart &p : m.content) {
            if (p.isImage())
                parts.append(QJsonObject{
                    {str("inline_data"), QJsonObject{{str("mime_type"), p.mime}, {str("data"), p.base64}}}});
            else
                parts.append(textPart(p.text));
        }
        contents.append(turn(m.role, parts));
    }
    return payloadOf(systemParts, contents, generationConfig());
}

// ---- requests

LLMResult<LLMRequest> GeminiProvider::buildRequest(const QJsonObject &payload, bool stream) const
{
    // Checked before the address, so a missing key is the error reported when both are wrong.
    if (m_apiKey.isEmpty())
        return std::unexpected(LLMError::missingAPIKey());
    if (!isHttpAddress(m_baseURL))
        return std::unexpected(LLMError::invalidURL());
    // The model is a path segment: escaped, so that no character of it can change
    // which address is asked.
    QByteArray address = m_baseURL.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (address.endsWith('/'))
        address.chop(1);
    // Only the model name is escaped: "a/b" becomes "a%2Fb" and stays one segment, while the colon
    // before the operation name must remain a plain colon.
    address += "/v1beta/models/" + QUrl::toPercentEncoding(m_model) +
               (stream ? QByteArrayView(":streamGenerateContent?alt=sse") : QByteArrayView(":generateContent"));
    // The address is already encoded, so it is parsed as such. Strict mode makes a malformed
    // address invalid where the tolerant mode would try to repair it.
    const QUrl url = QUrl::fromEncoded(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::unexpected(LLMError::invalidURL());

    // The key goes in a header: an address shows up in error texts and logs. No
    // time-out of its own: the session's request time-out (300 s) applies.
    return jsonPost(url, payload, {{"x-goog-api-key", m_apiKey.toUtf8()}});
}

// ---- replies

LLMError GeminiProvider::statusError(const LLMResponse &response) const
{
    // Status 400 gets a fixed text that names the two settings to check; the response body is not
    // used for it.
    if (response.status == 400)
        return LLMError::api(QStringLiteral("Invalid request to Gemini. Check your API key and model name."));
    return statusFailure(QStringLiteral("Gemini"), response, m_apiKey);
}

LLMResult<QString> GeminiProvider::decodeGeminiResponse(const LLMResponse &response) const
{
    // The status comes first, since the body of a failed request need not have the form of a
    // reply. Anything but 200 is an error, other 2xx codes included.
    if (response.status != 200)
        return std::unexpected(statusError(response));
    const LLMResult<QJsonObject> reply = jsonObjectBody(response);
    if (!reply)
        return std::unexpected(reply.error());
    // Not const, so that the string can be moved into the result below.
    std::optional<QString> text = replyText(*reply);
    if (!text)
        return std::unexpected(LLMError::invalidResponse());
    return std::move(*text);
}

// ---- exchanges

LLMResult<QString> GeminiProvider::performGenerateContent(const QJsonObject &payload,
                                                          const CancellationToken &cancel) const
{
    const LLMResult<LLMRequest> request = buildRequest(payload, false);
    // A missing key or a bad address returns here, before anything is sent.
    if (!request)
        return std::unexpected(request.error());
    const LLMResult<LLMResponse> response = m_session->send(*request, cancel);
    if (!response)
        return std::unexpected(response.error());
    return decodeGeminiResponse(*response);
}

LLMResult<QString> GeminiProvider::performStreamGenerateContent(const QJsonObject &payload,
                                                                const ChunkCallback &onChunk,
                                                                const CancellationToken &cancel) const
{
    const LLMResult<LLMRequest> request = buildRequest(payload, true);
    if (!request)
        return std::unexpected(request.error());

    // The session bounds the bytes of a stream; the text gathered from it is held to
    // the limit of a whole reply as well.
    const qint64 textLimit = m_session->configuration().maxBodyBytes;
    // The handler below captures this and the limit by reference. That holds because stream()
    // blocks until the exchange is over, so the handler must not be kept beyond this call.
    QString accumulated;
    const LLMSession::LineHandler onLine = [&](const QByteArray &line) -> LLMResult<LLMSession::StreamStep> {
        // Foreign and malformed events are skipped; "[DONE]" is not JSON and only the
        // end of the body ends the stream.
        const std::optional<QByteArray> data = serverSentData(line);
        if (!data)
            return LLMSession::StreamStep::next;
        const std::optional<QJsonObject> event = jsonObject(*data);
        // An event without text, such as one that carries only metadata, is passed over. In a
        // single reply the same lack of text is an invalidResponse error.
        const std::optional<QString> piece = event ? replyText(*event) : std::nullopt;
        if (!piece)
            return LLMSession::StreamStep::next;
        // Adds the piece to the gathered text under the limit and takes onChunk along to report
        // it; a returned error means the text grew too large.
        if (std::optional<LLMError> tooLarge = appendPiece(accumulated, *piece, textLimit, onChunk))
            return std::unexpected(*tooLarge);
        return LLMSession::StreamStep::next;
    };

    const LLMResult<LLMResponse> response = m_session->stream(*request, onLine, cancel);
    if (!response)
        return std::unexpected(response.error());
    // Looked at only after the exchange, when the response is complete enough for statusError to
    // describe the failure.
    if (response->status != 200)
        return std::unexpected(statusError(*response));
    qCInfo(OrvLog::ai, "Gemini streaming response complete");
    // A stream with status 200 in which no event held text returns an empty string, not an error.
    return accumulated;
}

// ---- the provider operations

LLMResult<QString> GeminiProvider::sendRaw(const QList<ChatMessage> &messages, const CancellationToken &cancel) const
{
    qCInfo(OrvLog::ai, "Sending request to Gemini with model %s", qUtf8Printable(m_model));
    return performGenerateContent(buildPayload(messages), cancel);
}

LLMResult<QString> GeminiProvider::sendRawStreaming(const QList<ChatMessage> &messages, const ChunkCallback &onChunk,
                                                    const CancellationToken &cancel) const
{
    qCInfo(OrvLog::ai, "Sending streaming request to Gemini with model %s", qUtf8Printable(m_model));
    return performStreamGenerateContent(buildPayload(messages), onChunk, cancel);
}

LLMResult<QString> GeminiProvider::sendRaw(const QList<LLMMessage> &parts, const CancellationToken &cancel) const
{
    // Without vision the parts are flattened to ChatMessage values, and their type selects the
    // plain overload above, so this is no recursion. That overload then builds the payload and
    // writes its own log line.
    if (!capabilities(m_model).supportsVision)
        return sendRaw(flattened(parts), cancel);
    qCInfo(OrvLog::ai, "Sending multimodal request to Gemini with model %s", qUtf8Printable(m_model));
    return performGenerateContent(buildPartsPayload(parts), cancel);
}

LLMResult<QString> GeminiProvider::sendRawStreaming(const QList<LLMMessage> &parts, const ChunkCallback &onChunk,
                                                    const CancellationToken &cancel) const
{
    // The same fallback as in sendRaw, with onChunk passed along so that the caller still receives
    // the pieces.
    if (!capabilities(m_model).supportsVision)
        return sendRawStreaming(flattened(parts), onChunk, cancel);
    qCInfo(OrvLog::ai, "Sending multimodal streaming request to Gemini with model %s", qUtf8Printable(m_model));
    return performStreamGenerateContent(buildPartsPayload(parts), onChunk, cancel);
}

LLMResult<AgentPlan> GeminiProvider::generatePlan(const AgentInput &input, const CancellationToken &cancel) const
{
    // Passes this client itself, so the plan is requested with its own key, model and JSON mode.
    // The prompt source is lent as a plain pointer; m_prompts keeps it alive during the call.
    return requestPlan(*this, m_prompts.get(), input, cancel, UnparsablePlan::firstError);
}

} // namespace orv
