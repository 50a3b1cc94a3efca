#pragma once
// The plan the model returns for a request, in memory, with its JSON form. Reading is
// lenient: base fields fall back to defaults and an optional part that cannot be read
// is dropped, except "analysis", "successCriteria" and "verdict", whose malformed
// value fails the whole plan. Writing always gives "title", "explanation", "commands"
// and "finalNote", and each optional part only when present. JSONPlanParser finds the
// plan inside a reply text.
#include "models/JsonDecodeError.h"
#include "models/MCPServerConfig.h"
#include "models/MemoryUpdate.h"
#include "models/ObjectiveContract.h"
#include "models/PlanAnalysis.h"
#include "models/PlanVerdict.h"
#include "models/RichOutput.h"
#include "models/RiskLevel.h"
#include "models/SkillCreation.h"
#include "models/SuccessCriterion.h"

#include <QJsonObject>
#include <QJsonValue>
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

    // Lower-cased and trimmed, a known risk word ("safe", "baixo", "médio", "dangerous",
    // ...) gives its canonical raw value; any other word is returned exactly as given.
    static QString normalizedRisk(const QString &word);

    bool operator==(const AgentCommand &) const = default;
    QJsonObject toJson() const;
    // "command" must be a string. The risk is "expectedRisk" when that holds a string,
    // else the first string of "risk", "expected_risk", "riskLevel", "risk_level",
    // else "medium".
    static Decoded<AgentCommand> fromJson(const QJsonValue &value, const QString &path = {});
};

// A file action (rename, move, mergepdf, ...) run by the file-action executor. Every
// parameter value is held as text (AnyCodableValue::text).
struct FileAction {
    QString type;
    std::optional<QMap<QString, QString>> params; // absent when missing, null or not an object
    std::optional<QString> reason;                // absent when missing, null or not a string

    bool operator==(const FileAction &) const = default;
    QJsonObject toJson() const;
    // Only a string "type" is required.
    static Decoded<FileAction> fromJson(const QJsonValue &value, const QString &path = {});
};

// A git action (stage, commit, push, ...) run by the git engine; same shape as FileAction.
struct GitAction {
    QString type;
    std::optional<QMap<QString, QString>> params;
    std::optional<QString> reason;

    bool operator==(const GitAction &) const = default;
    QJsonObject toJson() const;
    static Decoded<GitAction> fromJson(const QJsonValue &value, const QString &path = {});
};

// One native tool call of a plan.
struct OrvPlanToolCall {
    QString name;
    QMap<QString, QString> arguments; // every value as text; empty when missing or not an object

    // send_email/send_message are high; tools that change the machine's state are
    // medium; every other name is low.
    RiskLevel riskLevel() const;

    bool operator==(const OrvPlanToolCall &) const = default;
    QJsonObject toJson() const;
    // Only a string "name" is required.
    static Decoded<OrvPlanToolCall> fromJson(const QJsonValue &value, const QString &path = {});
};

struct AgentPlan {
    QString title = QStringLiteral("Plano");
    QString explanation;
    QList<AgentCommand> commands; // empty when any one element fails to read
    QString finalNote;
    std::optional<RichOutput> richOutput;
    // Each list is absent when any one element fails; present and empty stays so.
    std::optional<QList<MCPToolCall>> mcpToolCalls;
    std::optional<QList<OrvPlanToolCall>> orvToolCalls;
    std::optional<SkillCreation> skillCreation;
    std::optional<QList<GitAction>> gitActions;
    std::optional<QList<FileAction>> fileActions;
    std::optional<QList<MemoryUpdate>> memoryUpdates;
    std::optional<PlanAnalysis> analysis;
    std::optional<QList<SuccessCriterion>> successCriteria;
    std::optional<ObjectiveContract> objectiveContract;
    std::optional<PlanVerdict> verdict;

    bool hasSkillCreation() const { return skillCreation.has_value(); }
    // The list is present and not empty.
    bool hasMCPToolCalls() const { return mcpToolCalls && !mcpToolCalls->isEmpty(); }
    bool hasOrvToolCalls() const { return orvToolCalls && !orvToolCalls->isEmpty(); }
    bool hasGitActions() const { return gitActions && !gitActions->isEmpty(); }
    bool hasFileActions() const { return fileActions && !fileActions->isEmpty(); }
    // No command, git or file action, MCP or native tool call. A skill creation, memory
    // updates, rich output or criteria are not work.
    bool hasNoWork() const;

    // The highest risk of the commands (an unknown word counts as high) and of the
    // native tool calls; readOnly when there are neither.
    RiskLevel maxRiskLevel() const;

    // A plan that only answers: no commands, every optional part absent but `richOutput`.
    static AgentPlan textOnly(const QString &title, const QString &explanation, const QString &finalNote,
                              const std::optional<RichOutput> &richOutput = std::nullopt);

    bool operator==(const AgentPlan &) const = default;
    QJsonObject toJson() const;
    // Fails when `value` is not an object, or when "analysis", "successCriteria" or
    // "verdict" is present and does not read; everything else falls back or is dropped.
    static Decoded<AgentPlan> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
