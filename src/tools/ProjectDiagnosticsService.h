#pragma once
// Reads the state of the project in one folder for the project panel: runtimes and
// the versions the project asks for, dependencies, Docker Compose services, git and
// the environment file, and the machine's listening TCP ports. It only asks; it never
// changes the project or starts a service.
//
// Lives on the GUI thread. A collection runs its commands one at a time on a worker
// thread; only the newest refresh publishes, and a cancelled one never does.
#include "tools/ProjectDiagnostics.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class CancellationToken;
struct CommandOutput;

class ProjectDiagnosticsService final : public QObject {
    Q_OBJECT
public:
    // Runs one command line in `workingDirectory` (none: the application's) with a
    // time-out in seconds; a cancelled token ends it and starts no other. Git is not
    // asked through it: the repository is read through the git runner.
    using Runner = std::function<CommandOutput(const QString &command, const std::optional<QString> &workingDirectory,
                                               double timeoutSeconds, const CancellationToken &cancel)>;

    // The application's: the runtime-version probes run the runtime itself, found on the
    // login shell's PATH (asked once), with the minimal child environment of
    // `application`; the other commands go to the background command runner.
    static Runner standardRunner(const QProcessEnvironment &application);

    // `runner` defaults to standardRunner() over this process's environment.
    explicit ProjectDiagnosticsService(Runner runner = {}, QObject *parent = nullptr);
    // Cancels and waits for a collection still running.
    ~ProjectDiagnosticsService() override;

    bool isRunning() const { return m_running; }
    // Collections still under way, overtaken and cancelled ones included; once none,
    // whatever they sent back is queued to this thread.
    bool hasCollectionsInFlight() const { return m_pool.activeThreadCount() > 0; }
    // The last published snapshot, whatever its folder.
    const std::optional<ProjectDiagnostics> &latest() const { return m_latest; }

    // Starts reading `directory`, cancelling a collection that still runs.
    void refresh(const QString &directory);
    void cancel();

    // Blocking; any thread but the GUI's.
    static ProjectDiagnostics collect(const QString &directory, const Runner &run, const CancellationToken &cancel);

    // ---- The probes, for the tests ---------------------------------------------------
    // The trimmed output of a version command that exited 0, else nothing.
    static std::optional<QString> versionFrom(const CommandOutput &output);
    // .nvmrc, else package.json's engines.node; both read only as small regular files.
    static std::optional<QString> expectedNodeVersion(const QString &root);
    static ProjectDiagnostics::Finding nodeFinding(const std::optional<QString> &expected,
                                                   const std::optional<QString> &found);
    // From lock files: pnpm, yarn, bun, else npm.
    static QString packageManager(const QString &root);
    // lsof's listing as "address  ← program (pid N)" lines, at most 40.
    static QStringList listeningPortsFrom(const CommandOutput &output);

Q_SIGNALS:
    // isRunning() or latest() changed.
    void changed();

private:
    void publish(quint64 generation, const ProjectDiagnostics &snapshot);

    Runner m_runner;
    bool m_running = false;
    std::optional<ProjectDiagnostics> m_latest;
    quint64 m_generation = 0;
    std::shared_ptr<CancellationToken> m_cancel;
    // Last, so that a running collection ends before the members above go.
    QThreadPool m_pool;
};

} // namespace orv
