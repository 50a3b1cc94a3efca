#pragma once
// Unified diff output (diff -u, git diff) read into hunks of context, added and
// removed lines, for every view that shows a comparison.
#include <QList>
#include <QString>

namespace orv {

struct DiffLine {
    enum class Kind { context, added, removed };
    Kind kind = Kind::context;
    QString text;
    bool operator==(const DiffLine &) const = default;
};

struct DiffHunk {
    QString header;
    QList<DiffLine> lines;
    bool operator==(const DiffHunk &) const = default;
};

struct DiffFile {
    QString path;
    QList<DiffHunk> hunks;
    int addedCount() const;
    int removedCount() const;
    bool operator==(const DiffFile &) const = default;
};

namespace UnifiedDiff {

// The hunks of one file's unified diff (the lines after its ---/+++ header); a "\ No
// newline at end of file" line belongs to neither side.
QList<DiffHunk> parseHunks(const QString &output);

} // namespace UnifiedDiff

} // namespace orv
