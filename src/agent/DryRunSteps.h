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

// A native tool call's step: a tool that writes a file names it in its title and
// paths, and writing over a file that exists is rated at least as a write.
ExecutionStep stepForToolCall(const OrvPlanToolCall &call, const Common &common, const QString &baseDirectory);
// The tool a native tool call's step runs (its title up to the first space).
QString toolName(const ExecutionStep &step);
// The absolute file a native tool call writes, when it writes one.
std::optional<QString> toolWritePath(const OrvPlanToolCall &call, const QString &baseDirectory);

// `name` as one more component of `base` ("/" between them, never two), whether or
// not it begins with "/"; nothing is folded.
QString under(const QString &base, const QString &name);

} // namespace orv::DryRunSteps
