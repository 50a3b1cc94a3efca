#pragma once
// Which model providers can be used now and which of their models to offer. Ollama is
// usable when its server answers the model list, OpenAI and Gemini when a key is
// stored, readable and not blank; every refresh ends with a live validation run that
// narrows the model lists. State lives on the GUI thread; network work runs on the
// service's own pool, and so do the keyring reads. Each refresh carries a generation, so an older one that ends
// late never publishes over a newer one.
#include "ai/ModelValidationService.h"
#include "ai/ProviderAvailability.h"
#include "config/SecretStoring.h"
#include "platform/Cancellation.h"

#include <QMap>
#include <QSet>
#include <QThreadPool>

namespace orv {

class LLMSession;

class ProviderAvailabilityService final : public ProviderAvailability {
    Q_OBJECT
public:

    // `config` is read by revalidateModel() and bestAvailableProvider(); `session` is
    // what the probes send through (nullptr: the probe session).
    explicit ProviderAvailabilityService(ConfigStore &config, const LLMSession *session = nullptr,
                                         QObject *parent = nullptr);
    ~ProviderAvailabilityService() override;

    void refresh(ConfigStore &config, std::function<void()> done) override;
    bool hasChecked() const override { return m_hasChecked; }
    QList<ProviderType> availableProviders() const override;
    std::optional<ProviderType> bestAvailableProvider() const override;
    QStringList availableModels(ProviderType provider) const override;
    bool modelsAreFallback(ProviderType provider) const override;
    bool isValidatingModels() const override { return m_runningValidations > 0; }
    void revalidateModel(const QString &model, ProviderType provider) override;
    // As above; `done` runs once the verdict is stored.
    void revalidateModel(const QString &model, ProviderType provider, std::function<void()> done);

    bool isAvailable(ProviderType provider) const;
    const QStringList &ollamaModels() const { return m_ollamaModels; }
    // For OpenAI and Gemini: the reason a stored key could not be read.
    const QMap<ProviderType, QString> &inaccessibleCredentials() const { return m_inaccessible; }
    QSet<QString> validatedModels(ProviderType provider) const { return m_validated.value(provider); }
    const ModelValidationResults &validationResults() const { return m_results; }

private:
    // Publishes the flags and the unreadable keys of the current refresh; returns the
    // trimmed keys that were read.
    QMap<ProviderType, QString> applyKeyStates(const QMap<ProviderType, SecretState> &states);
    // `keys`: the trimmed keys the refresh read.
    void validateAllModels(ConfigStore &config, quint64 generation, const QMap<ProviderType, QString> &keys,
                           std::function<void()> done);
    QStringList filterValidated(const QStringList &list, ProviderType provider) const;
    QStringList ollamaList() const;
    void logValidationSummary(const ModelValidationResults &results, ProviderType provider) const;
    // Runs `work` on the pool and `then` with its result on the GUI thread.
    template <typename Work, typename Then>
    void offThread(Work work, Then then);

    ConfigStore &m_config;
    const LLMSession &m_session;
    CancellationToken m_cancel;
    QThreadPool m_pool;
    quint64 m_generation = 0;
    quint64 m_keysGeneration = 0; // the refresh whose keys were last published
    int m_runningValidations = 0;

    bool m_ollamaAvailable = false;
    bool m_openAIAvailable = false;
    bool m_geminiAvailable = false;
    bool m_hasChecked = false;
    QStringList m_ollamaModels;
    QMap<ProviderType, QString> m_inaccessible;
    QMap<ProviderType, QSet<QString>> m_validated;
    ModelValidationResults m_results;
};

} // namespace orv
