#include "config/SettingsOpener.h"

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
    if (self.m_openInApp) {
        // A copy: the hook may install another one while it runs.
        const Hook hook = self.m_openInApp;
        hook(target);
        self.m_pendingPane.reset();
        return;
    }
    Q_EMIT self.openSettingsPane(target);
}

void SettingsOpener::setOpenInApp(Hook hook)
{
    shared().m_openInApp = std::move(hook);
}

bool SettingsOpener::hasOpenInApp()
{
    return bool(shared().m_openInApp);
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
