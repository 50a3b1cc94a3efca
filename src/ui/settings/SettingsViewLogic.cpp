/*
 * Moves settings between ConfigStore and the Values struct that the panes edit in place, and
 * decides when a typed API key may go to the secret store. load() has to run first: it fills the
 * values and remembers each key as loaded, and both commit methods compare the typed text with
 * that remembered copy. The reasons why a stored key cannot be read sit in a map that load() and
 * commitKey() refresh; it blocks blank writes and feeds the text under the key fields. The static
 * functions keep no state and turn values into labels, options and notes.
 */
#include "ui/settings/SettingsViewLogic.h"

#include "app/HotKeyManager.h"

#include "ai/ProviderSettings.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/IntegrationSettings.h"
#include "platform/LocalizedStrings.h"
#include "terminal/TerminalSettings.h"

namespace orv {

namespace {

const SecretSetting &keySetting(SettingsViewLogic::CredentialField field)
{
    // Whatever is not openAI counts as gemini, here and in the similar choices below, so a third
    // field would need a branch in each of them.
    return field == SettingsViewLogic::CredentialField::openAI ? Settings::openAIAPIKey : Settings::geminiAPIKey;
}

} // namespace

SettingsViewLogic::SettingsViewLogic(ConfigStore &config) : m_config(config) {}

// Replaces edits that were not saved, the remembered keys included, so it has to run before a pane
// is built from the values.
void SettingsViewLogic::load(bool launchAtLogin)
{
    const ConfigStore &c = m_config;
    Values &v = m_values;
    v.ollamaBaseURL = c.get(Settings::ollamaBaseURL);
    v.ollamaModel = c.get(Settings::ollamaModel);
    // The field's text and its baseline get the same string, so an untouched key compares equal in
    // the commits and is not written.
    v.openAIKey = m_loadedOpenAIKey = c.secret(Settings::openAIAPIKey);
    v.openAIModel = c.get(Settings::openAIModel);
    v.geminiKey = m_loadedGeminiKey = c.secret(Settings::geminiAPIKey);
    v.geminiModel = c.get(Settings::geminiModel);
    v.defaultProvider = c.get(Settings::defaultProvider);
    v.defaultApprovalMode = c.get(Settings::defaultApprovalMode);
    v.defaultDirectory = c.get(Settings::defaultDirectory);
    v.askDirectoryOnNewTab = c.get(Settings::askDirectoryOnNewTab);
    v.terminalFontSize = c.get(Settings::terminalFontSize);
    v.appearanceMode = c.get(Settings::appearanceMode);
    v.launchAtLogin = launchAtLogin;
    v.hotKeyEnabled = c.get(Settings::hotKeyEnabled);
    v.hotKeyHideOnFocusLost = c.get(Settings::hotKeyHideOnFocusLost);
    v.sudoAutoAuthorize = c.get(Settings::sudoAutoAuthorize);
    readInaccessibleKeys();
}

// Needs a load() first; otherwise the start values, such as the 13-point font, would replace the
// stored settings. The keys go through the commit methods. A new value that its pane does not
// store at once has to be added here, or the next load() drops the edit.
void SettingsViewLogic::save()
{
    const Values &v = m_values;
    m_config.set(Settings::ollamaBaseURL, v.ollamaBaseURL);
    m_config.set(Settings::ollamaModel, v.ollamaModel);
    m_config.set(Settings::openAIModel, v.openAIModel);
    m_config.set(Settings::geminiModel, v.geminiModel);
    m_config.set(Settings::defaultProvider, v.defaultProvider);
    m_config.set(Settings::defaultApprovalMode, v.defaultApprovalMode);
    m_config.set(Settings::defaultDirectory, v.defaultDirectory);
    m_config.set(Settings::askDirectoryOnNewTab, v.askDirectoryOnNewTab);
    m_config.set(Settings::terminalFontSize, v.terminalFontSize);
    m_config.set(Settings::sudoAutoAuthorize, v.sudoAutoAuthorize);
}

void SettingsViewLogic::commitKey(CredentialField field)
{
    const bool openAI = field == CredentialField::openAI;
    const QString &text = openAI ? m_values.openAIKey : m_values.geminiKey;
    QString &loaded = openAI ? m_loadedOpenAIKey : m_loadedGeminiKey;
    // Leaving a field that was not edited writes nothing; a stored key that cannot be
    // read shows as an empty field, and that emptiness must never remove it.
    if (text == loaded)
        return;
    if (text.trimmed().isEmpty() && inaccessibleReason(provider(field)))
        return;
    const SecretResult result = m_config.setSecret(keySetting(field), text);
    // The baseline moves only on success, so after a failure the key still counts as edited and
    // the next commit tries again.
    if (result)
        loaded = text;
    QString status;
    if (!result)
        status = localized("settings.credential.saveFailed") + u' ' + result.error().reason();
    else if (text.trimmed().isEmpty())
        status = localized("settings.credential.removed");
    else
        status = localized("settings.credential.saved");
    (openAI ? m_values.openAIKeyStatus : m_values.geminiKeyStatus) = status;
    // A write can change whether the key is readable, and credentialFeedback() puts an unreadable
    // reason above the status just set, so an outdated reason would hide it.
    readInaccessibleKeys();
}

void SettingsViewLogic::commitPendingCredentials()
{
    for (const CredentialField field : {CredentialField::openAI, CredentialField::gemini}) {
        const bool openAI = field == CredentialField::openAI;
        const QString &text = openAI ? m_values.openAIKey : m_values.geminiKey;
        QString &loaded = openAI ? m_loadedOpenAIKey : m_loadedGeminiKey;
        if (text == loaded || (text.trimmed().isEmpty() && inaccessibleReason(provider(field))))
            continue;
        if (const auto result = m_config.setSecretIfChanged(keySetting(field), text); !result || *result)
            loaded = text;
    }
}

void SettingsViewLogic::readInaccessibleKeys()
{
    // Stands in for the provider-availability service's report of keys that exist but
    // cannot be read (a locked keyring, a value that is not text).
    m_inaccessible.clear();
    for (const CredentialField field : {CredentialField::openAI, CredentialField::gemini}) {
        const SecretState state = m_config.secrets().state(keySetting(field).name());
        // A key that is simply absent gets no entry and so shows no warning.
        if (state.kind == SecretState::Kind::unreadable && state.error)
            m_inaccessible.insert(provider(field), state.error->reason());
    }
}

SettingsViewLogic::CredentialFeedback SettingsViewLogic::credentialFeedback(CredentialField field) const
{
    if (const std::optional<QString> reason = inaccessibleReason(provider(field)))
        return {CredentialFeedback::Kind::inaccessible, *reason};
    const QString &status = field == CredentialField::openAI ? m_values.openAIKeyStatus : m_values.geminiKeyStatus;
    if (!status.isEmpty())
        return {CredentialFeedback::Kind::status, status};
    return {};
}

std::optional<QString> SettingsViewLogic::inaccessibleReason(ProviderType provider) const
{
    const auto it = m_inaccessible.constFind(provider);
    return it == m_inaccessible.cend() ? std::nullopt : std::optional(*it);
}

ProviderType SettingsViewLogic::provider(CredentialField field)
{
    return field == CredentialField::openAI ? ProviderType::openAI : ProviderType::gemini;
}

QString SettingsViewLogic::keyPlaceholder(CredentialField field)
{
    return field == CredentialField::openAI ? QStringLiteral("sk-...") : QStringLiteral("AIza...");
}

QList<ProviderType> SettingsViewLogic::providerOptions(const QList<ProviderType> &usable)
{
    QList<ProviderType> options;
    // Walks the enum rather than `usable`, so the options keep the enum's order whatever order the
    // caller used, and a provider listed twice appears once.
    for (const ProviderType p : allCases<ProviderType>()) {
        if (usable.contains(p))
            options.append(p);
    }
    if (options.isEmpty())
        return {ProviderType::ollama, ProviderType::openAI, ProviderType::gemini};
    return options;
}

QString SettingsViewLogic::appearanceLabel(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::system: return QStringLiteral("Sistema");
    case AppearanceMode::light: return QStringLiteral("Claro");
    case AppearanceMode::dark: return QStringLiteral("Escuro");
    }
    return {};
}

