#pragma once
// The "Extensão do gerenciador de arquivos" section of the integration pane: the file-manager extension's
// state (checked again every 3 s while shown), the badge switch, the watched folders and
// the publisher's last publication with "Atualizar agora". GUI thread.
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace orv {

class ConfigStore;
class FinderStatusPublisher;
class SettingsSection;

class FinderIntegrationSettings : public QWidget {
    Q_OBJECT
public:
    struct Services {
        ConfigStore &config;
        FinderStatusPublisher *publisher = nullptr; // none: nothing is published
        std::function<bool()> extensionInstalled = {};
        // The folders chosen in the picker; none when cancelled.
        std::function<std::optional<QStringList>(QWidget *parent)> pickFolders = {};
    };

    explicit FinderIntegrationSettings(Services services, QWidget *parent = nullptr);

    // The state shown, for tests: asks the probe again as the timer would.
    void refreshExtensionState();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void addRoots();
    void removeSelectedRoot();
    void backToAutomatic();
    void storeRoots(const QStringList &roots);
    void updateView();

    Services m_services;
    bool m_extensionInstalled = false;
    QStringList m_roots;
    QTimer *m_statusTimer = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusTitle = nullptr;
    QLabel *m_statusDetail = nullptr;
    QWidget *m_badgeSwitch = nullptr;
    QWidget *m_details = nullptr;
    QLabel *m_rootsCaption = nullptr;
    QListWidget *m_rootsList = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_automatic = nullptr;
    QLabel *m_publishStatus = nullptr;
};

} // namespace orv
