#include "agent/ToolBackends.h"

#include "tools/FileActionExecutor.h"
#include "tools/FolderReorganizers.h"
#include "tools/OrvToolExecutor.h"

namespace orv::ToolBackends {

namespace {

class FileActions final : public FileActionRunning {
public:
    explicit FileActions(FileActionExecutor::Services services) : m_executor(std::move(services)) {}

    QList<ActionOutcome> execute(const QList<FileAction> &actions, const QString &directory,
                                 const ActionRecorder &recorder, const CancellationToken &cancel) override
    {
        const FileActionRecorder record{recorder.sessionId, recorder.tabId, recorder.userPrompt, recorder.stepId};
        QList<ActionOutcome> outcomes;
        for (const FileActionResult &result : m_executor.execute(actions, directory, record, cancel))
            outcomes.append({result.success, result.message});
        return outcomes;
    }

private:
    FileActionExecutor m_executor;
};

class ApprovedToolSession final : public NativeToolSession {
public:
    ApprovedToolSession(const QString &folder, OrvToolEnvironment environment, int maxOutputChars)
        : m_executor(folder, OrvToolExecutionMode::runtimeApproved, std::move(environment), maxOutputChars)
    {
    }
    OrvToolResult execute(const OrvToolCall &call, const CancellationToken &cancel) override
    {
        return m_executor.execute(call, cancel);
    }
    std::optional<RollbackOperation> rollbackFor(const QString &callId) const override
    {
        const QMap<QString, RollbackOperation> operations = m_executor.rollbackOperations();
        const auto it = operations.constFind(callId);
        return it == operations.constEnd() ? std::nullopt : std::optional(*it);
    }

private:
    OrvToolExecutor m_executor;
};

class NativeTools final : public NativeToolRunning {
public:
    explicit NativeTools(RollbackStore *rollback) : m_rollback(rollback) {}
    std::unique_ptr<NativeToolSession> openApproved(const QString &folder, int maxOutputChars) override
    {
        OrvToolEnvironment environment;
        environment.rollbackStore = m_rollback;
        return std::make_unique<ApprovedToolSession>(folder, std::move(environment), maxOutputChars);
    }

private:
    RollbackStore *m_rollback;
};

class Folders final : public FolderPlanning {
public:
    std::expected<SortPlan, QString> organizeByType(const QString &root) const override
    {
        const auto plan = FolderByTypeOrganizer::plan(root);
        if (!plan)
            return std::unexpected(plan.error());
        SortPlan out;
        out.folderNames = plan->folderNames;
        for (const FolderByTypeMove &move : plan->moves)
            out.moves.append({move.source, move.destination, move.folderName});
        out.collisionCount = plan->collisionCount;
        out.skippedDirectories = plan->skippedDirectories;
        out.skippedPackages = plan->skippedPackages;
        return out;
    }
    std::expected<FlattenPlan, QString> flatten(const QString &root, bool removeEmpty, int maxEntries) const override
    {
        const auto plan = FolderFlattener::plan(root, removeEmpty, maxEntries);
        if (!plan)
            return std::unexpected(plan.error());
        FlattenPlan out;
        for (const FolderFlattenMove &move : plan->moves)
            out.moves.append({move.source, move.destination});
        out.foldersToRemove = plan->emptyDirectories;
        out.collisionCount = plan->collisionCount;
        out.keptPackages = plan->atomicPackageCount;
        return out;
    }
};

} // namespace

std::shared_ptr<FileActionRunning> fileActions(ExecutionLogStore *log, RollbackStore *rollback)
{
    FileActionExecutor::Services services;
    services.log = log;
    services.rollback = rollback;
    return std::make_shared<FileActions>(std::move(services));
}

std::shared_ptr<NativeToolRunning> nativeTools(RollbackStore *rollback)
{
    return std::make_shared<NativeTools>(rollback);
}

const FolderPlanning &folderPlanning()
{
    static const Folders folders;
    return folders;
}

} // namespace orv::ToolBackends
