#pragma once
// Whether each catalogue model of a provider can really be used now: one tiny live
// request per OpenAI or Gemini model, and for Ollama a match of the catalogue against
// the server's installed list. Stateless; every operation blocks the calling thread
// (a worker, never the GUI thread) and never fails: each failure is a result.
// Keys travel only in headers and are masked out of every error text.
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/Cancellation.h"

#include <optional>

namespace orv {

class LLMSession;

struct ModelValidationResult {
    bool isValid = false;
    std::optional<QString> error; // present exactly when !isValid
    QDateTime validatedAt;

    static ModelValidationResult valid();
    static ModelValidationResult invalid(const QString &error);

    bool operator==(const ModelValidationResult &) const = default;
};

using ModelValidationResults = QHash<QString, ModelValidationResult>;

namespace ModelValidationService {

// "Reply with JSON: {"ok":true}"
QString probeText();

// The session the probes send through: no waiting for a network, short overall limit.
const LLMSession &probeSession();

// `endpoint` is the OpenAI address with its version path ("https://api.openai.com/v1").
ModelValidationResults validateOpenAIModels(const QString &apiKey, const QStringList &catalog, const QUrl &endpoint,
                                            const LLMSession &session = probeSession(),
                                            const CancellationToken &cancel = CancellationToken());
// `baseURL` is the Gemini service's address without a path.
ModelValidationResults validateGeminiModels(const QString &apiKey, const QStringList &catalog, const QUrl &baseURL,
                                            const LLMSession &session = probeSession(),
                                            const CancellationToken &cancel = CancellationToken());
// Installation only: no generation request.
ModelValidationResults validateOllamaModels(const QString &baseURL, const QStringList &catalog,
                                            const LLMSession &session = probeSession(),
                                            const CancellationToken &cancel = CancellationToken());

// The building blocks, public so the request forms and verdicts can be checked.
ModelValidationResult validateOpenAIModel(const QString &apiKey, const QString &model, const QUrl &endpoint,
                                          const LLMSession &session,
                                          const CancellationToken &cancel = CancellationToken());
ModelValidationResult validateGeminiModel(const QString &apiKey, const QString &model, const QUrl &baseURL,
                                          const LLMSession &session,
                                          const CancellationToken &cancel = CancellationToken());
// The probe body and endpoint ("/responses" or "/chat/completions") of a model.
std::pair<QString, QJsonObject> openAIProbe(const QString &model);
QJsonObject geminiProbeBody();
QString extractResponsesText(const QJsonObject &object);
// The installed names in the server's order; empty on any failure.
QStringList fetchOllamaInstalledModels(const QString &baseURL, const LLMSession &session = probeSession(),
                                            const CancellationToken &cancel = CancellationToken());
// Whether `installed` holds catalogue model `model`, ":latest" tags aside.
bool ollamaHasModel(const QStringList &installed, const QString &model);

struct OllamaStatus {
    bool running = false;
    QStringList models;
};
// The availability answer: running when /api/tags answers 200 with JSON, whatever its
// shape; the models only when it has the documented shape.
OllamaStatus checkOllama(const QString &baseURL, const LLMSession &session = probeSession(),
                                            const CancellationToken &cancel = CancellationToken());

} // namespace ModelValidationService

} // namespace orv
