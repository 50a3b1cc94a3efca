#pragma once
// Registers the cockpit kind of tab: one per window, opened from the toolbar, the
// palette and Ctrl+Shift+K; its view is CockpitView over the shared registry.
#include "ui/cockpit/CockpitView.h"

namespace orv {

class TabKindRegistry;
class TabViewRegistry;

// `openInbox`: the header's pull-request inbox (built by another area).
void registerCockpitTabKind(TabKindRegistry &kinds, TabViewRegistry &views, CockpitView::InboxOpener openInbox);

} // namespace orv
