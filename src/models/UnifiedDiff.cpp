#include "models/UnifiedDiff.h"

#include <QRegularExpression>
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
            hunks.append(DiffHunk{line, {}, {}, 0, 0});
            continue;
        }
        if (hunks.isEmpty())
            continue; // the ---/+++ header
        if (line.startsWith(u'+'))
            hunks.last().lines.append({DiffLine::Kind::added, line.mid(1), std::nullopt, std::nullopt});
        else if (line.startsWith(u'-'))
            hunks.last().lines.append({DiffLine::Kind::removed, line.mid(1), std::nullopt, std::nullopt});
        else if (line.startsWith(u' '))
            hunks.last().lines.append({DiffLine::Kind::context, line.mid(1), std::nullopt, std::nullopt});
        else if (line.isEmpty() && i == lines.size() - 1)
            continue; // the final line feed
        else if (line.isEmpty())
            hunks.last().lines.append({DiffLine::Kind::context, QString(), std::nullopt, std::nullopt});
        // "\ No newline at end of file" and anything else: not a line of either side.
    }
    return hunks;
}

} // namespace UnifiedDiff

} // namespace orv

namespace orv::UnifiedDiffParser {

namespace {

qint64 startOf(QStringView piece)
{
    const auto parts = piece.mid(1).split(u',', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return 0;
    bool ok = false;
    const qint64 value = parts.first().toLongLong(&ok);
    return ok ? value : 0;
}

struct Header {
    qint64 oldStart = 0;
    qint64 newStart = 0;
    qint64 oldCount = -1; // -1: not given in the usual form
    qint64 newCount = -1;
};

// Starts from every "-n"/"+n" word (a later word wins); counts from the "@@ -a,b +c,d @@"
// form only, a count left out being 1.
Header parseHunkHeader(const QString &line)
{
    Header header;
    for (const QStringView piece : QStringView(line).split(u' ', Qt::SkipEmptyParts)) {
        if (piece.startsWith(u'-'))
            header.oldStart = startOf(piece);
        else if (piece.startsWith(u'+'))
            header.newStart = startOf(piece);
    }
    static const QRegularExpression counts(QStringLiteral("^@@ -\\d+(?:,(\\d+))? \\+\\d+(?:,(\\d+))? @@"));
    const auto m = counts.match(line);
    if (m.hasMatch()) {
        header.oldCount = m.captured(1).isEmpty() ? 1 : m.captured(1).toLongLong();
        header.newCount = m.captured(2).isEmpty() ? 1 : m.captured(2).toLongLong();
    }
    return header;
}

} // namespace

QList<DiffFile> parse(const QString &text)
{
    QList<DiffFile> files;
    std::optional<QString> path;
    DiffFile::Change change;
    QList<DiffHunk> hunks;
    std::optional<DiffHunk> open;
    qint64 oldLine = 0;
    qint64 newLine = 0;
    qint64 oldLeft = -1; // lines the open hunk still takes on each side; -1: not counted
    qint64 newLeft = -1;

    const auto closeHunk = [&] {
        if (open) {
            open->id = QUuid::createUuid();
            hunks.append(std::move(*open));
            open.reset();
        }
    };
    const auto closeFile = [&] {
        if (path)
            files.append(DiffFile{*path, hunks, change});
    };
    const auto counted = [&] { return oldLeft >= 0 && newLeft >= 0; };

    const QStringList lines = text.split(u'\n');
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const QString &line = lines.at(at);
        // A hunk takes exactly the lines its header counts: "--- x" or "+++ b/x" in
        // there is content, and the line feed that ends the text adds no line.
        if (open && counted() && (oldLeft > 0 || newLeft > 0)) {
            if (line.startsWith(u'\\'))
                continue;
            if (line.startsWith(u'+') && newLeft > 0) {
                open->lines.append({DiffLine::Kind::added, line.mid(1), std::nullopt, newLine++});
                --newLeft;
                continue;
            }
            if (line.startsWith(u'-') && oldLeft > 0) {
                open->lines.append({DiffLine::Kind::removed, line.mid(1), oldLine++, std::nullopt});
                --oldLeft;
                continue;
            }
            if ((line.startsWith(u' ') || line.isEmpty()) && oldLeft > 0 && newLeft > 0) {
                open->lines.append({DiffLine::Kind::context, line.mid(1), oldLine++, newLine++});
                --oldLeft;
                --newLeft;
                continue;
            }
        }
        if (line.startsWith(QStringLiteral("diff --git "))) {
            closeHunk();
            if (path) {
                closeFile();
                change = {};
                hunks.clear();
            }
            const qsizetype b = line.indexOf(QStringLiteral(" b/"));
            path = b >= 0 ? std::optional(line.mid(b + 3)) : std::nullopt;
        } else if (line.startsWith(QStringLiteral("new file"))) {
            change = {DiffFile::Change::Kind::added, {}};
        } else if (line.startsWith(QStringLiteral("deleted file"))) {
            change = {DiffFile::Change::Kind::removed, {}};
        } else if (line.startsWith(QStringLiteral("rename from "))) {
            change = {DiffFile::Change::Kind::renamed, line.mid(12)};
        } else if (line.startsWith(QStringLiteral("Binary files "))) {
            change = {DiffFile::Change::Kind::binary, {}};
        } else if (line.startsWith(QStringLiteral("+++ b/"))) {
            path = line.mid(6);
        } else if (line.startsWith(QStringLiteral("--- ")) || line.startsWith(QStringLiteral("index "))) {
            continue;
        } else if (line.startsWith(QStringLiteral("@@"))) {
            closeHunk();
            const Header header = parseHunkHeader(line);
            oldLine = header.oldStart;
            newLine = header.newStart;
            oldLeft = header.oldCount;
            newLeft = header.newCount;
            open = DiffHunk{line, {}, {}, header.oldStart, header.newStart};
        } else if (!open || counted()) {
            continue; // a counted hunk is complete: what follows is no line of it
        } else if (line.startsWith(u'+')) {
            open->lines.append({DiffLine::Kind::added, line.mid(1), std::nullopt, newLine++});
        } else if (line.startsWith(u'-')) {
            open->lines.append({DiffLine::Kind::removed, line.mid(1), oldLine++, std::nullopt});
        } else if (line.startsWith(u' ') || (line.isEmpty() && at + 1 < lines.size())) {
            open->lines.append({DiffLine::Kind::context, line.mid(1), oldLine++, newLine++});
        }
    }
    closeHunk();
    closeFile();
    return files;
}

} // namespace orv::UnifiedDiffParser
