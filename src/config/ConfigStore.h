#pragma once
// The typed settings: get() reads a key of config.json by its Setting (default and
// reading rule), set() writes a value in its stored text form and then emits
// changed(key), so observers that re-read on the signal see the new value. Nothing is
// cached here: every read goes to OrvPersistence, so a value written by any path is
// seen at once. Secret settings (the model providers' API keys) live only in the secret
// store. Each library declares its own settings (see the ...Settings.h headers).
//
// Reads may come from any thread; assignments and changed() belong to the GUI thread.
#include "config/OrvPersistence.h"
#include "config/SecretStoring.h"
#include "config/Setting.h"

#include <QObject>
#include <QString>

#include <optional>
#include <type_traits>

namespace orv {

class ConfigStore : public QObject {
    Q_OBJECT
public:
    ConfigStore(OrvPersistence &store, SecretStoring &secrets, QObject *parent = nullptr);
    ~ConfigStore() override;

    OrvPersistence &store() const { return m_store; }
    SecretStoring &secrets() const { return m_secrets; }

    template <typename T>
    T get(const Setting<T> &setting) const
    {
        if (const std::optional<QString> stored = text(setting.key)) {
            if (std::optional<T> value = setting.parse(*stored))
                return std::move(*value);
        }
        return setting.fallback(*this);
    }

    template <typename T>
    void set(const Setting<T> &setting, const std::type_identity_t<T> &value)
    {
        setText(setting.key, setting.format(value), setting.announces);
    }

    // The stored text of a key, for the keys that their subsystems keep as plain text.
    std::optional<QString> text(const char *key) const;
    void setText(const char *key, const QString &text, bool announce = true);

    // The empty text when the secret is missing or unreadable.
    QString secret(const SecretSetting &setting) const;
    // Stores the trimmed text (or removes the secret when blank) and emits changed() on
    // success.
    [[nodiscard]] SecretResult setSecret(const SecretSetting &setting, const QString &text);
    // As setSecret, but nothing when the trimmed text equals the stored secret (a
    // missing or unreadable one counts as empty): then nothing is written or emitted.
    std::optional<SecretResult> setSecretIfChanged(const SecretSetting &setting, const QString &text);

Q_SIGNALS:
    // After every assignment of an announced setting or a secret, once it is written.
    void changed(const QString &key);

private:
    OrvPersistence &m_store;
    SecretStoring &m_secrets;
};

} // namespace orv
