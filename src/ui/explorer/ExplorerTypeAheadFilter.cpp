/*
 * Narrows a list of items by name, with matches deciding for one name and apply running it over
 * the list.
 */
#include "ui/explorer/ExplorerTypeAheadFilter.h"

namespace orv {

bool ExplorerTypeAheadFilter::matches(const QString &name) const
{
    return query.isEmpty() || name.contains(query, Qt::CaseInsensitive);
}

QList<FileItem> ExplorerTypeAheadFilter::apply(const QList<FileItem> &items) const
{
    // The returned list shares its data with the argument, as Qt containers do, so no item is
    // copied.
    if (query.isEmpty())
        return items;
    QList<FileItem> kept;
    for (const FileItem &item : items) {
        if (matches(item.name))
            kept.append(item);
    }
    return kept;
}

} // namespace orv
