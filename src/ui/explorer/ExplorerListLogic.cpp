/*
 * Works out the header cells, texts, widths and colours of the list as plain values, without
 * touching a widget. Nothing is kept between calls but a fixed extension table; theme colours are
 * read anew each time. Header cells, cell texts and widths share one column order and are matched
 * by index, so a new column must enter all three at the same place. An icon's colour takes two
 * steps: iconTint() picks a tint and color() turns it into a QColor.
 */
#include "ui/explorer/ExplorerListLogic.h"

#include "ui/base/OrvTheme.h"
#include "ui/explorer/MacOSTag.h"

#include <QSet>

#include <algorithm>

namespace orv::ExplorerListLogic {

QList<HeaderCell> headerCells(FileSortField field, FileSortOrder order)
{
    QList<HeaderCell> cells{
        {QStringLiteral("Nome"), FileSortField::name, 0, false, QString()},
        {QStringLiteral("Tamanho"), FileSortField::size, kSizeWidth, false, QString()},
        {QStringLiteral("Modificado"), FileSortField::modified, kDateWidth, false, QString()},
        {QStringLiteral("Tipo"), FileSortField::type, kKindWidth, false, QString()},
        {QStringLiteral("Tags"), std::nullopt, kTagsWidth, false, QString()},
    };
    for (HeaderCell &cell : cells) {
        // Tags has no field, so the first test keeps it from being marked or given a chevron.
        if (cell.field && *cell.field == field) {
            cell.isSortField = true;
            cell.chevron = order == FileSortOrder::ascending ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
        }
    }
    return cells;
}

QStringList cellTexts(const FileItem &item)
{
    QStringList tags;
    for (const QString &tag : item.tags) {
        // A tag id that matches no known tag is read out as it stands.
        QString name = tag;
        for (const MacOSTag &known : MacOSTag::allTags()) {
            if (known.id == tag)
                name = known.name;
        }
        tags.append(name);
    }
    return {item.name, item.formattedSize(), formatDate(item.modifiedDate), item.typeDescription(),
            tags.join(QStringLiteral(", "))};
}

QList<int> columnWidths(int width)
{
    QList<int> widths{0, kSizeWidth, kDateWidth, kKindWidth, kTagsWidth};
    int fixed = kSizeWidth + kDateWidth + kKindWidth + kTagsWidth;
    // With a width of 400 the fixed columns take 330 and leave 70, so tags go (130 left), then
    // kind (200 left), and the loop stops with {200, 80, 120, 0, 0}. Dropped columns stay in the
    // list as 0 so that the indexes hold.
    for (qsizetype last = widths.size() - 1; last > 0 && width - fixed < kMinNameWidth; --last) {
        fixed -= widths[last];
        widths[last] = 0;
    }
    // Below 40 the name is wider than the space given, and the row runs over its right edge.
    widths[0] = std::max(40, width - fixed);
    return widths;
}

QString formatDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return QStringLiteral("--");
    return date->toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

IconTint iconTint(const FileItem &item, bool folderIsGitRepository)
{
    // A directory of another type, such as an app, goes on to the switch and gets that type's
    // tint.
    if (item.isDirectory && item.fileType == FileItemType::folder)
        return folderIsGitRepository ? IconTint::green : IconTint::accent;
    switch (item.fileType) {
    case FileItemType::folder:
        return folderIsGitRepository ? IconTint::green : IconTint::accent;
    case FileItemType::symlink:
        return IconTint::purple;
    case FileItemType::app:
        return IconTint::blue;
    case FileItemType::file:
        break;
    }
    // Built once, on the first call that gets here. The match is exact, so case counts, and an
    // extension in no set ends as dimmed.
    static const QList<std::pair<QSet<QString>, IconTint>> table{
        {{"swift", "py", "js", "ts", "rb", "go", "rs", "java", "c", "cpp", "h", "m", "cs"}, IconTint::accent},
        {{"json", "yaml", "yml", "xml", "plist", "toml"}, IconTint::cyan},
        {{"md", "txt", "rtf", "log"}, IconTint::secondary},
        {{"html", "css", "scss"}, IconTint::orange},
        {{"png", "jpg", "jpeg", "gif", "svg", "webp", "ico", "heic"}, IconTint::pink},
        {{"mp4", "mov", "avi", "mkv"}, IconTint::purple},
        {{"mp3", "wav", "aac", "flac", "m4a"}, IconTint::indigo},
        {{"pdf"}, IconTint::red},
        {{"zip", "tar", "gz", "rar", "7z"}, IconTint::brown},
        {{"sh", "bash", "zsh", "fish"}, IconTint::accent},
    };
    for (const auto &[extensions, tint] : table) {
        if (extensions.contains(item.fileExtension))
            return tint;
    }
    return IconTint::dimmed;
}

QColor color(IconTint tint)
{
    switch (tint) {
    case IconTint::accent:
        return OrvTheme::accent();
    case IconTint::green:
        return OrvTheme::green();
    case IconTint::cyan:
        return QColor(50, 173, 230);
    case IconTint::secondary:
        return OrvTheme::textSecondary();
    case IconTint::orange:
        return OrvTheme::orange();
    case IconTint::pink:
        return QColor(255, 45, 85);
    case IconTint::purple:
        return QColor(175, 82, 222);
    case IconTint::indigo:
        return QColor(88, 86, 214);
    case IconTint::red:
        return OrvTheme::red();
    case IconTint::brown:
        return QColor(162, 132, 94);
    case IconTint::blue:
        return QColor(0, 122, 255);
    case IconTint::dimmed:
        return withAlpha(OrvTheme::textSecondary(), 0.7);
    }
    return OrvTheme::textSecondary();
}

TagDots tagDots(const QStringList &tags)
{
    TagDots dots;
    dots.shown = tags.mid(0, 4);
    // Seven tags give four dots and "+3".
    if (tags.size() > 4)
        dots.more = u'+' + QString::number(tags.size() - 4);
    return dots;
}

RowLook rowLook(bool selected, bool agentHighlighted)
{
    // Selection wins over the agent mark, which then shows only as a thicker border, 1.0 instead
    // of 0.5.
    if (selected)
        return {OrvTheme::accentDim(), withAlpha(OrvTheme::accent(), 0.3), agentHighlighted ? 1.0 : 0.5};
    if (agentHighlighted)
        return {withAlpha(OrvTheme::green(), 0.12), withAlpha(OrvTheme::green(), 0.55), 1.0};
    return {Qt::transparent, Qt::transparent, 0.5};
}

} // namespace orv::ExplorerListLogic
