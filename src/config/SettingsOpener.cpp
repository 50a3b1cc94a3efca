/*
 * Resolves which pane a settings request means, then signals the application or leaves the pane
 * for a settings view to collect.
 */
#include "config/SettingsOpener.h"

#include <QMetaMethod>

namespace orv {

SettingsOpener::SettingsOpener(QObject *parent) : QObject(parent) {}

void SettingsOpener::open(std::optional<SettingsPane> pane)
{
    const SettingsPane target = pane.value_or(m_pendingPane.value_or(SettingsPane::providers));
    // Stored before either signal goes out, so a slot that runs synchronously can already take it.
    m_pendingPane = target;
    if (hasOpenInApp()) {
        Q_EMIT openInAppRequested(target);
        m_pendingPane.reset();
        return;
    }
    Q_EMIT openSettingsPane(target);
}

bool SettingsOpener::hasOpenInApp() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&SettingsOpener::openInAppRequested));
}

std::optional<SettingsPane> SettingsOpener::takePendingPane()
{
    return std::exchange(m_pendingPane, std::nullopt);
}

} // namespace orv

#include "moc_SettingsOpener.cpp"
