#pragma once
// The one place a git child process is made. argv only (no shell), /usr/bin/git,
// LC_ALL=C, no terminal prompts (GIT_TERMINAL_PROMPT=0, stdin from /dev/null, a
// session of its own so neither git nor ssh can reach a terminal), fixed diff options,
// a time-out and a cap on the output; killed on time-out or cancel. Blocking; any
// thread.
//
// A call is a read unless it says otherwise: it runs with the read-only configuration
// (GitReadOnlyConfig), which starts none of the repository's programs, and first reads
// the repository's own configuration to switch off the filter drivers it defines. Only
// a command the user pressed runs as git runs it in a terminal, hooks included.
#include "git/GitError.h"
#include "git/GitReadOnlyConfig.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>

namespace orv {

enum class GitRunMode {
    // A call the application makes on its own (every read): no program of the
    // repository runs and no optional lock is taken.
    readOnly,
    // A command the user pressed (commit, fetch, push, a stage, a checkout...): the
    // repository's hooks, filters and helpers run, as in a terminal.
    userCommand,
};

struct GitRunOptions {
    GitRunMode mode = GitRunMode::readOnly;
    std::chrono::milliseconds timeout{120'000};
    // Standard output past this many bytes ends the command with an error: a cut
    // output is never taken for the whole. Standard error past it is dropped.
    qint64 maxOutputBytes = 256LL * 1024 * 1024;
    // A read the user did not ask for (the 5-second refresh): GIT_OPTIONAL_LOCKS=0 as
    // well (every read passes --no-optional-locks already).
    bool backgroundRead = false;
    // Paths after "--" are taken literally (GIT_LITERAL_PATHSPECS=1): "*.txt" names the
    // file of that name only. Not for commands that use pathspec magic themselves
    // (stash -u cleans with ":/").
    bool literalPathspecs = false;
    // Extra environment, name=value.
    QStringList environment;
    // Each chunk of standard error as it is read, on the running thread.
    std::function<void(const QByteArray &)> onStandardError;
    CancellationToken cancel;
};

struct GitRawResult {
    QByteArray standardOutput;
    QByteArray standardError;
    int exitCode = 0;
};

namespace GitRunner {

// The git program's path; GIT tests may point it elsewhere.
QString program();

// Runs git with `arguments` in `folder`. A non-zero exit (a time-out, a cancel and an
// output over the cap included) is GitError::commandFailed with the trimmed standard
// error; a start that failed is GitError::launchFailed. A read whose repository
// configuration cannot be neutralised fails without running.
[[nodiscard]] std::expected<GitRawResult, GitError> runRaw(const QString &folder, const QStringList &arguments,
                                                           const GitRunOptions &options = {});

// Every configuration entry git sees in `folder`, with its scope, read with the
// read-only configuration.
[[nodiscard]] std::expected<QList<GitConfigEntry>, GitError> configuration(const QString &folder,
                                                                         const GitRunOptions &options = {});

// The standard output decoded (invalid UTF-8: empty) and trimmed at both ends.
[[nodiscard]] std::expected<QString, GitError> run(const QString &folder, const QStringList &arguments,
                                                   const GitRunOptions &options = {});

// Output decoded, white space removed at both ends (trimmed) or only at its end.
QString trimmedOutput(const QByteArray &bytes);
QString trimmedEndOutput(const QByteArray &bytes);

} // namespace GitRunner

} // namespace orv
