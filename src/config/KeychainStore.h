#pragma once
// Generic-password items of one service in the Secret Service (the desktop keyring),
// matched by the attributes service + account. No cache: every call goes to the keyring,
// synchronously, on the caller's thread.
#include "config/SecretStoring.h"

#include <QString>

#include <optional>

namespace orv {

class KeychainStore : public SecretStoring {
public:
    explicit KeychainStore(QString service) : m_service(std::move(service)) {}

    QString service() const { return m_service; }

    // Replaces the item in one step, so a failed write never loses the old secret.
    [[nodiscard]] SecretResult setItem(const QString &key, const QString &value);
    [[nodiscard]] SecretResult deleteItem(const QString &key);
    // Nothing when no item exists.
    [[nodiscard]] std::expected<std::optional<QString>, SecretStoreError> getItem(const QString &key);

    SecretState state(const QString &key) override;
    SecretResult set(const QString &value, const QString &key) override { return setItem(key, value); }
    SecretResult remove(const QString &key) override { return deleteItem(key); }

private:
    QString m_service;
};

} // namespace orv
