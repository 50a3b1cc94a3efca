#pragma once
// The badge of running agents on the application's launcher icon. Linux docks and
// panels (Plank, Dash to Dock, KDE's task manager, ...) read it from the Unity
// LauncherEntry signal on the session bus; a desktop without such a dock simply
// ignores the signal. GUI thread only.
#include <QDBusConnection>
#include <QString>

#include <functional>
#include <optional>

namespace orv {

class ConfigStore;

class DockPresenter {
public:
    // The application's launcher id, named after the installed .desktop file.
    static constexpr char kAppUri[] = "application://orvaneterm.desktop";
    static constexpr char kObjectPath[] = "/com/vorda/orvaneterm/LauncherEntry";
    static constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";

    // `badgeEnabled` is asked at every update (the "dockAgentBadgeEnabled" setting).
    DockPresenter(std::function<bool()> badgeEnabled, QDBusConnection bus, QString appUri = QString::fromLatin1(kAppUri));
    DockPresenter(ConfigStore &config, QDBusConnection bus);

    // Shows `runningCount` when the setting is on and the count is at least 1, else
    // removes the badge. An unchanged badge is not sent again; a send that fails is
    // retried by the next update.
    void updateAgentBadge(int runningCount);
    // Removes a badge that shows now (the setting was just switched off); nothing when
    // none shows. The next update shows the count again.
    void clear();

    // The badge as last sent: the count, or none when it is removed.
    std::optional<int> badge() const { return m_badge; }

private:
    bool sendBadge(std::optional<int> badge);

    std::function<bool()> m_badgeEnabled;
    QDBusConnection m_bus;
    QString m_appUri;
    std::optional<int> m_badge; // starts removed, as a fresh launcher icon shows none
};

} // namespace orv
