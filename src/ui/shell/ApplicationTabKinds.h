#pragma once
// The application's kinds of tab: every area registers its kind here, one line each,
// before the application state and the window exist.
#include <memory>

namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerApplicationTabKinds(TabKindRegistry &kinds, TabViewRegistry &views);

// Both registries, filled by registerApplicationTabKinds and read-only from then on.
struct ApplicationTabKinds {
    std::shared_ptr<const TabKindRegistry> kinds;
    std::shared_ptr<const TabViewRegistry> views;
};
ApplicationTabKinds makeApplicationTabKinds();

} // namespace orv
