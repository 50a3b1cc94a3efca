#pragma once
// One line sent to a tab's shell, or one finished agent or browser-agent run, as the
// conversation history keeps it; also the element form of history.json. An entry is
// never changed once made. Decoding is strict: one bad key fails the entry, and the
// history store then refuses the whole file.
#include "models/JsonDecodeError.h"
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QJsonObject;
class QJsonValue;

namespace orv {

struct AgentPlan;
struct StepResult;

enum class HistoryEntryType { terminalCommand, agentPlan };

template <>
struct RawEnum<HistoryEntryType> {
    static constexpr std::pair<HistoryEntryType, std::string_view> table[] = {
        {HistoryEntryType::terminalCommand, "terminalCommand"}, {HistoryEntryType::agentPlan, "agentPlan"}};
};

// One executed command step of an agent entry.
struct HistoryStepOutput {
    // What a run stores of a step's output, in user-perceived characters.
    static constexpr qsizetype kStdoutLimit = 2000;
    static constexpr qsizetype kStderrLimit = 1000;

    QString command;
    QString stdoutText;
    QString stderrText;
    qint32 exitCode = 0;
    QString risk; // raw RiskLevel

    // The step of a run's result, its outputs cut to the limits above.
    static HistoryStepOutput of(const StepResult &result);

    // stdout, then stderr after one line feed (no line feed when either is empty).
    QString truncatedOutput() const;

    bool operator==(const HistoryStepOutput &) const = default;
    QJsonObject toJson() const;
    // All five keys are required; "exitCode" must be a whole number in 32 bits.
    static Decoded<HistoryStepOutput> fromJson(const QJsonValue &value, const QString &path = {});
};

struct HistoryEntry {
    QUuid id;
    QDateTime timestamp; // when the line was sent or the run ended
    HistoryEntryType type = HistoryEntryType::terminalCommand;
    QString userInput;
    QStringList commands;
    std::optional<QString> summary;
    std::shared_ptr<const AgentPlan> plan; // null: none (shell lines, browser runs)
    std::optional<QList<HistoryStepOutput>> stepOutputs;
    std::optional<QUuid> tabId;
    std::optional<QString> tabTitle;

    // A shell line sent to a tab: the line is the input and the one command.
    static HistoryEntry terminalCommand(const QString &line, const std::optional<QUuid> &tabId,
                                        const std::optional<QString> &tabTitle, const QDateTime &now);
    // An agent or browser-agent run. With `results` the commands and step outputs come
    // from them (an empty list stays an empty list); without, the entry has no commands
    // and no step outputs (a browser run that failed).
    static HistoryEntry agentRun(const QString &request, const AgentPlan *plan,
                                 const std::optional<QList<StepResult>> &results, const QString &summary,
                                 const std::optional<QUuid> &tabId, const std::optional<QString> &tabTitle,
                                 const QDateTime &now);

    bool hasStepOutputs() const { return stepOutputs && !stepOutputs->isEmpty(); }

    // The entry with every text of it (the input, the commands, the summary, the step
    // outputs, the tab title and every text of the plan) passed through `map`; the entry
    // itself when nothing changed. For masking secrets before an entry is kept.
    HistoryEntry mappingTexts(const std::function<QString(const QString &)> &map) const;

    // The optional keys are written only when present; "timestamp" is seconds since
    // 2001-01-01 with fraction.
    QJsonObject toJson() const;
    static Decoded<HistoryEntry> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
