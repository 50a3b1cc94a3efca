#pragma once
// Registers the disk analyzer kind of tab: its prompt, the context of its requests (the
// tab's last scan summary in `scans`; none: every tab reads as not scanned), input rules
// and menu entries, and its view. One DiskAnalyzerView per tab, kept while the tab lives (switching tabs does
// not scan again) and destroyed, with its scan and probe, when the tab closes.
namespace orv {

class DiskState;
class TabKindRegistry;
class TabViewRegistry;

void registerDiskAnalyzerTabKind(TabKindRegistry &kinds, TabViewRegistry &views, const DiskState *scans);

} // namespace orv
