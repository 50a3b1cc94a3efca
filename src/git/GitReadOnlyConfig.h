#pragma once
// The configuration of every git call the application makes on its own: it starts none
// of the programs a repository can name (fsmonitor, hooks, textconv, external and
// driver diffs, clean, smudge and process filters, pager, editor, ssh, askpass,
// credential helpers, gpg for signature display, transports) and takes no optional
// locks. A repository is outside input; what the user presses runs as git would in a
// terminal and does not come here.
//
// The pieces are pure, apart from emptyHooksFolder(); GitRunner puts them together.
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace orv {

// One entry of `git config --list --show-scope -z`.
struct GitConfigEntry {
    QString scope; // "system", "global", "local", "worktree", "command"
    // The section and the variable lower-cased, a subsection as written.
    QString key;
    std::optional<QString> value; // none: a key written without "=" (true)
    bool operator==(const GitConfigEntry &) const = default;
};

namespace GitReadOnlyConfig {

// The arguments that list the configuration with its scopes.
QStringList listingArguments();
// `git config --list --show-scope -z` to entries, in git's order.
QList<GitConfigEntry> parseListing(QByteArrayView listing);
// What the repository set itself: its local and worktree files (and what they include).
QList<GitConfigEntry> repositoryEntries(const QList<GitConfigEntry> &entries);

// Before the subcommand of every read: the keys that hold whatever the repository says.
QStringList fixedArguments(const QString &hooksFolder);
// Before the subcommand too: what only the repository's own entries name, its filter
// drivers and the transports it allows. The error names an entry that no "-c" can
// override (a name holding "="), so the read must not run.
std::expected<QStringList, QString> repositoryOverrides(const QList<GitConfigEntry> &repositoryEntries);
// The arguments with "--no-ext-diff --no-textconv" after a subcommand that can show a
// patch (diff, show, log, whatchanged, stash show) and "--no-textconv" after blame.
QStringList guarded(const QStringList &arguments);

// An empty folder of ours for core.hooksPath: "orvaneterm-git-hooks" in
// $XDG_RUNTIME_DIR, made 0700 and used only while it is a folder of this user, 0700
// and empty; otherwise "/dev/null", where no hook can be either.
QString emptyHooksFolder();

} // namespace GitReadOnlyConfig

} // namespace orv
