#pragma once
// What the cockpit's cells, banner and sections say for given values: plain functions
// over the records, so the rules are tested without a window.
#include "git/CockpitViewModel.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace orv::CockpitTexts {

inline constexpr char16_t kDash[] = u"\u2014";

enum class BranchCell { spinner, branch, notARepo, error, dash };
BranchCell branchCell(const RepoSnapshot *snapshot, bool inFlight);
// "(detached)" for an empty branch name.
QString branchText(const RepoSnapshot &snapshot);

enum class AheadBehindCell { dash, noUpstream, counts };
AheadBehindCell aheadBehindCell(const RepoSnapshot *snapshot);

// "2S · 1U · 3?"; none for a clean tree or a snapshot that is not ok.
QString changesBreakdown(const RepoSnapshot &snapshot);
// "Ana · há 2 horas", the commit told relative to `now`; none without a last commit.
std::optional<QString> lastCommitLine(const RepoSnapshot *snapshot, const QDateTime &now);

// "pull: 5 ok / 2 erro" and the first two failure messages joined by " · ".
QString bulkSummary(const QList<BulkResult> &results, const std::optional<BulkAction> &action);
std::optional<QString> bulkFailureLine(const QList<BulkResult> &results);
bool bulkHasFailures(const QList<BulkResult> &results);

// "1 hit", "7 hits".
QString hitBadge(qsizetype count);

// The symbol of each status filter.
QString filterSymbol(CockpitViewModel::Filter filter);

} // namespace orv::CockpitTexts
