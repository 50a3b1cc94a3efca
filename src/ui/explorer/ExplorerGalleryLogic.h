#pragma once
// The gallery's geometry and texts without a window: how many columns of tiles fit a
// width, the frame of every cell, the count line, and what a tile shows.
#include "files/FileItem.h"

#include <QList>
#include <QRect>
#include <QString>

namespace orv::ExplorerGalleryLogic {

constexpr int kInset = 12;
constexpr int kSpacing = 12;

struct Grid {
    int columns = 1;
    int columnWidth = 0;
};
// As many columns as fit when each is at least `tile` wide with 12 between them; the
// columns share the width, but none grows beyond tile + 40.
Grid grid(int width, int tile);
// The frame of cell `index` (centred in its column) for cells `cellHeight` high.
QRect cellRect(int index, const Grid &grid, int tile, int cellHeight);
int contentHeight(qsizetype count, const Grid &grid, int cellHeight);

// "3 imagens de 10 itens", counted over the whole listing.
QString countText(const QList<FileItem> &listing);

enum class TileKind { thumbnail, folderSymbol, fileIcon };
TileKind tileKind(const FileItem &item);

// The slider's stops: 60, 80, ..., 240.
int snappedSize(double size);

} // namespace orv::ExplorerGalleryLogic
