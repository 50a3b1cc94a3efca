#pragma once
// Registers the remote-repositories kind of tab: opened once per window from the tab
// strip's globe, the menus and the git tab; its view is the remote explorer over a model
// made afresh each time the tab is shown.
namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerRemoteReposTabKind(TabKindRegistry &kinds, TabViewRegistry &views);

} // namespace orv
