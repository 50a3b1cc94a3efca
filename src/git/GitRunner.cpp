#include "git/GitRunner.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <optional>

#include <csignal>
#include <unistd.h>

namespace orv {

namespace GitRunner {

namespace {

std::optional<QString> decodeStrict(const QByteArray &bytes);

void appendCapped(QByteArray &buffer, const QByteArray &chunk, qint64 cap)
{
    const qint64 room = cap - buffer.size();
    if (room > 0)
        buffer.append(chunk.left(room));
}

void killGroup(QProcess &process)
{
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL); // git and whatever it started (ssh, hooks)
    process.kill();
    process.waitForFinished(2000);
}

} // namespace

QString program()
{
    return QStringLiteral("/usr/bin/git");
}

std::expected<GitRawResult, GitError> runRaw(const QString &folder, const QStringList &arguments,
                                             const GitRunOptions &options)
{
    QProcess process;
    process.setProgram(program());
    QStringList args;
    // Fixed output: no colour, no pager, paths printed as they are.
    args << QStringLiteral("-c") << QStringLiteral("color.ui=false") << QStringLiteral("-c")
         << QStringLiteral("core.quotePath=false");
    if (options.backgroundRead)
        args << QStringLiteral("--no-optional-locks");
    args << arguments;
    process.setArguments(args);
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    env.insert(QStringLiteral("GIT_PAGER"), QStringLiteral("cat"));
    if (options.literalPathspecs)
        env.insert(QStringLiteral("GIT_LITERAL_PATHSPECS"), QStringLiteral("1"));
    env.insert(QStringLiteral("GIT_EDITOR"), QStringLiteral("true"));
    if (options.backgroundRead)
        env.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    for (const QString &pair : options.environment) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0)
            env.insert(pair.left(eq), pair.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    // A session of its own: no controlling terminal for git or ssh to prompt on, and
    // one process group to kill on time-out.
    process.setChildProcessModifier([] { ::setsid(); });

    process.start();
    if (!process.waitForStarted(-1))
        return std::unexpected(GitError::launchFailed(process.errorString()));

    GitRawResult result;
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    bool cancelled = false;
    const auto drain = [&] {
        appendCapped(result.standardOutput, process.readAllStandardOutput(), options.maxOutputBytes);
        const QByteArray error = process.readAllStandardError();
        if (options.onStandardError && !error.isEmpty())
            options.onStandardError(error);
        appendCapped(result.standardError, error, options.maxOutputBytes);
    };
    while (!process.waitForFinished(25)) {
        drain();
        if (process.state() == QProcess::NotRunning)
            break;
        if (options.cancel.isCancelled()) {
            cancelled = true;
            break;
        }
        if (clock.elapsed() > options.timeout.count()) {
            timedOut = true;
            break;
        }
    }
    if (timedOut || cancelled) {
        killGroup(process);
        if (cancelled)
            return std::unexpected(GitError::commandFailed(QStringLiteral("cancelado")));
        return std::unexpected(GitError::commandFailed(
            QStringLiteral("tempo esgotado (%1 s)").arg(options.timeout.count() / 1000)));
    }
    drain();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const auto error = decodeStrict(result.standardError);
        GitError failure = GitError::commandFailed(error ? error->trimmed() : QStringLiteral("Unknown git error"));
        failure.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return std::unexpected(failure);
    }
    result.exitCode = 0;
    return result;
}

std::expected<QString, GitError> run(const QString &folder, const QStringList &arguments, const GitRunOptions &options)
{
    auto raw = runRaw(folder, arguments, options);
    if (!raw)
        return std::unexpected(raw.error());
    return trimmedOutput(raw->standardOutput);
}

namespace {

// Invalid UTF-8 gives none rather than replacement characters.
std::optional<QString> decodeStrict(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decode(const QByteArray &bytes)
{
    return decodeStrict(bytes).value_or(QString());
}

} // namespace

QString trimmedOutput(const QByteArray &bytes)
{
    return decode(bytes).trimmed();
}

QString trimmedEndOutput(const QByteArray &bytes)
{
    QString text = decode(bytes);
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace GitRunner

} // namespace orv
