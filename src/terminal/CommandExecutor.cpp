#include "terminal/CommandExecutor.h"

#include "platform/AppPaths.h"
#include "platform/Check.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "safety/CommandGuard.h"
#include "safety/SecretRedactor.h"
#include "safety/SessionSecretValues.h"
#include "safety/ShellCommandParser.h"
#include "safety/ShellEscaping.h"
#include "terminal/InteractivePromptDetector.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cmath>
#include <csignal>
#include <expected>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

using namespace std::chrono_literals;

constexpr qsizetype kPromptWindowBytes = 400;

// Base commands that get the long default time-out; the Linux package managers sit
// beside the macOS names, which are kept (they never match here, and cost nothing).
const QSet<QString> &longRunningCommands()
{
    static const QSet<QString> names = {
        QStringLiteral("brew"),   QStringLiteral("pip"),        QStringLiteral("pip3"),
        QStringLiteral("npm"),    QStringLiteral("yarn"),       QStringLiteral("cargo"),
        QStringLiteral("gem"),    QStringLiteral("apt"),        QStringLiteral("curl"),
        QStringLiteral("wget"),   QStringLiteral("git"),        QStringLiteral("xcodebuild"),
        QStringLiteral("swift"),  QStringLiteral("softwareupdate"), QStringLiteral("mas"),
        QStringLiteral("docker"), QStringLiteral("unzip"),      QStringLiteral("tar"),
        QStringLiteral("hdiutil"), QStringLiteral("apt-get"),   QStringLiteral("dnf"),
        QStringLiteral("snap"),   QStringLiteral("flatpak"),
    };
    return names;
}

// ---- the shell that runs the line -------------------------------------------------

struct Shell {
    enum class Family { posix, posixWithFunctionKeyword, fish, other };
    QString program;
    QStringList leadingArguments;
    Family family = Family::other;
};

Shell::Family familyOf(const QString &program)
{
    const QString name = QFileInfo(program).fileName();
    if (name == u"zsh" || name == u"bash" || name == u"ksh" || name == u"mksh")
        return Shell::Family::posixWithFunctionKeyword;
    if (name == u"sh" || name == u"dash")
        return Shell::Family::posix;
    if (name == u"fish")
        return Shell::Family::fish;
    return Shell::Family::other;
}

const Shell &backgroundShell()
{
    static const Shell shell = [] {
        const QString zsh = QStringLiteral("/bin/zsh");
        if (QFileInfo(zsh).isExecutable())
            return Shell{zsh, {QStringLiteral("-l")}, Shell::Family::posixWithFunctionKeyword};
        const QString user = qEnvironmentVariable("SHELL");
        if (QDir::isAbsolutePath(user) && QFileInfo(user).isExecutable())
            return Shell{user, {}, familyOf(user)};
        const QString bash = QStringLiteral("/bin/bash");
        if (QFileInfo(bash).isExecutable())
            return Shell{bash, {}, Shell::Family::posixWithFunctionKeyword};
        return Shell{QStringLiteral("/bin/sh"), {}, Shell::Family::posix};
    }();
    return shell;
}

// With a password, every sudo that the shell itself starts asks the askpass helper
// (-A). A function rather than an edit of the line: the line stays byte for byte as
// written, and a sudo that appears as plain text ("pseudo x", an echo argument) is
// untouched. The "function" keyword keeps a sudo alias from a profile file out of the
// definition.
QString sudoFunctionFor(Shell::Family family)
{
    switch (family) {
    case Shell::Family::posixWithFunctionKeyword: return QStringLiteral("function sudo { command sudo -A \"$@\"; }; ");
    case Shell::Family::posix: return QStringLiteral("sudo() { command sudo -A \"$@\"; }; ");
    case Shell::Family::fish: return QStringLiteral("function sudo; command sudo -A $argv; end; ");
    case Shell::Family::other: break;
    }
    return {};
}

// ---- the sudo password helper -------------------------------------------------------

// A 0700 folder of its own per run holding a 0600 file with the password and the
// askpass program that sudo runs. The program takes the file away before it prints it,
// so the password is handed out once: a wrong password is not tried again (and does
// not count up failed attempts), and nothing is left once sudo has it. The folder goes
// when the run ends; folders of dead processes are swept by the next run.
class AskpassHelper {
public:
    static std::expected<std::unique_ptr<AskpassHelper>, QString> create(const QString &parent,
                                                                         const QString &password);
    ~AskpassHelper() { QDir(m_folder).removeRecursively(); }
    QString programPath() const { return m_folder + QStringLiteral("/askpass"); }

private:
    explicit AskpassHelper(QString folder) : m_folder(std::move(folder)) {}
    QString m_folder;
};

