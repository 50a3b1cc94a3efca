#pragma once
// The error of every git operation, with the text the user sees.
#include <QString>

#include <expected>

namespace orv {

struct GitError {
    enum class Kind {
        commandFailed,      // git exited non-zero: "Git: " + its trimmed standard error
        emptyCommitMessage, // "Mensagem de commit vazia"
        launchFailed,       // git could not be started: the system's own text
    };
    Kind kind = Kind::commandFailed;
    QString message;
    int exitCode = 0; // commandFailed: git's exit status, 0 after a time-out or cancel

    static GitError commandFailed(const QString &message) { return {Kind::commandFailed, message}; }
    static GitError launchFailed(const QString &message) { return {Kind::launchFailed, message}; }
    static GitError emptyCommitMessage() { return {Kind::emptyCommitMessage, {}}; }

    QString description() const;
    bool operator==(const GitError &) const = default;
};

template <typename T>
using GitResult = std::expected<T, GitError>;

} // namespace orv
