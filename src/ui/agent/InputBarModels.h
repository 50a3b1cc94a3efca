#pragma once
// What an input bar reads and changes of the application: the selected tab through the
// tab operations (whose bar is on screen), what its kind offers, the settings, the
// status line, the tab's agent and the providers on offer. References to the root's
// objects, which outlive every bar.
namespace orv {

class AgentSessions;
class ConfigStore;
class PanelState;
class ProviderAvailability;
class TabKindRegistry;
class TabOperations;

struct InputBarModels {
    TabOperations &tabs;
    const TabKindRegistry &tabKinds;
    ConfigStore &config;
    PanelState &panels;
    AgentSessions &agents;
    // None: no check of the providers; every provider counts as on offer.
    ProviderAvailability *availability = nullptr;
};

} // namespace orv
