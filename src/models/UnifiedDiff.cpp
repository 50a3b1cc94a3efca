#include "models/UnifiedDiff.h"

#include <QStringList>

namespace orv {

int DiffFile::addedCount() const
{
    int count = 0;
    for (const DiffHunk &hunk : hunks) {
        for (const DiffLine &line : hunk.lines)
            count += line.kind == DiffLine::Kind::added;
    }
    return count;
}

int DiffFile::removedCount() const
{
    int count = 0;
    for (const DiffHunk &hunk : hunks) {
        for (const DiffLine &line : hunk.lines)
            count += line.kind == DiffLine::Kind::removed;
    }
    return count;
}

namespace UnifiedDiff {

QList<DiffHunk> parseHunks(const QString &output)
{
    QList<DiffHunk> hunks;
    const QStringList lines = output.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(QStringLiteral("@@"))) {
            hunks.append(DiffHunk{line, {}});
            continue;
        }
        if (hunks.isEmpty())
            continue; // the ---/+++ header
        if (line.startsWith(u'+'))
            hunks.last().lines.append({DiffLine::Kind::added, line.mid(1)});
        else if (line.startsWith(u'-'))
            hunks.last().lines.append({DiffLine::Kind::removed, line.mid(1)});
        else if (line.startsWith(u' '))
            hunks.last().lines.append({DiffLine::Kind::context, line.mid(1)});
        else if (line.isEmpty() && i == lines.size() - 1)
            continue; // the final line feed
        else if (line.isEmpty())
            hunks.last().lines.append({DiffLine::Kind::context, QString()});
        // "\ No newline at end of file" and anything else: not a line of either side.
    }
    return hunks;
}

} // namespace UnifiedDiff

} // namespace orv
