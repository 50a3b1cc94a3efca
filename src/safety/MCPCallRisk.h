#pragma once
// The risk of one MCP tool call of a plan. The model never lowers it: the server's own
// annotation of the tool (readOnlyHint) says whether it only reads, and without one the
// call counts as a change. The plan's expectedRisk and a destructive verb in the
// tool's name may only raise it. Pure; any thread.
#include "models/MCPServerConfig.h"
#include "safety/RiskClassifier.h"

#include <QHash>
#include <QString>

#include <optional>

namespace orv::MCPCallRisk {

// The servers' read-only hints, keyed by "server.tool"; a tool without the annotation
// is absent.
using ReadOnlyHints = QHash<QString, bool>;

[[nodiscard]] QString hintKey(const QString &server, const QString &tool);

[[nodiscard]] RiskAssessment assess(const MCPToolCall &call, std::optional<bool> readOnlyHint);
[[nodiscard]] RiskAssessment assess(const MCPToolCall &call, const ReadOnlyHints &hints);

} // namespace orv::MCPCallRisk
