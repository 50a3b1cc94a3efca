#include "config/SettingsOpener.h"

#include <QMetaMethod>

namespace orv {

SettingsOpener &SettingsOpener::shared()
{
    static SettingsOpener instance;
    return instance;
}

void SettingsOpener::open(std::optional<SettingsPane> pane)
{
    SettingsOpener &self = shared();
    const SettingsPane target = pane.value_or(self.m_pendingPane.value_or(SettingsPane::providers));
    self.m_pendingPane = target;
    if (hasOpenInApp()) {
        Q_EMIT self.openInAppRequested(target);
        self.m_pendingPane.reset();
        return;
    }
    Q_EMIT self.openSettingsPane(target);
}

bool SettingsOpener::hasOpenInApp()
{
    return shared().isSignalConnected(QMetaMethod::fromSignal(&SettingsOpener::openInAppRequested));
}

std::optional<SettingsPane> SettingsOpener::pendingPane()
{
    return shared().m_pendingPane;
}

std::optional<SettingsPane> SettingsOpener::takePendingPane()
{
    return std::exchange(shared().m_pendingPane, std::nullopt);
}

} // namespace orv
