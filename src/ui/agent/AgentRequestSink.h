#pragma once
// Where the agent views hand what the user decides about the active tab's agent: a new
// request (it starts at once or waits in the tab's queue), the approval or dismissal of
// a plan preview, the answer to a dry-run confirmation, stopping the run and the
// session actions on the tab's conversation. AgentRunSink implements it over the run
// orchestration of the application state; tests put their own in its place. GUI thread.
#include "models/ExecutionPlan.h"
#include "models/FileAttachment.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv {

class AgentRequestSink {
public:
    virtual ~AgentRequestSink() = default;

    // For the active tab: runs the request now when its agent is idle, else queues it.
    virtual void submitOrEnqueue(const QString &request, const QList<FileAttachment> &attachments) = 0;
    // The pending plan preview (of the tab that shows one).
    virtual void approvePreview() = 0;
    virtual void dismissPreview() = 0;
    // Stops the active tab's run.
    virtual void cancel() = 0;
    // The plan whose dry run waits for the user (shown while the dry-run flag of the
    // panels is set), and the answer to it.
    virtual std::optional<ExecutionPlan> pendingDryRunPlan() const = 0;
    virtual void approveDryRun() = 0;
    virtual void cancelDryRun() = 0;
    // Summarises the active tab's conversation; only while canSummarize().
    virtual void summarizeConversation() = 0;
    // The agent is idle, the queue empty and the tab has conversation turns.
    virtual bool canSummarize() const = 0;
    // The Markdown report of the active tab's run, as the copy buttons put it on the
    // clipboard.
    virtual QString runReportMarkdown() const = 0;
};

} // namespace orv
