#pragma once
// Runs native tool calls, one at a time, and turns each into an OrvToolResult: the
// read-only gate before approval, the log line, the dispatch by name, errors as
// results and the bound on the size of what goes back to the model.
//
// Blocking: call it from a worker thread (the agent's run, the router's tool loop).
// Child programs run through the background command runner; the editor tool and the
// clipboard are posted to the GUI thread and waited for until the call is cancelled,
// never with a blocking call that a busy or quitting GUI thread could hold. One executor serves one run or one
// tool-calling request and is used by one thread at a time.
#include "ai/ToolCallExecuting.h"
#include "models/ExecutionStep.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace orv {

class BrowserPaneControl;
struct EditorAIBridge;
class RollbackStore;
class RecursiveInventoryStore;

enum class OrvToolExecutionMode {
    readOnlyPlanning, // before approval: the read-only tools, write_file only into the scratch folder
    runtimeApproved,  // after approval: every tool, changes inside the plan's boundary
};

// What the executor reaches outside itself; tests point these at their own.
struct OrvToolEnvironment {
    // Where write_file may write before approval; empty: <base>/scratch.
    QString scratchDirectory;
    // The root under which /proc, /sys and /etc are read; "/" in use.
    QString systemRoot = QStringLiteral("/");
    // The address the connectivity check pings.
    QString connectivityProbe = QStringLiteral("1.1.1.1");
    // Where write_file keeps its undo; none: write_file refuses, having no undo.
    RollbackStore *rollbackStore = nullptr;
    // Where inventories are kept for later questions; none: they are answered, not kept.
    RecursiveInventoryStore *inventoryStore = nullptr;
    // The application's browser panes; none: browser_control finds no pane open.
    BrowserPaneControl *browserPanes = nullptr;
    // The application's open editor buffers; none: patch_open_editor finds no editor open.
    const EditorAIBridge *editors = nullptr;
    // The D-Bus bus of the desktop services (the organiser tools); empty: the session bus.
    QString sessionBusAddress;
    // How long send_email waits for the mail program to take the draft before it
    // leaves it open and answers.
    int mailClientWaitMs = 8000;
};

class OrvToolExecutor final : public ToolCallExecuting {
public:
    static constexpr int kDefaultMaxOutputChars = 4000;

    OrvToolExecutor(QString workingDirectory, OrvToolExecutionMode mode, OrvToolEnvironment environment = {},
                    int maxOutputChars = kDefaultMaxOutputChars);
    ~OrvToolExecutor() override;

    // Never fails: refusals and errors are results with isError set.
    OrvToolResult execute(const OrvToolCall &call, const CancellationToken &cancel) override;
    OrvToolResult execute(const OrvToolCall &call);

    // A command line through the background runner in the working folder, 30 s at
    // most; its combined output, or the refusal when the guard blocks it.
    QString shell(const QString &command) const;
    // "/..." unchanged, "~" expanded, anything else appended to the working folder.
    QString resolvePath(const QString &path) const;
    // "BLOQUEADO: ..." for a command the guard blocks; nothing otherwise.
    static std::optional<QString> refusalIfBlocked(const QString &command);

    // The 16 tools that run before approval.
    static const QSet<QString> &readOnlyPlanningTools();

    QString workingDirectory() const;
    OrvToolExecutionMode mode() const;
    // The undo of every write_file of this executor, by call id.
    QMap<QString, RollbackOperation> rollbackOperations() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
