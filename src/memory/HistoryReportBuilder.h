#pragma once
// The report of one analysis of the conversation history: seven detectors look through
// the agent runs for recurring problems (promises without action, truncated replies,
// lost context, commands that keep failing, long back-and-forth, missing tools,
// follow-ups that lost their results), flag the entries involved, and the health
// figures are computed from the same runs. Pure functions of their input, keeping
// nothing between calls; any thread.
#include "models/HistoryInsight.h"

#include <QString>

namespace orv {

struct HistoryEntry;

namespace HistoryReportBuilder {

// `entries` in history order (oldest first). `installVia` names the program that
// installs packages here, for the missing-tool advice; empty names none.
HistoryAnalysisReport buildReport(const QList<HistoryEntry> &entries, const QString &installVia = {});

} // namespace HistoryReportBuilder
} // namespace orv
