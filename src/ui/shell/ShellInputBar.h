#pragma once
// The input bar of a window's root view (the main window's and the drop-down's), built
// over the state's models and following the state's focus request.
class QWidget;

namespace orv {

class AgentRequestSink;
class AppState;
class InputBarView;
class MCPManager;
class StandardDefaults;

InputBarView *makeShellInputBar(AppState &state, AgentRequestSink &sink, StandardDefaults &defaults, MCPManager *mcp,
                                QWidget *parent);

} // namespace orv
