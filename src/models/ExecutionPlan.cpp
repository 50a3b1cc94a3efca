/*
 * Derives counts, the highest risk, the touched paths and a grouping from a plan's steps, and
 * converts the plan to and from JSON. Nothing is cached: each query walks the steps again and so
 * reflects their statuses at the time of the call. fromJson builds the plan by position, so its
 * values must follow the field order of the struct.
 */
#include "models/ExecutionPlan.h"

#include "models/JsonFields.h"
#include "platform/DateCoding.h"
#include "platform/Uuid.h"

#include <algorithm>

namespace orv {

ExecutionPlan::Progress ExecutionPlan::progress() const
{
    Progress p;
    p.total = steps.size();
    for (const ExecutionStep &s : steps) {
        // Success is counted only among finished steps, so unsuccessful cannot go below zero. The
        // statuses completed, failed, skipped and running give total 4, finished 3, succeeded 1
        // and unsuccessful 2.
        if (isFinished(s.status)) {
            ++p.finished;
            if (isSucceeded(s.status))
                ++p.succeeded;
        }
    }
    p.unsuccessful = p.finished - p.succeeded;
    return p;
}

RiskLevel ExecutionPlan::maxRisk() const
{
    RiskLevel highest = RiskLevel::readOnly;
    for (const ExecutionStep &s : steps)
        highest = std::max(highest, s.risk);
    return highest;
}

QStringList ExecutionPlan::allAffectedPaths() const
{
    QStringList paths;
    for (const ExecutionStep &s : steps)
        paths += s.affectedPaths;
    // std::unique drops only neighbouring duplicates, so the sort has to come first: b, a, b
    // becomes a, b, b and then a, b.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

QList<std::pair<ExecutionStepKind, QList<ExecutionStep>>> ExecutionPlan::stepsByKind() const
{
    QList<std::pair<ExecutionStepKind, QList<ExecutionStep>>> groups;
    for (const ExecutionStep &s : steps) {
        // Appending to the first match keeps plan order: shell, git, shell gives a shell group
        // with steps 1 and 3 and a git group with step 2.
        auto group = std::find_if(groups.begin(), groups.end(), [&s](const auto &g) { return g.first == s.kind; });
        if (group == groups.end())
            groups.append({s.kind, {s}});
        else
            group->second.append(s);
    }
    // The display names are distinct, so the order is total.
    std::sort(groups.begin(), groups.end(),
              [](const auto &a, const auto &b) { return displayName(a.first) < displayName(b.first); });
    return groups;
}

QJsonObject ExecutionPlan::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), uuidText(id)},
                       {QStringLiteral("sessionId"), uuidText(sessionId)},
                       {QStringLiteral("userPrompt"), userPrompt},
                       {QStringLiteral("steps"), JsonWrite::array(steps)},
                       {QStringLiteral("createdAt"), iso8601(createdAt)}};
}

Decoded<ExecutionPlan> ExecutionPlan::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(id, f->required(u"id", JsonRead::uuid));
    ORV_DECODE(sessionId, f->required(u"sessionId", JsonRead::uuid));
    ORV_DECODE(userPrompt, f->required(u"userPrompt", JsonRead::string));
    ORV_DECODE(steps, f->required(u"steps", JsonRead::listOf(&ExecutionStep::fromJson)));
    ORV_DECODE(createdAt, f->required(u"createdAt", JsonRead::iso8601Date));
    return ExecutionPlan{*id, *sessionId, *userPrompt, std::move(*steps), *createdAt};
}

} // namespace orv
