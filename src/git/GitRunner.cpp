#include "git/GitRunner.h"

#include "git/GitReadOnlyConfig.h"
#include "platform/ChildEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

#include <csignal>
#include <unistd.h>

namespace orv {

namespace GitRunner {

namespace {

std::optional<QString> decodeStrict(const QByteArray &bytes);

// False when part of the chunk did not fit.
bool appendCapped(QByteArray &buffer, const QByteArray &chunk, qint64 cap)
{
    const qint64 room = std::max<qint64>(0, cap - buffer.size());
    buffer.append(chunk.left(room));
    return chunk.size() <= room;
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return QString::number(bytes / mebibyte) + QStringLiteral(" MiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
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

namespace {

// No API key or token of the application's environment reaches git or what it starts.
// The user's own git settings in the environment stay (which config files, who
// commits); GIT_DIR and its kin do not, so a read can never be pointed elsewhere. A
// command the user pressed also gets what a terminal's git would use to reach a remote
// and sign: the agent, the askpass and credential helpers' desktop, the proxies.
QProcessEnvironment childEnvironment(GitRunMode mode)
{
    QStringList names{QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("GIT_CONFIG_SYSTEM"),
                      QStringLiteral("GIT_CONFIG_NOSYSTEM")};
    if (mode == GitRunMode::userCommand) {
        names << ChildEnvironment::desktopNames() << ChildEnvironment::networkNames()
              << QStringList{QStringLiteral("SSH_AUTH_SOCK"), QStringLiteral("SSH_AGENT_PID"),
                             QStringLiteral("SSH_ASKPASS"), QStringLiteral("GIT_ASKPASS"), QStringLiteral("GIT_SSH"),
                             QStringLiteral("GIT_SSH_COMMAND"), QStringLiteral("GNUPGHOME"),
                             QStringLiteral("GPG_AGENT_INFO"), QStringLiteral("GIT_AUTHOR_*"),
                             QStringLiteral("GIT_COMMITTER_*")};
    }
    return ChildEnvironment::minimal(names);
}

// One git process with `args` as its whole argument list.
std::expected<GitRawResult, GitError> execute(const QString &folder, const QStringList &args,
                                              const GitRunOptions &options)
{
    QProcess process;
    process.setProgram(program());
    process.setArguments(args);
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = childEnvironment(options.mode);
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
    bool overflowed = false;
    const auto drain = [&] {
        overflowed |= !appendCapped(result.standardOutput, process.readAllStandardOutput(), options.maxOutputBytes);
        const QByteArray error = process.readAllStandardError();
        if (options.onStandardError && !error.isEmpty())
            options.onStandardError(error);
        appendCapped(result.standardError, error, options.maxOutputBytes);
    };
    while (!process.waitForFinished(25)) {
        drain();
        if (overflowed || process.state() == QProcess::NotRunning)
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
    // A cut output is not the command's output: a cut list of files or a cut patch
    // would read as a whole one.
    const auto tooLarge = [&options] {
        return GitError::commandFailed(QStringLiteral("a saída passou do limite de ") + sizeText(options.maxOutputBytes)
                                       + QStringLiteral(" e foi descartada"));
    };
    if (timedOut || cancelled || overflowed) {
        killGroup(process);
        if (cancelled)
            return std::unexpected(GitError::commandFailed(QStringLiteral("cancelado")));
        if (overflowed)
            return std::unexpected(tooLarge());
        return std::unexpected(GitError::commandFailed(
            QStringLiteral("tempo esgotado (%1 s)").arg(options.timeout.count() / 1000)));
    }
    drain();
    if (overflowed)
        return std::unexpected(tooLarge());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const auto error = decodeStrict(result.standardError);
        GitError failure = GitError::commandFailed(error ? error->trimmed() : QStringLiteral("Unknown git error"));
        failure.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return std::unexpected(failure);
    }
    result.exitCode = 0;
    return result;
}

QStringList outputArguments()
{
    // Fixed output: no colour, paths printed as they are.
    return {QStringLiteral("-c"), QStringLiteral("color.ui=false"), QStringLiteral("-c"),
            QStringLiteral("core.quotePath=false")};
}

std::expected<QList<GitConfigEntry>, GitError> listConfiguration(const QString &folder, const QStringList &fixed,
                                                                 const GitRunOptions &options)
{
    GitRunOptions listing = options;
    listing.onStandardError = {};
    listing.maxOutputBytes = GitRunOptions().maxOutputBytes;
    auto entries = execute(folder, outputArguments() + fixed + GitReadOnlyConfig::listingArguments(), listing);
    if (!entries)
        return std::unexpected(entries.error());
    return GitReadOnlyConfig::parseListing(entries->standardOutput);
}

// The arguments of a read: the fixed ones, then the overrides of what the repository's
// own configuration names (read first, with the fixed ones), then the command guarded.
std::expected<QStringList, GitError> readOnlyArguments(const QString &folder, const QStringList &arguments,
                                                       const GitRunOptions &options)
{
    const QStringList fixed = GitReadOnlyConfig::fixedArguments(GitReadOnlyConfig::emptyHooksFolder());
    const auto entries = listConfiguration(folder, fixed, options);
    if (!entries)
        return std::unexpected(entries.error());
    const auto overrides = GitReadOnlyConfig::repositoryOverrides(GitReadOnlyConfig::repositoryEntries(*entries));
    if (!overrides)
        return std::unexpected(GitError::commandFailed(
            QStringLiteral("a configuração do repositório define \"") + overrides.error()
            + QStringLiteral("\", que não pode ser desligado numa leitura; nada foi executado")));
    return fixed + *overrides + GitReadOnlyConfig::guarded(arguments);
}

} // namespace

std::expected<GitRawResult, GitError> runRaw(const QString &folder, const QStringList &arguments,
                                             const GitRunOptions &options)
{
    QStringList args = outputArguments();
    if (options.mode == GitRunMode::readOnly) {
        auto readOnly = readOnlyArguments(folder, arguments, options);
        if (!readOnly)
            return std::unexpected(readOnly.error());
        args << *readOnly;
    } else {
        if (options.backgroundRead)
            args << QStringLiteral("--no-optional-locks");
        args << arguments;
    }
    return execute(folder, args, options);
}

std::expected<QList<GitConfigEntry>, GitError> configuration(const QString &folder, const GitRunOptions &options)
{
    return listConfiguration(folder, GitReadOnlyConfig::fixedArguments(GitReadOnlyConfig::emptyHooksFolder()), options);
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
