#pragma once
// The kinds of tab whose areas are not built yet, registered with what exists for them:
// their prompts, input rules, menu entries and how they open; no view (the tab content
// area shows the unavailable screen). The issue that builds an area replaces its line in
// the application's registration (ApplicationTabKinds) with the area's own and deletes
// its function here.
namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerPendingWhatsAppTabKind(TabKindRegistry &kinds, TabViewRegistry &views);

} // namespace orv