constexpr char kAskpassScript[] =
    "#!/bin/sh\n"
    "# Prints the sudo password once; a second request finds nothing.\n"
    "dir=${0%/*}\n"
    "mv -f -- \"$dir/secret\" \"$dir/secret.taken\" 2>/dev/null || exit 1\n"
    "cat -- \"$dir/secret.taken\"\n"
    "status=$?\n"
    "rm -f -- \"$dir/secret.taken\"\n"
    "exit \"$status\"\n";

const QString kFolderPrefix = QStringLiteral("orv-askpass-");

QString defaultPrivateFolder()
{
    // $XDG_RUNTIME_DIR lives in memory and belongs to the user alone.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid() && (info.st_mode & 077) == 0)
        return QString::fromLocal8Bit(runtime);
    return AppPaths::baseDirectory();
}

void sweepFoldersOfDeadRuns(const QString &parent)
{
    const QStringList names = QDir(parent).entryList({kFolderPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.sliced(kFolderPrefix.size()).section(u'-', 0, 0).toLongLong(&ok);
        if (ok && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
            QDir(parent + u'/' + name).removeRecursively();
    }
}

bool writeNewFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    return file.flush() && written;
}

std::expected<std::unique_ptr<AskpassHelper>, QString> AskpassHelper::create(const QString &parent,
                                                                             const QString &password)
{
    if (!AppPaths::ensurePrivateDirectory(parent))
        return std::unexpected(QStringLiteral("cannot create ") + parent);
    sweepFoldersOfDeadRuns(parent);
    const QString folder = parent + u'/' + kFolderPrefix + QString::number(::getpid()) + u'-' +
                           QUuid::createUuid().toString(QUuid::Id128);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return std::unexpected(QStringLiteral("cannot create the sudo helper folder: ") +
                               QString::fromLocal8Bit(strerror(errno)));
    std::unique_ptr<AskpassHelper> helper(new AskpassHelper(folder));
    using P = QFileDevice::Permission;
    // Exactly as typed: blanks at either end belong to the password.
    if (!writeNewFile(folder + QStringLiteral("/secret"), password.toUtf8() + '\n', P::ReadOwner | P::WriteOwner) ||
        !writeNewFile(helper->programPath(), kAskpassScript, P::ReadOwner | P::WriteOwner | P::ExeOwner))
        return std::unexpected(QStringLiteral("cannot write the sudo helper files"));
    return helper;
}

// ---- output collection ------------------------------------------------------------

bool isContinuationByte(char c)
{
    return (uchar(c) & 0xC0) == 0x80;
}

// The bytes of one stream: all of them up to the limit; past it, the first half and a
// rolling last half, with the count of what was dropped between them.
class StreamBuffer {
public:
    explicit StreamBuffer(qsizetype limit)
        : m_headLimit(qMax<qsizetype>(limit / 2, 1)), m_tailLimit(qMax(limit - m_headLimit, kPromptWindowBytes))
    {
    }

    void append(QByteArrayView chunk)
    {
        if (m_head.size() < m_headLimit) {
            const qsizetype take = qMin(m_headLimit - m_head.size(), chunk.size());
            m_head.append(chunk.first(take));
            chunk = chunk.sliced(take);
        }
        if (chunk.isEmpty())
            return;
        m_tail.append(chunk);
        // Trimmed in batches so that appends stay cheap.
        if (m_tail.size() > 2 * m_tailLimit)
            dropFront(m_tail.size() - m_tailLimit);
    }

    // The last n bytes of the whole stream.
    QByteArray lastBytes(qsizetype n) const
    {
        if (m_tail.size() >= n)
            return m_tail.right(n);
        return m_head.right(n - m_tail.size()) + m_tail;
    }

    qsizetype size() const { return m_head.size() + m_tail.size(); }

    // Malformed UTF-8 becomes replacement characters; the rest of the text stays.
    QString decoded()
    {
        if (m_tail.size() > m_tailLimit)
            dropFront(m_tail.size() - m_tailLimit);
        if (m_dropped == 0)
            return QString::fromUtf8(m_head + m_tail);
        // Cut at character boundaries, so that the mark splits no character.
        qsizetype headEnd = m_head.size();
        qsizetype back = 0;
        while (back < 3 && headEnd - back - 1 > 0 && isContinuationByte(m_head[headEnd - back - 1]))
            ++back;
        const uchar lead = uchar(m_head[headEnd - back - 1]);
        const qsizetype needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (needed > back + 1)
            headEnd -= back + 1;
        qsizetype tailStart = 0;
        while (tailStart < 3 && tailStart < m_tail.size() && isContinuationByte(m_tail[tailStart]))
            ++tailStart;
        const qint64 omitted = m_dropped + (m_head.size() - headEnd) + tailStart;
        return QString::fromUtf8(m_head.first(headEnd)) + QStringLiteral("\n... [truncated: ") +
               QString::number(omitted) + QStringLiteral(" bytes omitted] ...\n") +
               QString::fromUtf8(m_tail.sliced(tailStart));
    }

private:
    void dropFront(qsizetype n)
    {
        m_tail.remove(0, n);
        m_dropped += n;
    }

    qsizetype m_headLimit;
    qsizetype m_tailLimit;
    QByteArray m_head;
    QByteArray m_tail;
    qint64 m_dropped = 0;
};

// ---- one run ------------------------------------------------------------------------

QString loggable(const QString &command, qsizetype characters)
{
    // Redacted before the cut, so that a cut secret cannot slip past its pattern.
    return Graphemes::prefix(SecretRedactor::redact(command).text, characters);
}

void signalGroup(qint64 pid, int signal)
{
    // The child leads its own session and group, so the group id is its pid. The group
    // outlives a reaped leader while any member lives, so stragglers are reached too.
    if (pid > 0)
        ::kill(-pid_t(pid), signal);
}

CommandOutput finishedRecord(const QString &command, QString stdoutText, QString stderrText, int exitCode,
                             bool timedOut, const SessionSecretValues *secrets)
{
    const SecretRedactor::Result out = redactSecrets(stdoutText, secrets);
    const SecretRedactor::Result err = redactSecrets(stderrText, secrets);
    // The line itself may carry a credential (curl -H "Authorization: Bearer …"); the
    // record is stored, logged and sent back to the model, so it keeps the masked line.
    const SecretRedactor::Result line = redactSecrets(command, secrets);
    QStringList kinds = out.kinds + err.kinds + line.kinds;
    kinds.removeDuplicates();
    kinds.sort();
    CommandOutput record;
    record.command = line.text;
    record.stdoutText = out.text;
    record.stderrText = err.text;
    record.exitCode = exitCode;
    record.timedOut = timedOut;
    record.redactedSecrets = kinds;
    return record;
}

CommandOutput failedToStart(const QString &command, const QString &description, const SessionSecretValues *secrets)
{
    qCWarning(OrvLog::terminal, "Failed to start process: %s", qUtf8Printable(description));
    return finishedRecord(command, {}, QStringLiteral("Failed to execute: ") + description, -1, false, secrets);
}

CommandOutput cancelledBeforeStart(const QString &command, const SessionSecretValues *secrets)
{
    return finishedRecord(command, {}, QStringLiteral("Cancelado"), -1, false, secrets);
}

struct RunRequest {
    const QString &command;
    const std::optional<QString> &workingDirectory;
    double timeoutSeconds;
    const std::optional<QString> &sudoPassword;
    const CommandExecutor::PromptCallback &onInputPrompt;
    const CancellationToken &cancellation;
    const CommandExecutor::Tuning &tuning;
    const SessionSecretValues *secrets;
};

std::chrono::milliseconds toDuration(double seconds)
{
    const double ms = std::ceil(seconds * 1000.0);
    return std::chrono::milliseconds(qint64(qBound(0.0, ms, double(INT_MAX))));
}

// Runs in the run's own thread, whose event loop serves the child, the timers and the
// cancellation; nothing here is shared with another thread but the token.
CommandOutput execute(const RunRequest &request)
{
    const QString &command = request.command;
    const CommandExecutor::Tuning &tuning = request.tuning;

    QObject context; // receives the cancellation; drops it once the run is over
    bool cancelRequested = false;
    std::function<void()> onCancelled;
    CancellationToken::Registration registration = request.cancellation.onCancel([&context, &onCancelled] {
        QMetaObject::invokeMethod(&context, [&onCancelled] { if (onCancelled) onCancelled(); }, Qt::QueuedConnection);
    });
    // Also closes the window between the caller's check and the start of the child.
    if (request.cancellation.isCancelled())
        return cancelledBeforeStart(command, request.secrets);

    std::unique_ptr<AskpassHelper> askpass;
    if (request.sudoPassword) {
        const QString parent = tuning.privateFolder.isEmpty() ? defaultPrivateFolder() : tuning.privateFolder;
        auto helper = AskpassHelper::create(parent, *request.sudoPassword);
        if (!helper)
            return failedToStart(command, helper.error(), request.secrets);
        askpass = std::move(*helper);
    }

    const Shell &shell = backgroundShell();
    QProcess process;
    process.setProgram(shell.program);
    const QString script = askpass ? sudoFunctionFor(shell.family) + command : command;
    process.setArguments(shell.leadingArguments + QStringList{QStringLiteral("-c"), script});
    if (request.workingDirectory)
        process.setWorkingDirectory(*request.workingDirectory);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    env.insert(QStringLiteral("HOMEBREW_NO_AUTO_UPDATE"), QStringLiteral("1"));
    env.insert(QStringLiteral("NONINTERACTIVE"), QStringLiteral("1"));
    if (askpass)
        env.insert(QStringLiteral("SUDO_ASKPASS"), askpass->programPath());
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] {
        // A session of its own: no controlling terminal (so sudo never reads one) and a
        // process group that the stop signals reach as a whole.
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGPIPE})
            ::signal(s, SIG_DFL);
    });

    QEventLoop loop;
    bool done = false;
    auto finish = [&] {
        done = true;
        loop.quit();
    };

    StreamBuffer out(tuning.maxStreamBytes);
    StreamBuffer err(tuning.maxStreamBytes);
    bool promptReported = false;
    bool timedOut = false;
    bool stopping = false;
    qint64 pid = 0;
    int exitCode = -1;
    std::optional<QString> launchError;

    QTimer timeoutTimer;
    timeoutTimer.setSingleShot(true);
    timeoutTimer.setTimerType(Qt::PreciseTimer);
    QTimer interruptTimer;
    interruptTimer.setSingleShot(true);
    QTimer killTimer;
    killTimer.setSingleShot(true);

    auto stop = [&](std::chrono::milliseconds interruptAfter) {
        stopping = true;
        signalGroup(pid, SIGTERM);
        interruptTimer.start(interruptAfter);
    };
    QObject::connect(&interruptTimer, &QTimer::timeout, [&] {
        signalGroup(pid, SIGINT);
        killTimer.start(tuning.killAfterInterrupt);
    });
    QObject::connect(&killTimer, &QTimer::timeout, [&] { signalGroup(pid, SIGKILL); });
    QObject::connect(&timeoutTimer, &QTimer::timeout, [&] {
        timedOut = true;
        qCWarning(OrvLog::terminal, "Command timed out after %llds: %s", qint64(request.timeoutSeconds),
                   qUtf8Printable(loggable(command, 80)));
        if (!stopping)
            stop(tuning.interruptAfterTimeout);
    });
    onCancelled = [&] {
        cancelRequested = true;
        if (pid == 0 || done || stopping)
            return; // not started yet: the start handler looks at the mark
        qCInfo(OrvLog::terminal, "Task cancelled, terminating process: %s", qUtf8Printable(loggable(command, 60)));
        stop(tuning.interruptAfterCancel);
    };

    auto checkForPrompt = [&] {
        if (!request.onInputPrompt || promptReported)
            return;
        // The question shows up last; stdout then stderr, as one tail.
        QByteArray tail = err.lastBytes(kPromptWindowBytes);
        if (tail.size() < kPromptWindowBytes)
            tail.prepend(out.lastBytes(kPromptWindowBytes - tail.size()));
        if (auto question = InteractivePromptDetector::question(QString::fromUtf8(tail))) {
            promptReported = true;
            request.onInputPrompt(*question);
        }
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        out.append(process.readAllStandardOutput());
        checkForPrompt();
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
        err.append(process.readAllStandardError());
        checkForPrompt();
    });
    QObject::connect(&process, &QProcess::started, [&] {
        pid = process.processId();
        timeoutTimer.start(toDuration(request.timeoutSeconds));
        if (cancelRequested)
            onCancelled();
    });
    QObject::connect(&process, &QProcess::errorOccurred, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        launchError = process.errorString();
        finish();
    });
    QObject::connect(&process, &QProcess::finished, [&](int code, QProcess::ExitStatus status) {
        timeoutTimer.stop();
        interruptTimer.stop();
        killTimer.stop();
        out.append(process.readAllStandardOutput());
        err.append(process.readAllStandardError());
        // The run was told to stop: whatever of its group ignored the signals goes now.
        if (stopping)
            signalGroup(pid, SIGKILL);
        // A child ended by a signal reports 128 + the signal, as the shell does.
        exitCode = status == QProcess::NormalExit ? code : 128 + code;
        finish();
    });

    process.start();
    if (!done)
        loop.exec();
    onCancelled = nullptr;

    if (launchError)
        return failedToStart(command, *launchError, request.secrets);

    QString stdoutText = out.decoded();
    QString stderrText = err.decoded();
    if (request.sudoPassword) {
        stderrText.remove(QStringLiteral("Password:"));
        stderrText.replace(QStringLiteral("[sudo] password for"), QStringLiteral("[sudo]"));
        stderrText = stderrText.trimmed();
    }
    if (timedOut)
        stderrText += QStringLiteral("\n[TIMEOUT after ") + QString::number(qint64(request.timeoutSeconds)) +
                      QStringLiteral("s]");
    return finishedRecord(command, stdoutText, stderrText, exitCode, timedOut, request.secrets);
}

} // namespace

