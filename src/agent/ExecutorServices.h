#pragma once
// What an agent run calls outside itself, one small interface per kind of action, so
// that each backend is wired in one place (ExecutorServices::application()). Without a
// backend (this build has no skill store yet)
// every action of its kind fails with a text that says so, so a plan never reports
// success for work that did not happen.
//
// Every call is made from the run's worker thread; a backend that needs the GUI
// thread (the MCP manager) hops there itself and blocks the
// worker until it has the answer.
#include "agent/ExecutorRecords.h"
#include "ai/tools/OrvToolCall.h"
#include "ai/tools/OrvToolResult.h"
#include "models/AgentPlan.h"
#include "models/CommandOutput.h"
#include "models/ExecutionStep.h"
#include "models/Skill.h"
#include "platform/Cancellation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class CrashLog;
class ExecutionLogStore;
class MCPManager;
class MemoryStore;
class RecursiveInventoryStore;
class BrowserPaneControl;
class RollbackStore;
class SessionLogger;
class SessionSecretValues;
class SkillStore;
class SudoManager;
class ToolNotices;
struct EditorAIBridge;
struct ConversationTurn;

// The outcome of one git or file action.
struct ActionOutcome {
    bool success = false;
    QString message; // for the user
    // What the action asks the application to do once it has succeeded.
    std::optional<AgentActionRequest> request;
};

// Where and under which step the file-action backend logs an action.
struct ActionRecorder {
    QUuid sessionId;
    std::optional<QString> tabId;
    std::optional<QString> userPrompt;
    std::optional<QUuid> stepId;
};

class GitActionRunning {
public:
    virtual ~GitActionRunning() = default;
    // One outcome per action, in order; an empty list means no result.
    virtual QList<ActionOutcome> execute(const QList<GitAction> &actions, const QString &repository,
                                         const CancellationToken &cancel) = 0;
};

class FileActionRunning {
public:
    virtual ~FileActionRunning() = default;
    // One outcome per action, in order, each logged in the execution log under the
    // recorder's step; an empty list means no result.
    virtual QList<ActionOutcome> execute(const QList<FileAction> &actions, const QString &directory,
                                         const ActionRecorder &recorder, const CancellationToken &cancel) = 0;
};

// One approved batch of native tool calls, run one after another in one folder.
class NativeToolSession {
public:
    virtual ~NativeToolSession() = default;
    virtual OrvToolResult execute(const OrvToolCall &call, const CancellationToken &cancel) = 0;
    // The undo of what the call with this id wrote, when it wrote something.
    virtual std::optional<RollbackOperation> rollbackFor(const QString &callId) const = 0;
};

class NativeToolRunning {
public:
    virtual ~NativeToolRunning() = default;
    // A session that may run every tool of the catalogue.
    virtual std::unique_ptr<NativeToolSession> openApproved(const QString &workingDirectory, int maxOutputChars) = 0;
};

// The outcome of one MCP tool call.
struct MCPCallOutcome {
    QString content;
    bool isError = false;
};

class MCPToolRunning {
public:
    virtual ~MCPToolRunning() = default;
    virtual MCPCallOutcome callTool(const MCPToolCall &call, const CancellationToken &cancel) = 0;
};

class MemoryUpdating {
public:
    virtual ~MemoryUpdating() = default;
    // How many updates were applied.
    virtual int applyUpdates(const QList<MemoryUpdate> &updates) = 0;
};

class SkillStoring {
public:
    virtual ~SkillStoring() = default;
    // Called on the GUI thread. False when the skill could not be stored.
    virtual bool add(const Skill &skill) = 0;
};

// Whether a WhatsApp send asked for earlier is still pending; asked on the GUI thread.
using PendingDeliveryCheck = std::function<bool(const QString &userMessage, const QList<ConversationTurn> &priorTurns,
                                                const QString &contextExtra)>;

// The rich output read from a command's output (JSON, percentages, key and value
// lines, columns, plain lines), or none.
using RichOutputReader = std::function<std::optional<RichOutput>(const QString &output)>;

// The background command runner: the line, its folder, a time-out in seconds (none
// for the runner's default), the sudo password (reaches sudo only), the callback of
// an input prompt, the run's cancellation.
using CommandRunner = std::function<CommandOutput(
    const QString &command, const std::optional<QString> &workingDirectory, std::optional<double> timeoutSeconds,
    const std::optional<QString> &sudoPassword, const std::function<void(const QString &)> &onInputPrompt,
    const CancellationToken &cancel)>;

struct ExecutorServices {
    SessionLogger *logger = nullptr;
    CrashLog *crashLog = nullptr;
    ExecutionLogStore *executionLog = nullptr; // none: nothing is written to the timeline
    SudoManager *sudo = nullptr;               // none: no saved password, nothing stored
    CommandRunner runCommand;
    // The values the run's shell lines gave secret-named variables, masked in every line
    // a run shows, logs or sends back; none: the redactor's patterns alone.
    const SessionSecretValues *sessionSecrets = nullptr;

    std::shared_ptr<GitActionRunning> git;
    std::shared_ptr<FileActionRunning> files;
    std::shared_ptr<NativeToolRunning> nativeTools;
    std::shared_ptr<MCPToolRunning> mcp;
    std::shared_ptr<MemoryUpdating> memory;
    std::shared_ptr<SkillStoring> skills;
    PendingDeliveryCheck pendingWhatsApp; // none: never pending
    RichOutputReader readRichOutput;       // none: nothing is read

    // The pause after a slow-command warning.
    std::chrono::milliseconds slowCommandPause{1500};
    // How long a missing-tool question waits for the user before it skips.
    std::chrono::milliseconds toolInstallWait{90000};

    // The stores and managers the application's backends run over.
    struct Stores {
        SessionLogger &logger;
        CrashLog &crashLog;
        ExecutionLogStore &executionLog;
        RollbackStore &rollback;
        SudoManager &sudo;
        MCPManager &mcp;
        MemoryStore &memory;
        SkillStore *skills = nullptr; // none: a plan's skill creation is not stored
        RecursiveInventoryStore *inventory = nullptr; // none: inventories are not kept
        // Learns from the run's command lines and masks its records; none: the patterns alone.
        SessionSecretValues *sessionSecrets = nullptr;
        BrowserPaneControl *browserPanes = nullptr;  // none: the browser tool finds no pane
        // Called on the GUI thread with the folder after a plan's git step; none: nothing
        // hears of it.
        std::function<void(const QString &repository)> gitRepositoryChanged = {};
        ToolNotices *toolNotices = nullptr;          // none: "openfile" never opens the editor
        const EditorAIBridge *editors = nullptr;     // none: patch_open_editor finds no editor
    };
    // The application's own: its stores, the background runner, and the backends this
    // build has.
    static ExecutorServices application(const Stores &stores);
};

// The texts of the backends this build does not have.
namespace UnavailableBackend {
QString gitText();
QString fileText();
QString nativeToolText();
QString mcpText();
} // namespace UnavailableBackend

} // namespace orv
