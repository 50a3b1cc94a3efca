#pragma once
// The whole content of a WhatsApp tab. From published state alone it shows one of six
// screens: a placeholder while WhatsApp is switched off, while the bridge is being
// installed, when the installation failed, while the bridge starts (or failed to), or
// when there is no account; otherwise three columns: the account sidebar, the chat
// list of the selected account and a right-hand pane routed on that account's status
// (the pairing QR code, a status placeholder, or the open chat). Each time it is built
// (each time the tab comes on screen) it boots the store, selects the first account
// when none is and loads its chats. GUI thread.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace orv {

class ConfigStore;
class WhatsAppStore;

class WhatsAppTabView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // The summary request of "Resumir com IA", for the tab's own agent queue.
        std::function<void(const QString &request)> askAgent;
        // Opens the settings on the WhatsApp pane.
        std::function<void()> openSettings;
    };

    WhatsAppTabView(ConfigStore &config, WhatsAppStore &store, Actions actions, QWidget *parent = nullptr);
    ~WhatsAppTabView() override;

    // The screen shown, by the object name of its widget (tests).
    QWidget *currentScreen() const { return m_current; }

private:
    void refresh();
    void startUp();
    QWidget *makeScreen(int screen);

    class Columns;
    ConfigStore &m_config;
    WhatsAppStore &m_store;
    Actions m_actions;
    QVBoxLayout *m_body = nullptr;
    QPointer<QWidget> m_current;
    std::optional<int> m_screen;
};

} // namespace orv
