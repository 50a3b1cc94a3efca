#pragma once
// Registers the disk analyzer kind of tab: its prompt, input rules and menu entries, and
// its view. One DiskAnalyzerView per tab, kept while the tab lives (switching tabs does
// not scan again) and destroyed, with its scan and probe, when the tab closes.
namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerDiskAnalyzerTabKind(TabKindRegistry &kinds, TabViewRegistry &views);

} // namespace orv
