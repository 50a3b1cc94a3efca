#pragma once
// The compact memory of one finished request of a tab, sent back to the model with the
// tab's later requests. All cuts count user-perceived characters.
#include "models/LeveledVerdict.h"
#include "models/RichOutput.h"
#include "models/StepResult.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

struct AgentPlan;

struct ConversationTurn {
    struct StepBrief {
        QString command; // at most 280 characters
        qint32 exitCode = 0;
        QString stdoutHead; // the first 4000 characters
        QString stderrHead; // the first 1200 characters

        bool operator==(const StepBrief &) const = default;
    };

    QUuid id;
    QDateTime timestamp; // end of the run
    QString userMessage;
    QString planTitle;       // empty when no plan ran
    QString planExplanation; // at most 600 characters
    QString summary;         // at most 2000 characters
    QList<StepBrief> stepBriefs; // at most 12, in execution order
    bool succeeded = false;
    QString richOutputDigest; // at most 2500 characters
    std::optional<LeveledVerdict::Outcome> objectiveOutcome;

    // The turn of a finished run; `plan` is null for a browser-agent run.
    static ConversationTurn make(const QString &userMessage, const AgentPlan *plan, const QList<StepResult> &results,
                                 const QString &summary, bool succeeded, const std::optional<RichOutput> &richOutput,
                                 std::optional<LeveledVerdict::Outcome> objectiveOutcome);

    // Metrics, table rows, chart items, the page text and the address of a rich output
    // as a few plain lines; empty without one.
    static QString digest(const std::optional<RichOutput> &richOutput);
};

} // namespace orv
