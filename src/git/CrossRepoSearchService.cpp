/*
 * Searches commits by running one git log per project and turning its text into hits. search trims
 * the query and has forEachBounded call searchOne for the projects; searchOne builds the arguments
 * with gitArguments, runs them through GitRunner and gives the output to parse. kFormat ties the
 * two ends together, because parse reads the fields by their position in it. A repository that
 * fails carries its own error text in its RepoResult and does not stop the others.
 */
#include "git/CrossRepoSearchService.h"

#include "git/GitRunner.h"
#include "git/WorkspaceSnapshotService.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace orv::CrossRepoSearchService {

namespace {

// Counts for each git run, not for the whole search: with one run at a time, three stuck
// repositories can take 180 seconds.
constexpr std::chrono::seconds kSearchTimeout{60};
// Full hash, subject, author name and strict ISO date, in the order parse reads them as pieces 0
// to 3. A field added or moved here must be changed there too.
const QString kFormat = u"--format=%H%x1f%s%x1f%an%x1f%aI"_s;

QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

RepoResult searchOne(Mode mode, const QString &query, const WorkspaceProject &project, const CancellationToken &cancel)
{
    RepoResult result{project.path, project.name, {}, std::nullopt};
    GitRunOptions options;
    options.backgroundRead = true;
    options.timeout = kSearchTimeout;
    options.cancel = cancel;
    const auto out = GitRunner::run(project.path, gitArguments(mode, query), options);
    if (out) {
        result.hits = parse(*out, project);
        return result;
    }
    const QString text = out.error().message;
    // Failures other than a failed git command keep their whole message. The cases below recognise
    // git's own wording, and the last one keeps just its first line.
    if (out.error().kind != GitError::Kind::commandFailed) {
        result.error = text;
    } else if (mode == Mode::hash && text.contains(u"bad revision")) {
        // a revision this repository does not know: nothing found here
    } else if (text.contains(u"not a git repository")) {
        result.error = u"não é mais um repo"_s;
    } else {
        const qsizetype nl = text.indexOf(u'\n');
        result.error = nl < 0 ? text : text.left(nl);
    }
    return result;
}

} // namespace

QString toRaw(Mode mode)
{
    switch (mode) {
    case Mode::message: return u"Mensagem"_s;
    case Mode::hash: return u"Hash"_s;
    case Mode::author: return u"Autor"_s;
    }
    return {};
}

std::optional<Mode> modeFromRaw(const QString &raw)
{
    for (Mode m : kModes) {
        if (toRaw(m) == raw)
            return m;
    }
    return std::nullopt;
}

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QStringList gitArguments(Mode mode, const QString &query)
{
    switch (mode) {
    case Mode::message:
        return {u"log"_s, u"--all"_s, u"-i"_s, u"--grep="_s + query, u"-n"_s, u"20"_s, kFormat};
    case Mode::author:
        return {u"log"_s, u"--all"_s, u"-i"_s, u"--author="_s + query, u"-n"_s, u"20"_s, kFormat};
    // There is no --all here: with -n 1 it could return a newer commit from another branch instead
    // of the revision asked for.
    case Mode::hash:
        // The query is the one revision: after --end-of-options it is never an option, and
        // the "--" keeps it from being read as a path.
        return {u"log"_s, u"-n"_s, u"1"_s, kFormat, u"--end-of-options"_s, query, u"--"_s};
    }
    return {};
}

QList<Hit> parse(const QString &output, const WorkspaceProject &project)
{
    QList<Hit> hits;
    if (output.isEmpty())
        return hits;
    const QStringList lines = output.split(u'\n');
    for (const QString &line : lines) {
        const QStringList pieces = line.split(QChar(0x1f));
        // Also drops the empty string that split leaves after a final newline.
        if (pieces.size() < 4)
            continue;
        Hit hit;
        hit.repoPath = project.path;
        hit.repoName = project.name;
        hit.hash = pieces.at(0);
        hit.shortHash = hit.hash.left(7);
        hit.subject = pieces.at(1);
        hit.authorName = pieces.at(2);
        hit.date = QDateTime::fromString(pieces.at(3), Qt::ISODate);
        if (!hit.date.isValid())
            hit.date = distantPast();
        hits.append(hit);
    }
    return hits;
}

QList<RepoResult> search(Mode mode, const QString &query, const QList<WorkspaceProject> &projects, int maxConcurrent,
                         const CancellationToken &cancel)
{
    const QString trimmed = trimmedBlanks(query);
    if (trimmed.isEmpty() || projects.isEmpty())
        return {};
    // Sized up front so that each callback writes just its own slot: the order of the projects
    // holds whichever git ends first, and no lock is needed.
    QList<RepoResult> results(projects.size());
    WorkspaceSnapshotService::forEachBounded(projects.size(), maxConcurrent, [&](qsizetype i) {
        const WorkspaceProject &p = projects.at(i);
        if (cancel.isCancelled()) {
            results[i] = RepoResult{p.path, p.name, {}, u"cancelado"_s};
            return;
        }
        results[i] = searchOne(mode, trimmed, p, cancel);
    });
    return results;
}

} // namespace orv::CrossRepoSearchService
