#pragma once
#include "platform/RawEnum.h"

namespace orv {

// The model provider of a tab, a setting or a request.
enum class ProviderType { ollama, openAI, gemini };

template <>
struct RawEnum<ProviderType> {
    static constexpr std::pair<ProviderType, std::string_view> table[] = {
        {ProviderType::ollama, "ollama"}, {ProviderType::openAI, "openAI"}, {ProviderType::gemini, "gemini"}};
};

inline QString displayName(ProviderType p)
{
    switch (p) {
    case ProviderType::ollama: return QStringLiteral("Ollama");
    case ProviderType::openAI: return QStringLiteral("OpenAI");
    case ProviderType::gemini: return QStringLiteral("Gemini");
    }
    return {};
}

} // namespace orv
