/*
 * Translates the clipboard pane's actions into setting writes and calls on the history store. It
 * caches nothing: each getter asks the store or the settings again, so callers can simply reread
 * after a change.
 */
#include "ui/settings/ClipboardSettingsLogic.h"

#include "config/ClipboardSettings.h"
#include "config/ConfigStore.h"
#include "tools/ClipboardHistoryStore.h"

#include <QDateTime>

#include <algorithm>

namespace orv {

ClipboardSettingsLogic::ClipboardSettingsLogic(ConfigStore &config, ClipboardHistoryStore &store)
    : m_config(config), m_store(store)
{
}

bool ClipboardSettingsLogic::isAvailable() const
{
    return m_store.isAvailable();
}

bool ClipboardSettingsLogic::isEnabled() const
{
    return m_config.get(Settings::clipboardHistoryEnabled);
}

void ClipboardSettingsLogic::setEnabled(bool on)
{
    // The setting is stored before the history store is told, so a start that depends on it finds
    // the new value.
    m_config.set(Settings::clipboardHistoryEnabled, on);
    if (on)
        m_store.startIfEnabled();
    else
        m_store.stop();
}

bool ClipboardSettingsLogic::isPaused() const
{
    return m_store.isPaused();
}

void ClipboardSettingsLogic::setPaused(bool paused)
{
    m_store.setPaused(paused);
}

int ClipboardSettingsLogic::retentionHours() const
{
    // Read through the store, although the setter below writes to the settings.
    return int(m_store.retentionHours());
}

void ClipboardSettingsLogic::setRetentionHours(int hours)
{
    // Out-of-range hours are pulled to the nearest limit: 0 is stored as 1, and 200 as 168.
    m_config.set(Settings::clipboardRetentionHours, std::clamp(hours, kMinHours, kMaxHours));
}

void ClipboardSettingsLogic::applyRetentionNow()
{
    m_store.pruneExpired(QDateTime::currentDateTimeUtc());
}

QStringList ClipboardSettingsLogic::excludedApps() const
{
    return m_config.get(Settings::clipboardExcludedApps);
}

bool ClipboardSettingsLogic::addExcludedApp(const QString &typed)
{
    // Only the trimmed id is compared and stored, and case counts: " com.foo " matches a listed
    // "com.foo", but "Com.Foo" does not.
    const QString id = typed.trimmed();
    QStringList apps = excludedApps();
    if (id.isEmpty() || apps.contains(id))
        return false;
    apps.append(id);
    m_config.set(Settings::clipboardExcludedApps, apps);
    return true;
}

void ClipboardSettingsLogic::removeExcludedApp(const QString &id)
{
    QStringList apps = excludedApps();
    apps.removeAll(id);
    m_config.set(Settings::clipboardExcludedApps, apps);
}

QString ClipboardSettingsLogic::countText() const
{
    return QString::number(m_store.entries().size()) + QStringLiteral(" item(ns) guardados");
}

void ClipboardSettingsLogic::clearUnpinned()
{
    m_store.clearUnpinned();
}

} // namespace orv
