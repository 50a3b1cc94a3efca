#pragma once
// Registers the git kind of tab: its prompt, input rules and menu entries, and its view
// (GitTabView over the tab's view model, kept per tab and dropped when the tab closes).
namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerGitTabKind(TabKindRegistry &kinds, TabViewRegistry &views);

} // namespace orv
