#pragma once
// What the application may do on this desktop, one row per permission, with its live
// status: notifications (a notification server on the session bus), accessibility (the
// desktop's assistive-technology switch, which the application can turn on) and
// location (the location service, asked once). The other rows name what the
// application does on other systems and say "Não se aplica no Linux": they are never
// granted and offer no action. Also the first-run onboarding flag. GUI thread.
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace orv {

class OrvPersistence;

enum class PermissionStatus { granted, denied, notDetermined };

struct PermissionItem {
    QString id;
    QString name;
    QString description;
    QString icon;
    PermissionStatus status = PermissionStatus::notDetermined;
    bool isManual = false;
    // False for what has no counterpart here: no button, not counted.
    bool applies = true;
    bool operator==(const PermissionItem &) const = default;
};

class PermissionsManager : public QObject {
    Q_OBJECT
public:
    static constexpr char kOnboardingFlag[] = "hasCompletedPermissionsOnboarding";

    // How the three probed permissions are read and obtained; the desktop's own when
    // left empty (tests give fakes).
    struct Probes {
        std::function<bool()> notificationServer;       // a notification server is running
        std::function<bool()> accessibilityEnabled;     // the assistive-technology switch
        std::function<bool(bool)> setAccessibility;     // turns it on or off; false on failure
        std::function<PermissionStatus()> locationStatus; // without asking
        // Asks the location service; the answer comes once, on the GUI thread.
        std::function<void(std::function<void(PermissionStatus)>)> requestLocation;
        // After an accessibility change (the global hot keys' grab).
        std::function<void()> afterAccessibilityChange;
    };

    PermissionsManager(OrvPersistence &persistence, Probes probes = {}, QObject *parent = nullptr);
    ~PermissionsManager() override;

    const QList<PermissionItem> &permissions() const { return m_permissions; }
    bool hasChecked() const { return m_hasChecked; }
    // Rows that apply here, and how many of them are granted.
    int applicableCount() const;
    int grantedCount() const;

    bool needsOnboarding() const;
    // The first run's screen shows until it was finished once; not when flags.json could
    // not be read, for then this is no first run.
    static bool needsOnboarding(const OrvPersistence &persistence);
    void markOnboardingComplete();
    void resetOnboarding();

    void checkAllPermissions();
    void refreshStatuses();
    // Every permission the application can ask for itself, one after another.
    void requestAllAutomatic(std::function<void()> done = {});
    void requestNotifications();
    void requestLocation(std::function<void()> done = {});
    // "Corrigir": turns the assistive-technology switch on and reads it again.
    void promptAccessibilityRegistration();

Q_SIGNALS:
    void permissionsChanged();

private:
    void updateStatus(const QString &id, PermissionStatus status);
    void updateAccessibility();
    PermissionStatus notificationStatus() const;

    OrvPersistence &m_persistence;
    Probes m_probes;
    QList<PermissionItem> m_permissions;
    bool m_hasChecked = false;
    QList<std::function<void()>> m_locationWaiters;
    bool m_locationAsking = false;
    std::shared_ptr<bool> m_alive;
};

} // namespace orv
