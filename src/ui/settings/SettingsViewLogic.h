#pragma once
// The settings screen without a window: the editable values of its own panes
// (providers, general, terminal, integration), filled from the configuration and the
// secret store each time the screen is shown and written back when it is hidden; the
// commits of the API keys, which reach the secret store when their field is left; and
// the texts and choices the panes derive from the values.
//
// Values that a pane applies at once (appearance, font size, approval mode, the
// integration switches) are written by the view when they change; save() writes the
// ones that wait for the screen to be hidden. GUI thread.
#include "models/AppearanceMode.h"
#include "models/ApprovalMode.h"
#include "models/ProviderType.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace orv {

class ConfigStore;
class HotKeyManager;

class SettingsViewLogic {
public:
    // The API-key field that has the keyboard focus.
    enum class CredentialField { openAI, gemini };

    // The view state, with the values a new screen starts with (before load()).
    struct Values {
        QString ollamaBaseURL;
        QString ollamaModel;
        QString openAIKey;
        QString openAIModel;
        QString geminiKey;
        QString geminiModel;
        ProviderType defaultProvider = ProviderType::ollama;
        ApprovalMode defaultApprovalMode = ApprovalMode::alwaysAsk;
        QString defaultDirectory;
        bool askDirectoryOnNewTab = false;
        bool launchAtLogin = false;
        double terminalFontSize = 13;
        AppearanceMode appearanceMode = AppearanceMode::system;
        bool hotKeyEnabled = false;
        bool hotKeyHideOnFocusLost = true;
        bool sudoAutoAuthorize = false;
        QString openAIKeyStatus;
        QString geminiKeyStatus;
    };

    // What shows under a key field: nothing, the last commit's status, or the warning
    // that a stored key cannot be read (which wins over the status).
    struct CredentialFeedback {
        enum class Kind { none, status, inaccessible };
        Kind kind = Kind::none;
        QString text; // status: the status as written; inaccessible: the reason

        bool operator==(const CredentialFeedback &) const = default;
    };

    // The sudo rows of the integration pane.
    struct SudoRows {
        // Shown while the switch is on: whether a password is known.
        std::optional<bool> passwordKnown;
        bool showClear = false;

        bool operator==(const SudoRows &) const = default;
    };

    static constexpr int kFieldWidth = 280;
    static constexpr double kResetFontSize = 13;

    explicit SettingsViewLogic(ConfigStore &config);

    Values &values() { return m_values; }
    const Values &values() const { return m_values; }

    // Fills every value from the configuration and the secret store; a missing key or
    // an unknown stored text gives the setting's default, a missing or unreadable secret
    // the empty key. `launchAtLogin` is the login item's state. Status texts are kept.
    void load(bool launchAtLogin);
    // Writes the values that wait for the screen to be hidden, in order: the Ollama
    // address and the three models exactly as typed, the default provider, the approval
    // mode, the default folder, the ask-for-folder switch, the font size (clamped) and
    // the sudo switch. Applying the mode to the open tabs is the caller's.
    void save();

    // Stores the field's key (trimmed; blank removes it) when it was edited since the
    // load or the last commit, and sets the field's status: removed, saved, or the
    // failure text with the reason. A stored key that cannot be read is never removed.
    void commitKey(CredentialField field);
    // The same for both keys, without a status.
    void commitPendingCredentials();

    CredentialFeedback credentialFeedback(CredentialField field) const;
    // The reason a stored key cannot be read, as of the last load or commit.
    std::optional<QString> inaccessibleReason(ProviderType provider) const;

    // ---- Texts and choices of the panes -------------------------------------------
    static ProviderType provider(CredentialField field);
    // The field's placeholder: how the provider's keys begin, then "...".
    static QString keyPlaceholder(CredentialField field);
    // Why global hot keys cannot work in this session; none when they can (or no manager).
    static std::optional<QString> hotKeysUnavailableNote(const HotKeyManager *hotKeys);
    // The default provider's options: the usable providers, or all three when none is.
    static QList<ProviderType> providerOptions(const QList<ProviderType> &usable);
    static QString appearanceLabel(AppearanceMode mode);
    static QString appearanceIcon(AppearanceMode mode);
    // "~" in place of a leading home folder, else the whole path.
    static QString shownPath(const QString &path, const QString &home);
    // "13pt".
    static QString fontSizeText(double size);
    static SudoRows sudoRows(bool autoAuthorize, bool passwordKnown);

private:
    void readInaccessibleKeys();

    ConfigStore &m_config;
    Values m_values;
    // The keys as loaded or last committed: what counts as not edited.
    QString m_loadedOpenAIKey;
    QString m_loadedGeminiKey;
    QMap<ProviderType, QString> m_inaccessible;
};

} // namespace orv
