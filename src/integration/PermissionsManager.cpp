/*
 * Builds a fixed list of permission rows and fills in the status of those that apply by asking
 * replaceable probes. The constructor gives the desktop's own check to the probes left empty,
 * except the hook after an accessibility change, which stays optional. checkAllPermissions() has
 * to run first, because the later updates of single rows find nothing to change in an empty list.
 * Notifications and accessibility are read at once, while location goes through a chain of bus
 * calls whose one answer serves all the callers waiting for it. The onboarding flag is independent
 * of the rows and is kept in the persistence.
 */
#include "integration/PermissionsManager.h"

#include "config/OrvPersistence.h"
#include "platform/AtSpiReader.h"
#include "platform/OrvLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

const QString kNotApplicable = u"Não se aplica no Linux"_s;

// The text depends on the state of the switch, so it has to be set again whenever the row's status
// is.
QString accessibilityText(bool on)
{
    return on ? u"Lê o texto selecionado em outros apps, dispara o atalho do Quick Assist e cola a correção."_s
              : u"Desligada: os apps não expõem seu texto. \"Corrigir\" liga as tecnologias assistivas da sessão."_s;
}

// Every row starts as notDetermined, and the caller fills in those that apply. A row that does not
// apply shows kNotApplicable whatever description it is given. The ids are matched as literals
// further down, so renaming one here would cut the row off from its status.
QList<PermissionItem> rows()
{
    const auto item = [](const char *id, const QString &name, const QString &description, const char *icon, bool manual,
                         bool applies) {
        return PermissionItem{QString::fromLatin1(id), name, applies ? description : kNotApplicable,
                              QString::fromLatin1(icon), PermissionStatus::notDetermined, manual, applies};
    };
    return {item("notifications", u"Notificações"_s, u"Avisar quando o agente terminar em background"_s, "bell.badge",
                 false, true),
            item("accessibility", u"Acessibilidade"_s, accessibilityText(false), "hand.raised", true, true),
            item("fullDiskAccess", u"Acesso Total ao Disco"_s, {}, "internaldrive", true, false),
            item("automation", u"Automação de outros apps"_s, {}, "gearshape.2", true, false),
            item("contacts", u"Contatos"_s, {}, "person.crop.circle", false, false),
            item("calendar", u"Calendário"_s, {}, "calendar", false, false),
            item("location", u"Localização"_s, u"Identificar rede, fuso horário e configurações regionais"_s, "location",
                 false, true),
            item("photos", u"Fotos"_s, {}, "photo.on.rectangle", false, false),
            item("systemAdmin", u"Administração do Sistema"_s, {}, "lock.shield", false, false)};
}

bool busHasService(const QString &name)
{
    // Without a session bus interface() is null, which counts as no service.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(name);
}

bool systemHasLocationService()
{
    QDBusConnectionInterface *bus = QDBusConnection::systemBus().interface();
    if (!bus)
        return false;
    const QString name = u"org.freedesktop.GeoClue2"_s;
    // A service the bus can start on demand counts as present even when it is not running yet.
    return bus->isServiceRegistered(name) || bus->activatableServiceNames().value().contains(name);
}

