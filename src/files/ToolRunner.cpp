/*
 * Finds command-line tools and runs them to their end, blocking the calling thread. A run builds
 * the child's environment, starts it in its own process group, then polls in short waits, emptying
 * the pipes and checking for cancellation and the deadline at each turn. What the tool wrote goes
 * to the caller's callbacks or into the result, which also tells how the run ended. Nothing is
 * kept between calls.
 */
#include "files/ToolRunner.h"

#include "platform/ChildEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <unistd.h>

namespace orv::ToolRunner {

// Relative PATH entries such as "." are skipped, since what they name depends on the current
// folder. The two fixed folders come last, so PATH wins and an unset PATH still finds system
// tools.
std::optional<QString> resolve(const QString &name)
{
    QStringList dirs = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    dirs << QStringLiteral("/usr/bin") << QStringLiteral("/bin");
    for (const QString &dir : dirs) {
        const QFileInfo candidate(QDir(dir).filePath(name));
        if (QDir::isAbsolutePath(dir) && candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return std::nullopt;
}

ToolResult run(const ToolRun &job)
{
    ToolResult result;
    QProcess process;
    QProcessEnvironment env = ChildEnvironment::minimal(
        job.applicationEnvironment ? *job.applicationEnvironment : QProcessEnvironment::systemEnvironment(),
        job.inheritedNames);
    // Set after the minimal environment is built, so the user's locale cannot change the output
    // that gets parsed. The job's own variables follow and may override even this.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    for (const auto &[name, value] : job.environment)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    process.setProgram(job.program);
    process.setArguments(job.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!job.workingDirectory.isEmpty())
        process.setWorkingDirectory(job.workingDirectory);
    if (!job.standardOutputFile.isEmpty())
        process.setStandardOutputFile(job.standardOutputFile, QIODevice::Truncate);
    // Its own process group, so that a kill reaches whatever the tool started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(-1)) {
        result.startError = process.errorString();
        return result;
    }
    result.started = true;
    const qint64 pid = process.processId();
    const auto killGroup = [&] {
        // The child's pid is also its group's id, and a negative pid addresses the group. A pid of
        // 0 would signal this process's own group, hence the test.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        // Reaps the killed child, so that the last drain sees all it wrote.
        process.waitForFinished(-1);
    };
    const auto drain = [&] {
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        if (!out.isEmpty())
            job.onStandardOutput ? job.onStandardOutput(out) : void(result.standardOutput += out);
        if (!err.isEmpty())
            job.onStandardError ? job.onStandardError(err) : void(result.standardError += err);
    };
    // The clock starts once the tool has started.
    const auto deadline = std::chrono::steady_clock::now() + job.timeout;
    for (;;) {
        // Drain both pipes while it runs, so that a chatty tool never stalls.
        if (process.waitForFinished(50))
            break;
        drain();
        if (job.cancel && job.cancel->isCancelled()) {
            result.cancelled = true;
            killGroup();
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            killGroup();
            break;
        }
        // waitForFinished() also answers false for a process that has already ended; without this
        // test the loop would spin until the deadline.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    drain();
    // A crash, a time-out or a cancellation leaves exitCode at -1, so a killed tool can't pass for
    // one that returned 0.
    if (process.exitStatus() == QProcess::NormalExit && !result.timedOut && !result.cancelled)
        result.exitCode = process.exitCode();
    return result;
}

} // namespace orv::ToolRunner
