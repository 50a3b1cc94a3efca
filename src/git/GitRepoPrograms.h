#pragma once
// The programs a repository names for git to run: the configuration keys of its own
// files that hold a command (fsmonitor, pager, editor, ssh, askpass, credential
// helpers, textconv and diff drivers, filter drivers, merge drivers, gpg, its own hooks
// path, upload and receive programs, ext:: remotes) and the executable hooks of its
// hooks folder. The application's reads run none of them; the commands the user gives
// run them as git does, so the git tab names them once and the plan preview of an
// agent's git action says which that action runs.
//
// detect() and forAction() are pure; read() runs two git reads and lists a folder.
#include "git/GitError.h"
#include "git/GitReadOnlyConfig.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orv {

struct GitRepoProgram {
    // "core.fsmonitor", "filter.lfs.clean", or "hook pre-commit".
    QString name;
    // The command the key holds, or the hook's path.
    QString command;
    bool isHook() const { return name.startsWith(QStringLiteral("hook ")); }
    bool operator==(const GitRepoProgram &) const = default;
};

struct GitRepoProgramsReport {
    // The top of the work tree: what an acknowledgement is kept under.
    QString repository;
    // Hooks first (in githooks(5) order), then the keys in the order of the files.
    QList<GitRepoProgram> programs;
    // SHA-256 (hex) over the names and commands: changes when the set does.
    QString fingerprint() const;
    bool operator==(const GitRepoProgramsReport &) const = default;
};

namespace GitRepoPrograms {

struct HookFile {
    QString name;
    QString path;
    bool executable = false;
};

// From the repository's own configuration entries (local and worktree scopes) and the
// files of the hooks folder that git would use.
QList<GitRepoProgram> detect(const QList<GitConfigEntry> &repositoryEntries, const QList<HookFile> &hooks);

// The programs of `programs` that a git action of the plan vocabulary ("commit",
// "push", "stashpop"...) can run, in the same order; every one for a type it does not know.
QList<GitRepoProgram> forAction(const QString &actionType, const QList<GitRepoProgram> &programs);

// Reads the repository of `folder`. Blocking; any thread.
[[nodiscard]] GitResult<GitRepoProgramsReport> read(const QString &folder);

} // namespace GitRepoPrograms

} // namespace orv
