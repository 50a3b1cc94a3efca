#pragma once
// The explorer tab: the files of a folder in the explorer pane.
namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerExplorerTabKind(TabKindRegistry &kinds, TabViewRegistry &views);

} // namespace orv
