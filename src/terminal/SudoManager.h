#pragma once
// The one holder of the user's sudo password: in memory for the running application
// and, when the user chooses, in the secret store under "sudoPassword". The password
// never reaches a log line. Usable from any thread.
#include "config/SecretStoring.h"

#include <QString>

#include <mutex>
#include <optional>

namespace orv {

// The answer of the sudo prompt: no password means the user refused.
struct SudoPasswordResponse {
    std::optional<QString> password;
    bool save = false;

    bool operator==(const SudoPasswordResponse &) const = default;
};

class SudoManager {
public:
    static constexpr char16_t kSecretKey[] = u"sudoPassword";

    explicit SudoManager(SecretStoring &secrets);
    SudoManager(const SudoManager &) = delete;
    SudoManager &operator=(const SudoManager &) = delete;

    // The session password when set, otherwise the stored one; nothing when neither
    // exists or the store cannot be read. Reads the store each time.
    std::optional<QString> savedPassword() const;
    bool hasSavedPassword() const { return savedPassword().has_value(); }

    // Makes `password` the session password, then stores it exactly as typed (an empty
    // one removes the stored key). The session password stays set when the store fails.
    [[nodiscard]] SecretResult savePassword(const QString &password);

    // Forgets the session password, then removes the stored one.
    [[nodiscard]] SecretResult clear();

private:
    SecretStoring &m_secrets;
    mutable std::mutex m_lock; // guards m_sessionPassword
    std::optional<QString> m_sessionPassword;
};

} // namespace orv
