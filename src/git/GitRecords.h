#pragma once
// The plain records in which the git engine hands repository state around: commits,
// branches, tags, stashes, changed paths, the one-file diff, the graph's edges, the
// detail of a commit or a stash and the speed diagnosis. Copied freely; no behaviour
// beyond identity and equality.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>

namespace orv {

// git's one-letter status codes.
enum class GitFileStatusKind { modified, added, deleted, renamed, copied, untracked, unmerged };

QString toRaw(GitFileStatusKind kind);
// Exactly "M", "A", "D", "R", "C", "?", "U"; anything else: none.
std::optional<GitFileStatusKind> gitFileStatusKindFromRaw(const QString &raw);

struct GitCommit {
    QString id; // the full hash
    QString shortHash;
    QStringList parentHashes;
    QString authorName;
    QString authorEmail;
    QDateTime date;
    QString subject;
    QStringList branches;
    QStringList tags;
    bool isHead = false;
    int lane = 0;
    bool operator==(const GitCommit &) const = default;
};

struct GitBranch {
    QString name;
    bool isRemote = false;
    bool isCurrent = false;
    std::optional<QString> trackingBranch;
    std::optional<QString> commitHash;
    const QString &id() const { return name; }
    bool operator==(const GitBranch &) const = default;
};

struct GitTag {
    QString name;
    QString commitHash;
    std::optional<QString> message;
    const QString &id() const { return name; }
    bool operator==(const GitTag &) const = default;
};

struct GitStash {
    qint64 id = 0; // n of stash@{n}, 0 the newest
    QString message;
    std::optional<QString> branchName;
    // The stash's own commit; stash operations go by it so that a list that moved on
    // since it was shown never hits another entry. Empty when unknown.
    QString commitHash;
    bool operator==(const GitStash &) const = default;
};

struct GitFileStatus {
    QString path;
    GitFileStatusKind status = GitFileStatusKind::modified;
    std::optional<QString> oldPath;
    const QString &id() const { return path; }
    bool operator==(const GitFileStatus &) const = default;
};

struct GitDiffLine {
    enum class LineType { context, addition, deletion, header };
    QUuid id;
    QString content; // the whole line, marker included
    LineType type = LineType::context;
};

struct GitDiffHunk {
    QUuid id;
    QString header; // the "@@" line; empty for what came before the first one
    QList<GitDiffLine> lines;
};

struct GitFileDiff {
    QUuid id;
    QString filePath;
    QList<GitDiffHunk> hunks;
};

// An sRGB colour with opacity; kept as numbers so the engine needs no QtGui.
struct GitLaneColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const GitLaneColor &) const = default;
};

struct GitGraphLine {
    QUuid id;
    int fromLane = 0;
    int toLane = 0;
    int fromRow = 0;
    int toRow = 0;
    GitLaneColor color;
    bool isMerge = false;

    // The eight lane colours; a lane n takes laneColors()[n % 8].
    static const std::array<GitLaneColor, 8> &laneColors();
};

struct GitCommitDetail {
    QString hash;
    QString shortHash;
    QString authorName;
    QString authorEmail;
    QDateTime date;
    QString subject;
    QString body;
    QStringList parentHashes;
    QStringList branches;
    QStringList tags;
    QList<GitFileStatus> changedFiles;
    qint64 additions = 0;
    qint64 deletions = 0;
};

struct GitStashDetails {
    qint64 index = 0;
    QList<GitFileStatus> files;
    QString rawDiff;
    bool operator==(const GitStashDetails &) const = default;
};

struct GitPerfSample {
    enum class Rating { fast, medium, slow, error };
    QUuid id;
    QString label;
    double durationSeconds = 0;
    Rating rating = Rating::fast;
    QString detail;
    bool operator==(const GitPerfSample &) const = default;
};

// "Rápido", "Médio", "Lento", "Erro".
QString toRaw(GitPerfSample::Rating rating);
std::optional<GitPerfSample::Rating> gitPerfRatingFromRaw(const QString &raw);

struct GitPerfReport {
    QDateTime measuredAt;
    QString repoPath;
    QList<GitPerfSample> samples;
    GitPerfSample::Rating overallRating = GitPerfSample::Rating::fast;
    QStringList suggestions;
    bool operator==(const GitPerfReport &) const = default;
};

// A local branch with its last commit, for the upkeep sheet.
struct GitBranchAge {
    QString name;
    QDateTime lastCommitDate; // distantPast() when it did not read
    QString lastCommitSubject;
    bool isCurrent = false;
    bool operator==(const GitBranchAge &) const = default;

    static QDateTime distantPast();
};

// The first n user-perceived characters of a text (all of it when shorter).
QString gitPrefixCharacters(const QString &text, qsizetype n);
// Its number of user-perceived characters.
qsizetype gitCharacterCount(const QString &text);

} // namespace orv
