#pragma once
// The planner's MCP block: which tools the running servers offer, with their arguments,
// how a plan asks for a call ("mcpToolCalls") and the rules for it. Tool names and
// descriptions come from the servers, so the listing is fenced as untrusted data; so is
// every tool result handed back to the model. Pure; any thread.
#include "mcp/MCPModels.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::MCPToolsPrompt {

// Caps on the fenced text, in characters as a person counts them.
inline constexpr qsizetype kToolListingCap = 24000;
inline constexpr qsizetype kToolResultCap = 16000;

// "Server: name" groups in server-name order, one "  - tool: description" line per tool
// and one line per schema property (name order), groups separated by an empty line.
QString toolsListing(const QList<MCPTool> &tools);

// The tools that the filter keeps (all for none or an empty one).
QList<MCPTool> filtered(const QList<MCPTool> &tools, const std::optional<QStringList> &filter);

// The whole block for the tools the filter keeps: empty without tools and filter; the
// requested-server block when a filter keeps nothing. `listing` is toolsListing() of the
// kept tools (the manager caches it), fenced as coming from their servers and capped.
QString toolsDescription(const QList<MCPTool> &kept, const QString &listing,
                         const std::optional<QStringList> &filter, const QStringList &priorityServers,
                         const std::optional<QString> &userMessage);

// One tool's result as the next prompt shows it, fenced as the server's ("server.tool")
// and capped.
QString fencedResult(const MCPToolResult &result);

} // namespace orv::MCPToolsPrompt
