#pragma once
// Unified diff output (diff -u, git diff) read into hunks of context, added and
// removed lines, for every view that shows a comparison.
#include <QList>
#include <QString>
#include <QStringView>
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

// The pieces of a text between line feeds, as QString::split(u'\n') cuts them (a text
// that ends in a line feed has an empty last piece), without copying them.
class LinePieces {
public:
    explicit LinePieces(QStringView text) : m_text(text) {}
    // The next piece; none after the last.
    std::optional<QStringView> next()
    {
        if (m_done)
            return std::nullopt;
        const qsizetype feed = m_text.indexOf(u'\n', m_at);
        const qsizetype end = feed < 0 ? m_text.size() : feed;
        const QStringView piece = m_text.sliced(m_at, end - m_at);
        m_done = feed < 0;
        m_at = end + 1;
        return piece;
    }
    // Whether the piece last returned was the last one.
    bool atEnd() const { return m_done; }

private:
    QStringView m_text;
    qsizetype m_at = 0;
    bool m_done = false;
};

// The numbers of a hunk line's "@@ -a[,b] +c[,d] @@" head (ASCII digits, a count left
// out being 1; a number too long to read is 0); none for any other form.
struct HunkNumbers {
    qint64 oldStart = 0;
    qint64 oldCount = 1;
    qint64 newStart = 0;
    qint64 newCount = 1;
};
std::optional<HunkNumbers> hunkNumbers(QStringView line);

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
