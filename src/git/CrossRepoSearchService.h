#pragma once
// Finds commits across many repositories at once, by message, by revision (a hash, a
// branch, a tag) or by author: one git log per repository, at most `maxConcurrent` at a
// time, at most 20 commits each. Blocking; any thread. Cancelling the token kills the
// running git children and skips the repositories not yet started.
#include "models/WorkspaceProject.h"
#include "platform/Cancellation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

namespace CrossRepoSearchService {

enum class Mode { message, hash, author };

// "Mensagem", "Hash", "Autor".
QString toRaw(Mode mode);
std::optional<Mode> modeFromRaw(const QString &raw);
inline constexpr Mode kModes[] = {Mode::message, Mode::hash, Mode::author};

struct Hit {
    QString repoPath;
    QString repoName;
    QString hash;
    QString shortHash;
    QString subject;
    QString authorName;
    QDateTime date; // distantPast() when git's date could not be read

    QString id() const { return repoPath + u'#' + hash; }
    bool operator==(const Hit &) const = default;
};

struct RepoResult {
    QString repoPath;
    QString repoName;
    QList<Hit> hits;
    std::optional<QString> error;

    bool operator==(const RepoResult &) const = default;
};

QDateTime distantPast();

// The git arguments of one search; the query already trimmed.
QStringList gitArguments(Mode mode, const QString &query);
// git's output (one commit per line, fields split by U+001F) to hits.
QList<Hit> parse(const QString &output, const WorkspaceProject &project);

// One result per project, in their order; empty for a blank query or no projects.
QList<RepoResult> search(Mode mode, const QString &query, const QList<WorkspaceProject> &projects, int maxConcurrent,
                         const CancellationToken &cancel = {});

} // namespace CrossRepoSearchService

} // namespace orv
