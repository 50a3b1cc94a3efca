/*
 * Converts insights and the analysis report to and from JSON, and orders insights by severity.
 * Reading goes top down: the report opens its object, hands the nested parts to summaryFromJson,
 * flagsFromJson and HistoryInsight::fromJson, and builds the record only once all fields have been
 * read. The path passed along lets an error name the spot where decoding stopped. Writing mirrors
 * this, except that a report can refuse to be written when one of its rates is not finite.
 */
#include "models/HistoryInsight.h"

#include "models/JsonFields.h"
#include "platform/DateCoding.h"
#include "platform/Uuid.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <limits>
#include <cmath>

namespace orv {

// The title is the only free text in the key, so "  Missing   Tool " and "missing tool" of one
// kind give the same key, while a changed detail or severity does not alter it.
QString HistoryInsight::stableKey() const
{
    // QString::toLower does not depend on the locale; simplified() trims and folds every
    // run of Unicode white space (separators and line breaks included) into one blank.
    return toRaw(kind) + QLatin1Char('|') + title.toLower().simplified();
}

QJsonObject HistoryInsight::toJson() const
{
    QJsonArray evidence;
    for (const QUuid &e : evidenceIds)
        evidence.append(uuidText(e));
    return QJsonObject{{QStringLiteral("detail"), detail},
                       {QStringLiteral("evidenceIds"), evidence},
                       {QStringLiteral("firstSeen"), iso8601(firstSeen)},
                       {QStringLiteral("id"), uuidText(id)},
                       {QStringLiteral("kind"), toRaw(kind)},
                       {QStringLiteral("lastSeen"), iso8601(lastSeen)},
                       {QStringLiteral("occurrences"), occurrences},
                       {QStringLiteral("severity"), toRaw(severity)},
                       {QStringLiteral("title"), title}};
}

Decoded<HistoryInsight> HistoryInsight::fromJson(const QJsonValue &value, const QString &path)
{
    // The values read here are dereferenced at the end without a check, so ORV_DECODE has to leave
    // the function with the error when a read fails.
    ORV_DECODE(fields, JsonFields::open(value, path));
    ORV_DECODE(detail, fields->required(u"detail", JsonRead::string));
    ORV_DECODE(evidence, fields->required(u"evidenceIds", JsonRead::listOf(JsonRead::uuid)));
    ORV_DECODE(firstSeen, fields->required(u"firstSeen", JsonRead::iso8601Date));
    ORV_DECODE(id, fields->required(u"id", JsonRead::uuid));
    ORV_DECODE(kind, fields->required(u"kind", JsonRead::rawEnum<Kind>));
    ORV_DECODE(lastSeen, fields->required(u"lastSeen", JsonRead::iso8601Date));
    ORV_DECODE(occurrences, fields->required(u"occurrences", JsonRead::integer));
    ORV_DECODE(severity, fields->required(u"severity", JsonRead::rawEnum<Severity>));
    ORV_DECODE(title, fields->required(u"title", JsonRead::string));
    // JsonRead::integer yields 64 bits but the field is an int. Without this test 3000000000 would
    // be narrowed to -1294967296 and stored as a plausible count.
    if (*occurrences < std::numeric_limits<int>::min() || *occurrences > std::numeric_limits<int>::max())
        return std::unexpected(JsonDecodeError::dataCorrupted(fields->pathOf(u"occurrences"),
                                                              QStringLiteral("Number out of range")));
    // Filled by position, so the order must follow the member declarations. Title and detail share
    // a type, as do the two dates, and a swap would still compile.
    return HistoryInsight{*id, *kind, *severity, *title, *detail, *evidence, int(*occurrences), *firstSeen, *lastSeen};
}

void sortByPriority(QList<HistoryInsight> &insights)
{
    // The comparison has to be strict: with >= two equal severities would each come before the
    // other, which std::stable_sort does not allow. Warning A, critical B, warning C become B, A,
    // C.
    std::stable_sort(insights.begin(), insights.end(),
                     [](const HistoryInsight &a, const HistoryInsight &b) { return a.severity > b.severity; });
}

namespace {

// Reads a required count and refuses one that does not fit an int, with the key's full path in the
// error. Both counters of the report go through it.
Decoded<int> insightCount(const JsonFields &fields, QStringView key)
{
    ORV_DECODE(n, fields.required(key, JsonRead::integer));
    if (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::unexpected(JsonDecodeError::dataCorrupted(fields.pathOf(key), QStringLiteral("Number out of range")));
    return int(*n);
}

Decoded<HistoryAnalysisReport::HealthSummary> summaryFromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(fields, JsonFields::open(value, path));
    ORV_DECODE(avg, fields->required(u"avgCommandsPerTurn", JsonRead::number));
    ORV_DECODE(promise, fields->required(u"promiseRate", JsonRead::number));
    ORV_DECODE(success, fields->required(u"successRate", JsonRead::number));
    ORV_DECODE(truncation, fields->required(u"truncationRate", JsonRead::number));
    ORV_DECODE(top, fields->optional(u"topProblemKind", JsonRead::string));
    // The order is that of the struct, not that of the reads above. The first four are all
    // doubles, so the compiler would not notice two of them exchanged.
    return HistoryAnalysisReport::HealthSummary{*success, *avg, *promise, *truncation, *top};
}

// The keys of this object are data (entry ids), not fixed field names, so it is walked by hand
// instead of through JsonFields. Null and a wrong type are told apart as they are elsewhere, and
// an empty object gives an empty map.
Decoded<QMap<QString, QStringList>> flagsFromJson(const QJsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::unexpected(JsonDecodeError::valueMissing(path, QStringLiteral("Dictionary")));
    if (!value.isObject())
        return std::unexpected(JsonDecodeError::typeMismatch(path, QStringLiteral("Dictionary")));
    const QJsonObject object = value.toObject();
    QMap<QString, QStringList> flags;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The entry's key joins the path, so a bad list under key K of "flaggedEntries" is
        // reported at "flaggedEntries.K". One bad list ends the whole read.
        ORV_DECODE(kinds, JsonRead::stringList(it.value(), JsonRead::childPath(path, it.key())));
        flags.insert(it.key(), *kinds);
    }
    return flags;
}

} // namespace

