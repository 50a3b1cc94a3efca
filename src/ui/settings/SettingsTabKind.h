#pragma once
// The settings tab: the settings panes, once per window.
namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerSettingsTabKind(TabKindRegistry &kinds, TabViewRegistry &views);

} // namespace orv
