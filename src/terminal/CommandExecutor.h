#pragma once
// Runs one shell command line as a child process of its own, outside every terminal
// tab, and returns the whole result as one CommandOutput. Used by the agent for its
// command steps and by the native shell tool.
//
// run() blocks the calling thread until the child has ended; call it from a worker
// thread, never from the GUI thread. The child runs in a private thread with its own
// event loop, in a session and process group of its own, with the null device as its
// standard input; time-outs and cancellation signal the whole group. A line that the
// risk classifier rates blocked never starts; the record carries the masked line.
#include "models/CommandOutput.h"
#include "platform/Cancellation.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace orv {

class SessionSecretValues;

class CommandExecutor {
public:
    // Receives the question line of a command that waits for an answer, at most once
    // per run, on the runner's thread (neither the caller's nor the GUI thread).
    using PromptCallback = std::function<void(const QString &question)>;

    // Waits and limits of a run; tests shorten them.
    struct Tuning {
        // After a time-out's SIGTERM, then SIGINT to whatever is still running.
        std::chrono::milliseconds interruptAfterTimeout{2000};
        // After a cancellation's SIGTERM, then SIGINT.
        std::chrono::milliseconds interruptAfterCancel{1000};
        // After SIGINT, then SIGKILL, so that no run waits forever.
        std::chrono::milliseconds killAfterInterrupt{3000};
        // Bytes kept of each stream: the first and the last half, with a mark between.
        qsizetype maxStreamBytes = 4 * 1024 * 1024;
        // Where the per-run folder of the sudo password helper goes; empty for
        // $XDG_RUNTIME_DIR (memory-backed) or else the application's own folder.
        QString privateFolder;
    };

    // `timeoutSeconds` absent (or not a finite positive number) picks the default of
    // timeoutFor(). `sudoPassword`, when given, is handed to sudo through a one-shot
    // askpass helper, never through the command line, the environment or stdin.
    static CommandOutput run(const QString &command, const std::optional<QString> &workingDirectory,
                             std::optional<double> timeoutSeconds, const std::optional<QString> &sudoPassword,
                             const PromptCallback &onInputPrompt, const CancellationToken &cancellation);
    // With `secrets` (not owned) the line first teaches it what it gives secret-named
    // variables, and the record comes back with every learned value masked.
    static CommandOutput run(const QString &command, const std::optional<QString> &workingDirectory,
                             std::optional<double> timeoutSeconds, const std::optional<QString> &sudoPassword,
                             const PromptCallback &onInputPrompt, const CancellationToken &cancellation,
                             SessionSecretValues *secrets);
    static CommandOutput run(const QString &command, const std::optional<QString> &workingDirectory,
                             std::optional<double> timeoutSeconds, const std::optional<QString> &sudoPassword,
                             const PromptCallback &onInputPrompt, const CancellationToken &cancellation,
                             const Tuning &tuning, SessionSecretValues *secrets = nullptr);

    // 300 s for a line whose base command is a long-running one (brew, apt, git, ...),
    // 60 s for anything else.
    static double timeoutFor(const QString &command);

    // Some command of the line, as the shell command parser reads it, is sudo with
    // arguments.
    static bool needsSudo(const QString &command);
    // The output says that sudo wanted a password it could not read or that was wrong.
    static bool isSudoPasswordError(const CommandOutput &output);
};

} // namespace orv
