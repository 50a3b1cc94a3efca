#pragma once
// The settings screen: the content of the settings tab. A sidebar lists the pages by
// section, a header picker lists them all, and the detail area shows the pane of
// panels().settingsPane(), built afresh whenever the pane changes. Its own panes
// (providers, general, terminal, integration, permissions) edit SettingsViewLogic's values
// and the window's permissions; every other page comes from the registry its areas filled
// (SettingsPageRegistry); a pane asked for that nobody registered says it is coming.
//
// Shown: the values are loaded and a pane asked for before the screen existed is taken.
// Hidden (another tab selected, the tab closed, the window closed): the typed keys that
// changed are stored, the other values saved, the default approval mode applied to the
// open tabs (on the next turn) and the providers refreshed. An API key reaches the secret store as soon
// as its field is left or Return is pressed. GUI thread.
#include "integration/CLIInstaller.h"
#include "models/ApprovalMode.h"
#include "ui/settings/SettingsPageRegistry.h"
#include "ui/settings/SettingsViewLogic.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace orv {

class BackgroundProcessState;
class ConfigStore;
class DesktopServices;
class DockPresenter;
class FilePicking;
class FinderStatusPublisher;
class HotKeyManager;
class OrvPersistence;
class PanelState;
class PermissionsManager;
class ProviderAvailability;
class SettingsOpener;
class SpotlightIndexer;
class SudoManager;
class TabOperations;
class UpdaterService;
enum class SettingsPane;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    // What the screen works with; the settings tab's registration passes the
    // application's, a test its own.
    struct Services {
        // The background processes' rows bring a process into a tab or end it.
        TabOperations &tabs;
        // Which pane shows.
        PanelState &panels;
        BackgroundProcessState &background;
        ConfigStore &config;
        // Where the permissions pane keeps what was granted.
        OrvPersistence &persistence;
        SettingsOpener &opener;
        // The local model setup, the default applications and the launcher badge.
        DesktopServices &desktop;
        SudoManager &sudo;
        // The desktop integration's search index.
        SpotlightIndexer &spotlight;
        // The integration pane's folder picker.
        FilePicking &files;
        // What a registered page's pane is built with, around the pane's parent; none:
        // the registered pages say they are coming.
        std::function<SettingsPageContext(QWidget *parent)> pageContext = {};
        // Sets the mode on every open tab; none: only the setting changes.
        std::function<void(ApprovalMode)> applyDefaultApprovalMode = {};
        // Asks again which providers and models are usable.
        std::function<void()> refreshProviders = {};
        // Which providers the general pane offers; none: all of them.
        const ProviderAvailability *availability = nullptr;
        // None: the updates card shows the application's version and checks nothing.
        UpdaterService *updater = nullptr;
        // The file manager's status publisher; none: it is not running.
        FinderStatusPublisher *finderPublisher = nullptr;
        // None: no hot key is armed or disarmed.
        HotKeyManager *hotKeys = nullptr;
        // Whether the application opens at login, and the switch's action.
        std::function<bool()> launchAtLogin = {};
        std::function<void(bool)> setLaunchAtLogin = {};
        // The folder picker of the terminal pane: none when cancelled.
        std::function<std::optional<QString>(const QString &start, QWidget *parent)> pickFolder = {};
        QString homeDirectory = {};
        // The desktop integration's launcher badge; none: the desktop's.
        DockPresenter *dock = nullptr;
        // Where the `orvane` launcher goes; empty: the installer's own folders.
        std::function<CLIInstaller::Environment()> cliEnvironment = {};
        // The areas' pages; none: the window's own panes only.
        std::shared_ptr<const SettingsPageRegistry> pages = {};
    };
    // The default folder's question as the picker asks it.
    static std::optional<QString> pickDefaultFolder(FilePicking &files, const QString &start, QWidget *parent);

    explicit SettingsView(const Services &services, QWidget *parent = nullptr);
    ~SettingsView() override;

    SettingsViewLogic &logic() { return m_logic; }
    // The pane on screen.
    QWidget *paneWidget() const { return m_pane; }
    QLineEdit *keyField(SettingsViewLogic::CredentialField field) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enter();
    void leave();
    void showPane();
    QWidget *paneContent(SettingsPane pane);
    QWidget *comingSoon(SettingsPane pane);
    void commitKey(SettingsViewLogic::CredentialField field);

    // The own panes, each a SettingsScroll of sections (SettingsViewPanes.cpp).
    QWidget *providersContent();
    QWidget *generalContent();
    QWidget *terminalContent();
    QWidget *integrationContent();
    QWidget *credentialFeedback(SettingsViewLogic::CredentialField field, QWidget *parent);
    void refreshCredentialFeedback(SettingsViewLogic::CredentialField field);
    void fillBackgroundProcesses(QVBoxLayout *column, QWidget *parent);
    void chooseDefaultDirectory();

    struct OwnPane {
        SettingsPane id;
        std::function<QWidget *()> make;
    };

    Services m_services;
    SettingsViewLogic m_logic;
    // The registered pages and the window's own.
    SettingsPageRegistry m_pages;
    // The window's own panes, built without a page context.
    std::vector<OwnPane> m_ownPanes;
    // The permissions pane's own manager, apart from the first-run screen's.
    std::unique_ptr<PermissionsManager> m_permissions;
    bool m_shown = false;

    QListWidget *m_sidebar = nullptr;
    QComboBox *m_picker = nullptr;
    QVBoxLayout *m_detail = nullptr;
    QWidget *m_pane = nullptr;
    // The providers pane's key fields and the feedback line under each, while shown.
    QLineEdit *m_openAIKeyField = nullptr;
    QLineEdit *m_geminiKeyField = nullptr;
    QVBoxLayout *m_openAIFeedback = nullptr;
    QVBoxLayout *m_geminiFeedback = nullptr;
};

} // namespace orv
