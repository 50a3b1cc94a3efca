#pragma once
// One pattern that the analysis of the conversation history found, and the report it
// belongs to, as the prompt blocks and the settings panes read them.
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace orv {

struct HistoryInsight {
    enum class Kind {
        promiseWithoutCommand,
        truncatedReply,
        missingContext,
        repeatedFailure,
        longConversation,
        toolMissing,
        planFollowupGap
    };
    enum class Severity { info, warning, critical };

    QUuid id;
    Kind kind = Kind::promiseWithoutCommand;
    Severity severity = Severity::info;
    QString title;
    QString detail;
    QList<QUuid> evidenceIds;
    int occurrences = 0;
    QDateTime firstSeen;
    QDateTime lastSeen;

    // The identity of an insight across analyses: kind, "|" and the title lower-cased,
    // trimmed, with every run of white space made one blank.
    QString stableKey() const;
};

template <>
struct RawEnum<HistoryInsight::Kind> {
    using K = HistoryInsight::Kind;
    static constexpr std::pair<K, std::string_view> table[] = {
        {K::promiseWithoutCommand, "promiseWithoutCommand"},
        {K::truncatedReply, "truncatedReply"},
        {K::missingContext, "missingContext"},
        {K::repeatedFailure, "repeatedFailure"},
        {K::longConversation, "longConversation"},
        {K::toolMissing, "toolMissing"},
        {K::planFollowupGap, "planFollowupGap"}};
};

struct HistoryAnalysisReport {
    struct HealthSummary {
        double successRate = 0;
        double avgCommandsPerTurn = 0;
        double promiseRate = 0;
        double truncationRate = 0;
    };
    QDateTime generatedAt; // invalid stands for "never"
    int analyzedEntries = 0;
    QList<HistoryInsight> insights;
    HealthSummary summary;
};

inline QString HistoryInsight::stableKey() const
{
    return toRaw(kind) + QLatin1Char('|') + title.toLower().simplified();
}

} // namespace orv
