/*
 * Turns git tasks into argument lists, has GitRunner run them in the service's folder and hands
 * the output to the parsers, which build the typed records. Reads keep the read-only default mode
 * and take no lock; writes switch to the user-command mode and hold the repository's lock while
 * git runs, through write() or, in stashSave, directly. A caller's branch, remote or hash is kept
 * from being read as an option by refuseOption, by kEndOfOptions or by git's own name check. Stash
 * operations first resolve their entry against the current list, then act on the resulting
 * selector.
 */
#include "git/GitService.h"

#include "git/GitDestructiveAction.h"
#include "git/GitParsers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>

#include <memory>
#include <mutex>

namespace orv {

namespace {

// git takes what follows this argument as a revision or name even when it begins with a dash. It
// has to come after the real options, since an option placed behind it would no longer count as
// one.
const QString kEndOfOptions = QStringLiteral("--end-of-options");

// One lock per repository folder: writes of one repository run one at a time, from
// every service made for it.
std::shared_ptr<std::mutex> writeLock(const QString &repoPath)
{
    // guard protects the table alone and is held just for the lookup, not while git runs. The
    // table keeps weak pointers, so a mutex lives only as long as some caller holds the returned
    // pointer; two calls that overlap get the same one.
    static QMutex guard;
    static QHash<QString, std::weak_ptr<std::mutex>> locks;
    // The canonical path resolves symbolic links and "..", so two spellings of one folder share a
    // lock. It is empty for a folder that does not exist yet, and then the cleaned path is the
    // key.
    const QString key = QFileInfo(repoPath).canonicalFilePath().isEmpty() ? QDir::cleanPath(repoPath)
                                                                          : QFileInfo(repoPath).canonicalFilePath();
    QMutexLocker locked(&guard);
    // An absent key yields an empty weak pointer, and one whose mutex is gone locks to null, so
    // both cases lead to a new mutex below.
    auto lock = locks.value(key).lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        locks.insert(key, lock);
    }
    return lock;
}

// Names and hashes from outside are never read as options.
GitResult<void> refuseOption(const QString &value)
{
    // For commands where kEndOfOptions is not used. "-f" is turned down before git starts,
    // "feature-f" passes; an empty value passes too and is left to git.
    if (value.startsWith(u'-'))
        return std::unexpected(GitError::commandFailed(QStringLiteral("nome inválido: ") + value));
    return {};
}

// Builds git's name for a stash entry: 2 gives "stash@{2}", and 0 is the newest entry.
QString selector(qint64 index)
{
    return QStringLiteral("stash@{") + QString::number(index) + u'}';
}

// Options for a read that may be a periodic refresh; the mode stays readOnly whether the flag is
// on or off.
GitRunOptions background(bool on)
{
    GitRunOptions options;
    options.backgroundRead = on;
    return options;
}

// Options for a read that names a file, so a path holding "*" or "[" matches that file alone and
// not a pattern.
GitRunOptions literal()
{
    GitRunOptions options;
    options.literalPathspecs = true;
    return options;
}

// Pins the patch layout against the user's configuration: colour codes, an external diff program
// or other path prefixes would change the text that GitDiffParser is given.
const QStringList kDiffOptions{QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"),
                               QStringLiteral("--src-prefix=a/"), QStringLiteral("--dst-prefix=b/")};

} // namespace

// Stores the path as it is given; nothing is checked or run here, so a wrong folder shows up at
// the first operation.
GitService::GitService(QString repoPath) : m_repoPath(std::move(repoPath)) {}

// The result is trimmed, so it suits output whose outer white space carries no meaning. Reads
// where a leading space or the exact bytes matter call GitRunner::runRaw instead.
GitResult<QString> GitService::run(const QStringList &arguments, const GitRunOptions &options) const
{
    return GitRunner::run(m_repoPath, arguments, options);
}

