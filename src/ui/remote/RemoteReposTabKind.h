#pragma once
// Registers the remote-repositories kind of tab: opened once per window from the tab
// strip's globe, the menus and the git tab; its view is the remote explorer over a model
// made afresh each time the tab is shown.
#include "ui/remote/RemoteExplorerView.h"

namespace orv {

class TabKindRegistry;
class TabViewRegistry;

// `quickSetup`: the explorer's setup wizard (built by another area).
void registerRemoteReposTabKind(TabKindRegistry &kinds, TabViewRegistry &views,
                                RemoteExplorerView::QuickSetupFactory quickSetup);

} // namespace orv
