/*
 * Turns snapshots, bulk results and filters into the cases and strings the cockpit shows. The
 * functions keep no state and take the current time as a parameter, so equal arguments give equal
 * answers. The cell functions also guard the widgets, which dereference a snapshot on the strength
 * of the case returned here.
 */
#include "ui/cockpit/CockpitTexts.h"

#include "platform/DisplayFormat.h"

using namespace Qt::StringLiterals;

namespace orv::CockpitTexts {

BranchCell branchCell(const RepoSnapshot *snapshot, bool inFlight)
{
    // The refresh flag matters only while there is no snapshot; an older snapshot stays on display
    // during a refresh.
    if (!snapshot)
        return inFlight ? BranchCell::spinner : BranchCell::dash;
    switch (snapshot->state) {
    case RepoSnapshot::State::ok: return BranchCell::branch;
    case RepoSnapshot::State::notARepo: return BranchCell::notARepo;
    case RepoSnapshot::State::error: return BranchCell::error;
    }
    return BranchCell::dash;
}

QString branchText(const RepoSnapshot &snapshot)
{
    return snapshot.branch.isEmpty() ? u"(detached)"_s : snapshot.branch;
}

AheadBehindCell aheadBehindCell(const RepoSnapshot *snapshot)
{
    if (!snapshot || snapshot->state != RepoSnapshot::State::ok)
        return AheadBehindCell::dash;
    // A missing pair of counts is told the same way as a missing upstream, so `counts` guarantees
    // that aheadBehind holds a value.
    if (!snapshot->hasUpstream || !snapshot->aheadBehind)
        return AheadBehindCell::noUpstream;
    return AheadBehindCell::counts;
}

QString changesBreakdown(const RepoSnapshot &s)
{
    if (s.state != RepoSnapshot::State::ok || s.changedFiles() == 0)
        return {};
    return u"%1S \u00B7 %2U \u00B7 %3?"_s.arg(s.stagedCount).arg(s.unstagedCount).arg(s.untrackedCount);
}

std::optional<QString> lastCommitLine(const RepoSnapshot *s, const QDateTime &now)
{
    if (!s || s->state != RepoSnapshot::State::ok || s->lastCommitSubject.isEmpty())
        return std::nullopt;
    // Without a valid date there is nothing to measure, so the author stands alone with no
    // separator.
    if (!s->lastCommitDate.isValid())
        return s->lastCommitAuthor;
    return s->lastCommitAuthor + u" \u00B7 "_s + DisplayFormat::relativeTime(s->lastCommitDate, now);
}

bool bulkHasFailures(const QList<BulkResult> &results)
{
    return std::any_of(results.cbegin(), results.cend(), [](const BulkResult &r) { return !r.success; });
}

QString bulkSummary(const QList<BulkResult> &results, const std::optional<BulkAction> &action)
{
    // With no action the name is empty. Failures are the rest of the list: seven results with five
    // successes give 7 - 5 = 2 errors.
    const auto ok = std::count_if(results.cbegin(), results.cend(), [](const BulkResult &r) { return r.success; });
    const QString name = action ? WorkspaceSnapshotService::toRaw(*action) : QString();
    return u"%1: %2 ok / %3 erro"_s.arg(name).arg(ok).arg(results.size() - ok);
}

std::optional<QString> bulkFailureLine(const QList<BulkResult> &results)
{
    QStringList messages;
    for (const BulkResult &r : results) {
        // The loop passes over successes and stops collecting at two, so a third failure shows up
        // only in the summary's count.
        if (!r.success && messages.size() < 2)
            messages.append(r.message);
    }
    if (messages.isEmpty())
        return std::nullopt;
    return messages.join(u" \u00B7 "_s);
}

QString hitBadge(qsizetype count)
{
    // Only a count of exactly one drops the plural, so zero reads "0 hits".
    return u"%1 hit%2"_s.arg(count).arg(count == 1 ? QString() : u"s"_s);
}

QString filterSymbol(CockpitViewModel::Filter filter)
{
    using F = CockpitViewModel::Filter;
    switch (filter) {
    case F::all: return u"list.bullet"_s;
    case F::attention: return u"exclamationmark.bubble"_s;
    case F::dirty: return u"pencil.tip"_s;
    case F::behind: return u"arrow.down"_s;
    case F::ahead: return u"arrow.up"_s;
    case F::noUpstream: return u"questionmark.circle"_s;
    case F::errors: return u"xmark.octagon"_s;
    }
    // Reached only by a value outside the listed filters; the switch has no default, so a compiler
    // can warn when a new filter lacks a symbol.
    return {};
}

} // namespace orv::CockpitTexts
