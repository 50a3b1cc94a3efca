#pragma once
// The result of one executed step of an agent run (a shell command, a git or file
// action, a native or MCP tool call).
#include "models/CommandOutput.h"
#include "models/RiskLevel.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

struct StepResult {
    // Why a step that did not run was stopped; shown as blocked or as cancelled.
    enum class BlockReason { none, guard, cancelled };

    QUuid id;
    QString command;
    CommandOutput output;
    RiskLevel risk = RiskLevel::low;
    bool wasBlocked = false; // the step did not run: refused by the guard, or the run was cancelled
    std::optional<QString> filePath;
    std::optional<QUuid> executionStepId;
    BlockReason blockReason = BlockReason::none; // set exactly when wasBlocked
};

} // namespace orv
