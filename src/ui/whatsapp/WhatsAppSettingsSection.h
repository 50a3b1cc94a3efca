#pragma once
// The WhatsApp pane of the settings: the switch that turns the feature on (and boots
// the bridge) or off (and stops it), the bridge installation with its stage, and, once
// it is installed, the accounts (log out, remove, add: the new account is paired in
// the WhatsApp tab) and the bridge process (start, restart). It stores nothing but the
// switch's setting; the rest is the shared installer's, store's and bridge's state.
// An account button is disabled while its own request runs. GUI thread.
#include "ui/settings/SettingsSection.h"

#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class QDialog;
class QLineEdit;

namespace orv {

class ConfigStore;
class WhatsAppStore;

namespace SettingsStyle {
class Switch;
}

class WhatsAppSettingsSection final : public SettingsScroll {
    Q_OBJECT
public:
    // `openWhatsAppTab` brings the main window's WhatsApp tab to the front.
    WhatsAppSettingsSection(ConfigStore &config, WhatsAppStore &store, std::function<void()> openWhatsAppTab,
                            QWidget *parent = nullptr);
    ~WhatsAppSettingsSection() override;

    bool isEnabledSwitchOn() const;
    void setEnabledSwitch(bool on);
    std::optional<QString> actionError() const { return m_actionError; }
    // The add-account sheet while it is open (tests); null otherwise.
    QDialog *addSheet() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onSwitchChanged(bool on);
    void enable();
    void installThen(bool bootAfter);
    void refresh();
    void fillInstallCard(SettingsSection *card);
    void fillAccountsCard(SettingsSection *card);
    void fillBridgeCard(SettingsSection *card);
    void openAddSheet();
    void addAccount();
    void runAccountAction(const QString &id, bool remove);

    ConfigStore &m_config;
    WhatsAppStore &m_store;
    std::function<void()> m_openWhatsAppTab;
    SettingsStyle::Switch *m_switch = nullptr;
    QWidget *m_dynamic = nullptr;
    QPointer<QWidget> m_cards;
    QPointer<QDialog> m_sheet;
    QPointer<QLineEdit> m_labelField;
    QString m_newLabel;
    std::optional<QString> m_actionError;
    QSet<QString> m_busyAccounts; // "logout:<id>" / "remove:<id>" while they run
    bool m_adding = false;
};

} // namespace orv
