#pragma once
// The timeline tab: the execution log's runs and their steps, once per window.
namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerTimelineTabKind(TabKindRegistry &kinds, TabViewRegistry &views);

} // namespace orv