QString SettingsViewLogic::appearanceIcon(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::system: return QStringLiteral("circle.lefthalf.filled");
    case AppearanceMode::light: return QStringLiteral("sun.max");
    case AppearanceMode::dark: return QStringLiteral("moon");
    }
    return {};
}

QString SettingsViewLogic::shownPath(const QString &path, const QString &home)
{
    // Only a whole folder name: "/home/ana2" is not inside "/home/ana".
    if (!home.isEmpty() && path.startsWith(home) && (path.size() == home.size() || path.at(home.size()) == u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

QString SettingsViewLogic::fontSizeText(double size)
{
    // The cast drops the fraction: 13.7 gives "13pt".
    return QString::number(qlonglong(size)) + QStringLiteral("pt");
}

SettingsViewLogic::SudoRows SettingsViewLogic::sudoRows(bool autoAuthorize, bool passwordKnown)
{
    SudoRows rows;
    if (autoAuthorize)
        rows.passwordKnown = passwordKnown;
    // Set whatever the switch says, so a saved password can still be cleared while automatic sudo
    // is off.
    rows.showClear = passwordKnown;
    return rows;
}

std::optional<QString> SettingsViewLogic::hotKeysUnavailableNote(const HotKeyManager *hotKeys)
{
    if (!hotKeys)
        return std::nullopt;
    switch (hotKeys->availability()) {
    case HotKeyManager::Availability::available: return std::nullopt;
    case HotKeyManager::Availability::unavailableOnWayland:
        return QStringLiteral("Indisponível no Wayland: o sistema não deixa um app reservar atalhos globais.");
    case HotKeyManager::Availability::unavailableWithoutDisplay: break;
    }
    return QStringLiteral("Indisponível sem uma tela X11.");
}

} // namespace orv
