#pragma once
// The application's kinds of tab: every area registers its kind here, one line each,
// before the application state and the window exist. What one area's kind needs of
// another area (the cockpit's inbox, the explorer's wizard) is handed over here.
#include <memory>

namespace orv {

struct EditorAIBridge;
struct GitTabModels;
class DiskState;
class TabKindRegistry;
class TabViewRegistry;
class WhatsAppStore;

// What the tab kinds' prompt blocks reach the window's content through: the composition
// root's, which outlive the kinds. None: the blocks find no open buffer or git model
// (tests that need neither).
struct TabContentLinks {
    const EditorAIBridge *editors = nullptr;
    const GitTabModels *gitModels = nullptr;
    // The disk tabs' scan summaries; none: every disk tab reads as not scanned.
    const DiskState *diskScans = nullptr;
    // The WhatsApp tabs' chats, whose bridge the first tab starts; none: no account
    // reads as connected.
    WhatsAppStore *whatsApp = nullptr;
};

void registerApplicationTabKinds(TabKindRegistry &kinds, TabViewRegistry &views, TabContentLinks links = {});

// Both registries, filled by registerApplicationTabKinds and read-only from then on.
struct ApplicationTabKinds {
    std::shared_ptr<const TabKindRegistry> kinds;
    std::shared_ptr<const TabViewRegistry> views;
};
ApplicationTabKinds makeApplicationTabKinds(TabContentLinks links = {});

} // namespace orv
