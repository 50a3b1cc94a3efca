/*
 * Turns diff data into display texts, icon and colour names, and patch rows, keeping no state
 * between calls. rows() takes its sign column from marker() and its colours from the theme at the
 * time of the call.
 */
#include "ui/git/AgentReviewLogic.h"

#include "ui/base/OrvTheme.h"

namespace orv::AgentReviewLogic {

QString totalsText(qsizetype files, qint64 added, qint64 removed)
{
    // Only exactly 1 takes the singular, so an empty diff reads "0 arquivos · +0 −0".
    return QString::number(files) + QStringLiteral(" arquivo") + (files == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" · +") + QString::number(added) + QStringLiteral(" \u2212") + QString::number(removed);
}

QString countsText(const DiffFile &file)
{
    return QStringLiteral("+") + QString::number(file.addedCount()) + QStringLiteral(" \u2212") +
           QString::number(file.removedCount());
}

QString changeSymbol(const DiffFile::Change &change)
{
    switch (change.kind) {
    case DiffFile::Change::Kind::modified: return QStringLiteral("pencil.circle.fill");
    case DiffFile::Change::Kind::added: return QStringLiteral("plus.circle.fill");
    case DiffFile::Change::Kind::removed: return QStringLiteral("minus.circle.fill");
    case DiffFile::Change::Kind::binary: return QStringLiteral("doc.circle.fill");
    case DiffFile::Change::Kind::renamed: return QStringLiteral("arrow.triangle.turn.up.right.circle.fill");
    }
    // Reached only by a value outside the enumerators, which is treated as modified. With no
    // default case, compilers can warn when a new kind is left out.
    return QStringLiteral("pencil.circle.fill");
}

// The result is a name, not a colour; AgentReviewView maps "secondary" to the theme's secondary
// text colour and looks the others up in GitColors.
QString changeColorName(const DiffFile::Change &change)
{
    switch (change.kind) {
    case DiffFile::Change::Kind::modified: return QStringLiteral("orange");
    case DiffFile::Change::Kind::added: return QStringLiteral("green");
    case DiffFile::Change::Kind::removed: return QStringLiteral("red");
    case DiffFile::Change::Kind::binary: return QStringLiteral("secondary");
    case DiffFile::Change::Kind::renamed: return QStringLiteral("blue");
    }
    return QStringLiteral("orange");
}

QString marker(DiffLine::Kind kind)
{
    switch (kind) {
    case DiffLine::Kind::added: return QStringLiteral("+");
    case DiffLine::Kind::removed: return QStringLiteral("\u2212");
    case DiffLine::Kind::context: break;
    }
    // Context lines arrive here through the break and get a space, not an empty string.
    return QStringLiteral(" ");
}

QList<GitPatchRow> rows(const DiffFile &file)
{
    QList<GitPatchRow> result;
    const QColor secondary = OrvTheme::textSecondary();
    const QColor primary = OrvTheme::textPrimary();
    const QColor added = withAlpha(OrvTheme::green(), 0.14);
    const QColor removed = withAlpha(OrvTheme::red(), 0.12);
    for (const DiffHunk &hunk : file.hunks) {
        // The header row has an empty marker and the surface background, unlike any line row. A
        // hunk of three lines yields four rows; a file without hunks yields an empty list.
        result << GitPatchRow{QString(), hunk.header, secondary, OrvTheme::surface(), 1.0, {}};
        for (const DiffLine &line : hunk.lines) {
            // Context rows are transparent, so whatever lies behind them shows through.
            const QColor background = line.kind == DiffLine::Kind::added     ? added
                                      : line.kind == DiffLine::Kind::removed ? removed
                                                                             : QColor(Qt::transparent);
            // The marker is secondary on every row; only the tint tells the kinds apart.
            result << GitPatchRow{marker(line.kind), line.text, primary, background, 1.0, secondary};
        }
    }
    return result;
}

} // namespace orv::AgentReviewLogic
