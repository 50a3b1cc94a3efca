#pragma once
// The sort key and direction of a listing, stored by raw value in the per-folder view
// settings.
#include "files/FileItem.h"
#include "platform/RawEnum.h"

#include <QList>

#include <span>
#include <vector>

class QThreadPool;

namespace orv {

enum class FileSortField { name, size, modified, created, type };
enum class FileSortOrder { ascending, descending };

template <>
struct RawEnum<FileSortField> {
    using F = FileSortField;
    static constexpr std::pair<F, std::string_view> table[] = {
        {F::name, "name"}, {F::size, "size"}, {F::modified, "modified"}, {F::created, "created"}, {F::type, "type"}};
};

template <>
struct RawEnum<FileSortOrder> {
    using O = FileSortOrder;
    static constexpr std::pair<O, std::string_view> table[] = {{O::ascending, "ascending"},
                                                               {O::descending, "descending"}};
};

// The threads that big listings and sorts cut their work over. Not Qt's global pool:
// the raster paint engine hands its large fills to that one and waits for them, so a
// listing's chunks queued there would hold up the very paint that shows its rows.
QThreadPool &listingWorkers();

// Folders first whatever the order, then by the key; a stable sort. Names compare
// case-insensitively in the user's locale (not numerically); a missing date is the
// distant past; the type compares extensions by character code.
void sortFileItems(QList<FileItem> &items, FileSortField field, FileSortOrder order);

// A listed entry before its details are read: enough to order it by name or type.
struct FileSortEntry {
    QString name;
    QString fileExtension;
    FileItemType fileType = FileItemType::file;
};
// The positions of `entries` in the order sortFileItems gives items of the same
// names, extensions and types. Fields that need details (size, dates) keep the
// entries' own order after the folders.
std::vector<qsizetype> sortedEntryOrder(std::span<const FileSortEntry> entries, FileSortField field,
                                        FileSortOrder order);

} // namespace orv
