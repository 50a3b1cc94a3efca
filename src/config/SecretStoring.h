#pragma once
// The interface to secrets (API keys, the sudo password, remote accounts). The
// secret value never appears in a log line, an error or a result text.
#include <QString>

#include <expected>
#include <optional>

namespace orv {

// The error of a failed secret operation, with the key (account) it concerns.
struct SecretStoreError {
    enum class Kind { keychain, encoding, verification };
    Kind kind = Kind::keychain;
    int status = 0;        // keychain only: the status code
    QString key;
    QString systemMessage; // keychain only: the secret service's own text, when it gave one

    static SecretStoreError keychain(int status, const QString &key, const QString &systemMessage = {})
    {
        return {Kind::keychain, status, key, systemMessage};
    }
    static SecretStoreError encoding(const QString &key) { return {Kind::encoding, 0, key, {}}; }
    static SecretStoreError verification(const QString &key) { return {Kind::verification, 0, key, {}}; }

    // The localised text a user sees.
    QString reason() const;

    bool operator==(const SecretStoreError &) const = default;

    // Status codes of the keychain vocabulary that the store maps its failures to.
    static constexpr int kItemNotFound = -25300;
    static constexpr int kInteractionNotAllowed = -25308; // locked
    static constexpr int kUserCanceled = -128;
};

using SecretResult = std::expected<void, SecretStoreError>;

// The answer to state(key): present (possibly empty), missing, or unreadable.
struct SecretState {
    enum class Kind { present, missing, unreadable };
    Kind kind = Kind::missing;
    QString value;                         // present only
    std::optional<SecretStoreError> error; // unreadable only

    static SecretState present(const QString &value) { return {Kind::present, value, std::nullopt}; }
    static SecretState missing() { return {Kind::missing, {}, std::nullopt}; }
    static SecretState unreadable(const SecretStoreError &e) { return {Kind::unreadable, {}, e}; }
};

class SecretStoring {
public:
    virtual ~SecretStoring() = default;

    virtual SecretState state(const QString &key) = 0;
    [[nodiscard]] virtual SecretResult set(const QString &value, const QString &key) = 0;
    [[nodiscard]] virtual SecretResult remove(const QString &key) = 0;

    // The value when present; nothing when missing or unreadable.
    std::optional<QString> value(const QString &key);
    // Trims blanks and line breaks; removes the key when nothing is left, otherwise
    // stores the trimmed text.
    [[nodiscard]] SecretResult setOrRemove(const QString &value, const QString &key);
};

} // namespace orv
