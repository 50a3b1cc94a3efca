#include "ai/OllamaProvider.h"

#include "ai/ModelCapabilities.h"
#include "ai/PlanPromptSource.h"
#include "ai/ProviderSupport.h"
#include "platform/OrvLog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace orv {

namespace {

constexpr int kMinContext = 8192;
constexpr int kMaxContext = 32768;

} // namespace

OllamaProvider::OllamaProvider(QString baseURL, QString model, bool jsonMode,
                               std::shared_ptr<const PlanPromptSource> prompts, const LLMSession &session)
    : m_baseURL(std::move(baseURL)), m_model(std::move(model)), m_jsonMode(jsonMode), m_prompts(std::move(prompts)),
      m_session(&session)
{
}

int OllamaProvider::contextSize(const QString &model)
{
    return std::clamp(capabilities(model).contextWindow, kMinContext, kMaxContext);
}

QString OllamaProvider::shownBaseURL() const
{
    // A server behind a proxy may carry its password in the address.
    const QUrl url(m_baseURL);
    if (!url.password().isEmpty())
        return url.toString(QUrl::RemovePassword);
    return m_baseURL;
}

LLMError OllamaProvider::unavailable() const
{
    return LLMError::providerUnavailable(QStringLiteral("Ollama at ") + shownBaseURL() +
                                         QStringLiteral(". Make sure Ollama is running."));
}

LLMError OllamaProvider::statusError(const LLMResponse &response) const
{
    // No key to mask: the body is shown as the server sent it.
    return statusFailure(QStringLiteral("Ollama"), response, QString());
}

LLMResult<LLMRequest> OllamaProvider::buildRequest(const QList<ChatMessage> &messages, bool stream) const
{
    // Plain concatenation: the configured address is used as written.
    const QUrl url(m_baseURL + QStringLiteral("/api/chat"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::unexpected(LLMError::invalidURL());

    QJsonObject body{{str("model"), m_model},
                     {str("messages"), chatMessagesJson(messages)},
                     {str("stream"), stream},
                     {str("options"), QJsonObject{{str("num_ctx"), contextSize(m_model)}}}};
    if (m_jsonMode)
        body.insert(str("format"), str("json"));

    // No time-out of its own: the session's request time-out (300 s) applies.
    return jsonPost(url, body);
}

LLMResult<QString> OllamaProvider::sendRaw(const QList<ChatMessage> &messages, const CancellationToken &cancel) const
{
    const LLMResult<LLMRequest> request = buildRequest(messages, false);
    if (!request)
        return std::unexpected(request.error());
    qCInfo(OrvLog::ai, "Sending request to Ollama: %s with model %s", qUtf8Printable(shownBaseURL()),
           qUtf8Printable(m_model));

    const LLMResult<LLMResponse> response = m_session->send(*request, cancel);
    if (!response) {
        // Whatever kept the exchange from happening means the server is not there;
        // a cancellation or an oversized reply is what it is.
        if (response.error().kind == LLMError::Kind::networkError)
            return std::unexpected(unavailable());
        return std::unexpected(response.error());
    }
    if (response->status != 200)
        return std::unexpected(statusError(*response));
    const LLMResult<QJsonObject> reply = jsonObjectBody(*response);
    if (!reply)
        return std::unexpected(reply.error());
    const QJsonValue message = reply->value(u"message");
    const QJsonValue content = message.toObject().value(u"content");
    if (!message.isObject() || !content.isString())
        return std::unexpected(LLMError::invalidResponse());
    qCInfo(OrvLog::ai, "Ollama response received");
    return content.toString();
}

LLMResult<QString> OllamaProvider::sendRawStreaming(const QList<ChatMessage> &messages, const ChunkCallback &onChunk,
                                                    const CancellationToken &cancel) const
{
    const LLMResult<LLMRequest> request = buildRequest(messages, true);
    if (!request)
        return std::unexpected(request.error());
    qCInfo(OrvLog::ai, "Sending streaming request to Ollama: %s with model %s", qUtf8Printable(shownBaseURL()),
           qUtf8Printable(m_model));

    // The session bounds the bytes of a stream; the text gathered from it is held to
    // the limit of a whole reply as well.
    const qint64 textLimit = m_session->configuration().maxBodyBytes;
    QString accumulated;
    bool reading = false; // a line arrived: later failures happened while reading
    const LLMSession::LineHandler onLine = [&](const QByteArray &line) -> LLMResult<LLMSession::StreamStep> {
        reading = true;
        if (line.isEmpty())
            return LLMSession::StreamStep::next;
        const std::optional<QJsonObject> parsed = jsonObject(line);
        if (!parsed)
            return LLMSession::StreamStep::next; // a stray line is not an error
        const QJsonObject &object = *parsed;
        if (const QString failure = object.value(u"error").toString(); !failure.isEmpty())
            return std::unexpected(LLMError::api(QStringLiteral("Ollama: ") + failure));
        const QJsonValue message = object.value(u"message");
        if (const QString piece = message.toObject().value(u"content").toString(); message.isObject() && !piece.isEmpty()) {
            if (std::optional<LLMError> tooLarge = appendPiece(accumulated, piece, textLimit, onChunk))
                return std::unexpected(*tooLarge);
        }
        // The last line says so; the server may keep the body open after it.
        if (object.value(u"done").isBool() && object.value(u"done").toBool())
            return LLMSession::StreamStep::stop;
        return LLMSession::StreamStep::next;
    };

    const LLMResult<LLMResponse> response = m_session->stream(*request, onLine, cancel);
    if (!response) {
        if (response.error().kind == LLMError::Kind::networkError && !reading)
            return std::unexpected(unavailable());
        return std::unexpected(response.error());
    }
    if (response->status != 200)
        return std::unexpected(statusError(*response));
    qCInfo(OrvLog::ai, "Ollama streaming response complete");
    return accumulated;
}

LLMResult<AgentPlan> OllamaProvider::generatePlan(const AgentInput &input, const CancellationToken &cancel) const
{
    return requestPlan(*this, m_prompts.get(), input, cancel, UnparsablePlan::textOnly);
}

} // namespace orv
