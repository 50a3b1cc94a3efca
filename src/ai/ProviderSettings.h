#pragma once
// Settings of the model providers: the default provider, each provider's model, the
// local Ollama server, and the API keys, which live only in the secret store.
#include "config/Setting.h"
#include "models/ProviderType.h"

namespace orv::Settings {

extern const Setting<ProviderType> defaultProvider;
// A stored empty model stays empty.
extern const Setting<QString> ollamaModel;
extern const Setting<QString> openAIModel;
extern const Setting<QString> geminiModel;
extern const Setting<QString> ollamaBaseURL;
// Where the OpenAI and Gemini clients send: the public services unless the user points
// them at a compatible server (a proxy, a local gateway). Not shown in the settings.
extern const Setting<QString> openAIBaseURL;
extern const Setting<QString> geminiBaseURL;

extern const SecretSetting openAIAPIKey;
extern const SecretSetting geminiAPIKey;

// The model setting of the provider (one of the three above).
const Setting<QString> &model(ProviderType provider);
// The built-in model of each provider: the model setting's default, and what a tab
// gets where nothing else is known.
QString defaultModel(ProviderType provider);

} // namespace orv::Settings
