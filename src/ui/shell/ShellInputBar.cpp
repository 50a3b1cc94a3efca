/*
 * Builds an input bar by collecting the state's models and services, plus the sink, defaults and
 * MCP manager given by the caller, into one bundle. After construction it ties the state's focus
 * request to the bar's editor.
 */
#include "ui/shell/ShellInputBar.h"

#include "app/AppState.h"
#include "app/DesktopServices.h"
#include "ui/agent/InputBarView.h"

namespace orv {

InputBarView *makeShellInputBar(AppState &state, AgentRequestSink &sink, StandardDefaults &defaults, MCPManager *mcp,
                                QWidget *parent)
{
    InputBarView::Services services{.models = {state.tabOperations(), state.tabKinds(), state.configStore(),
                                               state.panels(), state.agents(), state.providerAvailability()},
                                    .tabList = state.tabList(),
                                    .shells = state.sessionManager(),
                                    .contents = state.contents(),
                                    .settingsOpener = state.settingsOpener(),
                                    .filePicker = state.filePicker(),
                                    .sink = sink,
                                    .defaults = defaults,
                                    .completionEngine = &state.desktop().completion()};
    services.mcp = mcp;
    auto *bar = new InputBarView(std::move(services), parent);
    // The bar is the receiver, so Qt drops the connection when either side is destroyed. With
    // several bars on one state, each gets the request.
    QObject::connect(&state, &AppState::focusInputBarRequested, bar, &InputBarView::focusEditor);
    return bar;
}

} // namespace orv
