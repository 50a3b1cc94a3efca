#pragma once
// The contract every model provider client fulfils and every AI feature programs
// against. Operations block the calling thread (never the GUI thread) and return a
// value or an LLMError; the cancellation token ends them early with
// LLMError::cancelled(). Clients are immutable: any number of calls may run at
// once, from any thread.
//
// A client that overrides one overload of sendRaw or sendRawStreaming should say
// `using LLMProvider::sendRaw;` (and the same for sendRawStreaming) so the
// defaults of the other overload stay visible on the client type.
#include "ai/LLMError.h"
#include "ai/LLMMessage.h"
#include "ai/LLMToolResponse.h"
#include "models/AgentPlan.h"
#include "platform/Cancellation.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <functional>

namespace orv {

struct AgentInput;

// Receives the whole text received so far, not the newest piece. It is called on
// the thread running the request, so it must be safe to call from any thread.
using ChunkCallback = std::function<void(const QString &textSoFar)>;

class LLMProvider {
public:
    virtual ~LLMProvider();

    // "openai", "gemini", "ollama"; nothing decides by it.
    virtual QString id() const = 0;
    // "OpenAI", "Gemini", "Ollama": for status texts, log lines and error texts.
    virtual QString displayName() const = 0;

    // One plan request: the client builds the prompt from the input and parses the reply.
    virtual LLMResult<AgentPlan> generatePlan(const AgentInput &input, const CancellationToken &cancel) const = 0;

    // One reply to plain chat messages, oldest first.
    virtual LLMResult<QString> sendRaw(const QList<ChatMessage> &messages, const CancellationToken &cancel) const = 0;
    // A streamed reply; `onChunk` sees the text so far each time new text arrives.
    virtual LLMResult<QString> sendRawStreaming(const QList<ChatMessage> &messages, const ChunkCallback &onChunk,
                                                const CancellationToken &cancel) const = 0;

    // As above for messages with image parts. By default each message is flattened
    // (images become the placeholder text) and sent as a plain chat message.
    virtual LLMResult<QString> sendRaw(const QList<LLMMessage> &parts, const CancellationToken &cancel) const;
    virtual LLMResult<QString> sendRawStreaming(const QList<LLMMessage> &parts, const ChunkCallback &onChunk,
                                                const CancellationToken &cancel) const;

    // Whether sendWithTools can be used with this client and model. False by default.
    virtual bool supportsToolCalling() const;
    // One chat request offering `tools` (OpenAI function-tool objects); `messages`
    // are tool-calling messages, sent unchanged. By default: the error
    // "Tool calling not supported by " + displayName(), without any traffic.
    virtual LLMResult<LLMToolResponse> sendWithTools(const QJsonArray &messages, const QJsonArray &tools,
                                                     const CancellationToken &cancel) const;
};

} // namespace orv
