/*
 * Turns the agent runs and the insights found in them into ratios and one top kind. The ids cited
 * by critical insights are gathered first; a run then counts as a success when it is not among
 * them and its summary does not begin with "erro:". The insights are read in the order given,
 * which settles ties for the top kind.
 */
#include "memory/HistoryHealth.h"

#include "models/HistoryEntry.h"

#include <QSet>

#include <algorithm>

namespace orv::HistoryHealth {

namespace {

// Zero when no insight has this kind. Stopping at the first is enough for the two kinds asked for
// below, since buildReport adds at most one insight of each; repeatedFailure may occur several
// times.
int occurrencesOfFirst(const QList<HistoryInsight> &insights, HistoryInsight::Kind kind)
{
    const auto it = std::find_if(insights.begin(), insights.end(),
                                 [kind](const HistoryInsight &i) { return i.kind == kind; });
    return it == insights.end() ? 0 : it->occurrences;
}

} // namespace

HistoryAnalysisReport::HealthSummary compute(const QList<HistoryEntry> &agentEntries,
                                             const QList<HistoryInsight> &insights)
{
    // Only critical insights make a run unsuccessful; warnings and info never do.
    QSet<QUuid> critical;
    for (const HistoryInsight &i : insights) {
        if (i.severity == HistoryInsight::Severity::critical)
            critical.unite(QSet<QUuid>(i.evidenceIds.begin(), i.evidenceIds.end()));
    }
    const qsizetype n = agentEntries.size();
    qsizetype successes = 0;
    qsizetype commands = 0;
    for (const HistoryEntry &e : agentEntries) {
        commands += e.commands.size();
        // Only the very start counts: " erro:" is no failure.
        const bool failed = e.summary && e.summary->startsWith(QLatin1String("erro:"), Qt::CaseInsensitive);
        if (!failed && !critical.contains(e.id))
            ++successes;
    }

    HistoryAnalysisReport::HealthSummary s;
    // Dividing by at least 1 makes an empty list give 0 instead of NaN. Four runs with 6 commands
    // in all give 1.5.
    s.avgCommandsPerTurn = double(commands) / double(std::max<qsizetype>(n, 1));
    if (n > 0) {
        s.successRate = double(successes) / double(n);
        s.promiseRate = double(occurrencesOfFirst(insights, HistoryInsight::Kind::promiseWithoutCommand)) / double(n);
        s.truncationRate = double(occurrencesOfFirst(insights, HistoryInsight::Kind::truncatedReply)) / double(n);
    }
    // Strictly greater replaces: ties stay with the earlier detector (and group).
    const HistoryInsight *top = nullptr;
    for (const HistoryInsight &i : insights) {
        if (!top || i.severity > top->severity || (i.severity == top->severity && i.occurrences > top->occurrences))
            top = &i;
    }
    if (top)
        s.topProblemKind = toRaw(top->kind);
    return s;
}

} // namespace orv::HistoryHealth
