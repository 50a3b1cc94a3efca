#pragma once
// The Markdown log of every agent run, one file per run in the logs folder:
// session_<yyyy-MM-dd_HH-mm-ss>.md, with "-2", "-3", ... before ".md" for a later
// run started in the same second. startSession() hands the run its own RunLog, so
// runs that overlap never write into each other's file; the run started last is
// the current one, which typed terminal commands and currentLogText() use.
//
// Every file access happens on one worker thread, in call order; callers never
// wait, except currentLogText(), which waits for the writes queued before it.
// File errors are ignored: logging never interrupts a run. Every text passes the
// secret redactor before it is written.
#include "models/RiskLevel.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

struct AgentPlan;
struct CommandOutput;

namespace detail {
class LogWorker;
struct RunFile;
} // namespace detail

// The log of one run. Methods may be called from any thread.
class RunLog {
public:
    ~RunLog();
    RunLog(const RunLog &) = delete;
    RunLog &operator=(const RunLog &) = delete;

    // With the decided risk of each command (the higher of the classifier's and the
    // plan's), the plan's table and its highest risk show those, not the model's words.
    void logPlan(const AgentPlan &plan, const QList<RiskLevel> &decidedCommandRisks = {});
    // The heading shows index + 1.
    void logStepStart(int index, const QString &command, RiskLevel risk);
    // Only `output` is written; the other arguments are accepted for the callers' sake.
    void logStepResult(int index, const QString &command, const CommandOutput &output, RiskLevel risk);
    void logBlocked(const QString &command, const std::optional<QString> &reason = std::nullopt);
    void logFollowUp(const AgentPlan &plan);
    void logError(const QString &text);
    void logCompletion(const QString &summary);

    // The name of the run's file in the logs folder, once it has been created (waits
    // for the writes queued before); empty when it could not be created.
    QString fileName() const;

private:
    friend class SessionLogger;
    struct Private;
    explicit RunLog(std::unique_ptr<Private> d);
    void append(const QString &text);
    std::unique_ptr<Private> d;
};

class SessionLogger {
public:
    using Clock = std::function<QDateTime()>;

    // Over AppPaths::baseDirectory() + "/logs".
    static SessionLogger &shared();

    // The folder is created (0700) on the worker. `clock` gives the local time of
    // file names and entries; the system clock when empty.
    explicit SessionLogger(const QString &logDirectory, Clock clock = {});
    // Finishes every queued write first.
    ~SessionLogger();
    SessionLogger(const SessionLogger &) = delete;
    SessionLogger &operator=(const SessionLogger &) = delete;

    QString logDirectory() const;

    // Opens the log of a new run, which becomes the current one, headed by the
    // request, the provider's display name and the model.
    std::shared_ptr<RunLog> startSession(const QString &userMessage, const QString &provider, const QString &model);

    // A command sent to a shell outside an agent plan; noted in the current run's log,
    // dropped when no run was started yet.
    void logTerminalCommand(const QString &command);

    // The current run's whole log, including every write queued before the call;
    // nothing when no run was started, or the file is unreadable, not UTF-8 or empty.
    std::optional<QString> currentLogText();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
