#pragma once
// Turns a model plan into the execution plan that the preview, the checklist, the
// derived criteria and the timeline follow: one planned step per memory batch, skill,
// MCP call, git action, file action, native tool call and command, in that order,
// chained one after another. Runs nothing. Step identifiers are stable: they come
// from the plan without its criteria, contract and verdict and the step's position,
// so the same plan gives the same identifiers in the preview, the frozen envelope and
// the run. Pure apart from the two folder reorganisations, whose preview reads the
// folder; any thread.
#include "models/AgentPlan.h"
#include "models/ApprovedPlanEnvelope.h"
#include "models/ExecutionPlan.h"
#include "safety/MCPCallRisk.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>

namespace orv {

struct GitRepoProgram;

// What the dry run asks of the folder planners of the two reorganising file actions,
// and of the folder's repository for its git actions.
class FolderPlanning {
public:
    struct SortMove {
        QString source;
        QString destination;
        QString folderName;
    };
    struct SortPlan {
        QStringList folderNames;
        QList<SortMove> moves;
        int collisionCount = 0;
        int skippedDirectories = 0;
        int skippedPackages = 0;
    };
    struct FlattenMove {
        QString source;
        QString destination;
    };
    struct FlattenPlan {
        QList<FlattenMove> moves;
        QStringList foldersToRemove; // filled only when emptied folders are removed
        int collisionCount = 0;
        int keptPackages = 0;
    };

    virtual ~FolderPlanning() = default;
    // The error is for the log; the preview shows a general step instead.
    virtual std::expected<SortPlan, QString> organizeByType(const QString &root) const = 0;
    virtual std::expected<FlattenPlan, QString> flatten(const QString &root, bool removeEmpty, int maxEntries) const = 0;
    // The programs the repository at `root` names for git to run (hooks, filters...);
    // none outside a repository. Read through the git engine, running none of them.
    virtual QList<GitRepoProgram> repositoryPrograms(const QString &root) const;

    // The tools library's planners.
    static const FolderPlanning &standard();
};

namespace DryRunPlanner {

inline constexpr int kFlattenInventoryLimit = 50000;

// A step's risk is its decided one: for a command the higher of the classifier's and the
// plan's, for an MCP call the server's annotation raised by the plan and the name, for
// a git action at least medium (every one writes, and git runs the repository's hooks
// and filters for it; the step's detail names those that the action runs).
ExecutionPlan buildPlan(const AgentPlan &plan, const QUuid &sessionId, const QString &tabId,
                        const QString &userPrompt, const QString &baseDirectory,
                        const FolderPlanning &folders = FolderPlanning::standard(),
                        const MCPCallRisk::ReadOnlyHints &mcpReadOnlyHints = {});

// The steps that stand for the plan's file actions, in order: those of the file kinds,
// and the general step ("Ação: <type>") the planner makes for a type it does not know,
// so that every file action is paired with its own step.
QList<ExecutionStep> fileActionSteps(const AgentPlan &plan, const QList<ExecutionStep> &steps);

// The identifier of the step at `index` of the plan's execution plan: the first 16
// bytes of SHA-256 over the canonical JSON of the plan without its criteria, contract
// and verdict, followed by "|step:" and the index.
QUuid stableStepID(const AgentPlan &plan, int index);

} // namespace DryRunPlanner

// Freezing's use of the dry run: the planner and the criteria deriver together.
class VerificationFreezing final : public PlanFreezing {
public:
    explicit VerificationFreezing(const FolderPlanning &folders = FolderPlanning::standard(),
                                  MCPCallRisk::ReadOnlyHints mcpReadOnlyHints = {});
    ExecutionPlan buildPlan(const AgentPlan &plan, const QUuid &sessionId, const QString &tabId,
                            const QString &userPrompt, const QString &baseDirectory) const override;
    AgentPlan enrich(const AgentPlan &plan, const ExecutionPlan &executionPlan, const QString &baseDirectory,
                     const QString &userPrompt) const override;

private:
    const FolderPlanning &m_folders;
    MCPCallRisk::ReadOnlyHints m_mcpReadOnlyHints;
};

} // namespace orv
