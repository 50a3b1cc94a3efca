#pragma once
// The client of the Gemini API: one reply (":generateContent") or a streamed reply
// as server-sent events (":streamGenerateContent?alt=sse"), for plain and for
// multimodal messages, with a fixed temperature of 0.3. No tool calling. An
// immutable value built for one call; it holds the key only in memory, sends it in
// the "x-goog-api-key" header (never in the address) and never logs it, keeps
// nothing between calls and retries nothing; the only second request is the one
// plan repair. Every operation blocks the calling thread (a worker, never the GUI
// thread) while it talks through its LLMSession.
#include "ai/LLMProvider.h"
#include "ai/LLMSession.h"

#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace orv {

class PlanPromptSource;

class GeminiProvider final : public LLMProvider {
public:
    // The public endpoint; requests go to "/v1beta/models/..." under it.
    static QUrl defaultBaseURL();

    // `prompts` builds the plan prompts of generatePlan(); `session` carries every
    // request and must outlive the client.
    GeminiProvider(QString apiKey, QString model, bool jsonMode, std::shared_ptr<const PlanPromptSource> prompts,
                   QUrl baseURL, const LLMSession &session);

    QString id() const override { return QStringLiteral("gemini"); }
    QString displayName() const override { return QStringLiteral("Gemini"); }
    const QString &model() const { return m_model; }
    bool jsonMode() const { return m_jsonMode; }

    LLMResult<AgentPlan> generatePlan(const AgentInput &input, const CancellationToken &cancel) const override;
    LLMResult<QString> sendRaw(const QList<ChatMessage> &messages, const CancellationToken &cancel) const override;
    LLMResult<QString> sendRawStreaming(const QList<ChatMessage> &messages, const ChunkCallback &onChunk,
                                        const CancellationToken &cancel) const override;
    // Images travel as inline data when the model has vision; otherwise each
    // message is flattened to text first.
    LLMResult<QString> sendRaw(const QList<LLMMessage> &parts, const CancellationToken &cancel) const override;
    LLMResult<QString> sendRawStreaming(const QList<LLMMessage> &parts, const ChunkCallback &onChunk,
                                        const CancellationToken &cancel) const override;

    // The building blocks of the operations above, public so the request forms can
    // be checked without a server.

    // {"temperature": 0.3} and, in JSON mode, "responseMimeType".
    QJsonObject generationConfig() const;
    // The request bodies: every "system" message goes into "system_instruction", every
    // other message becomes a turn of "contents" in order ("assistant" as "model").
    QJsonObject buildPayload(const QList<ChatMessage> &messages) const;
    QJsonObject buildPartsPayload(const QList<LLMMessage> &messages) const;

    // The HTTP request for a body, to the one-reply or the streaming address.
    [[nodiscard]] LLMResult<LLMRequest> buildRequest(const QJsonObject &payload, bool stream) const;
    // The text of a one-reply exchange: candidates[0].content.parts[0].text.
    [[nodiscard]] LLMResult<QString> decodeGeminiResponse(const LLMResponse &response) const;

private:
    LLMResult<QString> performGenerateContent(const QJsonObject &payload, const CancellationToken &cancel) const;
    LLMResult<QString> performStreamGenerateContent(const QJsonObject &payload, const ChunkCallback &onChunk,
                                                    const CancellationToken &cancel) const;
    LLMError statusError(const LLMResponse &response) const;

    QString m_apiKey;
    QString m_model;
    bool m_jsonMode = false;
    std::shared_ptr<const PlanPromptSource> m_prompts;
    QUrl m_baseURL;
    const LLMSession *m_session;
};

} // namespace orv
