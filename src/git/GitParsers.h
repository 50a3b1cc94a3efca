#pragma once
// Pure readers of git's machine output: no process, no state. Fields come separated by
// the unit separator (%x1f) and records by NUL (-z) where git can print them so; a
// field may then hold "|", a line break or any other character. Parsers never fail:
// what they cannot read they drop or keep as a plain line.
#include "git/GitRecords.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace orv {

namespace GitFormats {
// One log record: hash, parents, author name, e-mail, ISO date, subject, decoration,
// fields split by \x1f, records ended by \x1e.
extern const char kLogFormat[];
}

namespace GitLogParser {
QList<GitCommit> parse(const QString &text);
// git's strict ISO 8601 (with or without a fraction, "Z" or ±hh:mm); invalid: none.
std::optional<QDateTime> parseIsoDate(const QString &text);
} // namespace GitLogParser

namespace GitDiffParser {
GitFileDiff parse(const QString &text, const QString &filePath);
} // namespace GitDiffParser

namespace GitStatusParser {
// `git status --porcelain=v1 -z`: (staged, unstaged); renames carry oldPath.
std::pair<QList<GitFileStatus>, QList<GitFileStatus>> parse(const QByteArray &porcelainZ);
} // namespace GitStatusParser

namespace GitOutputParsers {
// Spaces and tabs removed at both ends (line breaks stay).
QString trimBlanks(const QString &text);
// for-each-ref of refs/heads and refs/remotes: refname, short, object, upstream.
QList<GitBranch> branches(const QString &text, const std::optional<QString> &current);
QList<GitTag> tags(const QString &text);
// stash list: selector, subject, commit.
QList<GitStash> stashes(const QString &text);
// diff-tree / stash show --name-status -z.
QList<GitFileStatus> nameStatus(const QByteArray &nameStatusZ);
// "1 file changed, 3 insertions(+), 1 deletion(-)": (additions, deletions).
std::pair<qint64, qint64> shortStat(const QString &text);
// The decoration list ("HEAD -> main, tag: v1, origin/main"): (branches, tags, isHead).
struct Decoration {
    QStringList branches;
    QStringList tags;
    bool isHead = false;
};
Decoration decoration(const QString &text);
// "2\t5": (2, 5); anything else none.
std::optional<std::pair<qint64, qint64>> aheadBehind(const QString &text);
qint64 countObjectsField(const QString &field, const QString &text);
double countObjectsSizeMB(const QString &text);
} // namespace GitOutputParsers

} // namespace orv
