/*
 * Puts the application's tool libraries and stores behind the interfaces the agent's executor
 * calls. The adapter classes sit in the unnamed namespace, so callers reach them only through the
 * functions at the end, which return the interface type. Where the two sides use different types,
 * the adapter copies the fields across, so a change to a library's result has to be carried over
 * here. The adapters borrow the stores and managers they are given, which must therefore outlive
 * them; the MCP manager alone is watched for its end. Its calls are also the only ones that this
 * code itself moves to another thread.
 */
#include "agent/ToolBackends.h"

#include "config/SkillStore.h"
#include "files/DocumentTextExtractor.h"
#include "mcp/MCPManager.h"
#include "memory/MemoryStore.h"
#include "tools/FileActionExecutor.h"
#include "tools/FolderReorganizers.h"
#include "tools/OrvToolExecutor.h"

#include <QPointer>
#include <QThread>

#include <future>

namespace orv::ToolBackends {

namespace {

// Keeps one executor for its whole life, so successive batches of actions run with the same log,
// rollback store and notices.
class FileActions final : public FileActionRunning {
public:
    explicit FileActions(FileActionExecutor::Services services) : m_executor(std::move(services)) {}

    // Gives one outcome for each result the executor returns, in the same order.
    QList<ActionOutcome> execute(const QList<FileAction> &actions, const QString &directory,
                                 const ActionRecorder &recorder, const CancellationToken &cancel) override
    {
        // The braces fill the fields by position, so this order has to follow the declaration of
        // FileActionRecorder.
        const FileActionRecorder record{recorder.sessionId, recorder.tabId, recorder.userPrompt, recorder.stepId};
        QList<ActionOutcome> outcomes;
        for (const FileActionResult &result : m_executor.execute(actions, directory, record, cancel)) {
            ActionOutcome outcome{result.success, result.message, std::nullopt};
            // A folder to open in a terminal is not opened here: it travels up as a request in the
            // outcome, and the caller acts on it. Other results keep the request empty.
            if (result.openTerminalFolder)
                outcome.request = AgentActionRequest{AgentActionRequest::Kind::openTerminal, *result.openTerminalFolder};
            outcomes.append(outcome);
        }
        return outcomes;
    }

private:
    FileActionExecutor m_executor;
};

// One executor per session, fixed to the approved mode. The rollback operations are read from that
// same executor, so rollbackFor must be asked of the session that ran the call; another session
// does not know its id.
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
        // The map is held in a local because the iterator below points into it. An id without an
        // operation gives nullopt, and a found one is copied out before the map goes away.
        const QMap<QString, RollbackOperation> operations = m_executor.rollbackOperations();
        const auto it = operations.constFind(callId);
        return it == operations.constEnd() ? std::nullopt : std::optional(*it);
    }

private:
    OrvToolExecutor m_executor;
};

class NativeTools final : public NativeToolRunning {
public:
    NativeTools(RollbackStore &rollback, RecursiveInventoryStore *inventory, BrowserPaneControl *browserPanes,
                const EditorAIBridge *editors)
        : m_rollback(rollback), m_inventory(inventory), m_browserPanes(browserPanes), m_editors(editors)
    {
    }
    // Each call builds a fresh executor, so sessions share the stores but not their rollback
    // lookups. The environment carries plain pointers to those stores, which must stay alive as
    // long as the session, even if this object is gone by then.
    std::unique_ptr<NativeToolSession> openApproved(const QString &folder, int maxOutputChars) override
    {
        OrvToolEnvironment environment;
        environment.rollbackStore = &m_rollback;
        environment.inventoryStore = m_inventory;
        environment.browserPanes = m_browserPanes;
        environment.editors = m_editors;
        return std::make_unique<ApprovedToolSession>(folder, std::move(environment), maxOutputChars);
    }

private:
    RollbackStore &m_rollback;
    RecursiveInventoryStore *m_inventory;
    BrowserPaneControl *m_browserPanes;
    const EditorAIBridge *m_editors;
};

