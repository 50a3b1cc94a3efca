#pragma once
// Registers the cockpit kind of tab: one per window, opened from the toolbar, the
// palette and Ctrl+Shift+K; its view is CockpitView over the shared registry.
namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerCockpitTabKind(TabKindRegistry &kinds, TabViewRegistry &views);

} // namespace orv
