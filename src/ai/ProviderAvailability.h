#pragma once
// What the application state and the views need of the provider-availability service:
// a refresh that probes the providers, its published answer, the live validation of
// the models and a signal on every change. The service implements this; tests use a
// double.
#include "models/ProviderType.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace orv {

class ConfigStore;

class ProviderAvailability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ProviderAvailability() override = default;

    // Starts probing the providers with the current settings and returns at once;
    // `done` runs on the GUI thread once the results below are published.
    virtual void refresh(ConfigStore &config, std::function<void()> done) = 0;

    // A refresh has completed at least once.
    virtual bool hasChecked() const = 0;
    virtual QList<ProviderType> availableProviders() const = 0;
    virtual std::optional<ProviderType> bestAvailableProvider() const = 0;
    // The models offered for the provider, best first; may be empty.
    virtual QStringList availableModels(ProviderType provider) const = 0;
    // True when availableModels(provider) is only the built-in list shown while the
    // provider could not be reached: it says nothing about what the user may pick.
    virtual bool modelsAreFallback(ProviderType provider) const = 0;

    // The models are being probed live; the lists may still shrink.
    virtual bool isValidatingModels() const { return false; }
    // Probes one model again; its verdict joins the lists when it comes back.
    virtual void revalidateModel(const QString &model, ProviderType provider)
    {
        Q_UNUSED(model);
        Q_UNUSED(provider);
    }

Q_SIGNALS:
    // Any published value changed.
    void changed();
};

} // namespace orv