std::optional<QJsonObject> HistoryAnalysisReport::toJson() const
{
    // JSON has no NaN or infinity. Qt would write null in their place, which JsonRead::number
    // refuses on the way back, so the report is given up before anything is built.
    for (double rate : {summary.successRate, summary.avgCommandsPerTurn, summary.promiseRate, summary.truncationRate}) {
        if (!std::isfinite(rate))
            return std::nullopt;
    }
    QJsonObject s{{QStringLiteral("avgCommandsPerTurn"), summary.avgCommandsPerTurn},
                  {QStringLiteral("promiseRate"), summary.promiseRate},
                  {QStringLiteral("successRate"), summary.successRate},
                  {QStringLiteral("truncationRate"), summary.truncationRate}};
    // The key is left out when there is no kind, instead of being written as null.
    if (summary.topProblemKind)
        s.insert(QStringLiteral("topProblemKind"), *summary.topProblemKind);
    QJsonObject flags;
    for (auto it = flaggedEntries.begin(); it != flaggedEntries.end(); ++it)
        flags.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return QJsonObject{{QStringLiteral("analyzedEntries"), analyzedEntries},
                       {QStringLiteral("flaggedEntries"), flags},
                       {QStringLiteral("generatedAt"), iso8601(generatedAt)},
                       {QStringLiteral("insights"), JsonWrite::array(insights)},
                       {QStringLiteral("summary"), s},
                       {QStringLiteral("totalEntries"), totalEntries}};
}

Decoded<HistoryAnalysisReport> HistoryAnalysisReport::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(fields, JsonFields::open(value, path));
    ORV_DECODE(analyzed, insightCount(*fields, u"analyzedEntries"));
    ORV_DECODE(flags, fields->required(u"flaggedEntries", flagsFromJson));
    ORV_DECODE(generatedAt, fields->required(u"generatedAt", JsonRead::iso8601Date));
    ORV_DECODE(insights, fields->required(u"insights", JsonRead::listOf(&HistoryInsight::fromJson)));
    ORV_DECODE(summary, fields->required(u"summary", summaryFromJson));
    ORV_DECODE(total, insightCount(*fields, u"totalEntries"));
    // Total comes before analyzed here, although it was read after it. Both are ints, so only this
    // order keeps them apart.
    return HistoryAnalysisReport{*generatedAt, *total, *analyzed, *insights, *flags, *summary};
}

} // namespace orv