// Common path of the writes that need no look at git's output: the text is dropped and only
// success or the error goes back. literalPaths is for commands that carry file names after "--".
GitResult<void> GitService::write(const QStringList &arguments, bool literalPaths) const
{
    // The shared pointer is declared before the guard, so the mutex is unlocked before the last
    // owner can free it. The mutex is not recursive: code that already holds it must not call
    // write().
    const auto lock = writeLock(m_repoPath);
    std::lock_guard locked(*lock);
    GitRunOptions options;
    // Every write is a command the user gave (or approved in a plan): git runs it as in
    // a terminal, the repository's hooks and filters included.
    options.mode = GitRunMode::userCommand;
    options.literalPathspecs = literalPaths;
    options.timeout = std::chrono::minutes(10); // a push or pull over a slow network
    auto result = GitRunner::runRaw(m_repoPath, arguments, options);
    if (!result)
        return std::unexpected(result.error());
    return {};
}

// ---- Reads ------------------------------------------------------------------------

GitResult<QList<GitCommit>> GitService::log(qint64 skip, qint64 limit) const
{
    // Pages through the commits of all refs: skip 100 with limit 50 gives the 101st to the 150th.
    // Empty output, as when skip passes the end, becomes an empty page and not an error.
    auto out = run({QStringLiteral("log"), QString::fromLatin1(GitFormats::kLogFormat), QStringLiteral("--all"),
                    QStringLiteral("--skip=") + QString::number(skip), QStringLiteral("-n"), QString::number(limit)});
    if (!out)
        return std::unexpected(out.error());
    if (out->isEmpty())
        return QList<GitCommit>();
    return GitLogParser::parse(*out);
}

GitResult<QList<GitBranch>> GitService::branches() const
{
    // Failure to read the current branch does not fail the list; current just stays empty, as in a
    // repository where HEAD has no commit yet.
    std::optional<QString> current;
    if (auto head = currentBranch())
        current = *head;
    // The format separates fields with byte 0x1f, which ref names cannot contain. for-each-ref
    // writes it as %1f, while the log formats below need %x1f.
    auto out = run({QStringLiteral("for-each-ref"), QStringLiteral("refs/heads/"), QStringLiteral("refs/remotes/"),
                    QStringLiteral("--format=%(refname)%1f%(refname:short)%1f%(objectname:short)%1f%(upstream:short)")});
    if (!out)
        return std::unexpected(out.error());
    if (out->isEmpty())
        return QList<GitBranch>();
    return GitOutputParsers::branches(*out, current);
}

std::optional<std::pair<qint64, qint64>> GitService::aheadBehind(const std::optional<QString> &branch,
                                                                 bool backgroundRead) const
{
    // Three dots select the commits found on one side only, and --left-right counts each side
    // apart. For "main" the range is "main...main@{u}", so a count of 2 and 3 means two commits
    // ahead of the upstream and three behind.
    QString range = QStringLiteral("HEAD...@{u}");
    if (branch && !branch->isEmpty())
        range = *branch + QStringLiteral("...") + *branch + QStringLiteral("@{u}");
    auto out = run({QStringLiteral("rev-list"), QStringLiteral("--left-right"), QStringLiteral("--count"), kEndOfOptions,
                    range},
                   background(backgroundRead));
    // git also exits with an error when the branch has no upstream, so that ordinary case ends
    // here as no value.
    if (!out)
        return std::nullopt;
    return GitOutputParsers::aheadBehind(*out);
}

GitResult<QList<GitTag>> GitService::tags() const
{
    auto out = run({QStringLiteral("tag"), QStringLiteral("-l"),
                    QStringLiteral("--format=%(refname:short)%1f%(objectname:short)%1f%(subject)")});
    if (!out)
        return std::unexpected(out.error());
    if (out->isEmpty())
        return QList<GitTag>();
    return GitOutputParsers::tags(*out);
}

GitResult<QList<GitStash>> GitService::stashes() const
{
    // %gd gives the selector, %s the subject and %H the commit. The commit is what stashPop,
    // stashDrop and stashShow can use to find the entry again after the list has shifted.
    auto out = run({QStringLiteral("stash"), QStringLiteral("list"), QStringLiteral("--format=%gd%x1f%s%x1f%H")});
    if (!out)
        return std::unexpected(out.error());
    if (out->isEmpty())
        return QList<GitStash>();
    return GitOutputParsers::stashes(*out);
}

