#pragma once
// How the git views colour a patch: the rows of a one-file diff (the working-tree sheet,
// the commit's file panel), the raw lines of a stash's patch, and the line counts.
// QtGui colours only; no widget. GUI thread (the named colours read the palette).
#include "git/GitRecords.h"
#include "ui/git/GitPatchView.h"

#include <QColor>
#include <QList>
#include <QString>

namespace orv::GitDiffLogic {

struct Stats {
    qsizetype additions = 0;
    qsizetype deletions = 0;
    bool operator==(const Stats &) const = default;
};

// Header and context lines count as neither.
Stats stats(const GitFileDiff &diff);
// "+N" and "-N", each only when N ≥ 1, in that order.
QStringList statsTexts(const Stats &stats);

// " ", "+", "-", "@".
QString mark(GitDiffLine::LineType type);
QColor foreground(GitDiffLine::LineType type);
QColor background(GitDiffLine::LineType type);
// Every line of every hunk, in order; the range line is the hunk's own first line.
QList<GitPatchRow> rows(const GitFileDiff &diff, qreal markOpacity);

// A raw patch line of a stash, by prefix: file header, hunk header, added, removed, git
// header, anything else.
enum class RawLineKind { fileHeader, hunkHeader, added, removed, gitHeader, plain };
RawLineKind rawLineKind(const QString &line);
// Cut at every line feed, empty pieces kept; an empty line shows as one space.
QList<GitPatchRow> rawRows(const QString &patch);

} // namespace orv::GitDiffLogic

namespace orv::GitDiffLogic {
// The last piece of a slash-separated path, and the pieces before it joined again
// ("docs/guide/intro.md" gives "intro.md" and "docs/guide"; "README.md" no folder).
QString fileName(const QString &path);
QString folder(const QString &path);
// The last two pieces of a folder path ("/repo" gives "/repo": the pieces "" and "repo").
QString shortFolder(const QString &path);
// The one-letter code of a change kind and its badge colour name.
QString statusLetter(GitFileStatusKind kind);
QString statusBadgeColorName(GitFileStatusKind kind);
} // namespace orv::GitDiffLogic
