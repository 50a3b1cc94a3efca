#pragma once
// The health figures of one analysis: share of agent runs that succeeded, commands per
// run, shares of promises without action and of truncated replies, and the kind of the
// most pressing insight. A pure function; any thread.
#include "models/HistoryInsight.h"

namespace orv {

struct HistoryEntry;

namespace HistoryHealth {

// `agentEntries` in history order; `insights` in detector order (before the priority sort).
HistoryAnalysisReport::HealthSummary compute(const QList<HistoryEntry> &agentEntries,
                                             const QList<HistoryInsight> &insights);

} // namespace HistoryHealth
} // namespace orv
