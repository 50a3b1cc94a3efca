/*
 * Looks for marker files in one folder, runs the commands that fit them and turns the answers into
 * findings with a level. A refresh() makes a new token and generation number and hands collect()
 * to a pool thread; the snapshot comes back as a queued call to publish(), which stores it and
 * emits changed(). The generation, token, running flag and latest snapshot have no lock, so they
 * belong to the service's own thread, and the task works on copies. Commands go through the Runner
 * passed in, while marker files and git are read directly, so a substitute Runner does not stand
 * in for those.
 */
#include "tools/ProjectDiagnosticsService.h"

#include "files/ToolRunner.h"
#include "git/GitRunner.h"
#include "models/CommandOutput.h"
#include "platform/Cancellation.h"
#include "platform/ChildEnvironment.h"
#include "platform/LoginShellPath.h"
#include "terminal/CommandExecutor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

using Finding = ProjectDiagnostics::Finding;
using Level = Finding::Level;

// A version file is a line or two; anything bigger is not one.
constexpr qint64 kMaxVersionFileBytes = 1024 * 1024;
constexpr qsizetype kMaxPorts = 40;

// The file's bytes when it is a regular file of at most the cap. Opened without
// blocking, so a FIFO or device planted under the name is never waited on.
std::optional<QByteArray> readSmallRegularFile(const QString &path)
{
    // O_CLOEXEC keeps the descriptor out of child programs that another thread may start
    // meanwhile; O_NOCTTY keeps a terminal device from becoming the controlling one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // Asked of the open descriptor and not of the path, so the file tested is the file read even
    // if the name is replaced in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxVersionFileBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt read() before a byte arrives, and that is retried; another error
        // gives up the whole file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        // The file may grow after fstat(), so the cap is checked again per chunk. A chunk that
        // would pass it is left out, and the bytes gathered before it are returned.
        if (n == 0 || bytes.size() + n > kMaxVersionFileBytes)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

// Strips a set of characters from both ends, not a fixed prefix: with the set "v^~>=< \n",
// ">=v20.1" becomes "20.1". Matches inside the text stay, and a text made up of the set ends
// empty, since the loops stop where start meets end.
QString trimmedOf(QString text, const QString &characters)
{
    qsizetype start = 0, end = text.size();
    while (start < end && characters.contains(text.at(start)))
        ++start;
    while (end > start && characters.contains(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// The first non-empty part between dots, "20.11.1" giving "20". value(0) makes an empty input
// answer an empty string, where at(0) would be out of range.
QString majorOf(const QString &trimmed)
{
    return trimmed.split(u'.', Qt::SkipEmptyParts).value(0);
}

QStringList nonEmptyLines(const QString &text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

Finding finding(const QString &group, const QString &name, const QString &detail, Level level,
                std::optional<QString> expected = std::nullopt, std::optional<QString> found = std::nullopt)
{
    return Finding{group, name, detail, level, std::move(expected), std::move(found)};
}

// The token is looked at first because a cancelled collect() still walks through its remaining
// steps; this way they start no further command.
CommandOutput runInBackground(const QString &command, const std::optional<QString> &workingDirectory,
                              double timeoutSeconds, const CancellationToken &cancel)
{
    if (cancel.isCancelled()) {
        CommandOutput skipped;
        skipped.command = command;
        return skipped;
    }
    return CommandExecutor::run(command, workingDirectory, timeoutSeconds, std::nullopt, {}, cancel);
}

// The runtimes whose version the collection asks.
const QStringList kRuntimeVersionProbes{u"node --version"_s, u"python3 --version"_s, u"swift --version"_s};

// The login shell's PATH, asked the first time a probe needs it.
class DiagnosticsSearchPath {
public:
    explicit DiagnosticsSearchPath(QProcessEnvironment application) : m_application(std::move(application)) {}
    const QProcessEnvironment &application() const { return m_application; }
    // Collections that overlap on the pool share this object. call_once makes the second wait
    // until the first has filled the list; after that the list no longer changes, so the returned
    // reference can be read without a lock.
    const QStringList &folders()
    {
        std::call_once(m_once, [this] {
            for (const QString &entry : LoginShellPath::resolve(m_application).split(u':', Qt::SkipEmptyParts)) {
                // A relative entry such as "bin" would mean a different folder depending on the
                // current directory, so it is left out.
                if (QDir::isAbsolutePath(entry))
                    m_folders.append(entry);
            }
        });
        return m_folders;
    }

private:
    QProcessEnvironment m_application;
    std::once_flag m_once;
    QStringList m_folders;
};

// A runtime's version: the program itself, found on the login shell's PATH and run in
// the project folder with the minimal child environment, so that no key or token of
// the application's reaches a runtime started among the project's files.
CommandOutput runVersionProbe(const QString &command, const std::optional<QString> &workingDirectory,
                              double timeoutSeconds, const CancellationToken &cancel, DiagnosticsSearchPath &path)
{
    CommandOutput output;
    output.command = command;
    if (cancel.isCancelled())
        return output;
    // Plain splitting with no quoting, which is enough for the fixed probes: "node --version"
    // gives the program node and the argument --version.
    const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
    const QString program = QStandardPaths::findExecutable(words.value(0), path.folders());
    if (program.isEmpty()) {
        // Being nonzero, it also makes versionFrom() answer nothing, which collect() reports as a
        // missing runtime.
        output.exitCode = 127; // as a shell answers for a program it cannot find
        output.stderrText = words.value(0) + u": not found"_s;
        return output;
    }
    ToolRun run;
    run.program = program;
    run.arguments = words.mid(1);
    run.workingDirectory = workingDirectory.value_or(QString());
    run.timeout = std::chrono::milliseconds(qint64(timeoutSeconds * 1000));
    run.cancel = cancel;
    run.applicationEnvironment = path.application();
    run.environment = ChildEnvironment::quietToolSettings();
    // The child searches the same folders that were searched for the program, so a runtime that is
    // a wrapper script looks for its helpers there too.
    run.environment.prepend({u"PATH"_s, path.folders().join(u':')});
    const ToolResult result = ToolRunner::run(run);
    output.stdoutText = QString::fromUtf8(result.standardOutput);
    output.stderrText = QString::fromUtf8(result.standardError);
    output.timedOut = result.timedOut;
    // A run that did not start, timed out or was cancelled gets -1, so versionFrom() does not take
    // its partial output for a version.
    output.exitCode = result.started && !result.timedOut && !result.cancelled ? result.exitCode : -1;
    return output;
}

} // namespace

ProjectDiagnosticsService::Runner ProjectDiagnosticsService::standardRunner(const QProcessEnvironment &application)
{
    // Held by a shared pointer so that copies of the runner, such as the one refresh() gives its
    // task, share a single PATH lookup. The once_flag inside cannot be copied, which std::function
    // would need of a capture by value.
    auto path = std::make_shared<DiagnosticsSearchPath>(application);
    return [path](const QString &command, const std::optional<QString> &workingDirectory, double timeoutSeconds,
                  const CancellationToken &cancel) {
        // Matched by exact text: the command strings in collect() and this list have to stay the
        // same, or a probe goes to the general command runner instead.
        if (kRuntimeVersionProbes.contains(command))
            return runVersionProbe(command, workingDirectory, timeoutSeconds, cancel, *path);
        return runInBackground(command, workingDirectory, timeoutSeconds, cancel);
    };
}

ProjectDiagnosticsService::ProjectDiagnosticsService(Runner runner, QObject *parent)
    : QObject(parent), m_runner(runner ? std::move(runner) : standardRunner(QProcessEnvironment::systemEnvironment()))
{
    // Two threads let a new collection start while an overtaken one is still ending its last
    // command; a third waits in the queue.
    m_pool.setMaxThreadCount(2);
}

ProjectDiagnosticsService::~ProjectDiagnosticsService()
{
    // refresh() cancelled the older tokens when it replaced them, so cancelling the newest reaches
    // the rest. It has to come before the wait, which would otherwise last as long as the commands
    // do.
    if (m_cancel)
        m_cancel->cancel();
    m_pool.waitForDone();
}

// The old token is cancelled before it is replaced, because m_cancel is the service's handle on
// it. The running flag is set before changed(), so a listener that asks isRunning() gets the new
// state.
void ProjectDiagnosticsService::refresh(const QString &directory)
{
    if (m_cancel)
        m_cancel->cancel();
    m_cancel = std::make_shared<CancellationToken>();
    const quint64 generation = ++m_generation;
    m_running = true;
    Q_EMIT changed();
    // The destructor waits for the pool, so the service outlives the task; a result
    // queued to it after it went is dropped with it.
    m_pool.start([this, generation, directory, runner = m_runner, cancel = *m_cancel] {
        const ProjectDiagnostics snapshot = collect(directory, runner, cancel);
        // After a cancellation the skipped version probes look like missing runtimes, so such a
        // snapshot must not leave the worker.
        if (cancel.isCancelled())
            return;
        // Queued to the service's thread, since publish() writes members that have no lock.
        QMetaObject::invokeMethod(this, [this, generation, snapshot] { publish(generation, snapshot); },
                                  Qt::QueuedConnection);
    });
}

// With two quick refreshes, numbered 1 and 2, the result carrying 1 meets m_generation 2 and is
// dropped; m_running then stays true until the second result arrives.
void ProjectDiagnosticsService::publish(quint64 generation, const ProjectDiagnostics &snapshot)
{
    // Cancelled or overtaken while the result was on its way.
    if (generation != m_generation || !m_cancel || m_cancel->isCancelled())
        return;
    m_latest = snapshot;
    m_running = false;
    Q_EMIT changed();
}

// Raising the generation also drops a result that is already queued. The last snapshot is kept,
// and changed() is emitted only if something was running, so a second call in a row is silent.
void ProjectDiagnosticsService::cancel()
{
    if (m_cancel)
        m_cancel->cancel();
    m_cancel.reset();
    ++m_generation;
    if (m_running) {
        m_running = false;
        Q_EMIT changed();
    }
}

// There is no cancellation check of its own here: the steps go on with whatever the runner
// answers. A caller has to look at the token before using the result. Sections are independent, so
// one folder can be several kinds of project at once.
ProjectDiagnostics ProjectDiagnosticsService::collect(const QString &directory, const Runner &run,
                                                      const CancellationToken &cancel)
{
    ProjectDiagnostics result;
    result.directory = directory;
    const QDir root(directory);
    // Symbolic links are followed, so a dangling one counts as absent. Folders count as well as
    // files, which .git needs because it may be either.
    const auto exists = [&](const QString &name) { return QFileInfo::exists(root.filePath(name)); };
    const auto version = [&](const QString &command) {
        return versionFrom(run(command, directory, 10, cancel));
    };

    if (exists(u"package.json"_s)) {
        result.projectKinds.append(u"Node.js"_s);
        const std::optional<QString> expected = expectedNodeVersion(directory);
        result.findings.append(nodeFinding(expected, version(u"node --version"_s)));
        const QString manager = packageManager(directory);
        // Tells which manager the lock files point to; whether that program is installed is not
        // asked.
        result.findings.append(finding(u"Node.js"_s, u"Gerenciador"_s, manager, Level::ok, std::nullopt, manager));
        if (exists(u"node_modules"_s))
            result.findings.append(finding(u"Node.js"_s, u"Dependências"_s, u"node_modules presente"_s, Level::ok,
                                           u"instaladas"_s, u"instaladas"_s));
        else
            result.findings.append(finding(u"Node.js"_s, u"Dependências"_s,
                                           u"node_modules ausente — rode a instalação"_s, Level::missing,
                                           u"instaladas"_s, u"ausentes"_s));
    }

    if (exists(u"pyproject.toml"_s) || exists(u"requirements.txt"_s)) {
        result.projectKinds.append(u"Python"_s);
        if (const auto found = version(u"python3 --version"_s))
            result.findings.append(finding(u"Python"_s, u"Runtime"_s, *found, Level::ok, std::nullopt, *found));
        else
            result.findings.append(
                finding(u"Python"_s, u"Runtime"_s, u"python3 não encontrado no PATH"_s, Level::missing));
    }

    if (exists(u"Package.swift"_s) || exists(u"project.yml"_s)) {
        result.projectKinds.append(u"Swift"_s);
        if (const auto found = version(u"swift --version"_s)) {
            // The toolchain may print several lines, such as the target after the version; the
            // first is enough for the panel.
            const QString first = found->section(u'\n', 0, 0);
            result.findings.append(finding(u"Swift"_s, u"Toolchain"_s, first, Level::ok, std::nullopt, first));
        } else {
            result.findings.append(finding(u"Swift"_s, u"Toolchain"_s, u"swift não encontrado"_s, Level::missing));
        }
    }

    const QString composeFiles[] = {u"docker-compose.yml"_s, u"docker-compose.yaml"_s, u"compose.yml"_s,
                                    u"compose.yaml"_s};
    if (std::any_of(std::begin(composeFiles), std::end(composeFiles), exists)) {
        result.projectKinds.append(u"Docker Compose"_s);
        // The server version has to come from the daemon, so the exit code tells whether it
        // answers. Asking this first spares the slower compose query when it does not.
        const CommandOutput info = run(u"docker info --format '{{.ServerVersion}}'"_s, directory, 10, cancel);
        if (info.exitCode != 0) {
            result.findings.append(finding(u"Docker"_s, u"Daemon"_s,
                                           u"Docker não respondeu — provavelmente não está rodando"_s, Level::missing,
                                           u"daemon no ar"_s, u"sem resposta"_s));
        } else {
            // The \t are real tab characters by the time the command runs; they separate name,
            // state and publishers, which the loop below splits again.
            const CommandOutput ps =
                run(u"docker compose ps --format '{{.Name}}\t{{.State}}\t{{.Publishers}}'"_s, directory, 20, cancel);
            QStringList lines;
            for (const QString &line : nonEmptyLines(ps.stdoutText)) {
                // A line of nothing but blanks and tabs names no container, and would otherwise
                // hide the "nothing running" finding.
                if (!trimmedOf(line, u" \t"_s).isEmpty())
                    lines.append(line);
            }
            if (lines.isEmpty())
                result.findings.append(finding(u"Docker"_s, u"Serviços"_s,
                                               u"Nenhum contêiner deste compose está de pé"_s, Level::attention,
                                               u"compose no ar"_s, u"nada rodando"_s));
            for (const QString &line : lines) {
                const QStringList fields = line.split(u'\t');
                // Missing columns are tolerated: "web" alone gives the state "?" and no ports,
                // hence attention, while "web", tab, "exited" gives the detail "exited" without
                // the separator.
                const QString state = fields.size() > 1 ? fields.at(1) : u"?"_s;
                const QString ports = fields.value(2);
                const QString detail = ports.isEmpty() ? state : state + u" · "_s + ports;
                const Level level = state.toLower().contains(u"running"_s) ? Level::ok : Level::attention;
                result.findings.append(finding(u"Docker"_s, fields.at(0), detail, level, u"running"_s, state));
            }
        }
    }

    if (exists(u".git"_s)) {
        // The repository is outside input: its state is read through the git runner,
        // whose reads start none of the programs it may name (fsmonitor, hooks,
        // filters, ...).
        const auto gitRead = [&](const QStringList &arguments, int seconds) {
            GitRunOptions options;
            options.timeout = std::chrono::seconds(seconds);
            options.cancel = cancel;
            return GitRunner::run(directory, arguments, options).value_or(QString());
        };
        // On a detached HEAD git answers the word HEAD here, and that is shown as the branch name.
        const QString name = gitRead({u"rev-parse"_s, u"--abbrev-ref"_s, u"HEAD"_s}, 10);
        const QString statusText = gitRead({u"status"_s, u"--porcelain"_s}, 15);
        result.findings.append(finding(u"Git"_s, u"Branch"_s, name, Level::ok, std::nullopt, name));
        // Porcelain status prints one line per path, untracked ones included, so the line count is
        // the change count. An untracked folder is normally a single line.
        const qsizetype changes = nonEmptyLines(statusText).size();
        result.findings.append(finding(u"Git"_s, u"Mudanças locais"_s,
                                       changes == 0 ? u"árvore limpa"_s
                                                    : QString::number(changes) + u" arquivo(s) alterado(s)"_s,
                                       Level::ok, std::nullopt, QString::number(changes)));
    }

    // Without .env.example nothing is said about .env, since a project need not have one. Just the
    // presence of the two is checked; their contents are not read.
    if (exists(u".env.example"_s)) {
        if (exists(u".env"_s))
            result.findings.append(finding(u"Ambiente"_s, u"Arquivo .env"_s, u".env presente"_s, Level::ok, u".env"_s,
                                           u".env"_s));
        else
            result.findings.append(finding(u"Ambiente"_s, u"Arquivo .env"_s,
                                           u".env ausente, mas o projeto traz .env.example"_s, Level::missing,
                                           u".env"_s, u"ausente"_s));
    }

    // Asked for whatever the folder holds, and without a working directory, as the ports belong to
    // the machine. -n and -P keep addresses and ports numeric, which avoids slow name lookups.
    result.listeningPorts = listeningPortsFrom(run(u"lsof -nP -iTCP -sTCP:LISTEN"_s, std::nullopt, 15, cancel));
    result.collectedAt = QDateTime::currentDateTime();
    return result;
}

// Success with blank output also counts as no version, so a value returned from here is never
// empty.
std::optional<QString> ProjectDiagnosticsService::versionFrom(const CommandOutput &output)
{
    if (output.exitCode != 0)
        return std::nullopt;
    const QString text = output.combinedOutput().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> ProjectDiagnosticsService::expectedNodeVersion(const QString &root)
{
    const QDir dir(root);
    if (const auto nvmrc = readSmallRegularFile(dir.filePath(u".nvmrc"_s))) {
        const QString text = QString::fromUtf8(*nvmrc).trimmed();
        // A blank .nvmrc states no wish, so the search goes on to package.json.
        if (!text.isEmpty())
            return text;
    }
    const auto package = readSmallRegularFile(dir.filePath(u"package.json"_s));
    if (!package)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*package);
    // Broken JSON needs no branch of its own: object() of such a document is empty, the lookups
    // give undefined, and isString() then fails.
    const QJsonValue node = doc.object().value(u"engines"_s).toObject().value(u"node"_s);
    if (!doc.isObject() || !node.isString())
        return std::nullopt;
    return node.toString();
}

// Compares major versions as text. Expected "^20.1" and found "v20.11.1" both reduce to "20",
// which is ok; found "v18.2.0" reduces to "18" and gives attention with both versions in the
// detail. With no expectation, a version found is enough.
ProjectDiagnostics::Finding ProjectDiagnosticsService::nodeFinding(const std::optional<QString> &expected,
                                                                   const std::optional<QString> &found)
{
    Finding f{u"Node.js"_s, u"Runtime"_s, {}, Level::ok, expected, found};
    if (!found) {
        f.detail = u"node não encontrado no PATH"_s;
        f.level = Level::missing;
        return f;
    }
    f.detail = *found;
    if (!expected)
        return f;
    const QString installedMajor = majorOf(trimmedOf(*found, u"v\n "_s));
    const QString expectedMajor = majorOf(trimmedOf(*expected, u"v^~>=< \n"_s));
    // An expectation made up of trimmed characters, such as ">=", leaves an empty major; the first
    // test keeps it from matching an empty installed one.
    if (expectedMajor.isEmpty() || expectedMajor != installedMajor) {
        f.detail = u"projeto pede "_s + *expected + u", máquina tem "_s + *found;
        f.level = Level::attention;
    }
    return f;
}

// The order decides when several lock files lie side by side: pnpm wins over yarn, and yarn over
// bun. npm is the answer without any of them, even when npm's own lock file is absent.
QString ProjectDiagnosticsService::packageManager(const QString &root)
{
    const QDir dir(root);
    if (QFileInfo::exists(dir.filePath(u"pnpm-lock.yaml"_s)))
        return u"pnpm"_s;
    if (QFileInfo::exists(dir.filePath(u"yarn.lock"_s)))
        return u"yarn"_s;
    if (QFileInfo::exists(dir.filePath(u"bun.lockb"_s)))
        return u"bun"_s;
    return u"npm"_s;
}

QStringList ProjectDiagnosticsService::listeningPortsFrom(const CommandOutput &output)
{
    if (output.exitCode != 0)
        return {};
    const QStringList lines = nonEmptyLines(output.stdoutText);
    QStringList ports;
    // Starts at 1 to skip the column header. The cap counts lines added, and listeners beyond it
    // are dropped in lsof's order.
    for (qsizetype i = 1; i < lines.size() && ports.size() < kMaxPorts; ++i) {
        const QStringList pieces = lines.at(i).split(u' ', Qt::SkipEmptyParts);
        if (pieces.size() < 9)
            ports.append(lines.at(i));
        else
            ports.append(pieces.at(8) + u"  ← "_s + pieces.at(0) + u" (pid "_s + pieces.at(1) + u')');
    }
    return ports;
}

} // namespace orv

#include "moc_ProjectDiagnosticsService.cpp"