// Turns the manager's callback-style call into one that blocks the calling worker until the answer
// is there.
class MCPCalls final : public MCPToolRunning {
public:
    explicit MCPCalls(MCPManager &manager) : m_manager(&manager) {}
    MCPCallOutcome callTool(const MCPToolCall &call, const CancellationToken &cancel) override
    {
        const auto failed = [](const QString &text) { return MCPCallOutcome{text, true}; };
        MCPManager *manager = m_manager.data();
        if (!manager)
            return failed(QStringLiteral("Erro: o gerenciador MCP foi encerrado."));
        // The call below is queued to the manager's thread and runs when that thread returns to
        // its event loop. Waiting on that very thread would hold the loop up, and the answer could
        // not come.
        if (QThread::currentThread() == manager->thread())
            return failed(QStringLiteral("Erro: a chamada MCP não pode esperar na própria thread do gerenciador."));
        // Shared between this function and the queued callback: after a cancel this function
        // returns first, and a late answer still needs a promise to write to.
        auto promise = std::make_shared<std::promise<MCPCallOutcome>>();
        std::future<MCPCallOutcome> answer = promise->get_future();
        QPointer<MCPManager> guarded(manager);
        QMetaObject::invokeMethod(
            manager,
            [guarded, call, promise] {
                if (!guarded)
                    return;
                // Runs on the manager's thread. The callback may fire only once per call, since a
                // second set_value on the same promise throws.
                guarded->callTool(call, [promise](const MCPToolResult &result) {
                    promise->set_value({result.content, result.isError});
                });
            },
            Qt::QueuedConnection);
        // A dropped call (the manager went away) breaks the promise.
        while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            // The wait is cut into slices of 50 ms so that a cancel is noticed after about one
            // slice. The queued call is not withdrawn: it may still run, and its answer is then
            // read by nobody.
            if (cancel.isCancelled())
                return failed(QStringLiteral("Cancelado pelo usuário"));
        }
        try {
            return answer.get();
        } catch (const std::future_error &) {
            return failed(QStringLiteral("Erro: o gerenciador MCP foi encerrado."));
        }
    }

private:
    QPointer<MCPManager> m_manager;
};

class Memories final : public MemoryUpdating {
public:
    explicit Memories(MemoryStore &store) : m_store(store) {}
    int applyUpdates(const QList<MemoryUpdate> &updates) override
    {
        // The store hands a call from another thread over to its own and waits.
        return m_store.applyUpdates(updates);
    }

private:
    MemoryStore &m_store;
};

// A plan's skill goes to the store like one saved in the settings; a failed write is
// logged and shown by the store.
class Skills final : public SkillStoring {
public:
    explicit Skills(SkillStore &store) : m_store(store) {}
    // Only whether the store returned a value is passed on; the value itself is dropped.
    bool add(const Skill &skill) override { return m_store.add(skill).has_value(); }

private:
    SkillStore &m_store;
};

// Only computes plans and holds no state, so one instance can serve all callers. A planner's error
// text is handed on unchanged.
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
        // The names differ between the two plans: the flattener's empty directories become the
        // folders to remove, and its count of atomic packages becomes the kept packages.
        out.foldersToRemove = plan->emptyDirectories;
        out.collisionCount = plan->collisionCount;
        out.keptPackages = plan->atomicPackageCount;
        return out;
    }
};

} // namespace

// The returned pointer owns the adapter and its executor, not the log, the rollback store or the
// notices. The services are filled by position; the third one stays null, and the document reader
// is passed as a function pointer.
std::shared_ptr<FileActionRunning> fileActions(ExecutionLogStore &log, RollbackStore &rollback, ToolNotices *notices)
{
    return std::make_shared<FileActions>(
        FileActionExecutor::Services{log, rollback, nullptr, notices, &DocumentTextExtractor::readText});
}

std::shared_ptr<NativeToolRunning> nativeTools(RollbackStore &rollback, RecursiveInventoryStore *inventory,
                                               BrowserPaneControl *browserPanes, const EditorAIBridge *editors)
{
    return std::make_shared<NativeTools>(rollback, inventory, browserPanes, editors);
}

std::shared_ptr<MCPToolRunning> mcpCalls(MCPManager &manager)
{
    return std::make_shared<MCPCalls>(manager);
}

std::shared_ptr<MemoryUpdating> memories(MemoryStore &store)
{
    return std::make_shared<Memories>(store);
}

std::shared_ptr<SkillStoring> skills(SkillStore &store)
{
    return std::make_shared<Skills>(store);
}

const FolderPlanning &folderPlanning()
{
    // Built on the first call, which C++ makes thread-safe for a local static, and kept until the
    // program ends, so callers may hold the reference.
    static const Folders folders;
    return folders;
}

} // namespace orv::ToolBackends
