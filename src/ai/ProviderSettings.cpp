/*
 * Defines the provider settings as constant-initialised globals, so code that runs during static
 * initialisation in other translation units can already refer to them. The text defaults are
 * functions, so no QString has to be built at that stage.
 */
#include "ai/ProviderSettings.h"

#include "ai/GeminiProvider.h"
#include "ai/OpenAIProvider.h"
#include "config/SettingForms.h"

namespace orv::Settings {

using namespace SettingForms;

QString defaultModel(ProviderType provider)
{
    switch (provider) {
    case ProviderType::ollama:
        return QStringLiteral("qwen2.5-coder:7b");
    case ProviderType::openAI:
        return QStringLiteral("gpt-5.5");
    case ProviderType::gemini:
        return QStringLiteral("gemini-2.5-pro");
    }
    // Reached only by a value outside the enumeration, which gives a null string. With no default
    // label in the switch, a compiler can warn when a new provider lacks a case.
    return {};
}

constinit const Setting<ProviderType> defaultProvider = enumeration<ProviderType::ollama>("defaultProvider");
constinit const Setting<QString> ollamaModel =
    text("ollamaModel", [](const ConfigStore &) { return defaultModel(ProviderType::ollama); });
constinit const Setting<QString> openAIModel =
    text("openAIModel", [](const ConfigStore &) { return defaultModel(ProviderType::openAI); });
constinit const Setting<QString> geminiModel =
    text("geminiModel", [](const ConfigStore &) { return defaultModel(ProviderType::gemini); });
constinit const Setting<QString> ollamaBaseURL =
    text("ollamaBaseURL", [](const ConfigStore &) { return QStringLiteral("http://127.0.0.1:11434"); });
// The address is taken from the provider class, so it is not spelled out a second time here.
constinit const Setting<QString> openAIBaseURL =
    text("openAIBaseURL", [](const ConfigStore &) { return OpenAIProvider::defaultEndpoint().toString(); });
constinit const Setting<QString> geminiBaseURL =
    text("geminiBaseURL", [](const ConfigStore &) { return GeminiProvider::defaultBaseURL().toString(); });

constinit const SecretSetting openAIAPIKey{"openAIAPIKey"};
constinit const SecretSetting geminiAPIKey{"geminiAPIKey"};

const Setting<QString> &model(ProviderType provider)
{
    switch (provider) {
    case ProviderType::ollama: return ollamaModel;
    case ProviderType::openAI: return openAIModel;
    case ProviderType::gemini: return geminiModel;
    }
    // The function returns a reference, so even a value outside the enumeration needs a real
    // setting to bind to.
    return ollamaModel;
}

} // namespace orv::Settings
