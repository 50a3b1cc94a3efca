/*
 * Turns the count of running agents into a badge and broadcasts it on the session bus. Both public
 * paths go through sendBadge, and m_badge records the last state that was sent, which is what
 * later calls compare against.
 */
#include "app/DockPresenter.h"

#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "platform/OrvLog.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace orv {

DockPresenter::DockPresenter(std::function<bool()> badgeEnabled, QDBusConnection bus, QString appUri)
    : m_badgeEnabled(std::move(badgeEnabled)), m_bus(std::move(bus)), m_appUri(std::move(appUri))
{
}

DockPresenter::DockPresenter(ConfigStore &config, QDBusConnection bus)
    : DockPresenter([&config] { return config.get(Settings::dockAgentBadgeEnabled); }, std::move(bus))
{
}

void DockPresenter::updateAgentBadge(int runningCount)
{
    std::optional<int> wanted;
    if (runningCount >= 1 && m_badgeEnabled && m_badgeEnabled())
        wanted = runningCount;
    // With 2 showing, another 2 sends nothing, while 0 becomes none and sends a removal.
    if (wanted == m_badge)
        return;
    // Stored after a successful send, so a failed one still differs at the next update.
    if (sendBadge(wanted))
        m_badge = wanted;
}

void DockPresenter::clear()
{
    if (m_badge && sendBadge(std::nullopt))
        m_badge.reset();
}

bool DockPresenter::sendBadge(std::optional<int> badge)
{
    if (!m_bus.isConnected())
        return false;
    // Update(s app_uri, a{sv} properties): "count" is an int64, "count-visible" a boolean.
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QString::fromLatin1(kInterface), QStringLiteral("Update"));
    QVariantMap properties;
    // The explicit qint64 matters: a plain int would travel as a 32-bit D-Bus type instead of the
    // int64 the signal carries.
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(badge.value_or(0)));
    properties.insert(QStringLiteral("count-visible"), badge.has_value());
    signal << m_appUri << properties;
    if (!m_bus.send(signal)) {
        qCWarning(OrvLog::general, "Dock badge update failed: %s", qUtf8Printable(m_bus.lastError().message()));
        return false;
    }
    return true;
}

} // namespace orv
