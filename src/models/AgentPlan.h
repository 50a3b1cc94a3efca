#pragma once
// The plan the model returns for a request, in memory. The lenient reader that
// builds it from a reply lives with the plan protocol; this header holds the records.
#include "models/MCPServerConfig.h"
#include "models/RiskLevel.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace orv {

// One shell command of a plan. `expectedRisk` is the normalised risk word, or the
// model's own word when it is not a known one.
struct AgentCommand {
    QString command;
    QString reason;
    QString expectedRisk = QStringLiteral("medium");
};

struct FileAction {
    QString type;
    std::optional<QMap<QString, QString>> params;
    std::optional<QString> reason;
};

struct GitAction {
    QString type;
    std::optional<QMap<QString, QString>> params;
    std::optional<QString> reason;
};

// One native tool call of a plan.
struct OrvPlanToolCall {
    QString name;
    QMap<QString, QString> arguments;

    // send_email/send_message are high; tools that change the machine's state are
    // medium; every other name is low.
    RiskLevel riskLevel() const;
};

struct AgentPlan {
    QString title = QStringLiteral("Plano");
    QString explanation;
    QList<AgentCommand> commands;
    QString finalNote;
    std::optional<QList<MCPToolCall>> mcpToolCalls;
    std::optional<QList<OrvPlanToolCall>> orvToolCalls;
    std::optional<QList<GitAction>> gitActions;
    std::optional<QList<FileAction>> fileActions;

    // The highest risk of the commands (an unknown word counts as high) and of the
    // native tool calls; readOnly when there are neither.
    RiskLevel maxRiskLevel() const;
};

} // namespace orv
