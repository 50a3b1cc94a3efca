#pragma once
// The application's kinds of tab: every area registers its kind here, one line each,
// before the application state and the window exist.
#include <memory>

namespace orv {

class DiskState;
class TabKindRegistry;
class TabViewRegistry;

// What the kinds read of the application's state when a request is made.
struct TabKindSources {
    // The disk tabs' scan summaries; none: every disk tab reads as not scanned.
    const DiskState *diskScans = nullptr;
};

void registerApplicationTabKinds(TabKindRegistry &kinds, TabViewRegistry &views, const TabKindSources &sources = {});

// Both registries, filled by registerApplicationTabKinds and read-only from then on.
struct ApplicationTabKinds {
    std::shared_ptr<const TabKindRegistry> kinds;
    std::shared_ptr<const TabViewRegistry> views;
};
ApplicationTabKinds makeApplicationTabKinds(const TabKindSources &sources = {});

} // namespace orv
