/*
 * Reads the state of repositories and runs fetch or pull on them, one at a time or many in
 * parallel. snapshot() runs git status, turns its text into counts with parseStatusV2(), then asks
 * git log for the last commit; bulkOne() runs the one command gitArguments() gives for the action.
 * snapshotAll() and bulk() spread these over forEachBounded(), where a worker writes only the
 * result slot of its own index. A failure ends up in that repository's result, so the others carry
 * on.
 */
#include "git/WorkspaceSnapshotService.h"

#include "config/WorkspaceStore.h"
#include "git/GitRunner.h"

#include <QFileInfo>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace orv::WorkspaceSnapshotService {

namespace {

// A status read must not hold a slot for ever; a fetch or pull may take longer but is
// bounded too, and its time-out is reported as such in its message.
constexpr std::chrono::seconds kReadTimeout{60};
constexpr std::chrono::seconds kBulkTimeout{300};

QString firstLine(const QString &text)
{
    const qsizetype nl = text.indexOf(u'\n');
    return nl < 0 ? text : text.left(nl);
}

// Drops the leading sign: "+3" and "-2" give 3 and 2. An unreadable number counts as 0.
int markedCount(const QString &piece)
{
    bool ok = false;
    const int value = piece.mid(1).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

// bulkActionFromRaw() finds an action by comparing with these strings, so they have to stay
// distinct.
QString toRaw(BulkAction action)
{
    switch (action) {
    case BulkAction::fetch: return u"fetch"_s;
    case BulkAction::fetchPrune: return u"fetchPrune"_s;
    case BulkAction::pull: return u"pull"_s;
    case BulkAction::pullRebase: return u"pullRebase"_s;
    }
    return {};
}

std::optional<BulkAction> bulkActionFromRaw(const QString &raw)
{
    // A new action must be added to this list as well, or its raw string won't be recognised.
    for (BulkAction a : {BulkAction::fetch, BulkAction::fetchPrune, BulkAction::pull, BulkAction::pullRebase}) {
        if (toRaw(a) == raw)
            return a;
    }
    return std::nullopt;
}

QStringList gitArguments(BulkAction action)
{
    switch (action) {
    case BulkAction::fetch: return {u"fetch"_s, u"--all"_s};
    case BulkAction::fetchPrune: return {u"fetch"_s, u"--all"_s, u"--prune"_s};
    // With --ff-only a branch that has diverged from its upstream makes the pull fail instead of
    // creating a merge commit.
    case BulkAction::pull: return {u"pull"_s, u"--ff-only"_s};
    case BulkAction::pullRebase: return {u"pull"_s, u"--rebase"_s};
    }
    return {};
}

// git-status(1), "Porcelain Format Version 2".
ParsedStatus parseStatusV2(const QString &output)
{
    ParsedStatus parsed;
    int ahead = 0;
    int behind = 0;
    bool sawAb = false;
    const QStringList lines = output.split(u'\n');
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        // The number given to mid() is the length of the matched prefix, here 14, and must change
        // with it.
        if (line.startsWith(u"# branch.head ")) {
            parsed.branch = line.mid(14);
        } else if (line.startsWith(u"# branch.upstream ")) {
            parsed.upstream = line.mid(18);
        } else if (line.startsWith(u"# branch.ab ")) {
            const QStringList pieces = line.mid(12).split(u' ', Qt::SkipEmptyParts);
            if (pieces.size() >= 2) {
                ahead = markedCount(pieces.at(0));
                behind = markedCount(pieces.at(1));
                sawAb = true;
            }
        } else if (line.startsWith(u"1 ") || line.startsWith(u"2 ")) {
            const QStringList pieces = line.split(u' ', Qt::SkipEmptyParts);
            if (pieces.size() < 2 || pieces.at(1).size() < 2)
                continue;
            // The first character is the index side and the second the working tree, with a dot
            // for unchanged. "M." counts as staged, ".M" as unstaged, and "MM" adds one to both.
            const QString xy = pieces.at(1);
            if (xy.at(0) != u'.')
                ++parsed.stagedCount;
            if (xy.at(1) != u'.')
                ++parsed.unstagedCount;
        } else if (line.startsWith(u"? ")) {
            ++parsed.untrackedCount;
        } else if (line.startsWith(u"u ")) {
            // An unmerged path counts on both sides.
            ++parsed.stagedCount;
            ++parsed.unstagedCount;
        }
    }
    // Keeps the rule that the pair exists exactly when an upstream does. Git leaves out the
    // branch.ab line when the upstream's ref is gone, and that case reads as 0 and 0.
    if (parsed.upstream)
        parsed.aheadBehind = std::pair{sawAb ? ahead : 0, sawAb ? behind : 0};
    return parsed;
}

RepoSnapshot snapshot(const QString &path)
{
    RepoSnapshot s;
    s.measuredAt = QDateTime::currentDateTimeUtc();
    s.path = WorkspaceStore::standardizedPath(path);
    // A folder that doesn't exist is answered here, without starting git.
    if (!QFileInfo::exists(s.path)) {
        s.state = RepoSnapshot::State::notARepo;
        return s;
    }
    GitRunOptions read;
    read.backgroundRead = true;
    read.timeout = kReadTimeout;
    const auto status = GitRunner::run(s.path, {u"status"_s, u"--porcelain=v2"_s, u"--branch"_s}, read);
    if (!status) {
        // Relies on git's English wording; in another language an ordinary folder would be
        // reported as an error.
        if (status.error().kind == GitError::Kind::commandFailed && status.error().message.contains(u"not a git repository")) {
            s.state = RepoSnapshot::State::notARepo;
        } else {
            s.state = RepoSnapshot::State::error;
            s.errorText = status.error().message;
        }
        return s;
    }
    // From here on the state stays ok. If the log fails, as in a repository without commits, only
    // the last-commit fields remain empty.
    const ParsedStatus parsed = parseStatusV2(*status);
    s.branch = parsed.branch;
    s.aheadBehind = parsed.aheadBehind;
    s.hasUpstream = parsed.upstream.has_value();
    s.stagedCount = parsed.stagedCount;
    s.unstagedCount = parsed.unstagedCount;
    s.untrackedCount = parsed.untrackedCount;
    // Unit separators: a subject may hold any printable character.
    // The date as seconds since the epoch: git's own relative words are English here (LC_ALL=C).
    if (const auto log = GitRunner::run(s.path, {u"log"_s, u"-1"_s, u"--format=%s%x1f%an%x1f%ct"_s}, read)) {
        const QStringList pieces = log->split(QChar(0x1f));
        if (pieces.size() >= 3) {
            s.lastCommitSubject = pieces.at(0);
            s.lastCommitAuthor = pieces.at(1);
            bool ok = false;
            const qint64 seconds = pieces.at(2).trimmed().toLongLong(&ok);
            if (ok)
                s.lastCommitDate = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        }
    }
    return s;
}

void forEachBounded(qsizetype count, int window, const std::function<void(qsizetype)> &work)
{
    if (count <= 0)
        return;
    // A pool of its own, not the global one, so that the limit and the wait below concern this
    // call's work alone.
    QThreadPool pool;
    // No more threads than items: a window of 8 over 3 items gives 3, and a window of 0 gives 1.
    pool.setMaxThreadCount(int(std::min<qsizetype>(window < 1 ? 1 : window, count)));
    // Queued in list order; a freed thread takes the next one.
    for (qsizetype i = 0; i < count; ++i)
        pool.start([&work, i] { work(i); });
    // The queued lambdas hold `work` by reference, so the function must not return before they
    // have ended. `work` itself is called from several threads at once.
    pool.waitForDone();
}

QList<RepoSnapshot> snapshotAll(const QStringList &paths, int maxConcurrent)
{
    // Sized before the workers start, so each one assigns its own element and no lock is needed.
    // Appending instead would race and lose the input order.
    QList<RepoSnapshot> results(paths.size());
    forEachBounded(paths.size(), maxConcurrent, [&](qsizetype i) { results[i] = snapshot(paths.at(i)); });
    return results;
}

BulkResult bulkOne(BulkAction action, const QString &path)
{
    BulkResult r;
    // The result carries the standardised path, which may differ in spelling from the one passed
    // in.
    r.path = WorkspaceStore::standardizedPath(path);
    GitRunOptions options;
    options.mode = GitRunMode::userCommand; // the user pressed fetch or pull
    options.timeout = kBulkTimeout;
    const auto out = GitRunner::run(r.path, gitArguments(action), options);
    if (out) {
        r.success = true;
        // Git may succeed without output, and the row still needs a text.
        r.message = out->isEmpty() ? u"OK"_s : firstLine(*out);
    } else if (out.error().kind == GitError::Kind::commandFailed) {
        // git's last line is the one that says why (the first is often a hint).
        const QStringList lines = out.error().message.split(u'\n', Qt::SkipEmptyParts);
        // For "hint: a\nfatal: b" this keeps "fatal: b". An empty message stays empty, with
        // success still false.
        r.message = lines.isEmpty() ? QString() : lines.last().trimmed();
    } else {
        r.message = out.error().message;
    }
    return r;
}

QList<BulkResult> bulk(BulkAction action, const QStringList &paths, int maxConcurrent)
{
    // Results line up with `paths`: entry i belongs to path i, whichever repository finished
    // first.
    QList<BulkResult> results(paths.size());
    forEachBounded(paths.size(), maxConcurrent, [&](qsizetype i) { results[i] = bulkOne(action, paths.at(i)); });
    return results;
}

} // namespace orv::WorkspaceSnapshotService
