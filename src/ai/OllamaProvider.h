#pragma once
// The client of a local Ollama server's chat interface ("/api/chat"): one reply or a
// streamed reply as newline-delimited JSON, the whole conversation sent unchanged,
// the context size taken from the model's capabilities. No key, no images (they
// become the placeholder text through the interface's defaults), no tool calling.
// An immutable value built for one call; it keeps nothing between calls and retries
// nothing; the only second request is the one plan repair. Every operation blocks
// the calling thread (a worker, never the GUI thread) while it talks through its
// LLMSession. A server that cannot be reached is reported as unavailable; a
// cancelled request stays a cancellation.
#include "ai/LLMProvider.h"
#include "ai/LLMSession.h"

#include <QString>

#include <memory>

namespace orv {

class PlanPromptSource;

class OllamaProvider final : public LLMProvider {
public:
    // `baseURL` is the server's address as configured ("http://localhost:11434");
    // requests go to it followed by "/api/chat". `prompts` builds the plan prompts of
    // generatePlan(); `session` carries every request and must outlive the client.
    OllamaProvider(QString baseURL, QString model, bool jsonMode, std::shared_ptr<const PlanPromptSource> prompts,
                   const LLMSession &session);

    QString id() const override { return QStringLiteral("ollama"); }
    QString displayName() const override { return QStringLiteral("Ollama"); }
    const QString &baseURL() const { return m_baseURL; }
    const QString &model() const { return m_model; }
    bool jsonMode() const { return m_jsonMode; }

    LLMResult<AgentPlan> generatePlan(const AgentInput &input, const CancellationToken &cancel) const override;
    using LLMProvider::sendRaw;
    using LLMProvider::sendRawStreaming;
    LLMResult<QString> sendRaw(const QList<ChatMessage> &messages, const CancellationToken &cancel) const override;
    LLMResult<QString> sendRawStreaming(const QList<ChatMessage> &messages, const ChunkCallback &onChunk,
                                        const CancellationToken &cancel) const override;

    // The model's context window held to 8192 ... 32768 tokens ("num_ctx").
    static int contextSize(const QString &model);

    // The HTTP request of a chat: "model", "messages", "stream", "options" and, in
    // JSON mode, "format". Public so the request form can be checked without a server.
    [[nodiscard]] LLMResult<LLMRequest> buildRequest(const QList<ChatMessage> &messages, bool stream) const;

private:
    // The failure of an exchange that never got going, in the words the user reads.
    LLMError unavailable() const;
    LLMError statusError(const LLMResponse &response) const;
    // The base address as error texts and log lines quote it: without a password.
    QString shownBaseURL() const;

    QString m_baseURL;
    QString m_model;
    bool m_jsonMode = false;
    std::shared_ptr<const PlanPromptSource> m_prompts;
    const LLMSession *m_session;
};

} // namespace orv
