#pragma once
// Registers the cockpit kind of tab: one per window, opened from the toolbar, the
// palette and Ctrl+Shift+K; its view is CockpitView over the shared registry.
#include "ui/cockpit/CockpitView.h"

namespace orv {

class AppState;
class TabKindRegistry;
class TabViewRegistry;

// The header's pull-request inbox (built by another area), over a window's state.
using CockpitInboxOpener = std::function<void(AppState &appState, QWidget *parent)>;

void registerCockpitTabKind(TabKindRegistry &kinds, TabViewRegistry &views, CockpitInboxOpener openInbox);

} // namespace orv
