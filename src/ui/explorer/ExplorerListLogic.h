#pragma once
// How the explorer's list draws an item, without a window: the header's columns and
// which of them sorts, the icon colour of an item, the date text, the tag dots, and
// the look of a row from its selection and agent marks.
#include "files/FileItem.h"
#include "files/FileSort.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace orv::ExplorerListLogic {

struct HeaderCell {
    QString title;
    std::optional<FileSortField> field; // none: a plain label ("Tags")
    int width = 0;                      // 0: fills the free width
    bool isSortField = false;
    QString chevron; // "chevron.up" / "chevron.down" on the sort field
};
QList<HeaderCell> headerCells(FileSortField field, FileSortOrder order);

// Fixed widths of the size, date, kind and tag columns.
constexpr int kSizeWidth = 80;
constexpr int kDateWidth = 120;
constexpr int kKindWidth = 70;
constexpr int kTagsWidth = 60;
constexpr int kInset = 8;
// The least the name keeps before the fixed columns give way.
constexpr int kMinNameWidth = 150;

// The widths of a row's cells in `width`, in header order (name, size, date, kind,
// tags): the name fills what the fixed columns leave; where that would be under
// kMinNameWidth, the fixed columns drop out from the last (tags) on, so a narrow pane
// (a mosaic's) still shows the names. A dropped column is 0 wide; the name is never
// under 40.
QList<int> columnWidths(int width);

// "dd/MM/yyyy HH:mm" in local time, "--" without a date.
QString formatDate(const std::optional<QDateTime> &date);

// What each column of a row says, in header order (name, size, date, kind, tags by their
// Portuguese names): the words a screen reader reads for the row.
QStringList cellTexts(const FileItem &item);

enum class IconTint { accent, green, cyan, secondary, orange, pink, purple, indigo, red, brown, blue, dimmed };
// A folder is green when it holds ".git", else accent; other items by type and extension.
IconTint iconTint(const FileItem &item, bool folderIsGitRepository);
QColor color(IconTint tint);

struct TagDots {
    QList<QString> shown; // the first four
    QString more;         // "+3" beyond four, else empty
};
TagDots tagDots(const QStringList &tags);

struct RowLook {
    QColor background;
    QColor border;
    qreal borderWidth = 0.5;
};
RowLook rowLook(bool selected, bool agentHighlighted);

} // namespace orv::ExplorerListLogic
