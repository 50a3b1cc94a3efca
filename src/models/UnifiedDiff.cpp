/*
 * Turns unified diff text into hunks of typed lines. One reading takes a single file's hunks and
 * numbers nothing; the other follows git's header lines through many files and numbers each line
 * on its own side. The latter uses the counts in a hunk's head to know where the hunk ends, so
 * content that resembles a header stays content. It walks the text once with the current file and
 * open hunk in locals, and a hunk must be closed before its file.
 */
#include "models/UnifiedDiff.h"

#include "platform/Uuid.h"

#include <QStringList>

namespace orv {

// Each comparison adds 1 or 0, so a file without hunks, such as a pure rename, gives 0.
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

namespace {

// At least one ASCII digit from `at`, which moves past them; their value.
std::optional<qint64> readNumber(QStringView line, qsizetype &at)
{
    const qsizetype from = at;
    while (at < line.size() && line[at] >= u'0' && line[at] <= u'9')
        ++at;
    if (at == from)
        return std::nullopt;
    return line.sliced(from, at - from).toLongLong();
}

// Moves `at` only on a match. The slice needs `at` to be within the line's size, which holds
// because the readers advance only over characters they have matched.
bool readText(QStringView line, qsizetype &at, QStringView text)
{
    if (!line.sliced(at).startsWith(text))
        return false;
    at += text.size();
    return true;
}

// "a" or "a,b" from `at`: the start and the count (1 when left out).
bool readRange(QStringView line, qsizetype &at, qint64 &start, qint64 &count)
{
    const auto first = readNumber(line, at);
    if (!first)
        return false;
    start = *first;
    count = 1;
    if (at < line.size() && line[at] == u',') {
        ++at;
        const auto second = readNumber(line, at);
        if (!second)
            return false;
        count = *second;
    }
    return true;
}

} // namespace

// The readers share `at` and run left to right, each starting where the last one stopped; the
// first failure ends the chain. "@@ -12,3 +14 @@ main" gives old 12 with count 3 and new 14 with
// count 1, and the text after the closing "@@" is not looked at.
std::optional<HunkNumbers> hunkNumbers(QStringView line)
{
    HunkNumbers numbers;
    qsizetype at = 0;
    if (!readText(line, at, u"@@ -") || !readRange(line, at, numbers.oldStart, numbers.oldCount)
        || !readText(line, at, u" +") || !readRange(line, at, numbers.newStart, numbers.newCount)
        || !readText(line, at, u" @@"))
        return std::nullopt;
    return numbers;
}

QList<DiffHunk> parseHunks(const QString &output)
{
    QList<DiffHunk> hunks;
    const QStringList lines = output.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // Content lines carry a leading sign or space, so content that itself reads "@@" does not
        // match here.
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

// Takes the number between the sign and the first comma: "-12,3" is cut to "12,3" and gives 12.
// The loop returns on its first part; a lone sign has no parts and gives 0, as does a part that is
// not a number.
qint64 startOf(QStringView piece)
{
    for (const QStringView part : piece.mid(1).tokenize(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = part.toLongLong(&ok);
        return ok ? value : 0;
    }
    return 0;
}

struct Header {
    qint64 oldStart = 0;
    qint64 newStart = 0;
    qint64 oldCount = -1; // -1: not given in the usual form
    qint64 newCount = -1;
};

// Starts from every "-n"/"+n" word (a later word wins); counts from the "@@ -a,b +c,d @@"
// form only, a count left out being 1.
Header parseHunkHeader(QStringView line)
{
    Header header;
    for (const QStringView piece : line.tokenize(u' ', Qt::SkipEmptyParts)) {
        if (piece.startsWith(u'-'))
            header.oldStart = startOf(piece);
        else if (piece.startsWith(u'+'))
            header.newStart = startOf(piece);
    }
    if (const auto numbers = UnifiedDiff::hunkNumbers(line)) {
        header.oldCount = numbers->oldCount;
        header.newCount = numbers->newCount;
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

    // Moving the hunk out leaves the optional engaged, so it is reset to show that no hunk is
    // open; otherwise the next call would append a moved-from hunk. The id is given here, once per
    // stored hunk.
    const auto closeHunk = [&] {
        if (open) {
            open->id = quickUuid();
            hunks.append(std::move(*open));
            open.reset();
        }
    };
    // Copies what was gathered and clears nothing, so the code that starts another file resets
    // `hunks` and `change` itself. A file whose path is unknown is not stored.
    const auto closeFile = [&] {
        if (path)
            files.append(DiffFile{*path, hunks, change});
    };
    const auto counted = [&] { return oldLeft >= 0 && newLeft >= 0; };

    UnifiedDiff::LinePieces pieces(text);
    while (const std::optional<QStringView> next = pieces.next()) {
        const QStringView line = *next;
        // A hunk takes exactly the lines its header counts: "--- x" or "+++ b/x" in
        // there is content, and the line feed that ends the text adds no line.
        if (open && counted() && (oldLeft > 0 || newLeft > 0)) {
            // The no-newline marker belongs to neither side, so it uses up neither count.
            if (line.startsWith(u'\\'))
                continue;
            // After "@@ -3,2 +3,3 @@", the lines " a", "-b", "+c", "+d" are numbered 3/3, old 4,
            // new 4 and new 5. Both counts are then 0, and a following "--- x" is read as a header
            // again.
            if (line.startsWith(u'+') && newLeft > 0) {
                open->lines.append({DiffLine::Kind::added, line.mid(1).toString(), std::nullopt, newLine++});
                --newLeft;
                continue;
            }
            if (line.startsWith(u'-') && oldLeft > 0) {
                open->lines.append({DiffLine::Kind::removed, line.mid(1).toString(), oldLine++, std::nullopt});
                --oldLeft;
                continue;
            }
            // An empty line passes for a context line whose single space was stripped. A line that
            // fits no branch here falls through to the header tests, so a hunk cut short does not
            // swallow the next "diff --git" line.
            if ((line.startsWith(u' ') || line.isEmpty()) && oldLeft > 0 && newLeft > 0) {
                open->lines.append({DiffLine::Kind::context, line.mid(1).toString(), oldLine++, newLine++});
                --oldLeft;
                --newLeft;
                continue;
            }
        }
        if (line.startsWith(QStringLiteral("diff --git "))) {
            // The open hunk must join `hunks` before closeFile copies them, or the previous file
            // would lose its last hunk.
            closeHunk();
            if (path) {
                closeFile();
                change = {};
                hunks.clear();
            }
            // "diff --git a/x.c b/x.c" gives "x.c". Without " b/" the path stays empty until a
            // "+++ b/" line names the file.
            const qsizetype b = line.indexOf(QStringLiteral(" b/"));
            path = b >= 0 ? std::optional(line.mid(b + 3).toString()) : std::nullopt;
        } else if (line.startsWith(QStringLiteral("new file"))) {
            change = {DiffFile::Change::Kind::added, {}};
        } else if (line.startsWith(QStringLiteral("deleted file"))) {
            change = {DiffFile::Change::Kind::removed, {}};
        } else if (line.startsWith(QStringLiteral("rename from "))) {
            change = {DiffFile::Change::Kind::renamed, line.mid(12).toString()};
        } else if (line.startsWith(QStringLiteral("Binary files "))) {
            // Replaces a kind set by an earlier line, so a new binary file ends up as binary, not
            // added.
            change = {DiffFile::Change::Kind::binary, {}};
        } else if (line.startsWith(QStringLiteral("+++ b/"))) {
            // Overrides the path from the "diff --git" line. A deleted file's "+++ /dev/null" does
            // not match, so that file keeps its earlier path.
            path = line.mid(6).toString();
        } else if (line.startsWith(QStringLiteral("--- ")) || line.startsWith(QStringLiteral("index "))) {
            continue;
        } else if (line.startsWith(QStringLiteral("@@"))) {
            closeHunk();
            const Header header = parseHunkHeader(line);
            oldLine = header.oldStart;
            newLine = header.newStart;
            // A head in an unusual form leaves -1 here; the hunk then takes signed lines until a
            // header line ends it.
            oldLeft = header.oldCount;
            newLeft = header.newCount;
            open = DiffHunk{line.toString(), {}, {}, header.oldStart, header.newStart};
        } else if (!open || counted()) {
            continue; // a counted hunk is complete: what follows is no line of it
        } else if (line.startsWith(u'+')) {
            open->lines.append({DiffLine::Kind::added, line.mid(1).toString(), std::nullopt, newLine++});
        } else if (line.startsWith(u'-')) {
            open->lines.append({DiffLine::Kind::removed, line.mid(1).toString(), oldLine++, std::nullopt});
        } else if (line.startsWith(u' ') || (line.isEmpty() && !pieces.atEnd())) {
            // atEnd tells the empty piece after the final line feed, which is no line, from a
            // blank context line inside the hunk.
            open->lines.append({DiffLine::Kind::context, line.mid(1).toString(), oldLine++, newLine++});
        }
    }
    // No header follows the last file, so it is closed here, hunk first. Text that names no file
    // gives an empty list.
    closeHunk();
    closeFile();
    return files;
}

} // namespace orv::UnifiedDiffParser