GitResult<std::pair<QList<GitFileStatus>, QList<GitFileStatus>>> GitService::status(bool backgroundRead) const
{
    // Raw bytes are needed: an entry such as " M a.txt" begins with a space that means "unchanged
    // in the index", and trimming would shift the columns of the first entry. With -z the paths
    // are unquoted and end in NUL, so spaces and line breaks in names survive.
    auto out = GitRunner::runRaw(m_repoPath, {QStringLiteral("status"), QStringLiteral("--porcelain=v1"),
                                              QStringLiteral("-z")},
                                 background(backgroundRead));
    if (!out)
        return std::unexpected(out.error());
    return GitStatusParser::parse(out->standardOutput);
}

bool GitService::isGitRepository() const
{
    // A bare repository, or a path inside the .git folder, answers "false" and so counts as no
    // repository here; a failed run gives false as well.
    auto out = run({QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")});
    return out && *out == QStringLiteral("true");
}

// With a detached HEAD the answer is the word "HEAD", not a branch name. Before the first commit
// git cannot resolve HEAD and this returns an error, which branches(), mergedBranches() and
// branchesByAge() tolerate.
GitResult<QString> GitService::currentBranch(bool backgroundRead) const
{
    return run({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")},
               background(backgroundRead));
}

// ---- Writes -----------------------------------------------------------------------

GitResult<void> GitService::commit(const QString &message) const
{
    // Only a message of length zero is caught here; one made of white space goes on to git.
    if (message.isEmpty())
        return std::unexpected(GitError::emptyCommitMessage());
    return write({QStringLiteral("commit"), QStringLiteral("-m"), message});
}

GitResult<void> GitService::fetch(const QString &remote, bool prune) const
{
    // refuseOption returns an error as its result, so !bad means the name was turned down; the
    // caller gets that error and no process starts.
    if (auto bad = refuseOption(remote); !bad)
        return bad;
    QStringList args{QStringLiteral("fetch"), remote};
    // --prune also removes remote-tracking branches whose branch is gone from the remote.
    if (prune)
        args << QStringLiteral("--prune");
    return write(args);
}

GitResult<void> GitService::deleteBranch(const QString &name, bool force) const
{
    // -d makes git refuse a branch whose commits are not merged, which comes back as an error; -D
    // deletes it regardless.
    return write({QStringLiteral("branch"), force ? QStringLiteral("-D") : QStringLiteral("-d"), kEndOfOptions, name});
}

// With a message the tag is annotated, an object of its own with author and text; without one it
// is a plain name for the current commit.
GitResult<void> GitService::createTag(const QString &name, const std::optional<QString> &message) const
{
    if (message)
        return write({QStringLiteral("tag"), QStringLiteral("-a"), QStringLiteral("-m"), *message, kEndOfOptions, name});
    return write({QStringLiteral("tag"), kEndOfOptions, name});
}

GitResult<void> GitService::stashSave(const std::optional<QString> &message) const
{
    // Takes the lock itself because the output is needed below and write() discards it. The
    // time-out stays at the two-minute default, not the ten minutes of write().
    const auto lock = writeLock(m_repoPath);
    std::lock_guard locked(*lock);
    QStringList args{QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("--include-untracked")};
    if (message)
        args << QStringLiteral("-m") << *message;
    GitRunOptions options;
    options.mode = GitRunMode::userCommand;
    auto out = GitRunner::run(m_repoPath, args, options);
    if (!out)
        return std::unexpected(out.error());
    // git answers a stash with nothing in it with success and this line.
    if (out->contains(QStringLiteral("No local changes to save")))
        return std::unexpected(GitError::commandFailed(QStringLiteral("nenhuma mudança local para salvar")));
    return {};
}

namespace {

// The stash@{n} of a stash: by its commit when known (the list may have moved since it
// was shown), else by an index that must name an entry.
GitResult<QString> stashSelector(const GitService &service, qint64 index, const QString &commitHash)
{
    auto out = service.run({QStringLiteral("stash"), QStringLiteral("list"), QStringLiteral("--format=%H")});
    if (!out)
        return std::unexpected(out.error());
    // Splitting an empty string yields one empty element, which would make index 0 look valid in a
    // repository without stashes; hence the separate empty list.
    const QStringList hashes = out->isEmpty() ? QStringList() : out->split(u'\n');
    // A given commit wins and the index is then ignored. If the list is now A, B, C and the caller
    // asks for C with an old index 1, the position found is 2 and the result is "stash@{2}". The
    // comparison is exact, so an abbreviated hash is not found.
    if (!commitHash.isEmpty()) {
        const qsizetype at = hashes.indexOf(commitHash);
        if (at < 0)
            return std::unexpected(GitError::commandFailed(QStringLiteral("stash não encontrado: ") + commitHash.left(7)));
        return selector(at);
    }
    // Valid indexes run from 0 to size - 1: with three entries, 3 and -1 are both refused.
    if (index < 0 || index >= hashes.size())
        return std::unexpected(GitError::commandFailed(QStringLiteral("stash inexistente: ") + selector(index)));
    return selector(index);
}

} // namespace

// Applies the entry and removes it from the list. When applying causes conflicts git exits with an
// error and keeps the entry, so a failure here does not mean the stash is lost.
GitResult<void> GitService::stashPop(qint64 index, const QString &commitHash) const
{
    auto target = stashSelector(*this, index, commitHash);
    if (!target)
        return std::unexpected(target.error());
    return write({QStringLiteral("stash"), QStringLiteral("pop"), *target});
}

// Deletes the entry without applying it; the later entries move down by one, so indexes read
// earlier no longer fit.
GitResult<void> GitService::stashDrop(qint64 index, const QString &commitHash) const
{
    auto target = stashSelector(*this, index, commitHash);
    if (!target)
        return std::unexpected(target.error());
    return write({QStringLiteral("stash"), QStringLiteral("drop"), *target});
}

GitResult<void> GitService::stage(const QStringList &files) const
{
    // An empty list is a success with nothing to do, so callers need not test for it. The paths
    // are literal, and adding the path of a deleted tracked file stages its deletion.
    if (files.isEmpty())
        return {};
    return write(QStringList{QStringLiteral("add"), QStringLiteral("--")} + files, true);
}

GitResult<void> GitService::stageAll() const
{
    // Covers the whole working tree: changed, deleted and new files, apart from ignored ones.
    return write({QStringLiteral("add"), QStringLiteral("-A")});
}

GitResult<void> GitService::unstage(const QStringList &files) const
{
    // git restore reports an error when it gets no path, so an empty list must stop here to count
    // as success.
    if (files.isEmpty())
        return {};
    // Puts the index entries back to their state in HEAD and leaves the working files alone.
    return write(QStringList{QStringLiteral("restore"), QStringLiteral("--staged"), QStringLiteral("--")} + files, true);
}

GitResult<void> GitService::unstageAll() const
{
    // A reset without a mode is a mixed one: the index returns to HEAD and the edits stay in the
    // working files.
    return write({QStringLiteral("reset"), QStringLiteral("HEAD")});
}

GitResult<void> GitService::push(const QString &remote) const
{
    if (auto bad = refuseOption(remote); !bad)
        return bad;
    // Only the remote is named, so which branches are pushed follows from the repository's push
    // configuration.
    return write({QStringLiteral("push"), remote});
}

GitResult<void> GitService::pull(const QString &remote) const
{
    if (auto bad = refuseOption(remote); !bad)
        return bad;
    return write({QStringLiteral("pull"), remote});
}

GitResult<void> GitService::pullRebase(const QString &remote) const
{
    if (auto bad = refuseOption(remote); !bad)
        return bad;
    // Replays the local commits on top of the fetched ones instead of joining the two with a merge
    // commit. A conflict stops it with an error and leaves the rebase open, which rebaseAbort can
    // undo.
    return write({QStringLiteral("pull"), QStringLiteral("--rebase"), remote});
}

GitResult<void> GitService::initRepo(const QString &initialBranch) const
{
    if (auto bad = refuseOption(initialBranch); !bad)
        return bad;
    // Must come before write(): git is started in this folder, and the lock's key is the canonical
    // path only once the folder exists.
    QDir().mkpath(m_repoPath);
    return write({QStringLiteral("init"), QStringLiteral("-b"), initialBranch});
}

GitResult<void> GitService::checkout(const QString &branch) const
{
    // A lone "-", git's shorthand for the previous branch, is refused by this test too.
    if (auto bad = refuseOption(branch); !bad)
        return bad;
    // The trailing "--" makes git read the name as a branch, tag or commit only: a
    // checkout never restores a file of that name.
    return write({QStringLiteral("checkout"), branch, QStringLiteral("--")});
}

GitResult<void> GitService::createBranch(const QString &name, bool checkoutToo) const
{
    // Checks the name before anything is changed and rejects one with a leading dash, which is why
    // the checkout -b form below can go without kEndOfOptions. It is a read and runs outside the
    // write lock.
    auto valid = run({QStringLiteral("check-ref-format"), QStringLiteral("--branch"), name});
    if (!valid)
        return std::unexpected(valid.error());
    if (checkoutToo)
        return write({QStringLiteral("checkout"), QStringLiteral("-b"), name});
    return write({QStringLiteral("branch"), kEndOfOptions, name});
}

GitResult<void> GitService::merge(const QString &branch) const
{
    // A conflict is a non-zero exit and so an error, but the merge stays in progress in the
    // working tree until it is finished or aborted.
    return write({QStringLiteral("merge"), kEndOfOptions, branch});
}

GitResult<void> GitService::rebase(const QString &onto) const
{
    // Rewrites the current branch's commits on top of onto. After an error the rebase may still be
    // open at the commit that stopped it.
    return write({QStringLiteral("rebase"), kEndOfOptions, onto});
}

GitResult<void> GitService::rebaseAbort() const
{
    return write({QStringLiteral("rebase"), QStringLiteral("--abort")});
}

GitResult<void> GitService::resetHard(const QString &hash) const
{
    if (auto bad = refuseOption(hash); !bad)
        return bad;
    // Moves the branch and overwrites the index and the tracked files, so uncommitted changes to
    // them are lost.
    return write({QStringLiteral("reset"), QStringLiteral("--hard"), hash});
}

GitResult<void> GitService::resetSoft(const QString &hash) const
{
    if (auto bad = refuseOption(hash); !bad)
        return bad;
    // Moves the branch only; what differed between the two commits then shows up as staged.
    return write({QStringLiteral("reset"), QStringLiteral("--soft"), hash});
}

GitResult<void> GitService::resetMixed(const QString &hash) const
{
    if (auto bad = refuseOption(hash); !bad)
        return bad;
    // Moves the branch and resets the index; the working files keep their content, so the
    // differences show up as unstaged.
    return write({QStringLiteral("reset"), QStringLiteral("--mixed"), hash});
}

GitResult<void> GitService::revert(const QString &commitHash) const
{
    // --no-edit takes git's prepared message, since no terminal is there for an editor.
    return write({QStringLiteral("revert"), QStringLiteral("--no-edit"), kEndOfOptions, commitHash});
}

GitResult<void> GitService::cherryPick(const QString &commitHash) const
{
    return write({QStringLiteral("cherry-pick"), kEndOfOptions, commitHash});
}

// ---- Changes ----------------------------------------------------------------------

GitResult<GitCommitDetail> GitService::commitDetail(const QString &hash) const
{
    auto out = run({QStringLiteral("log"), QStringLiteral("-1"),
                    QStringLiteral("--format=%H%x1f%P%x1f%an%x1f%ae%x1f%aI%x1f%s%x1f%b%x1f%D"), kEndOfOptions, hash});
    if (!out)
        return std::unexpected(out.error());
    const QStringList fields = out->split(QChar(0x1f));
    // Hash, parents, author name, e-mail, date and subject are required; body and decoration are
    // read only if their field is present.
    if (fields.size() < 6)
        return std::unexpected(GitError::commandFailed(QStringLiteral("Formato de commit inválido")));
    GitCommitDetail detail;
    detail.hash = fields.at(0);
    detail.shortHash = detail.hash.left(7);
    // The parents are separated by spaces, so a merge gives two or more. A root commit has an
    // empty field, and splitting that would yield one empty hash and hide the root case tested
    // below.
    if (!fields.at(1).isEmpty())
        detail.parentHashes = fields.at(1).split(u' ');
    detail.authorName = fields.at(2);
    detail.authorEmail = fields.at(3);
    // An unreadable date becomes the present moment here, unlike in branchesByAge, where it stays
    // invalid.
    detail.date = GitLogParser::parseIsoDate(fields.at(4)).value_or(QDateTime::currentDateTime());
    detail.subject = fields.at(5);
    if (fields.size() >= 7)
        detail.body = fields.at(6).trimmed();
    if (fields.size() >= 8) {
        const auto decoration = GitOutputParsers::decoration(fields.at(7).trimmed());
        detail.branches = decoration.branches;
        detail.tags = decoration.tags;
    }
    // Uses the full hash git returned, not the argument: a name such as "HEAD" could move between
    // the calls, and the parts would then describe different commits.
    auto files = commitFiles(detail.hash);
    if (!files)
        return std::unexpected(files.error());
    detail.changedFiles = *files;
    // Against the first parent; a root commit against the empty tree, so it has a
    // detail too.
    QStringList statArgs;
    // A root commit has no "^1" to compare with, so asking for it would fail; --root makes
    // diff-tree count the whole content as added.
    if (detail.parentHashes.isEmpty())
        statArgs = {QStringLiteral("diff-tree"), QStringLiteral("--shortstat"), QStringLiteral("--root"),
                    QStringLiteral("--no-commit-id"), kEndOfOptions, detail.hash};
    else
        statArgs = {QStringLiteral("diff"), QStringLiteral("--shortstat"), QStringLiteral("--no-ext-diff"),
                    kEndOfOptions, detail.hash + QStringLiteral("^1"), detail.hash};
    auto stat = run(statArgs);
    if (!stat)
        return std::unexpected(stat.error());
    std::tie(detail.additions, detail.deletions) = GitOutputParsers::shortStat(*stat);
    return detail;
}

GitResult<QList<GitFileStatus>> GitService::commitFiles(const QString &hash) const
{
    // -r goes down into folders so that files are listed rather than their top folder, and --root
    // gives the first commit a list as well. The raw bytes keep the NUL separators and any path
    // that is not valid UTF-8.
    auto out = GitRunner::runRaw(m_repoPath, {QStringLiteral("diff-tree"), QStringLiteral("--no-commit-id"),
                                              QStringLiteral("--name-status"), QStringLiteral("-r"),
                                              QStringLiteral("-z"), QStringLiteral("--root"), kEndOfOptions, hash});
    if (!out)
        return std::unexpected(out.error());
    return GitOutputParsers::nameStatus(out->standardOutput);
}

GitResult<GitFileDiff> GitService::commitDiffForFile(const QString &hash, const QString &path) const
{
    // -U3 fixes the context at three lines whatever the user's diff.context says. The order
    // matters: options, then the end of options, the revision, and "--" before the path.
    QStringList args{QStringLiteral("show"), QStringLiteral("-U3")};
    args << kDiffOptions << kEndOfOptions << hash << QStringLiteral("--") << path;
    auto out = run(args, literal());
    if (!out)
        return std::unexpected(out.error());
    return GitDiffParser::parse(*out, path);
}

GitResult<QString> GitService::diff(const std::optional<QString> &file, bool staged) const
{
    // Without --cached the working files are compared with the index, with it the index with HEAD.
    // New files that git does not track appear in neither. With no file given the patch covers all
    // changes.
    QStringList args{QStringLiteral("diff")};
    args << kDiffOptions;
    if (staged)
        args << QStringLiteral("--cached");
    if (file)
        args << QStringLiteral("--") << *file;
    return run(args, literal());
}

GitResult<GitFileDiff> GitService::diffForFile(const QString &path, bool staged) const
{
    auto out = diff(path, staged);
    if (!out)
        return std::unexpected(out.error());
    return GitDiffParser::parse(*out, path);
}

GitResult<QString> GitService::stagedDiffSummary() const
{
    // Stat and patch come from two separate runs, and a failure of either fails the whole summary.
    auto stat = run({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--stat"),
                     QStringLiteral("--no-ext-diff")});
    if (!stat)
        return std::unexpected(stat.error());
    QStringList args{QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("-U2")};
    args << kDiffOptions;
    auto patch = run(args);
    if (!patch)
        return std::unexpected(patch.error());
    QString text = *patch;
    // Only the patch is cut, so the stat part still lists the files beyond the cut. A patch of
    // 7500 characters keeps its first 6000 and gains the marker line; one of exactly 6000 stays
    // whole.
    if (gitCharacterCount(text) > 6000)
        text = gitPrefixCharacters(text, 6000) + QStringLiteral("\n... (truncated)");
    return QStringLiteral("Stats:\n") + *stat + QStringLiteral("\n\nDiff:\n") + text;
}

GitStashDetails GitService::stashShow(qint64 index, const QString &commitHash) const
{
    // The record keeps the index the caller passed, even if the commit is found at another
    // position. An entry that is not found returns it with no files and no patch.
    GitStashDetails details{index, {}, {}};
    auto target = stashSelector(*this, index, commitHash);
    if (!target)
        return details;
    // Untracked files saved with the stash are part of it.
    auto names = GitRunner::runRaw(m_repoPath, {QStringLiteral("stash"), QStringLiteral("show"),
                                                QStringLiteral("--include-untracked"), QStringLiteral("--name-status"),
                                                QStringLiteral("-z"), *target});
    // The file list and the patch are filled independently, so one can be present while the other
    // failed and stayed empty.
    if (names)
        details.files = GitOutputParsers::nameStatus(names->standardOutput);
    QStringList args{QStringLiteral("stash"), QStringLiteral("show"), QStringLiteral("--include-untracked"),
                     QStringLiteral("-p")};
    args << kDiffOptions << *target;
    if (auto patch = run(args))
        details.rawDiff = *patch;
    return details;
}

// ---- Upkeep -----------------------------------------------------------------------

GitResult<QStringList> GitService::mergedBranches(const QString &target) const
{
    // The target is the value of --merged, where kEndOfOptions is not used, hence this test. The
    // error is wrapped again because the result type differs from refuseOption's.
    if (auto bad = refuseOption(target); !bad)
        return std::unexpected(bad.error());
    auto out = run({QStringLiteral("branch"), QStringLiteral("--merged"), target,
                    QStringLiteral("--format=%(refname:short)")});
    if (!out)
        return std::unexpected(out.error());
    // If the current branch cannot be read this is empty, which adds nothing to the exclusions
    // since empty names are skipped anyway.
    const QString current = currentBranch().value_or(QString());
    // Names are compared in lower case, so the protected set has to hold lower-case names to
    // match. With target "Main", a branch "main" is left out as well; when in doubt a branch is
    // not offered.
    QSet<QString> leaveOut = GitProtectedBranches::names();
    leaveOut.insert(target.toLower());
    leaveOut.insert(current.toLower());
    QStringList names;
    for (const QString &line : out->split(u'\n')) {
        const QString name = line.trimmed();
        // No merged branch means empty output, which splits into one empty line and is skipped
        // here. With a detached HEAD git also lists a line in brackets that is not a branch.
        if (name.isEmpty() || leaveOut.contains(name.toLower()) || name.contains(QStringLiteral("HEAD detached")))
            continue;
        names.append(name);
    }
    return names;
}

GitResult<QList<GitBranchAge>> GitService::branchesByAge() const
{
    // Newest commit first; the loop keeps git's order, so the stalest branches come last.
    auto out = run({QStringLiteral("for-each-ref"), QStringLiteral("--sort=-committerdate"), QStringLiteral("refs/heads/"),
                    QStringLiteral("--format=%(refname:short)%1f%(committerdate:iso-strict)%1f%(subject)")});
    if (!out)
        return std::unexpected(out.error());
    if (out->isEmpty())
        return QList<GitBranchAge>();
    const QString current = currentBranch().value_or(QString());
    QList<GitBranchAge> ages;
    for (const QString &line : out->split(u'\n')) {
        const QStringList fields = line.split(QChar(0x1f));
        // A line needs a name and a date to count; a missing subject is accepted and left empty.
        if (fields.size() < 2)
            continue;
        GitBranchAge age;
        age.name = fields.at(0).trimmed();
        // An unreadable date stays invalid: such a branch is never taken for stale.
        age.lastCommitDate = GitLogParser::parseIsoDate(fields.at(1).trimmed()).value_or(QDateTime());
        age.lastCommitSubject = fields.size() >= 3 ? fields.at(2) : QString();
        // With a detached HEAD the current name is "HEAD", so an ordinary branch is not marked,
        // not even one at the same commit.
        age.isCurrent = age.name == current;
        ages.append(age);
    }
    return ages;
}

} // namespace orv
