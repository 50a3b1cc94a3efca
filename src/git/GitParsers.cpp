/*
 * Turns the text git prints into the model's record types, with one function per kind of output.
 * Log, branch, tag and stash output is cut at the unit separator, status and name-status at NUL
 * bytes, and diffs are walked line by line with the counts from the hunk headers. The log reader
 * hands its last field to the decoration reader, and the whole numbers in ahead/behind, short-stat
 * and count-objects text pass one strict integer check. Log, ref and stash records with too few
 * fields are skipped, so callers get a shorter list and no error.
 */
#include "git/GitParsers.h"

#include "models/UnifiedDiff.h"
#include "platform/Uuid.h"

#include <QLocale>
#include <QRegularExpression>

#include <cstring>

namespace orv {

namespace GitFormats {
// GitLogParser::parse reads these fields by index, 0 to 6. A placeholder added in the middle
// shifts the later ones, so a new field belongs at the end.
const char kLogFormat[] = "--format=%H%x1f%P%x1f%an%x1f%ae%x1f%aI%x1f%s%x1f%D%x1e";
}

namespace {

constexpr QChar kUnit(0x1f);
constexpr QChar kRecord(0x1e);

GitFileStatusKind kindOf(char letter)
{
    switch (letter) {
    case 'A': return GitFileStatusKind::added;
    case 'D': return GitFileStatusKind::deleted;
    case 'R': return GitFileStatusKind::renamed;
    case 'C': return GitFileStatusKind::copied;
    case '?': return GitFileStatusKind::untracked;
    case 'U': return GitFileStatusKind::unmerged;
    default: return GitFileStatusKind::modified; // "M" and any letter git may add later
    }
}

// The NUL-separated fields of git's -z output, as QByteArray::split('\0') cuts them (an
// output that ends in NUL has an empty last field), without copying them.
class ZFields {
public:
    // Keeps a reference, and next() hands out views into the same bytes, so the array must outlive
    // both the reader and the fields taken from it.
    explicit ZFields(const QByteArray &data) : m_data(data) {}
    std::optional<QByteArrayView> next()
    {
        if (m_done)
            return std::nullopt;
        const char *base = m_data.constData();
        const auto *nul = static_cast<const char *>(std::memchr(base + m_at, 0, size_t(m_data.size() - m_at)));
        const qsizetype end = nul ? nul - base : m_data.size();
        const QByteArrayView field(base + m_at, end - m_at);
        m_done = !nul;
        m_at = end + 1;
        return field;
    }

private:
    const QByteArray &m_data;
    qsizetype m_at = 0;
    bool m_done = false;
};

using GitOutputParsers::trimBlanks;

// Records of a %x1e-terminated format; a record may start with the line feed git puts
// between records.
QStringList records(const QString &text)
{
    // For "a\x1e\nb\x1e\n" the split gives "a", "\nb" and "\n"; dropping one leading line feed
    // leaves "a", "b" and an empty piece, which is not kept.
    QStringList out;
    for (QString record : text.split(kRecord)) {
        if (record.startsWith(u'\n'))
            record.remove(0, 1);
        if (!record.isEmpty())
            out.append(record);
    }
    return out;
}

// Takes an optional sign and ASCII digits: "12", "-3" and "+7" pass, while "", "+", " 12" and
// "1.5" give none. A number beyond 64 bits also gives none, not a clipped value.
std::optional<qint64> strictInteger(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (text.at(0) == u'+' || text.at(0) == u'-')
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text.at(j) < u'0' || text.at(j) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = (text.at(0) == u'+' ? text.mid(1) : text).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

// ---- Log --------------------------------------------------------------------------

namespace GitLogParser {

std::optional<QDateTime> parseIsoDate(const QString &text)
{
    // The pattern fixes the shape first, because Qt's ISO reader also takes looser forms, such as
    // a time without a zone. A text like "2024-02-30T10:00:00Z" passes it and is stopped by
    // isValid().
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QList<GitCommit> parse(const QString &text)
{
    QList<GitCommit> commits;
    for (const QString &record : records(text)) {
        const QStringList fields = record.split(kUnit);
        if (fields.size() < 6)
            continue;
        GitCommit commit;
        commit.id = fields.at(0);
        commit.shortHash = commit.id.left(7);
        // A root commit has an empty parent field, and splitting that would give a list with one
        // empty hash.
        if (!fields.at(1).isEmpty())
            commit.parentHashes = fields.at(1).split(u' ');
        commit.authorName = fields.at(2);
        commit.authorEmail = fields.at(3);
        // An unreadable date does not drop the commit; it gets the time of this parse instead.
        commit.date = parseIsoDate(fields.at(4)).value_or(QDateTime::currentDateTime());
        commit.subject = fields.at(5);
        if (fields.size() >= 7) {
            const auto decoration = GitOutputParsers::decoration(fields.at(6));
            commit.branches = decoration.branches;
            commit.tags = decoration.tags;
            commit.isHead = decoration.isHead;
        }
        commits.append(std::move(commit));
    }
    return commits;
}

} // namespace GitLogParser

// ---- One file's diff --------------------------------------------------------------

namespace {

// The starts and counts of an "@@ -a,b +c,d @@" line; a count left out is 1.
struct HunkRange {
    qint64 oldStart = 0;
    qint64 oldCount = -1; // -1: unknown, the hunk runs until something else starts
    qint64 newStart = 0;
    qint64 newCount = -1;
};

// A header whose numbers cannot be read keeps the default counts of -1, which puts the diff parser
// into its mode without counts.
HunkRange hunkRange(QStringView header)
{
    HunkRange range;
    if (const auto numbers = UnifiedDiff::hunkNumbers(header))
        range = {numbers->oldStart, numbers->oldCount, numbers->newStart, numbers->newCount};
    return range;
}

} // namespace

namespace GitDiffParser {

// Walks the lines in one of two modes. With counts, oldLeft and newLeft say how many lines each
// side still owes: for "@@ -1,2 +1,3 @@" they start at 2 and 3, a context line makes them 1 and 2,
// a deletion 0 and 2, and two additions 0 and 0, which ends the hunk. Without counts, the hunk
// stays open until a file header or the next "@@".
GitFileDiff parse(const QString &text, const QString &filePath)
{
    GitFileDiff diff{quickUuid(), filePath, {}};
    if (text.isEmpty())
        return diff;
    QString header;
    QList<GitDiffLine> lines;
    qint64 oldLeft = 0;
    qint64 newLeft = 0;
    bool counted = false; // inside a hunk whose header gave its counts
    bool open = false;    // inside a hunk without counts
    // Stores what has been collected as a hunk and starts afresh. Lines ahead of the first "@@",
    // such as "new file mode 100644", become a hunk with an empty header this way.
    const auto close = [&] {
        if (!lines.isEmpty() || !header.isEmpty())
            diff.hunks.append(GitDiffHunk{quickUuid(), header, lines});
        lines.clear();
        header.clear();
    };
    const auto add = [&](QStringView line, GitDiffLine::LineType type) {
        lines.append(GitDiffLine{quickUuid(), line.toString(), type});
    };
    UnifiedDiff::LinePieces pieces(text);
    while (const std::optional<QStringView> next = pieces.next()) {
        const QStringView line = *next;
        if (counted) {
            // A hunk takes exactly the lines its header counts: "---x" or "+++x" in
            // there is content, not a file header.
            if (line.startsWith(u'\\')) {
                add(line, GitDiffLine::LineType::context);
                continue;
            }
            if (line.startsWith(u'+') && newLeft > 0) {
                add(line, GitDiffLine::LineType::addition);
                --newLeft;
            } else if (line.startsWith(u'-') && oldLeft > 0) {
                add(line, GitDiffLine::LineType::deletion);
                --oldLeft;
            } else if ((line.startsWith(u' ') || line.isEmpty()) && oldLeft > 0 && newLeft > 0) {
                // A context line is on both sides and uses up one of each. An empty line counts as
                // one too, for text whose blank context lines lost their leading space.
                add(line, GitDiffLine::LineType::context);
                --oldLeft;
                --newLeft;
            } else {
                // The line does not fit what is left of the counts. The hunk ends early and the
                // same line goes on to the tests below, so an "@@" or "diff " here still takes
                // effect.
                counted = false;
            }
            if (counted) {
                if (oldLeft == 0 && newLeft == 0)
                    counted = false;
                continue;
            }
        }
        if (line.startsWith(QStringLiteral("@@"))) {
            close();
            header = line.toString();
            add(line, GitDiffLine::LineType::header);
            const HunkRange range = hunkRange(line);
            oldLeft = range.oldCount;
            newLeft = range.newCount;
            // One side may be zero, as in "@@ -0,0 +1,3 @@" for a new file, and there are still
            // lines to take. With both at zero, counting never starts.
            counted = range.oldCount >= 0 && (oldLeft > 0 || newLeft > 0);
            open = range.oldCount < 0;
            continue;
        }
        if (line.startsWith(QStringLiteral("diff ")) || line.startsWith(QStringLiteral("index ")) ||
            line.startsWith(QStringLiteral("---")) || line.startsWith(QStringLiteral("+++"))) {
            open = false;
            continue;
        }
        if (open && line.startsWith(u'+'))
            add(line, GitDiffLine::LineType::addition);
        else if (open && line.startsWith(u'-'))
            add(line, GitDiffLine::LineType::deletion);
        else if (line.isEmpty() && !open && !header.isEmpty())
            continue; // nothing after a finished hunk
        else
            add(line, GitDiffLine::LineType::context);
    }
    // A header is added to lines as well, so an empty list means there is no hunk left to store.
    if (!lines.isEmpty())
        close();
    return diff;
}

} // namespace GitDiffParser

// ---- Status -----------------------------------------------------------------------

namespace GitStatusParser {

// Each entry is two status letters, a blank and the path: the first letter is the staged side, the
// second the working tree. "MM a.txt" goes into both lists, " M a.txt" only into the second.
std::pair<QList<GitFileStatus>, QList<GitFileStatus>> parse(const QByteArray &porcelainZ)
{
    std::pair<QList<GitFileStatus>, QList<GitFileStatus>> out;
    ZFields fields(porcelainZ);
    while (const std::optional<QByteArrayView> entry = fields.next()) {
        // Four bytes are the least an entry with a path can have; this also drops the empty field
        // after the last NUL.
        if (entry->size() < 4)
            continue;
        const char x = entry->at(0);
        const char y = entry->at(1);
        const QString path = QString::fromUtf8(entry->sliced(3));
        std::optional<QString> oldPath;
        // A rename or copy is followed by its source path as an entry of its own.
        if (x == 'R' || x == 'C' || y == 'R' || y == 'C') {
            // The source has to be taken from the stream even if it ends up unused, or the next
            // round would read it as an entry and its first two characters as status letters.
            if (const std::optional<QByteArrayView> source = fields.next())
                oldPath = QString::fromUtf8(*source);
        }
        if (x == '!')
            continue;
        if (x != ' ' && x != '?')
            out.first.append(GitFileStatus{path, kindOf(x), (x == 'R' || x == 'C') ? oldPath : std::nullopt});
        if (y != ' ') {
            const GitFileStatusKind kind = x == '?' ? GitFileStatusKind::untracked : kindOf(y);
            // The old path goes only with the side that has the rename: for "RM" the staged record
            // carries it and the unstaged one is a plain modification.
            out.second.append(GitFileStatus{path, kind, (y == 'R' || y == 'C') ? oldPath : std::nullopt});
        }
    }
    return out;
}

} // namespace GitStatusParser

// ---- Refs, stashes and the rest ---------------------------------------------------

namespace GitOutputParsers {

QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}



// Reads four fields a line. The full ref name is there to tell remote from local, because a local
// branch may also have a short name like "origin/x".
QList<GitBranch> branches(const QString &text, const std::optional<QString> &current)
{
    QList<GitBranch> out;
    for (const QString &line : text.split(u'\n')) {
        const QStringList fields = line.split(kUnit);
        if (fields.size() < 4)
            continue;
        GitBranch branch;
        branch.name = fields.at(1);
        branch.isRemote = fields.at(0).startsWith(QStringLiteral("refs/remotes/"));
        branch.isCurrent = !branch.isRemote && current && branch.name == *current;
        if (!fields.at(3).isEmpty())
            branch.trackingBranch = fields.at(3);
        branch.commitHash = fields.at(2);
        out.append(branch);
    }
    return out;
}

QList<GitTag> tags(const QString &text)
{
    QList<GitTag> out;
    for (const QString &line : text.split(u'\n')) {
        const QStringList fields = line.split(kUnit);
        if (fields.size() < 2)
            continue;
        GitTag tag{fields.at(0), fields.at(1), std::nullopt};
        if (fields.size() >= 3)
            tag.message = fields.at(2);
        out.append(tag);
    }
    return out;
}

QList<GitStash> stashes(const QString &text)
{
    static const QRegularExpression onBranch(QStringLiteral("on (.+?):"));
    QList<GitStash> out;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(kUnit);
        if (fields.size() < 2)
            continue;
        GitStash stash;
        // The id is the position in the output, not a number read from the selector, so it fits
        // stash@{n} only while the list is complete and in git's order. Skipped lines still count.
        stash.id = i;
        stash.message = fields.at(1);
        if (fields.size() >= 3)
            stash.commitHash = fields.at(2);
        const auto m = onBranch.match(stash.message);
        if (m.hasMatch()) {
            // For "WIP on main: 1a2b3c4 Fix" the match is "on main:", which leaves "main".
            QString name = m.captured(0);
            name.remove(QStringLiteral("on "));
            name.remove(u':');
            stash.branchName = name;
        }
        out.append(stash);
    }
    return out;
}

// A plain entry takes two parts and a rename three: "R100", "old", "new" gives path "new" with old
// path "old" and moves i by 3. The source comes first here, the reverse of the order in status -z.
// Only the first letter of the status is used, so the similarity number is ignored.
QList<GitFileStatus> nameStatus(const QByteArray &nameStatusZ)
{
    QList<GitFileStatus> out;
    const QList<QByteArray> parts = nameStatusZ.split('\0');
    for (qsizetype i = 0; i + 1 < parts.size();) {
        const QByteArray status = parts.at(i).trimmed();
        if (status.isEmpty()) {
            ++i;
            continue;
        }
        const GitFileStatusKind kind = kindOf(status.at(0));
        if ((kind == GitFileStatusKind::renamed || kind == GitFileStatusKind::copied) && i + 2 < parts.size()) {
            out.append(GitFileStatus{QString::fromUtf8(parts.at(i + 2)), kind, QString::fromUtf8(parts.at(i + 1))});
            i += 3;
        } else {
            out.append(GitFileStatus{QString::fromUtf8(parts.at(i + 1)), kind, std::nullopt});
            i += 2;
        }
    }
    return out;
}

// git leaves out a part that is zero, so both counts start at 0: "2 files changed, 3
// insertions(+)" gives (3, 0).
std::pair<qint64, qint64> shortStat(const QString &text)
{
    qint64 additions = 0;
    qint64 deletions = 0;
    for (const QString &piece : text.split(u',')) {
        const QString trimmed = piece.trimmed();
        const QString word = trimmed.section(u' ', 0, 0);
        if (trimmed.contains(QStringLiteral("insertion")))
            additions = strictInteger(word).value_or(0);
        else if (trimmed.contains(QStringLiteral("deletion")))
            deletions = strictInteger(word).value_or(0);
    }
    return {additions, deletions};
}

Decoration decoration(const QString &text)
{
    Decoration out;
    if (text.isEmpty())
        return out;
    // Ref names cannot contain a blank, so ", " is found only between entries.
    for (const QString &raw : text.split(QStringLiteral(", "))) {
        const QString piece = trimBlanks(raw);
        if (piece.startsWith(QStringLiteral("tag: "))) {
            out.tags.append(piece.mid(5));
        } else if (piece == QStringLiteral("HEAD")) {
            out.isHead = true;
        } else if (piece.startsWith(QStringLiteral("HEAD -> "))) {
            out.isHead = true;
            out.branches.append(piece.mid(8));
        } else if (!piece.isEmpty()) {
            out.branches.append(piece);
        }
    }
    return out;
}

// A line break is not a separator here but part of a piece, so "2\t5\n" gives none; the text has
// to come without its line end.
std::optional<std::pair<qint64, qint64>> aheadBehind(const QString &text)
{
    const QStringList pieces = text.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    const auto ahead = strictInteger(pieces.at(0));
    const auto behind = strictInteger(pieces.at(1));
    if (!ahead || !behind)
        return std::nullopt;
    return std::pair{*ahead, *behind};
}

namespace {

// Cuts a line at its first colon after any leading ones: "size-pack: 1.20 MiB" gives "size-pack"
// and "1.20 MiB". A line without a colon, or with nothing behind it, gives none.
std::optional<std::pair<QString, QString>> nameAndValue(const QString &line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start) == u':')
        ++start;
    const qsizetype colon = line.indexOf(u':', start);
    if (colon < 0)
        return std::nullopt;
    QString value = line.mid(colon + 1);
    qsizetype valueStart = 0;
    while (valueStart < value.size() && value.at(valueStart) == u':')
        ++valueStart;
    value = value.mid(valueStart);
    if (value.isEmpty())
        return std::nullopt;
    const auto spaceTrim = [](const QString &s) {
        qsizetype a = 0;
        qsizetype b = s.size();
        while (a < b && s.at(a).isSpace() && s.at(a) != u'\n' && s.at(a) != u'\r')
            ++a;
        while (b > a && s.at(b - 1).isSpace() && s.at(b - 1) != u'\n' && s.at(b - 1) != u'\r')
            --b;
        return s.mid(a, b - a);
    };
    return std::pair{spaceTrim(line.mid(start, colon - start)), spaceTrim(value)};
}

} // namespace

// The first line with exactly this name decides. A missing field and a value that is not a whole
// number both read as 0, so a size with a unit needs countObjectsSizeMB instead.
qint64 countObjectsField(const QString &field, const QString &text)
{
    for (const QString &line : text.split(u'\n')) {
        const auto nv = nameAndValue(line);
        if (!nv || nv->first != field)
            continue;
        return strictInteger(nv->second).value_or(0);
    }
    return 0;
}

// Adds up the loose, packed and garbage sizes: "size: 512.00 KiB" and "size-pack: 1.50 MiB" give
// 0.5 + 1.5 = 2. A number without a unit is taken as bytes, so the text must come from
// count-objects -vH; plain -v prints KiB without saying so.
double countObjectsSizeMB(const QString &text)
{
    double total = 0;
    const QLocale c = QLocale::c();
    for (const QString &line : text.split(u'\n')) {
        const auto nv = nameAndValue(line);
        if (!nv)
            continue;
        if (nv->first != u"size" && nv->first != u"size-pack" && nv->first != u"size-garbage")
            continue;
        const QStringList tokens = nv->second.split(u' ');
        bool ok = false;
        const double number = tokens.at(0).isEmpty() || tokens.at(0).at(0).isSpace() ? 0 : c.toDouble(tokens.at(0), &ok);
        if (!ok)
            continue;
        const QString unit = tokens.size() > 1 ? tokens.at(1).toUpper() : QString();
        if (unit.startsWith(u'G'))
            total += number * 1024;
        else if (unit.startsWith(u'M'))
            total += number;
        else if (unit.startsWith(u'K'))
            total += number / 1024;
        else
            total += number / 1048576;
    }
    return total;
}

} // namespace GitOutputParsers

} // namespace orv
