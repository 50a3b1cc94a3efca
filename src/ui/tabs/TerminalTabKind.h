#pragma once
// The terminal tab: a shell in the tab's folder, the kind every other tab falls back on.
namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerTerminalTabKind(TabKindRegistry &kinds, TabViewRegistry &views);

} // namespace orv
