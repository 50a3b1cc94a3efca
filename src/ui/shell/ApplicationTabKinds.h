#pragma once
// The application's kinds of tab: every area registers its kind here, one line each,
// before the application state and the window exist. What one area's kind needs of
// another area (the cockpit's inbox, the explorer's wizard) is handed over here.
#include <memory>

namespace orv {

struct EditorAIBridge;
class TabKindRegistry;
class TabViewRegistry;

// `editors`: the composition root's bridge to the open editor buffers, for the editor
// tab's prompt block; none: the block finds no buffer (tests that need no editor).
void registerApplicationTabKinds(TabKindRegistry &kinds, TabViewRegistry &views,
                                 const EditorAIBridge *editors = nullptr);

// Both registries, filled by registerApplicationTabKinds and read-only from then on.
struct ApplicationTabKinds {
    std::shared_ptr<const TabKindRegistry> kinds;
    std::shared_ptr<const TabViewRegistry> views;
};
ApplicationTabKinds makeApplicationTabKinds(const EditorAIBridge *editors = nullptr);

} // namespace orv
