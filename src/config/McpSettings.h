#pragma once
// Settings of the MCP client: the configured servers.
#include "config/Setting.h"
#include "models/MCPServerConfig.h"

#include <QList>

namespace orv::Settings {

// A JSON array of server records; empty when missing or when any part is malformed.
extern const Setting<QList<MCPServerConfig>> mcpServers;

} // namespace orv::Settings
