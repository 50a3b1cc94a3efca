/*
 * Turns a parsed one-file diff or a raw patch text into coloured rows for the patch view, and
 * derives line counts, path pieces and status badges for the views around it. Both row builders
 * prepare one template row per line kind, then copy the matching template for each line and fill
 * in its text. The templates are plain arrays indexed by the integer value of the kind, so array
 * order and enum order have to stay in step. Nothing here keeps state: results depend on the
 * arguments and, for colours, on the theme at the time of the call.
 */
#include "ui/git/GitDiffLogic.h"

#include "ui/base/OrvTheme.h"
#include "ui/git/GitColors.h"

namespace orv::GitDiffLogic {

Stats stats(const GitFileDiff &diff)
{
    Stats counts;
    for (const GitDiffHunk &hunk : diff.hunks) {
        for (const GitDiffLine &line : hunk.lines) {
            if (line.type == GitDiffLine::LineType::addition)
                ++counts.additions;
            else if (line.type == GitDiffLine::LineType::deletion)
                ++counts.deletions;
        }
    }
    return counts;
}

QStringList statsTexts(const Stats &stats)
{
    // Positions are not fixed: with 0 additions and 4 deletions the list is just "-4", at index 0,
    // and with no changes it is empty.
    QStringList texts;
    if (stats.additions >= 1)
        texts << QStringLiteral("+") + QString::number(stats.additions);
    if (stats.deletions >= 1)
        texts << QStringLiteral("-") + QString::number(stats.deletions);
    return texts;
}

QString mark(GitDiffLine::LineType type)
{
    switch (type) {
    case GitDiffLine::LineType::context: return QStringLiteral(" ");
    case GitDiffLine::LineType::addition: return QStringLiteral("+");
    case GitDiffLine::LineType::deletion: return QStringLiteral("-");
    case GitDiffLine::LineType::header: return QStringLiteral("@");
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new kind is left out.
    return QStringLiteral(" ");
}

QColor foreground(GitDiffLine::LineType type)
{
    switch (type) {
    case GitDiffLine::LineType::addition: return OrvTheme::green();
    case GitDiffLine::LineType::deletion: return OrvTheme::red();
    case GitDiffLine::LineType::header: return OrvTheme::textSecondary();
    // Context shares the return below with unknown values, so both get the primary text colour.
    case GitDiffLine::LineType::context: break;
    }
    return OrvTheme::textPrimary();
}

QColor background(GitDiffLine::LineType type)
{
    switch (type) {
    case GitDiffLine::LineType::addition: return withAlpha(OrvTheme::green(), 0.1);
    case GitDiffLine::LineType::deletion: return withAlpha(OrvTheme::red(), 0.1);
    default: return Qt::transparent;
    }
}

QList<GitPatchRow> rows(const GitFileDiff &diff, qreal markOpacity)
{
    QList<GitPatchRow> result;
    // Colours are looked up once per kind: a 100k-line patch must not read the palette per line.
    const GitDiffLine::LineType kinds[] = {GitDiffLine::LineType::context, GitDiffLine::LineType::addition,
                                           GitDiffLine::LineType::deletion, GitDiffLine::LineType::header};
    // Sized for kinds whose integer values run from 0 to 3. A further kind needs a larger array
    // and an entry in the list above, or the lookup by line type would read past the end.
    GitPatchRow templates[4];
    for (const GitDiffLine::LineType kind : kinds)
        templates[int(kind)] = GitPatchRow{mark(kind), {}, foreground(kind), background(kind), markOpacity, {}};
    for (const GitDiffHunk &hunk : diff.hunks) {
        for (const GitDiffLine &line : hunk.lines) {
            // The copy brings mark, colours and opacity; only the text differs between lines of
            // one kind.
            GitPatchRow row = templates[int(line.type)];
            row.text = line.content;
            result << std::move(row);
        }
    }
    return result;
}

RawLineKind rawLineKind(const QString &line)
{
    // The three-character prefixes go first because the single-character tests below match them
    // too: "+++ b/a.txt" would otherwise come out as an added line.
    if (line.startsWith(QLatin1String("+++")) || line.startsWith(QLatin1String("---")))
        return RawLineKind::fileHeader;
    if (line.startsWith(QLatin1String("@@")))
        return RawLineKind::hunkHeader;
    if (line.startsWith(QLatin1Char('+')))
        return RawLineKind::added;
    if (line.startsWith(QLatin1Char('-')))
        return RawLineKind::removed;
    // The trailing space is part of the prefix, so a line starting with "different" stays plain.
    if (line.startsWith(QLatin1String("diff ")) || line.startsWith(QLatin1String("index ")))
        return RawLineKind::gitHeader;
    return RawLineKind::plain;
}

QList<GitPatchRow> rawRows(const QString &patch)
{
    // One entry per RawLineKind, in the enum's order, since the kind's integer value is the index.
    // The mark stays empty and its opacity 0 because a raw line already carries its own "+" or
    // "-".
    const GitPatchRow templates[] = {
        {{}, {}, OrvTheme::textSecondary(), withAlpha(GitColors::gray(), 0.08), 0, {}},
        {{}, {}, GitColors::cyan(), withAlpha(GitColors::cyan(), 0.08), 0, {}},
        {{}, {}, OrvTheme::green(), withAlpha(OrvTheme::green(), 0.1), 0, {}},
        {{}, {}, OrvTheme::red(), withAlpha(OrvTheme::red(), 0.1), 0, {}},
        {{}, {}, OrvTheme::textSecondary(), Qt::transparent, 0, {}},
        {{}, {}, OrvTheme::textPrimary(), Qt::transparent, 0, {}},
    };
    QList<GitPatchRow> result;
    // A patch that ends in a line feed gets a last blank row: "a\nb\n" gives three rows, and an
    // empty patch gives one.
    for (const QString &line : patch.split(QLatin1Char('\n'))) {
        GitPatchRow row = templates[int(rawLineKind(line))];
        row.text = line.isEmpty() ? QStringLiteral(" ") : line;
        result << std::move(row);
    }
    return result;
}

} // namespace orv::GitDiffLogic

namespace orv::GitDiffLogic {

QString fileName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A path ending in a slash gives an empty name, as nothing follows the last slash.
    return slash < 0 ? path : path.mid(slash + 1);
}

QString folder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString shortFolder(const QString &path)
{
    const QStringList pieces = path.split(QLatin1Char('/'));
    if (pieces.size() < 2)
        return path;
    // For "a/b/c" the three pieces are cut from index 1, giving "b/c". A trailing slash counts as
    // an empty last piece, so "a/b/" gives "b/".
    return pieces.mid(pieces.size() - 2).join(QLatin1Char('/'));
}

QString statusLetter(GitFileStatusKind kind)
{
    return toRaw(kind);
}

QString statusBadgeColorName(GitFileStatusKind kind)
{
    switch (kind) {
    case GitFileStatusKind::modified: return QStringLiteral("orange");
    case GitFileStatusKind::added: return QStringLiteral("green");
    case GitFileStatusKind::deleted:
    case GitFileStatusKind::unmerged: return QStringLiteral("red");
    case GitFileStatusKind::renamed:
    case GitFileStatusKind::copied: return QStringLiteral("blue");
    case GitFileStatusKind::untracked: return QStringLiteral("gray");
    }
    return QStringLiteral("gray");
}

} // namespace orv::GitDiffLogic
