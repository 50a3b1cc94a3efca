#include "files/FileSort.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>

namespace orv {

void sortFileItems(QList<FileItem> &items, FileSortField field, FileSortOrder order)
{
    const bool descending = order == FileSortOrder::descending;
    std::vector<qsizetype> index(size_t(items.size()));
    std::iota(index.begin(), index.end(), 0);

    // Sort keys once per item: a collator compare per pair is too slow for big folders.
    std::vector<QCollatorSortKey> keys;
    std::vector<QString> folded; // the C locale has no case-insensitive collation
    if (field == FileSortField::name) {
        QCollator collator;
        if (collator.locale().language() == QLocale::C) {
            folded.reserve(size_t(items.size()));
            for (const FileItem &item : std::as_const(items))
                folded.push_back(item.name.toCaseFolded());
        } else {
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            collator.setNumericMode(false);
            keys.reserve(size_t(items.size()));
            for (const FileItem &item : std::as_const(items))
                keys.push_back(collator.sortKey(item.name));
        }
    }
    const auto dateLess = [](const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
        if (!a)
            return bool(b);
        return b && *a < *b;
    };
    const auto keyLess = [&](qsizetype a, qsizetype b) {
        const FileItem &x = items.at(a);
        const FileItem &y = items.at(b);
        switch (field) {
        case FileSortField::name:
            return folded.empty() ? keys[size_t(a)].compare(keys[size_t(b)]) < 0 : folded[size_t(a)] < folded[size_t(b)];
        case FileSortField::size: return x.size < y.size;
        case FileSortField::modified: return dateLess(x.modifiedDate, y.modifiedDate);
        case FileSortField::created: return dateLess(x.createdDate, y.createdDate);
        case FileSortField::type: return x.fileExtension < y.fileExtension;
        }
        return false;
    };
    std::stable_sort(index.begin(), index.end(), [&](qsizetype a, qsizetype b) {
        const bool aFolder = items.at(a).fileType == FileItemType::folder;
        const bool bFolder = items.at(b).fileType == FileItemType::folder;
        if (aFolder != bFolder)
            return aFolder;
        return descending ? keyLess(b, a) : keyLess(a, b);
    });
    QList<FileItem> sorted;
    sorted.reserve(items.size());
    for (qsizetype i : index)
        sorted.append(std::move(items[i]));
    items = std::move(sorted);
}

} // namespace orv
