#pragma once
// Unified diff output (diff -u, git diff) read into hunks of context, added and
// removed lines, for every view that shows a comparison.
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

struct DiffLine {
    enum class Kind { context, added, removed };
    Kind kind = Kind::context;
    QString text;
    // Line numbers on each side; none on the side the line is not on (and none from
    // UnifiedDiff::parseHunks, which does not count).
    std::optional<qint64> oldNumber;
    std::optional<qint64> newNumber;
    bool operator==(const DiffLine &) const = default;
};

struct DiffHunk {
    QString header;
    QList<DiffLine> lines;
    QUuid id;
    qint64 oldStart = 0;
    qint64 newStart = 0;
    bool operator==(const DiffHunk &) const = default;
};

struct DiffFile {
    struct Change {
        enum class Kind { modified, added, removed, binary, renamed };
        Kind kind = Kind::modified;
        QString from; // the old path of a rename
        bool operator==(const Change &) const = default;
    };
    QString path;
    QList<DiffHunk> hunks;
    Change change;
    int addedCount() const;
    int removedCount() const;
    bool operator==(const DiffFile &) const = default;
};

namespace UnifiedDiff {

// The hunks of one file's unified diff (the lines after its ---/+++ header); a "\ No
// newline at end of file" line belongs to neither side.
QList<DiffHunk> parseHunks(const QString &output);

} // namespace UnifiedDiff

namespace UnifiedDiffParser {

// A git-style multi-file unified diff read into its files, each with its kind of
// change and numbered hunks. Never fails; a file is named after " b/" of its
// "diff --git" line or its "+++ b/" line.
QList<DiffFile> parse(const QString &text);

} // namespace UnifiedDiffParser

} // namespace orv