// Asks the location service for a client and starts it: the desktop's agent asks the
// user, and a refusal comes back as an error. The client is stopped at once.
void askLocationService(std::function<void(PermissionStatus)> answer)
{
    if (!systemHasLocationService()) {
        // Here the answer comes before this function returns, so the caller must have its own
        // state ready first.
        answer(PermissionStatus::denied);
        return;
    }
    // Owns the whole exchange: both watchers and the client interface are its children, so each
    // way out only has to release this object.
    auto *manager = new QDBusInterface(u"org.freedesktop.GeoClue2"_s, u"/org/freedesktop/GeoClue2/Manager"_s,
                                       u"org.freedesktop.GeoClue2.Manager"_s, QDBusConnection::systemBus());
    auto *watcher = new QDBusPendingCallWatcher(manager->asyncCall(u"GetClient"_s), manager);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, manager, [manager, answer](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QDBusObjectPath> client = *w;
        if (client.isError()) {
            // Deferred, because this code runs inside a signal of one of the manager's children.
            manager->deleteLater();
            answer(PermissionStatus::denied);
            return;
        }
        const QString path = client.value().path();
        QDBusInterface properties(u"org.freedesktop.GeoClue2"_s, path, u"org.freedesktop.DBus.Properties"_s,
                                  QDBusConnection::systemBus());
        // A blocking call, so the service knows the application before Start is sent. Set expects
        // a variant as its last argument, hence the QDBusVariant around the name.
        properties.call(u"Set"_s, u"org.freedesktop.GeoClue2.Client"_s, u"DesktopId"_s,
                        QVariant::fromValue(QDBusVariant(QGuiApplication::desktopFileName())));
        auto *clientBus = new QDBusInterface(u"org.freedesktop.GeoClue2"_s, path, u"org.freedesktop.GeoClue2.Client"_s,
                                             QDBusConnection::systemBus(), manager);
        clientBus->setTimeout(120000); // the user may take a while to answer
        auto *started = new QDBusPendingCallWatcher(clientBus->asyncCall(u"Start"_s), manager);
        QObject::connect(started, &QDBusPendingCallWatcher::finished, manager,
                         [manager, clientBus, answer](QDBusPendingCallWatcher *s) {
                             // Any error counts as a refusal, including no answer within the 120
                             // seconds.
                             const bool refused = s->isError();
                             if (!refused)
                                 clientBus->asyncCall(u"Stop"_s);
                             manager->deleteLater();
                             answer(refused ? PermissionStatus::denied : PermissionStatus::granted);
                         });
    });
}

} // namespace

// The list stays empty and hasChecked() false until checkAllPermissions() is called.
PermissionsManager::PermissionsManager(OrvPersistence &persistence, Probes probes, QObject *parent)
    : QObject(parent), m_persistence(persistence), m_probes(std::move(probes)), m_alive(std::make_shared<bool>(true))
{
    if (!m_probes.notificationServer)
        m_probes.notificationServer = [] { return busHasService(u"org.freedesktop.Notifications"_s); };
    if (!m_probes.accessibilityEnabled)
        m_probes.accessibilityEnabled = [] { return AtSpiReader::isEnabled(); };
    if (!m_probes.setAccessibility)
        m_probes.setAccessibility = [](bool on) { return AtSpiReader::setEnabled(on); };
    if (!m_probes.locationStatus)
        m_probes.locationStatus = [] {
            // Without asking, a present service says nothing about consent, so the status stays
            // open; a missing one is a plain denial.
            return systemHasLocationService() ? PermissionStatus::notDetermined : PermissionStatus::denied;
        };
    if (!m_probes.requestLocation)
        m_probes.requestLocation = askLocationService;
}

PermissionsManager::~PermissionsManager()
{
    *m_alive = false;
}

int PermissionsManager::applicableCount() const
{
    // 0 before the first check and 3 after it: notifications, accessibility and location.
    return int(std::count_if(m_permissions.begin(), m_permissions.end(), [](const auto &p) { return p.applies; }));
}

int PermissionsManager::grantedCount() const
{
    return int(std::count_if(m_permissions.begin(), m_permissions.end(),
                             [](const auto &p) { return p.applies && p.status == PermissionStatus::granted; }));
}

bool PermissionsManager::needsOnboarding() const
{
    return needsOnboarding(m_persistence);
}

bool PermissionsManager::needsOnboarding(const OrvPersistence &persistence)
{
    // Comparing with false tells a flag stored as off from an unknown one: an empty optional is
    // unequal to false, so an unknown flag asks for no onboarding.
    return persistence.storedFlag(QString::fromLatin1(kOnboardingFlag)) == false;
}

void PermissionsManager::markOnboardingComplete()
{
    // A failed save is only logged; the caller gets no sign of it.
    if (auto done = m_persistence.setFlag(QString::fromLatin1(kOnboardingFlag), true); !done)
        qCWarning(OrvLog::general, "Onboarding flag not saved: %s", qUtf8Printable(done.error().detail));
}

void PermissionsManager::resetOnboarding()
{
    if (auto done = m_persistence.setFlag(QString::fromLatin1(kOnboardingFlag), false); !done)
        qCWarning(OrvLog::general, "Onboarding flag not saved: %s", qUtf8Printable(done.error().detail));
}

