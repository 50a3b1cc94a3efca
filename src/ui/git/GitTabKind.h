#pragma once
// Registers the git kind of tab: its prompt, input rules and menu entries, and its view
// (GitTabView over the tab's view model, kept per tab and dropped when the tab closes).
namespace orv {

struct GitTabModels;
class TabKindRegistry;
class TabViewRegistry;

// `models`: where the tab's prompt block finds the tab's model; it outlives the kind.
void registerGitTabKind(TabKindRegistry &kinds, TabViewRegistry &views, const GitTabModels *models);

} // namespace orv
