#pragma once
// The client of the OpenAI HTTP API: chat completions (whole or as server-sent
// events), the Responses interface for the models that need it, and tool-calling
// requests. An immutable value built for one call; it holds the key only in memory
// and never logs it, keeps nothing between calls and retries nothing; the only
// second request is the one plan repair. Every operation blocks the calling thread
// (a worker, never the GUI thread) while it talks through its LLMSession.
#include "ai/LLMProvider.h"
#include "ai/LLMSession.h"

#include <QJsonObject>
#include <QUrl>
#include <memory>

namespace orv {

class PlanPromptSource;

class OpenAIProvider final : public LLMProvider {
public:
    // The public endpoint with its version path; requests go to paths under it.
    static QUrl defaultEndpoint();

    // `prompts` builds the plan prompts of generatePlan(); `session` carries every
    // request and must outlive the client.
    OpenAIProvider(QString apiKey, QString model, bool jsonMode,
                   std::shared_ptr<const PlanPromptSource> prompts, QUrl endpoint, const LLMSession &session);

    QString id() const override { return QStringLiteral("openai"); }
    QString displayName() const override { return QStringLiteral("OpenAI"); }
    const QString &model() const { return m_model; }
    bool jsonMode() const { return m_jsonMode; }

    LLMResult<AgentPlan> generatePlan(const AgentInput &input,
                                      const CancellationToken &cancel) const override;
    LLMResult<QString> sendRaw(const QList<ChatMessage> &messages,
                               const CancellationToken &cancel) const override;
    LLMResult<QString> sendRawStreaming(const QList<ChatMessage> &messages, const ChunkCallback &onChunk,
                                        const CancellationToken &cancel) const override;
    LLMResult<QString> sendRaw(const QList<LLMMessage> &parts,
                               const CancellationToken &cancel) const override;
    LLMResult<QString> sendRawStreaming(const QList<LLMMessage> &parts, const ChunkCallback &onChunk,
                                        const CancellationToken &cancel) const override;

    // True when the model takes native tools and is either no reasoning model or
    // one that still accepts tools.
    bool supportsToolCalling() const override;
    // Always on the chat-completions path, also for models that need the
    // Responses interface.
    LLMResult<LLMToolResponse> sendWithTools(const QJsonArray &messages, const QJsonArray &tools,
                                             const CancellationToken &cancel) const override;

    // The building blocks of the operations above, public so the request forms can
    // be checked without a server.

    // The chat-completions body without "messages".
    QJsonObject chatPayloadBase(bool stream) const;
    // The Responses body around `input`, whatever its form.
    QJsonObject responsesPayload(const QJsonValue &input) const;
    // The chat-completions and Responses encodings of messages with image parts.
    static QJsonArray openAIContentPayload(const QList<LLMMessage> &messages);
    static QJsonArray responsesContentPayload(const QList<LLMMessage> &messages);

    // The HTTP request for a body: "/responses" for models that need it, else
    // "/chat/completions"; `stream` selects the streamed time-out.
    [[nodiscard]] LLMResult<LLMRequest> chatURLRequest(const QJsonObject &payload, bool stream) const;
    // The request for message objects of either form; a Responses request is never
    // streamed, whatever `stream` says.
    [[nodiscard]] LLMResult<LLMRequest> buildRequest(const QJsonArray &messages, bool stream) const;
    [[nodiscard]] LLMResult<LLMRequest> buildToolRequest(const QJsonArray &messages,
                                                         const QJsonArray &tools) const;

    // The reply text of a chat-completions or a Responses exchange.
    [[nodiscard]] LLMResult<QString> decodeChatResponse(const LLMResponse &response) const;
    [[nodiscard]] LLMResult<QString> decodeResponsesOutput(const LLMResponse &response) const;

private:
    LLMResult<QString> performChat(const LLMRequest &request, const CancellationToken &cancel) const;
    // A Responses request is one exchange with one callback.
    LLMResult<QString> performChatStreaming(const LLMRequest &request, const ChunkCallback &onChunk,
                                            const CancellationToken &cancel) const;
    LLMResult<LLMRequest> makeRequest(const QString &path, const QJsonObject &payload,
                                      int timeoutSeconds) const;
    LLMError statusError(const LLMResponse &response) const;

    QString m_apiKey;
    QString m_model;
    bool m_jsonMode = false;
    std::shared_ptr<const PlanPromptSource> m_prompts;
    QUrl m_endpoint;
    const LLMSession *m_session;
};

} // namespace orv