PermissionStatus PermissionsManager::notificationStatus() const
{
    return m_probes.notificationServer() ? PermissionStatus::granted : PermissionStatus::denied;
}

void PermissionsManager::checkAllPermissions()
{
    // Built aside because the location branch still reads the old list, and so that listeners get
    // one signal for the whole change.
    QList<PermissionItem> fresh = rows();
    const bool accessibility = m_probes.accessibilityEnabled();
    for (PermissionItem &item : fresh) {
        if (item.id == u"notifications")
            item.status = notificationStatus();
        else if (item.id == u"accessibility") {
            item.status = accessibility ? PermissionStatus::granted : PermissionStatus::denied;
            item.description = accessibilityText(accessibility);
        } else if (item.id == u"location") {
            // A location answer given earlier in this run stands; the service has no query.
            const auto earlier = std::find_if(m_permissions.begin(), m_permissions.end(),
                                              [](const auto &p) { return p.id == u"location"; });
            // Granted and denied both survive a new check, and from then on only requestLocation()
            // changes them. The probe is asked while the list is empty or the status is still
            // open.
            item.status = earlier != m_permissions.end() && earlier->status != PermissionStatus::notDetermined
                              ? earlier->status
                              : m_probes.locationStatus();
        }
    }
    m_permissions = fresh;
    m_hasChecked = true;
    Q_EMIT permissionsChanged();
}

// Reads again the two permissions that can be read without asking the user and leaves location
// alone. The hook runs on every call, whether or not the switch has changed.
void PermissionsManager::refreshStatuses()
{
    updateStatus(u"notifications"_s, notificationStatus());
    updateAccessibility();
    if (m_probes.afterAccessibilityChange)
        m_probes.afterAccessibilityChange();
}

void PermissionsManager::updateAccessibility()
{
    // The description is changed first, without a signal; updateStatus() then emits, so listeners
    // see the new text and status together.
    const bool on = m_probes.accessibilityEnabled();
    for (PermissionItem &item : m_permissions)
        if (item.id == u"accessibility")
            item.description = accessibilityText(on);
    updateStatus(u"accessibility"_s, on ? PermissionStatus::granted : PermissionStatus::denied);
}

// Emits even when the status is the same as before. An id that is not in the list changes nothing
// and emits nothing.
void PermissionsManager::updateStatus(const QString &id, PermissionStatus status)
{
    for (PermissionItem &item : m_permissions)
        if (item.id == id) {
            item.status = status;
            Q_EMIT permissionsChanged();
            return;
        }
}

void PermissionsManager::requestNotifications()
{
    // A notification server needs no consent: its presence is the answer.
    updateStatus(u"notifications"_s, notificationStatus());
}

void PermissionsManager::promptAccessibilityRegistration()
{
    m_probes.setAccessibility(true);
    // The status comes from reading the switch again, not from the call's result, so a switch that
    // stayed off shows as denied.
    updateAccessibility();
    if (m_probes.afterAccessibilityChange)
        m_probes.afterAccessibilityChange();
}

void PermissionsManager::requestLocation(std::function<void()> done)
{
    // A second request while one waits shares its answer instead of stranding it.
    m_locationWaiters.append(std::move(done));
    if (m_locationAsking)
        return;
    // Set before the probe is called, because the probe may answer at once. Set afterwards, it
    // would stay true after such an answer, and later requests would only queue.
    m_locationAsking = true;
    std::weak_ptr<bool> alive = m_alive;
    m_probes.requestLocation([this, alive](PermissionStatus status) {
        // The manager holds the only strong reference, so this expires with it: a late answer
        // touches no member and the waiters are not called.
        if (alive.expired())
            return;
        m_locationAsking = false;
        updateStatus(u"location"_s, status);
        // Taken out of the member before any is called. A waiter may request the location again,
        // which then starts a new question and fills a new list instead of changing the one being
        // walked.
        const auto waiters = std::exchange(m_locationWaiters, {});
        for (const auto &waiter : waiters)
            if (waiter)
                waiter();
    });
}

void PermissionsManager::requestAllAutomatic(std::function<void()> done)
{
    // Settled on the spot, so only the location answer can keep done waiting.
    requestNotifications();
    requestLocation(std::move(done));
}

} // namespace orv

#include "moc_PermissionsManager.cpp"
