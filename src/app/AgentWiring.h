#pragma once
// The services of the tabs' agent sessions over the application state, built in one
// piece: what the state has itself (the tabs and their shells, the inbox's notices, the
// history, the page drivers, the request context) and what the composition root adds
// (the runs' backends, the MCP servers, the memory store). Each call builds every hook
// anew, so a caller hands the sessions the whole set at once and never patches one it
// read back. GUI thread.
#include "agent/AgentSessionServices.h"
#include "tools/OrvToolExecutor.h"

#include <functional>

namespace orv {

class AppState;
class MCPManager;
class MemoryStore;
class SkillStore;

// What the composition root adds to the agent sessions.
struct AgentBackends {
    // The backends of one run; none: the start-up check names the hook.
    std::function<ExecutorServices()> executorServices;
    // The stores where the planning tools keep their undo and inventories (the runs'
    // own).
    OrvToolEnvironment planningTools;
    // The MCP servers: their tools for the prompt, their read-only hints and the direct
    // WhatsApp delivery; none: no MCP hook is set.
    MCPManager *mcp = nullptr;
    // Where pinned memories go; none: a pin is confirmed and kept nowhere.
    MemoryStore *memory = nullptr;
    // The skills a request names; none: no skill is found.
    const SkillStore *skills = nullptr;
};

AgentSessionServices agentSessionServices(AppState &state, const AgentBackends &backends = {});

// The context text of a request made in `tab` (RequestContext): the tab's own block as its
// kind registers it, the other tabs and open editors, the tab's recent failed commands,
// an unfinished WhatsApp send and the built-in scenarios that fit, with the tools of
// `mcp` (none: no MCP tools).
QString buildFullAgentContext(const AppState &state, const TerminalTab &tab, const QString &userMessage,
                              const MCPManager *mcp);

} // namespace orv
