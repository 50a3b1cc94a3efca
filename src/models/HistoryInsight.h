#pragma once
// One pattern that the analysis of the conversation history found, and the report it
// belongs to, as the prompt blocks and the settings panes read them. The report's JSON
// form is the one of history_analysis.json: sorted keys, ISO 8601 dates to the second.
#include "models/JsonDecodeError.h"
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class QJsonObject;
class QJsonValue;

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
    // Declaration order is the order of seriousness: info < warning < critical.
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

    bool operator==(const HistoryInsight &) const = default;

    // The identity of an insight across analyses: kind, "|" and the title lower-cased,
    // trimmed, with every run of white space made one blank.
    QString stableKey() const;

    QJsonObject toJson() const;
    // Strict: every key required, kind and severity among their raw values.
    static Decoded<HistoryInsight> fromJson(const QJsonValue &value, const QString &path = {});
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

template <>
struct RawEnum<HistoryInsight::Severity> {
    using S = HistoryInsight::Severity;
    static constexpr std::pair<S, std::string_view> table[] = {
        {S::info, "info"}, {S::warning, "warning"}, {S::critical, "critical"}};
};

// Higher severity first; a stable sort, so insights of one severity keep their order.
void sortByPriority(QList<HistoryInsight> &insights);

struct HistoryAnalysisReport {
    struct HealthSummary {
        double successRate = 0;
        double avgCommandsPerTurn = 0;
        double promiseRate = 0;
        double truncationRate = 0;
        // Raw value of the kind of the most pressing insight.
        std::optional<QString> topProblemKind;

        bool operator==(const HealthSummary &) const = default;
    };
    // Invalid stands for "never": the report of before any analysis.
    QDateTime generatedAt;
    int totalEntries = 0;
    int analyzedEntries = 0;
    QList<HistoryInsight> insights;
    // Entry id (upper-case UUID text) -> raw kinds that flagged it, in flagging order.
    QMap<QString, QStringList> flaggedEntries;
    HealthSummary summary;

    bool operator==(const HistoryAnalysisReport &) const = default;

    // A rate that is not a finite number has no JSON form: the report then fails.
    std::optional<QJsonObject> toJson() const;
    // Strict: a missing key or an unknown kind or severity anywhere fails the whole report.
    static Decoded<HistoryAnalysisReport> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
