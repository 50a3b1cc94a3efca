/*
 * Computes the gallery's tile layout and labels as pure functions of their arguments. The Grid
 * that grid() returns feeds cellRect() and contentHeight(), so both must get the same Grid, tile
 * and cell height to agree.
 */
#include "ui/explorer/ExplorerGalleryLogic.h"

#include "ui/explorer/FilePreviewLogic.h"

#include <algorithm>
#include <cmath>

namespace orv::ExplorerGalleryLogic {

Grid grid(int width, int tile)
{
    const int usable = std::max(0, width - 2 * kInset);
    // With n columns there are n - 1 gaps, hence the extra kSpacing: width 500 and tile 100 give
    // 476 usable, 488 / 112 = 4 columns and a share of 110.
    const int columns = std::max(1, (usable + kSpacing) / (tile + kSpacing));
    const int share = (usable - kSpacing * (columns - 1)) / columns;
    return {columns, std::clamp(share, tile, tile + 40)};
}

QRect cellRect(int index, const Grid &grid, int tile, int cellHeight)
{
    const int column = index % grid.columns;
    const int row = index / grid.columns;
    const int columnLeft = kInset + column * (grid.columnWidth + kSpacing);
    const int x = columnLeft + (grid.columnWidth - tile) / 2;
    const int y = kInset + row * (cellHeight + kSpacing);
    return QRect(x, y, tile, cellHeight);
}

int contentHeight(qsizetype count, const Grid &grid, int cellHeight)
{
    // Rounds up for a part-filled last row: 10 items in 4 columns take 3 rows.
    const int rows = int((count + grid.columns - 1) / grid.columns);
    return 2 * kInset + rows * cellHeight + std::max(0, rows - 1) * kSpacing;
}

QString countText(const QList<FileItem> &listing)
{
    const auto images = std::count_if(listing.cbegin(), listing.cend(), [](const FileItem &item) {
        return FilePreviewLogic::isImage(item.fileExtension);
    });
    return QStringLiteral("%1 imagens de %2 itens").arg(images).arg(listing.size());
}

TileKind tileKind(const FileItem &item)
{
    // The extension decides first: a folder named like an image shows the thumbnail view.
    if (FilePreviewLogic::isImage(item.fileExtension))
        return TileKind::thumbnail;
    return item.isDirectory ? TileKind::folderSymbol : TileKind::fileIcon;
}

int snappedSize(double size)
{
    // Halves round up here: 70 becomes 80, 69 becomes 60.
    const int stepped = int(std::lround((size - 60) / 20.0)) * 20 + 60;
    return std::clamp(stepped, 60, 240);
}

} // namespace orv::ExplorerGalleryLogic
