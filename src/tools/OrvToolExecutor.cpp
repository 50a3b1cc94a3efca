/*
 * Runs one tool call and returns its text, shortened to a limit. execute() first refuses what
 * planning mode does not allow, then puts the run's cancellation token into the Context and lets
 * dispatch() choose the tool by name and fill in defaults for absent arguments. The tools get the
 * working directory, mode, environment and token from that Context, whose helpers resolve paths,
 * check shell commands and apply the directory boundary. The token is shared state of the
 * executor, so calls that overlap on one executor would replace each other's token.
 */
#include "tools/OrvToolExecutor.h"

#include "editor/EditorBuffer.h"
#include "platform/AppPaths.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "platform/PathText.h"
#include "terminal/CommandExecutor.h"
#include "tools/EditorAIBridge.h"
#include "tools/FileActionBoundary.h"
#include "tools/NativeTools.h"
#include "tools/OrvToolRegistry.h"
#include "tools/RecursiveInventory.h"
#include "tools/ToolSafety.h"
#include "utils/RollbackStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace orv {

using namespace NativeTools;
namespace Arg = ToolArguments;

namespace NativeTools {

// A refused command is not started; the refusal text is returned in place of its output, so
// callers need no separate error path.
QString Context::shell(const QString &command) const
{
    if (std::optional<QString> refusal = OrvToolExecutor::refusalIfBlocked(command))
        return *refusal;
    const CommandOutput output = CommandExecutor::run(command, workingDirectory, 30.0, std::nullopt, {}, cancel);
    return output.combinedOutput();
}

// Turns a tool's path argument into the path to use. Apart from the '~user' form this is text work
// only: nothing is looked up on disk, and '..' in an absolute or relative path stays as it is.
QString Context::resolvePath(const QString &path) const
{
    if (path.startsWith(u'/'))
        return path;
    if (path == u"~" || path.startsWith(u"~/"))
        return PathText::expandTilde(path, QDir::homePath());
    if (path.startsWith(u'~')) {
        // "~user/...": that user's home, as the shell would expand it.
        const qsizetype slash = path.indexOf(u'/');
        // For '~ana/docs' the slash is at 4, so three characters from position 1 give 'ana' and
        // the rest is '/docs'. Without a slash the length of -1 takes everything after the tilde.
        const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
        // Assumes that the other home lies beside this user's own: from /home/rui, '../ana' is
        // cleaned to /home/ana.
        const QString home = QDir(QDir::homePath()).filePath(QStringLiteral("../") + user);
        const QString base = QDir::cleanPath(home);
        // If there is no such folder the path comes back untouched, tilde included, and is not
        // joined to the working directory.
        if (QFileInfo(base).isDir())
            return base + (slash < 0 ? QString() : path.mid(slash));
        return path;
    }
    if (path.isEmpty())
        return workingDirectory;
    // The check for a trailing slash avoids a double one, for example when the working directory
    // is '/'.
    return workingDirectory.endsWith(u'/') ? QString(workingDirectory + path) : QString(workingDirectory + u'/' + path);
}

QString Context::scratchDirectory() const
{
    // A folder set in the environment wins over the default. execute() measures write_file against
    // this same folder in planning mode.
    if (!environment.scratchDirectory.isEmpty())
        return environment.scratchDirectory;
    return AppPaths::baseDirectory() + QStringLiteral("/scratch");
}

std::optional<QString> Context::boundaryViolation(const QString &path) const
{
    // The boundary applies in the runtimeApproved mode only. No value means that there is no
    // objection to the path.
    if (mode != OrvToolExecutionMode::runtimeApproved)
        return std::nullopt;
    return FileActionBoundary(workingDirectory).violation(path);
}

QString Context::systemPath(const QString &absolute) const
{
    // Lets system files be read below another root: with the root '/srv/r', '/proc/stat' becomes
    // '/srv/r/proc/stat'. cleanPath() removes the double slash that the joining leaves.
    const QString root = environment.systemRoot;
    if (root.isEmpty() || root == u"/")
        return absolute;
    return QDir::cleanPath(root + u'/' + absolute);
}

RollbackStore *Context::rollbackStore() const
{
    return environment.rollbackStore;
}

RecursiveInventoryStore *Context::inventoryStore() const
{
    return environment.inventoryStore;
}

// Runs the work on the GUI thread and waits for it. True means that it ran to its end; false means
// that the run was cancelled before the work began, so it had no effect.
bool runOnGuiThread(const std::function<void()> &work, const CancellationToken &cancel)
{
    QCoreApplication *app = QCoreApplication::instance();
    // On the GUI thread itself the work has to be called directly: waiting here for a queued call
    // would block the very event loop that should run it. Without an application there is no loop
    // to post to.
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    // Posted, not a blocking call: the caller stops waiting when its run is cancelled,
    // and a hop that has not started by then never starts (its captures are gone).
    enum class Stage { waiting, running, done, abandoned };
    struct Hop {
        std::mutex lock;
        std::condition_variable ended;
        Stage stage = Stage::waiting;
    };
    // Shared between the caller and the queued call, because after a cancelled wait the call can
    // still be delivered when this function has long returned.
    auto hop = std::make_shared<Hop>();
    // The work is captured by reference, which holds only because the caller stays in the loop
    // below until the stage is done or abandoned.
    QMetaObject::invokeMethod(
        app,
        [hop, &work] {
            {
                // The stage is checked and changed under the lock, so either the work starts or
                // the caller gives up, never both. In the abandoned case the call returns without
                // touching the work, which may no longer exist.
                std::lock_guard guard(hop->lock);
                if (hop->stage == Stage::abandoned)
                    return;
                hop->stage = Stage::running;
            }
            // The lock is not held during the work, so the waiting thread can keep waking up and
            // checking the stage meanwhile.
            work();
            std::lock_guard guard(hop->lock);
            hop->stage = Stage::done;
            hop->ended.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock guard(hop->lock);
    while (hop->stage != Stage::done) {
        // Cancelling does not signal this condition, so the wait wakes at least about every 50 ms
        // to look at the token.
        hop->ended.wait_for(guard, std::chrono::milliseconds(50));
        // Once the work is running, cancelling no longer ends the wait: the work uses variables of
        // the caller, which must stay in place until it has finished.
        if (hop->stage == Stage::waiting && cancel.isCancelled()) {
            hop->stage = Stage::abandoned;
            return false;
        }
    }
    return true;
}

QString percentEncodedQuery(const QString &text)
{
    // The listed characters are kept as they are and the others outside letters and digits are
    // encoded: 'a b&c' becomes 'a%20b&c', and '#' becomes '%23'.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("-._~!$&'()*+,;=:@/?")));
}

} // namespace NativeTools

namespace {

const QString kReadOnlyRefusal = QStringLiteral(
    "Ferramenta bloqueada no PRE: somente leitura é permitida antes da aprovação (write_file só no diretório scratch).");

// Gives the log the argument names without their values; the content of a write_file call, for
// instance, does not end up there.
QString argumentKeys(const QMap<QString, QString> &arguments)
{
    QStringList quoted;
    for (const QString &key : arguments.keys()) // QMap keeps them ascending
        quoted.append(u'"' + key + u'"');
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

bool isInside(const QString &path, const QString &folder)
{
    const QString p = ToolSafety::canonical(path.trimmed());
    const QString f = ToolSafety::canonical(folder);
    // A blank path is never inside, whatever its canonical form would be.
    if (p.isEmpty() || path.trimmed().isEmpty())
        return false;
    // The folder itself counts as inside. The slash added to it makes the comparison stop at a
    // whole name, so '/a/scratch2' is not taken to be inside '/a/scratch'.
    return p == f || p.startsWith(f.endsWith(u'/') ? f : f + u'/');
}

QString bounded(const QString &content, int maxChars)
{
    // Counts characters as a reader sees them, so that the cut does not split an emoji or an
    // accented letter built from several code units.
    const qsizetype length = Graphemes::count(content);
    if (length <= maxChars)
        return content;
    // Keeps the beginning and the end and drops the middle. With a limit of 5 and 12 characters,
    // half is 2: the first two and last two remain, and the marker names the full 12. The marker
    // comes on top of the limit.
    const int half = maxChars / 2;
    return Graphemes::prefix(content, half) + QStringLiteral("\n...[truncado ") + QString::number(length)
        + QStringLiteral(" chars]...\n") + Graphemes::suffix(content, half);
}

Answer patchOpenEditor(Context &c, const Args &args)
{
    const std::optional<QString> path = Arg::optional(args, QStringLiteral("path"));
    const QString find = Arg::text(args, QStringLiteral("find"));
    const QString replace = Arg::text(args, QStringLiteral("replace"));
    const QString occurrence = Arg::text(args, QStringLiteral("occurrence"), QStringLiteral("first")).toLower();
    const bool regex = Arg::isTrue(args, QStringLiteral("regex"));
    const bool caseSensitive = Arg::isNotFalse(args, QStringLiteral("case_sensitive"));
    if (find.isEmpty())
        return Answer::ok(QStringLiteral("Erro: parâmetro 'find' não pode ser vazio."));
    // Without a path this stays empty, and the choice of editor is left to the resolver.
    std::optional<QString> resolved;
    if (path)
        resolved = c.resolvePath(*path);

    const QString noMatch = QStringLiteral("Nenhuma ocorrência de \"") + find + QStringLiteral("\" encontrada.");
    // Preset for the case where the GUI call is cancelled before it starts; otherwise the work
    // overwrites it. This is why the result of runOnGuiThread() is not needed.
    QString answer = QStringLiteral("Cancelado pelo usuário");
    // The editor lookup and the edit both happen on the GUI thread, in one piece. Capturing by
    // reference is allowed because runOnGuiThread() does not return while the work is running.
    runOnGuiThread([&] {
        const EditorAIBridge *editors = c.environment.editors;
        const std::shared_ptr<EditorBuffer> buffer =
            editors && editors->bufferResolver ? editors->bufferResolver(resolved) : nullptr;
        if (!buffer) {
            answer = QStringLiteral("Nenhum editor de texto aberto para edição. Abra um arquivo via aba editor primeiro.");
            return;
        }
        if (occurrence == u"first") {
            const auto range = buffer->replaceFirst(find, replace, regex, caseSensitive, buffer->undoStack());
            answer = range ? QStringLiteral("Substituída 1 ocorrência (range: ") + QString::number(range->location)
                                 + QStringLiteral("..") + QString::number(range->end())
                                 + QStringLiteral(").")
                           : noMatch;
        } else if (occurrence == u"all") {
            // A count below 1 gives the same message as a failed single replacement.
            const int count = buffer->replaceAll(find, replace, regex, caseSensitive, buffer->undoStack());
            answer = count >= 1 ? QString::number(count) + QStringLiteral(" ocorrência(s) substituída(s).") : noMatch;
        } else {
            answer = QStringLiteral("Valor de 'occurrence' inválido. Use 'first' ou 'all'.");
        }
    }, c.cancel);
    return Answer::ok(answer);
}

// Matches the name exactly and hands over the arguments. The fallbacks written here decide what an
// incomplete call does: calendar_events without an action lists today, and manage_reminders lists
// the pending ones.
Answer dispatch(Context &c, const OrvToolCall &call)
{
    const Args &a = call.arguments;
    const QString &n = call.name;
    auto opt = [&](const char *key) { return Arg::optional(a, QString::fromLatin1(key)); };
    auto text = [&](const char *key, const QString &fallback = {}) {
        return Arg::text(a, QString::fromLatin1(key), fallback);
    };
    auto isTrue = [&](const char *key) { return Arg::isTrue(a, QString::fromLatin1(key)); };
    auto notFalse = [&](const char *key) { return Arg::isNotFalse(a, QString::fromLatin1(key)); };
    auto s = [](const char *v) { return QString::fromUtf8(v); };

    if (n == u"get_system_info")
        return getSystemInfo(c, opt("sections"));
    if (n == u"get_disk_usage")
        return getDiskUsage(c, opt("path"));
    if (n == u"get_process_list")
        return getProcessList(c, opt("sort_by"), opt("limit"));
    if (n == u"get_network_info")
        return getNetworkInfo(c, isTrue("check_connectivity"));
    if (n == u"get_battery_status")
        return getBatteryStatus(c);
    if (n == u"read_file")
        return readFile(c, text("path"), Arg::integer(a, s("max_lines"), 100));
    if (n == u"write_file")
        return writeFile(c, call.id, text("path"), text("content"), isTrue("append"));
    if (n == u"list_directory")
        return listDirectory(c, opt("path"), isTrue("show_hidden"), opt("sort_by"));
    if (n == u"inventory_directory")
        return inventoryDirectory(c, a);
    if (n == u"search_files")
        return searchFiles(c, text("pattern", s("*")), opt("path"), opt("max_depth"));
    if (n == u"search_content")
        return searchContent(c, text("pattern"), opt("path"), opt("file_pattern"), notFalse("case_sensitive"));
    if (n == u"patch_open_editor")
        return patchOpenEditor(c, a);
    if (n == u"execute_command")
        return executeCommand(c, text("command"), opt("working_directory"), opt("timeout"));
    if (n == u"kill_process")
        return killProcess(c, text("target"), opt("signal"));
    if (n == u"manage_packages")
        return managePackages(c, text("action", s("list")), opt("package_name"));
    if (n == u"open_application")
        return openApplication(c, text("name"));
    // Nothing is opened here. The answer is a marker followed by the URL, left for whoever
    // receives the result to act on.
    if (n == u"open_url")
        return Answer::ok(QStringLiteral("__OPEN_URL__:") + text("url"));
    if (n == u"get_clipboard")
        return getClipboard(c);
    if (n == u"set_clipboard")
        return setClipboard(c, text("content"));
    if (n == u"git_info")
        return gitInfo(c, text("action", s("status")), opt("path"), opt("limit"));
    if (n == u"docker_info")
        return dockerInfo(c, text("action", s("containers")), isTrue("all"));
    if (n == u"send_notification")
        return sendNotification(c, text("title", s("OrvOperator")), text("message"), opt("subtitle"), notFalse("sound"));
    if (n == u"control_music")
        return controlMusic(c, text("action", s("status")), opt("query"), text("app", s("spotify")));
    if (n == u"browser_control")
        return browserControl(c, text("action", s("list_tabs")), opt("url"), opt("query"), opt("tab_index"),
                              text("browser", s("chrome")));
    if (n == u"manage_defaults")
        return manageDefaults(c, text("action"), text("domain"), opt("key"), opt("value"), opt("value_type"));
    if (n == u"send_email")
        return sendEmail(c, a);
    if (n == u"calendar_events")
        return calendarEvents(c, text("action", s("list_today")), opt("title"), opt("start_date"), opt("end_date"),
                              opt("calendar_name"), opt("location"), opt("notes"));
    if (n == u"manage_reminders")
        return manageReminders(c, text("action", s("list")), opt("title"), opt("due_date"), opt("list_name"),
                               opt("reminder_index"), opt("notes"));
    if (n == u"search_contacts")
        return searchContacts(c, text("query"), Arg::integer(a, s("limit"), 10));
    // What only macOS has; these are not offered to the model either.
    if (const QString reason = OrvToolRegistry::unavailableReason(n); !reason.isEmpty())
        return Answer::unavailable(n, reason);
    // Left for names that match no tool and for which the registry gives no reason. It is an
    // ordinary text answer, so the model can read it and go on.
    return Answer::ok(QStringLiteral("Ferramenta '") + n + QStringLiteral("' não reconhecida"));
}

} // namespace

// Deriving from Context lets execute() pass the private data directly to dispatch() and the tools.
struct OrvToolExecutor::Private : Context {};

OrvToolExecutor::OrvToolExecutor(QString workingDirectory, OrvToolExecutionMode mode, OrvToolEnvironment environment,
                                 int maxOutputChars)
    : d(std::make_unique<Private>())
{
    d->workingDirectory = std::move(workingDirectory);
    d->mode = mode;
    d->environment = std::move(environment);
    // Zero or a negative limit selects the default.
    d->maxOutputChars = maxOutputChars > 0 ? maxOutputChars : kDefaultMaxOutputChars;
}

OrvToolExecutor::~OrvToolExecutor() = default;

// Being in this set only lets a call through to dispatch(). read_emails and read_messages have no
// branch there, so they end in one of its two closing answers.
const QSet<QString> &OrvToolExecutor::readOnlyPlanningTools()
{
    static const QSet<QString> names{
        QStringLiteral("get_system_info"),  QStringLiteral("get_disk_usage"), QStringLiteral("get_process_list"),
        QStringLiteral("get_network_info"), QStringLiteral("get_battery_status"), QStringLiteral("read_file"),
        QStringLiteral("list_directory"),   QStringLiteral("inventory_directory"), QStringLiteral("search_files"),
        QStringLiteral("search_content"),   QStringLiteral("git_info"),       QStringLiteral("docker_info"),
        QStringLiteral("get_clipboard"),    QStringLiteral("read_emails"),    QStringLiteral("read_messages"),
        QStringLiteral("search_contacts")};
    return names;
}

OrvToolResult OrvToolExecutor::execute(const OrvToolCall &call)
{
    // Runs with a fresh token that nobody else holds, so this form cannot be cancelled from
    // outside.
    return execute(call, CancellationToken());
}

OrvToolResult OrvToolExecutor::execute(const OrvToolCall &call, const CancellationToken &cancel)
{
    if (d->mode == OrvToolExecutionMode::readOnlyPlanning && !readOnlyPlanningTools().contains(call.name)) {
        // The one exception to the read-only rule. The path is resolved before the test, so a
        // relative one is judged from the working directory, and an absent one as the working
        // directory itself.
        const bool scratchWrite = call.name == u"write_file"
            && isInside(d->resolvePath(call.arguments.value(QStringLiteral("path"))), d->scratchDirectory());
        // The refusal is marked as an error and returned before the log entry and before any tool
        // code runs.
        if (!scratchWrite)
            return OrvToolResult{call.id, call.name, kReadOnlyRefusal, true};
    }
    qCInfo(OrvLog::ai, "Executing tool: %s, argument keys: %s", qUtf8Printable(call.name),
           qUtf8Printable(argumentKeys(call.arguments)));
    // The tools and Context::shell() read the token from here, so it has to be set before
    // dispatch().
    d->cancel = cancel;
    const Answer answer = dispatch(*d, call);
    // Put back to an empty token, or a later direct call of shell() would still see the
    // cancellation of this run.
    d->cancel = CancellationToken();
    return OrvToolResult{call.id, call.name, bounded(answer.text, d->maxOutputChars), answer.isError};
}

QString OrvToolExecutor::shell(const QString &command) const
{
    return d->shell(command);
}

QString OrvToolExecutor::resolvePath(const QString &path) const
{
    return d->resolvePath(path);
}

std::optional<QString> OrvToolExecutor::refusalIfBlocked(const QString &command)
{
    // No value means that the command is not blocked. Being static, this can be asked without an
    // executor, as Context::shell() does.
    if (!ToolSafety::isBlocked(command))
        return std::nullopt;
    qCWarning(OrvLog::safety, "Tool bloqueada pelo guard: %s", qUtf8Printable(command));
    return QStringLiteral(
        "BLOQUEADO: This command is blocked for safety. It could cause irreversible damage to your system.");
}

QString OrvToolExecutor::workingDirectory() const
{
    return d->workingDirectory;
}

OrvToolExecutionMode OrvToolExecutor::mode() const
{
    return d->mode;
}

// Returns a copy, so operations recorded by later calls do not appear in a map fetched earlier.
QMap<QString, RollbackOperation> OrvToolExecutor::rollbackOperations() const
{
    return d->rollbackOperations;
}

} // namespace orv
