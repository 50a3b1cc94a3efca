/*
 * Supplies the defaults of the provider contract: the overloads taking message parts flatten them
 * and forward to the pure virtual ChatMessage overloads, and tool calling is refused until a
 * client overrides it.
 */
#include "ai/LLMProvider.h"

namespace orv {

LLMProvider::~LLMProvider() = default;

LLMResult<QString> LLMProvider::sendRaw(const QList<LLMMessage> &parts, const CancellationToken &cancel) const
{
    // The flattened list holds ChatMessage, which selects the other overload, so this does not
    // call itself.
    return sendRaw(flattened(parts), cancel);
}

LLMResult<QString> LLMProvider::sendRawStreaming(const QList<LLMMessage> &parts, const ChunkCallback &onChunk,
                                                 const CancellationToken &cancel) const
{
    return sendRawStreaming(flattened(parts), onChunk, cancel);
}

bool LLMProvider::supportsToolCalling() const
{
    return false;
}

LLMResult<LLMToolResponse> LLMProvider::sendWithTools(const QJsonArray &, const QJsonArray &,
                                                      const CancellationToken &) const
{
    return std::unexpected(LLMError::api(QStringLiteral("Tool calling not supported by ") + displayName()));
}

} // namespace orv
