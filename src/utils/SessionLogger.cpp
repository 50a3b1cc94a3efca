/*
 * Turns the events of agent runs into Markdown text on the calling thread and hands that text to
 * one background thread that owns the files. Starting a session queues the creation of its file
 * and returns a RunLog bound to it; its log calls, and terminal commands for the current run,
 * queue appends behind that creation. The queue's first-in, first-out order is what makes this
 * work: the folder exists before a file is claimed in it, and a file's path is set before an
 * append reads it. Reads go through the same queue and block the caller until their turn comes.
 */
#include "utils/SessionLogger.h"

#include "models/AgentPlan.h"
#include "models/CommandOutput.h"
#include "platform/AppPaths.h"
#include "platform/Graphemes.h"
#include "safety/SecretRedactor.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace orv {

namespace detail {

// One thread that runs posted tasks in order. Destruction runs what is still queued.
class LogWorker {
public:
    // The thread enters run() at once and uses the members through `this`, which is why the class
    // can be neither copied nor assigned.
    LogWorker() : m_thread([this] { run(); }) {}
    // Blocks until the queue has drained. The queued tasks hold the run's file record but not the
    // worker, so finishing a task cannot release the last owner and make the thread join itself.
    ~LogWorker()
    {
        {
            // Set under the lock so the change cannot fall between the worker's test of its wait
            // condition and its going to sleep; the wake-up would then be lost and join() would
            // hang.
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    LogWorker(const LogWorker &) = delete;
    LogWorker &operator=(const LogWorker &) = delete;

    // Tasks may block on the disk without holding up callers here, since the lock covers only the
    // queue. A task must not wait for another task of the same worker: that one could not start
    // until the first returned.
    void post(std::function<void()> task)
    {
        {
            std::lock_guard guard(m_lock);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
                // Stopping alone does not end the loop. With three tasks queued when the
                // destructor sets the flag, all three still run, and the thread returns on the
                // fourth pass, when the queue is empty.
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // Runs with the lock released, so other threads can go on posting during slow file
            // work.
            task();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once everything above exists
};

// The file of one run. `path` is chosen by the worker when the run starts and only
// read by later tasks on the same worker.
struct RunFile {
    QString path;
};

} // namespace detail

namespace {

// Output limits for one step's entry, applied through Graphemes::prefix, so a cut is meant to fall
// between user-visible characters and not between UTF-16 units.
constexpr qsizetype kStdoutLimit = 5000;
constexpr qsizetype kStderrLimit = 2000;
constexpr int kMaxSameSecondRuns = 1000;
const QString kFence = QStringLiteral("```");

QDateTime nowFrom(const SessionLogger::Clock &clock)
{
    return clock ? clock() : QDateTime::currentDateTime();
}

QString timeText(const SessionLogger::Clock &clock)
{
    return nowFrom(clock).toString(u"HH:mm:ss.zzz");
}

QString ticked(const QString &text)
{
    return u'`' + text + u'`';
}

// Puts text between double quotes on a single line. Backslashes are doubled first; done later,
// that step would double the ones added for quotes and line breaks too. For example, a"b followed
// by a line break becomes "a\"b\n".
QString quoted(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\t', QStringLiteral("\\t"));
    return u'"' + text + u'"';
}

// Gives nothing for absent or empty parameters, else a list such as ["from": "a", "to": "b"]. QMap
// iterates in key order, so equal parameters yield equal text whatever order they were inserted
// in.
QString parameterList(const std::optional<QMap<QString, QString>> &params)
{
    if (!params || params->isEmpty())
        return {};
    QStringList pairs;
    for (auto it = params->cbegin(); it != params->cend(); ++it)
        pairs << quoted(it.key()) + u": " + quoted(it.value());
    return u'[' + pairs.join(u", ") + u']';
}

QString actionBlock(const QString &heading, const QStringList &items)
{
    return u'\n' + heading + u'\n' + items.join(u'\n') + u'\n';
}

// Decided risks are matched to commands by position, so they count only when there is exactly one
// per command. Two risks for three commands are ignored as a whole, and the plan's own values are
// shown instead.
QString planText(const AgentPlan &plan, const QList<RiskLevel> &decided)
{
    const bool hasDecided = decided.size() == plan.commands.size() && !decided.isEmpty();
    RiskLevel maxRisk = plan.maxRiskLevel();
    if (hasDecided) {
        // max_element returns the end iterator for an empty list, which must not be dereferenced;
        // hasDecided rules that case out.
        maxRisk = *std::max_element(decided.cbegin(), decided.cend());
        // `decided` covers commands only. A tool call that ranks above every command therefore has
        // to raise the maximum here, or the heading would understate the plan.
        for (const OrvPlanToolCall &call : plan.orvToolCalls.value_or(QList<OrvPlanToolCall>{}))
            maxRisk = std::max(maxRisk, call.riskLevel());
    }
    QString text = u"\n## Plan: " + plan.title + u"\n**Explanation:** " + plan.explanation + u"\n**Max Risk:** " +
                   label(maxRisk) + u"\n**Commands:** " + QString::number(plan.commands.size()) + u'\n';

    if (plan.fileActions && !plan.fileActions->isEmpty()) {
        QStringList items;
        for (const FileAction &action : *plan.fileActions)
            items << u"- " + ticked(action.type) + u' ' + parameterList(action.params) + u" — " +
                         action.reason.value_or(QString());
        text += actionBlock(QStringLiteral("**File actions:**"), items);
    }
    if (plan.gitActions && !plan.gitActions->isEmpty()) {
        QStringList items;
        for (const GitAction &action : *plan.gitActions)
            items << u"- " + ticked(action.type) + u" — " + action.reason.value_or(QString());
        text += actionBlock(QStringLiteral("**Git actions:**"), items);
    }
    if (plan.mcpToolCalls && !plan.mcpToolCalls->isEmpty()) {
        QStringList items;
        for (const MCPToolCall &call : *plan.mcpToolCalls)
            items << u"- " + ticked(call.server + u'.' + call.tool);
        text += actionBlock(QStringLiteral("**MCP:**"), items);
    }
    if (plan.orvToolCalls && !plan.orvToolCalls->isEmpty()) {
        QStringList items;
        for (const OrvPlanToolCall &call : *plan.orvToolCalls)
            items << u"- " + ticked(call.name);
        text += actionBlock(QStringLiteral("**Tools nativas:**"), items);
    }

    text += u"\n| # | Command | Risk | Reason |\n|---|---------|------|--------|\n";
    QStringList rows;
    for (qsizetype i = 0; i < plan.commands.size(); ++i) {
        const AgentCommand &command = plan.commands[i];
        // Without decided risks the row shows the plan's own expectedRisk text unchanged, while
        // the heading's maximum goes through label(); the two may be worded differently for the
        // same level.
        const QString risk = hasDecided ? toRaw(decided[i]) : command.expectedRisk;
        rows << u"| " + QString::number(i + 1) + u" | " + ticked(command.command) + u" | " + risk + u" | " +
                    command.reason + u" |";
    }
    text += rows.join(u'\n');
    text += u"\n\n**Final Note:** " + plan.finalNote + u"\n\n---\n";
    return text;
}

// The short form for a plan made during a run. A plan without commands is read as the goal having
// been reached. Risks are the plan's own here, as no decided list is passed in.
QString followUpText(const AgentPlan &plan)
{
    QString text = u"\n## Follow-up Plan: " + plan.title + u"\n**Explanation:** " + plan.explanation +
                   u"\n**Commands:** " + QString::number(plan.commands.size()) + u'\n';
    if (plan.commands.isEmpty()) {
        text += u"**Status:** Objective met — no more commands needed.\n";
    } else {
        QStringList lines;
        for (qsizetype i = 0; i < plan.commands.size(); ++i) {
            const AgentCommand &command = plan.commands[i];
            lines << u"- [" + QString::number(i + 1) + u"] " + ticked(command.command) + u" (" +
                         command.expectedRisk + u") — " + command.reason;
        }
        text += lines.join(u'\n');
    }
    text += u"\n\n**Final Note:** " + plan.finalNote + u"\n\n---\n";
    return text;
}

// Run logs hold requests and outputs: only their owner reads them.
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Claims session_<stamp>.md, or the first free "-2", "-3", ... name, by creating it
// with the header. When no file can be created the first name is kept, and later
// appends try to create it again.
QString createRunFile(const QString &directory, const QString &stamp, const QByteArray &header)
{
    // NewOnly makes the open fail when the name exists, so testing and claiming are a single step,
    // even against another process. If two runs already hold the names for a second, the third
    // gets the suffix "-3".
    const QString first = directory + u"/session_" + stamp + u".md";
    for (int n = 1; n <= kMaxSameSecondRuns; ++n) {
        const QString path = n == 1 ? first : directory + u"/session_" + stamp + u'-' + QString::number(n) + u".md";
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile)) {
            file.write(header);
            return path;
        }
        if (!file.exists())
            break; // not a name clash: the folder is missing or not writable
    }
    return first;
}

void appendToRun(detail::LogWorker &worker, const std::shared_ptr<detail::RunFile> &run, const QString &text)
{
    // Requests, commands and outputs carry whatever the user typed or a program
    // printed; credentials in them are masked before they reach the disk.
    worker.post([run, text] {
        // The path is read inside the task, not when it is posted, because the creation task
        // queued earlier may not have set it yet. The file is opened and closed for each append,
        // so no handle stays open between entries, and Append creates a missing file with the
        // private permissions.
        QFile file(run->path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append, kPrivateFile))
            file.write(SecretRedactor::redact(text).text.toUtf8());
    });
}

} // namespace

// RunLog ---------------------------------------------------------------------------

struct RunLog::Private {
    // Shared with the SessionLogger and its other runs. The thread ends when the last of these
    // owners is gone, so a RunLog that outlives its logger can still write.
    std::shared_ptr<detail::LogWorker> worker;
    std::shared_ptr<detail::RunFile> run;
    SessionLogger::Clock clock;
};

RunLog::RunLog(std::unique_ptr<Private> d) : d(std::move(d)) {}

// Defaulted here and not in the header because unique_ptr needs the complete Private type to
// delete it.
RunLog::~RunLog() = default;

QString RunLog::fileName() const
{
    // The task refers to a promise on this stack frame; that holds because get() keeps the frame
    // alive until the value is set. Calling this from the worker thread would deadlock, as the
    // task could not start.
    std::promise<QString> promise;
    std::future<QString> result = promise.get_future();
    d->worker->post([run = d->run, &promise] { promise.set_value(QFileInfo(run->path).fileName()); });
    return result.get();
}

void RunLog::append(const QString &text)
{
    appendToRun(*d->worker, d->run, text);
}

void RunLog::logPlan(const AgentPlan &plan, const QList<RiskLevel> &decidedCommandRisks)
{
    append(planText(plan, decidedCommandRisks));
}

// The time is taken on the calling thread while the text is built, so it tells when the step began
// and not when the worker wrote it. The same goes for the other timed entries.
void RunLog::logStepStart(int index, const QString &command, RiskLevel risk)
{
    append(u"\n### Step " + QString::number(index + 1) + u" — " + ticked(command) + u"\n**Time:** " +
           timeText(d->clock) + u"\n**Risk:** " + label(risk) + u'\n');
}

void RunLog::logStepResult(int, const QString &, const CommandOutput &output, RiskLevel)
{
    // The explicit QString gives both branches of the conditional the same type.
    QString text = u"**Result:** " +
                   (output.succeeded() ? QStringLiteral("SUCCESS")
                                       : QString(u"FAILED (exit " + QString::number(output.exitCode) + u')')) +
                   u"\n**Time:** " + timeText(d->clock) + u"\n\n";
    // The summary counts the whole output while the block holds only its beginning: 12000
    // characters of stdout are announced as 12000, and the first 5000 are shown. This block is
    // written even when stdout is empty.
    text += u"<details>\n<summary>stdout (" + QString::number(Graphemes::count(output.stdoutText)) +
            u" chars)</summary>\n\n" + kFence + u'\n' + Graphemes::prefix(output.stdoutText, kStdoutLimit) + u'\n' +
            kFence + u"\n</details>\n\n";
    if (!output.stderrText.isEmpty())
        text += u"<details>\n<summary>stderr</summary>\n\n" + kFence + u'\n' +
                Graphemes::prefix(output.stderrText, kStderrLimit) + u'\n' + kFence + u"\n</details>";
    text += u"\n\n---\n";
    append(text);
}

// Only a missing reason gets the default text; one that is present but empty is written as it is.
void RunLog::logBlocked(const QString &command, const std::optional<QString> &reason)
{
    append(u"\n### BLOCKED — " + ticked(command) + u"\n**Time:** " + timeText(d->clock) + u"\n**Reason:** " +
           reason.value_or(QStringLiteral("Safety policy")) + u"\n\n---\n");
}

void RunLog::logFollowUp(const AgentPlan &plan)
{
    append(followUpText(plan));
}

void RunLog::logError(const QString &text)
{
    append(u"\n## ERROR\n**Time:** " + timeText(d->clock) + u"\n**Error:** " + text + u"\n\n---\n");
}

// The end mark is only text. Nothing is closed and the run stays current, so a terminal command
// typed afterwards is still appended below it.
void RunLog::logCompletion(const QString &summary)
{
    append(u"\n## Session Complete\n**Time:** " + timeText(d->clock) + u"\n\n### Summary\n" + summary +
           u"\n\n---\n*End of session log*\n");
}

// SessionLogger --------------------------------------------------------------------

struct SessionLogger::Private {
    QString directory;
    Clock clock;
    std::shared_ptr<detail::LogWorker> worker = std::make_shared<detail::LogWorker>();
    std::mutex lock; // guards `current`
    std::shared_ptr<detail::RunFile> current;
};

SessionLogger &SessionLogger::shared()
{
    // Built on first use, with initialization that the language makes thread-safe, and destroyed
    // at program exit.
    static SessionLogger instance(AppPaths::baseDirectory() + u"/logs");
    return instance;
}

SessionLogger::SessionLogger(const QString &logDirectory, Clock clock) : d(std::make_unique<Private>())
{
    d->directory = logDirectory;
    d->clock = std::move(clock);
    // Posted before any session can start, so the folder task is first in the queue and
    // createRunFile finds the folder in place.
    d->worker->post([directory = logDirectory] { AppPaths::ensurePrivateDirectory(directory); });
}

SessionLogger::~SessionLogger() = default;

QString SessionLogger::logDirectory() const
{
    return d->directory;
}

std::shared_ptr<RunLog> SessionLogger::startSession(const QString &userMessage, const QString &provider,
                                                    const QString &model)
{
    // Read once, so the file name and the Date line agree even if the second changes before the
    // worker runs.
    const QString stamp = nowFrom(d->clock).toString(u"yyyy-MM-dd_HH-mm-ss");
    const QString header = u"# OrvOperator Session Log\n**Date:** " + stamp + u"\n**Provider:** " + provider +
                           u"\n**Model:** " + model + u"\n**User Request:** " + userMessage + u"\n\n---\n";
    auto run = std::make_shared<detail::RunFile>();
    d->worker->post([run, directory = d->directory, stamp, header] {
        run->path = createRunFile(directory, stamp, SecretRedactor::redact(header).text.toUtf8());
    });
    {
        // Published only after the creation task is queued. In the reverse order, a terminal
        // command from another thread could queue its append first and find the path still empty.
        std::lock_guard guard(d->lock);
        d->current = run;
    }
    // The constructor is private, which make_shared could not reach; as a friend, this class can
    // call new itself.
    return std::shared_ptr<RunLog>(new RunLog(std::make_unique<RunLog::Private>(d->worker, run, d->clock)));
}

void SessionLogger::logTerminalCommand(const QString &command)
{
    std::shared_ptr<detail::RunFile> run;
    {
        // The lock is held just long enough to copy the pointer. If a new run starts right after,
        // this command still goes to the run picked here, whose file record the copy keeps alive.
        std::lock_guard guard(d->lock);
        run = d->current;
    }
    if (!run)
        return;
    appendToRun(*d->worker, run, u"\n> **[" + timeText(d->clock) + u"] Terminal:** " + ticked(command) + u'\n');
}

std::optional<QString> SessionLogger::currentLogText()
{
    std::shared_ptr<detail::RunFile> run;
    {
        std::lock_guard guard(d->lock);
        run = d->current;
    }
    if (!run)
        return std::nullopt;
    // As in fileName(), the promise lives on this frame and the worker must not be the caller.
    std::promise<std::optional<QString>> promise;
    std::future<std::optional<QString>> result = promise.get_future();
    d->worker->post([run, &promise] {
        std::optional<QString> text;
        QFile file(run->path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            QStringDecoder decoder(QStringDecoder::Utf8);
            // The conversion to QString is what performs the decoding, so hasError() has a meaning
            // only after it. Invalid bytes then yield no text at all, where a plain fromUtf8 would
            // put replacement characters in.
            QString decoded = decoder(bytes);
            if (!decoder.hasError() && !decoded.isEmpty())
                text = std::move(decoded);
        }
        // Reached whether or not the file could be read; a path that skipped it would leave the
        // caller waiting forever.
        promise.set_value(std::move(text));
    });
    return result.get();
}

} // namespace orv
