/*
 * Keeps the history of a plan's step lists and works out what changed between neighbouring ones.
 * Version numbers are indices into `versions`, so propose and rejectLatest must add and drop a
 * version together with its amendment.
 */
#include "models/VersionedPlan.h"

#include "platform/Check.h"

#include <QSet>

#include <algorithm>

namespace orv {

namespace {

QStringList titlesOf(const QList<ExecutionStep> &steps)
{
    QStringList titles;
    titles.reserve(steps.size());
    for (const ExecutionStep &s : steps)
        titles.append(s.title);
    return titles;
}

} // namespace

// The steps become version 0, which is what approvedVersion already holds by default.
VersionedPlan VersionedPlan::approved(QList<ExecutionStep> steps)
{
    VersionedPlan plan;
    plan.versions.append(std::move(steps));
    return plan;
}

PlanAmendment VersionedPlan::propose(const QList<ExecutionStep> &steps, const QString &reason)
{
    ORV_CHECK(!versions.isEmpty(), versions.append(QList<ExecutionStep>{}));
    const int from = int(versions.size()) - 1;
    PlanAmendment amendment;
    amendment.id = QUuid::createUuid();
    amendment.fromVersion = from;
    amendment.toVersion = from + 1;
    amendment.reason = reason;
    // Must run before the append below, while versions.last() is still the previous version.
    amendment.changes = diff(versions.last(), steps);
    amendment.createdAt = QDateTime::currentDateTimeUtc();
    versions.append(steps);
    amendments.append(amendment);
    return amendment;
}

void VersionedPlan::rejectLatest()
{
    // With 3 versions and version 0 approved, 0 is below 2 and version 2 goes; a second call
    // removes version 1, and a third returns here.
    if (approvedVersion >= versions.size() - 1)
        return;
    versions.removeLast();
    if (!amendments.isEmpty() && approvedVersion < amendments.last().toVersion)
        amendments.removeLast();
}

QList<PlanAmendment::Change> VersionedPlan::diff(const QList<ExecutionStep> &from, const QList<ExecutionStep> &to)
{
    const QStringList oldTitles = titlesOf(from);
    const QStringList newTitles = titlesOf(to);
    const QSet<QString> oldSet(oldTitles.begin(), oldTitles.end());
    const QSet<QString> newSet(newTitles.begin(), newTitles.end());

    QList<PlanAmendment::Change> changes;
    QSet<QString> modifiedBefore;
    for (qsizetype i = 0; i < newTitles.size(); ++i) {
        const QString &title = newTitles.at(i);
        // A title known to the old list yields no change, even if the step moved or its risk
        // differs.
        if (oldSet.contains(title))
            continue;
        const RiskLevel risk = to.at(i).risk;
        // From A, B, C to A, X, C, D, X stands where B vanished and modifies it, while D has no
        // old position and is added.
        if (i < oldTitles.size() && !newSet.contains(oldTitles.at(i))) {
            changes.append(PlanAmendment::Change::modified(oldTitles.at(i), title, risk));
            modifiedBefore.insert(oldTitles.at(i));
        } else {
            changes.append(PlanAmendment::Change::added(title, risk));
        }
    }
    // B was recorded as modified above, so it is not also listed as removed.
    for (const QString &title : oldTitles) {
        if (!newSet.contains(title) && !modifiedBefore.contains(title))
            changes.append(PlanAmendment::Change::removed(title));
    }
    return changes;
}

} // namespace orv
