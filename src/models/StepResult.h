#pragma once
// The result of one executed command step of an agent run.
#include "models/CommandOutput.h"
#include "models/RiskLevel.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

struct StepResult {
    QUuid id;
    QString command;
    CommandOutput output;
    RiskLevel risk = RiskLevel::low;
    bool wasBlocked = false; // the safety layer refused the command, which did not run
    std::optional<QString> filePath;
    std::optional<QUuid> executionStepId;
};

} // namespace orv
