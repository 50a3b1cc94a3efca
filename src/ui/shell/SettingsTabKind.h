#pragma once
// The settings tab: the settings window with the pages the areas registered, once per
// window.
#include <memory>

namespace orv {

class SettingsPageRegistry;
class TabKindRegistry;
class TabViewRegistry;

void registerSettingsTabKind(TabKindRegistry &kinds, TabViewRegistry &views,
                             std::shared_ptr<const SettingsPageRegistry> pages);

} // namespace orv
