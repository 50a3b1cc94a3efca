/*
 * Finds the PATH of a login shell by running it once and reading what it prints. resolve() picks
 * the shell, query() runs script() in it under a time limit, and fromOutput() cuts the value out
 * from between the marks. A failure at any of these steps comes back as an empty optional, which
 * resolve() answers with the application's own PATH or, failing that, a fixed one.
 */
#include "platform/LoginShellPath.h"

#include "platform/ChildEnvironment.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv::LoginShellPath {

namespace {

// Both marks are also spelled out in script(), so a change to one has to be made in both places.
constexpr QByteArrayView kOpen = "ORV-LOGIN-PATH<";
constexpr QByteArrayView kClose = ">ORV-LOGIN-PATH";
// A PATH is a few hundred bytes; a profile that prints more is not read further.
constexpr qsizetype kOutputCap = 1024 * 1024;

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // Directories usually carry the execute bit too, hence the test for a plain file.
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

} // namespace

QString script()
{
    // printf with plain characters only: sh, bash, zsh and fish read it alike.
    return u"printf 'ORV-LOGIN-PATH<%s>ORV-LOGIN-PATH' \"$PATH\""_s;
}

std::optional<QString> fromOutput(QByteArrayView output)
{
    const qsizetype close = output.lastIndexOf(kClose);
    if (close < 0)
        return std::nullopt;
    const qsizetype open = output.first(close).lastIndexOf(kOpen);
    if (open < 0)
        return std::nullopt;
    // With one character before the opening mark and "/bin" between the marks, open is 1 and close
    // is 20; the 15-character mark leaves 20 - 1 - 15 = 4 characters from index 16.
    const QByteArrayView path = output.sliced(open + kOpen.size(), close - open - kOpen.size());
    if (path.isEmpty())
        return std::nullopt;
    return QString::fromLocal8Bit(path);
}

std::optional<QString> query(const QString &shell, const QProcessEnvironment &environment,
                             std::chrono::milliseconds limit)
{
    QProcess process;
    process.setProgram(shell);
    process.setArguments({u"-l"_s, u"-c"_s, script()});
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A session of its own: a profile that reads the terminal finds none, and the kill
    // below reaches whatever the profile started.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start();
    if (!process.waitForStarted(int(limit.count())))
        return std::nullopt;
    // Kept now because processId() returns 0 once the process has ended.
    const qint64 pid = process.processId();
    QByteArray output;
    // The clock starts only after the shell has started, so the wait for the start comes on top of
    // this limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool finished = false;
    while (!finished) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // Waits in slices of at most 100 ms, so that both channels are emptied regularly while the
        // shell runs.
        finished = process.waitForFinished(int(std::min<qint64>(left.count(), 100)));
        if (output.size() < kOutputCap)
            output += process.readAllStandardOutput();
        process.readAllStandardError(); // drained, so that a chatty profile never stalls
    }
    if (!finished) {
        // A negative pid addresses the whole process group, which setsid() gave the shell's own
        // pid as its number. Zero is excluded because kill(0) would hit this application's own
        // group.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        process.waitForFinished(-1);
        return std::nullopt;
    }
    output += process.readAllStandardOutput();
    // A failing shell is not believed even if it printed both marks.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return fromOutput(output);
}

QString resolve(const QProcessEnvironment &app, std::chrono::milliseconds limit)
{
    QString shell = app.value(u"SHELL"_s);
    // /bin/bash is not tested: if it is missing, query() fails to start it and the fallback below
    // applies.
    if (!isExecutableFile(shell))
        shell = isExecutableFile(u"/bin/zsh"_s) ? u"/bin/zsh"_s : u"/bin/bash"_s;
    if (std::optional<QString> path = query(shell, ChildEnvironment::minimal(app), limit))
        return *path;
    const QString own = app.value(u"PATH"_s);
    return own.isEmpty() ? u"/usr/local/bin:/usr/bin:/bin"_s : own;
}

} // namespace orv::LoginShellPath
