#pragma once
// The settings tab: the settings window with the pages the areas registered, once per
// window.
#include "ui/settings/SettingsView.h"

#include <memory>

namespace orv {

class AppState;
class HotKeyManager;
class SettingsPageRegistry;
class SudoManager;
class TabKindRegistry;
class TabViewRegistry;

void registerSettingsTabKind(TabKindRegistry &kinds, TabViewRegistry &views,
                             std::shared_ptr<const SettingsPageRegistry> pages);

// The settings screen over the state: its models and operations, the registered pages'
// context, the sudo store and hot keys given (none: no hot key is armed or disarmed)
// and the pages. The desktop's hooks (launch at login, the folder question, the home
// folder) are left for the caller.
SettingsView::Services settingsViewServices(AppState &state, SudoManager &sudo, HotKeyManager *hotKeys,
                                            std::shared_ptr<const SettingsPageRegistry> pages);

} // namespace orv
