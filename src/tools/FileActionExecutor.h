#pragma once
// Carries out the file actions of an agent plan: every path an action touches passes
// the plan's boundary (its working folder or the home folder), every change is
// written to the execution log as running and then completed (with its undo) or
// failed under one step id, and nothing is ever deleted outright: items go to the
// Trash. Outputs never replace a file unless the action is a write of that file, in
// which case the old content is backed up first.
//
// Blocking: call execute() from a worker thread; the actions run one after another.
// Opening files and revealing them are handed to the desktop without waiting.
#include "models/AgentPlan.h"
#include "platform/Cancellation.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class ExecutionLogStore;
class RollbackStore;
class ToolNotices;

struct FileActionResult {
    FileAction action;  // as received
    bool success = false;
    QString message;    // for the user
    std::optional<QUuid> stepId;
    // openterminal: the folder a new terminal tab should open in. The message is only
    // text; nothing reads a request out of it.
    std::optional<QString> openTerminalFolder;

    bool operator==(const FileActionResult &) const = default;
};

// Where a run's file actions are logged.
struct FileActionRecorder {
    QUuid sessionId;
    std::optional<QString> tabId;
    std::optional<QString> userPrompt;
    // The planned step this action carries out: its log entries replace it in place.
    std::optional<QUuid> stepId;
};

// How the opening actions reach the desktop; called on the executor's thread.
class FileActionDesktop {
public:
    virtual ~FileActionDesktop() = default;
    // Whether the application's own editor shows this file.
    virtual bool opensInEditor(const QString &path) const = 0;
    virtual void openInEditor(const QString &path) = 0;
    virtual void openWithDefaultApplication(const QString &path) = 0;
    // Shows the item selected in the file manager.
    virtual void reveal(const QString &path) = 0;
};

class FileActionExecutor {
public:
    struct Services {
        ExecutionLogStore &log;
        RollbackStore &rollback;
        FileActionDesktop *desktop = nullptr; // null: xdg-open, the FileManager1 service, `notices`
        // Where "openfile" asks the application's editor for a text file; none (or no
        // editor listening): the default application opens it.
        ToolNotices *notices = nullptr;
        // The Markdown text of a document (PDF, office formats); the error is for the
        // user. Unset: the document actions report that extraction is not available.
        std::function<std::expected<QString, QString>(const QString &path)> extractDocumentText;
    };

    explicit FileActionExecutor(Services services);
    ~FileActionExecutor();

    // One result per action, in order; a failed or refused action never stops the rest.
    QList<FileActionResult> execute(const QList<FileAction> &actions, const QString &directory,
                                    const std::optional<FileActionRecorder> &recorder,
                                    const CancellationToken &cancel = CancellationToken()) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
