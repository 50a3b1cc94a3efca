#pragma once
// Pieces of the dry-run planner shared by its file-action steps and by the criteria of
// file actions. Private to the planner and the deriver.
#include "agent/DryRunPlanner.h"

namespace orv::DryRunSteps {

// The fields every planned step of one plan shares.
struct Common {
    QUuid sessionId;
    QString tabId;
    QString userPrompt;
    QDateTime timestamp;
};

ExecutionStep make(const Common &common, ExecutionStepKind kind, const QString &title, const QString &detail,
                   RiskLevel risk, const QStringList &affectedPaths = {});

ExecutionStep stepForFileAction(const FileAction &action, const Common &common, const QString &baseDirectory,
                                const FolderPlanning &folders);

// `name` as one more component of `base` ("/" between them, never two), whether or
// not it begins with "/"; nothing is folded.
QString under(const QString &base, const QString &name);

} // namespace orv::DryRunSteps