double CommandExecutor::timeoutFor(const QString &command)
{
    return longRunningCommands().contains(ShellEscaping::extractBaseCommand(command)) ? 300 : 60;
}

CommandOutput CommandExecutor::run(const QString &command, const std::optional<QString> &workingDirectory,
                                   std::optional<double> timeoutSeconds, const std::optional<QString> &sudoPassword,
                                   const PromptCallback &onInputPrompt, const CancellationToken &cancellation)
{
    return run(command, workingDirectory, timeoutSeconds, sudoPassword, onInputPrompt, cancellation, Tuning{});
}

CommandOutput CommandExecutor::run(const QString &command, const std::optional<QString> &workingDirectory,
                                   std::optional<double> timeoutSeconds, const std::optional<QString> &sudoPassword,
                                   const PromptCallback &onInputPrompt, const CancellationToken &cancellation,
                                   SessionSecretValues *secrets)
{
    return run(command, workingDirectory, timeoutSeconds, sudoPassword, onInputPrompt, cancellation, Tuning{},
               secrets);
}

CommandOutput CommandExecutor::run(const QString &command, const std::optional<QString> &workingDirectory,
                                   std::optional<double> timeoutSeconds, const std::optional<QString> &sudoPassword,
                                   const PromptCallback &onInputPrompt, const CancellationToken &cancellation,
                                   const Tuning &tuning, SessionSecretValues *secrets)
{
    const QCoreApplication *app = QCoreApplication::instance();
    ORV_CHECK(!app || QThread::currentThread() != app->thread(), (void)0);
    // Learned before the run, so that its own output is masked already.
    if (secrets)
        secrets->learnFromLine(command);

    const double timeout = timeoutSeconds && std::isfinite(*timeoutSeconds) && *timeoutSeconds > 0
                               ? *timeoutSeconds
                               : timeoutFor(command);
    if (cancellation.isCancelled())
        return cancelledBeforeStart(command, secrets);
    // Every caller (agent steps, the shell tool, probes) must never run a blocked line;
    // the runner refuses it too, so that no road around the guard runs one.
    if (CommandGuard().classifier.classify(command) == RiskLevel::blocked) {
        qCWarning(OrvLog::terminal, "Blocked command refused: %s", qUtf8Printable(loggable(command, 80)));
        return finishedRecord(command, {}, CommandGuard::blockedReason, -1, false, secrets);
    }

    // The child and its timers need an event loop that nothing else uses: a thread of
    // the run's own, so that the caller's thread processes no stray events meanwhile.
    CommandOutput result;
    const RunRequest request{command,      workingDirectory, timeout, sudoPassword, onInputPrompt,
                             cancellation, tuning,           secrets};
    std::unique_ptr<QThread> thread(QThread::create([&] { result = execute(request); }));
    thread->start();
    thread->wait();
    return result;
}

bool CommandExecutor::needsSudo(const QString &command)
{
    // Every command the shell would start counts: after any separator, in a pipe, in a
    // substitution, in a nested script, or behind a wrapper (env X=1 sudo …).
    for (const ParsedCommand &c : ShellCommandParser::commands(command)) {
        if (c.executable == u"sudo" && !c.arguments.isEmpty())
            return true;
        if (ShellCommandParser::unwrap(c).wrappers.contains(QStringLiteral("sudo")))
            return true;
    }
    return false;
}

bool CommandExecutor::isSudoPasswordError(const CommandOutput &output)
{
    const QString text = (output.stderrText + output.stdoutText).toLower();
    static const QString certain[] = {
        QStringLiteral("a terminal is required to read the password"),
        QStringLiteral("sudo: a password is required"),
        QStringLiteral("sudo: no tty present"),
        QStringLiteral("askpass"),
    };
    for (const QString &phrase : certain) {
        if (text.contains(phrase))
            return true;
    }
    if (text.contains(QStringLiteral("sudo")) && text.contains(QStringLiteral("password")))
        return output.exitCode != 0;
    return false;
}

} // namespace orv
