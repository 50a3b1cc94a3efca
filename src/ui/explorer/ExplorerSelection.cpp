/*
 * Keeps the selected ids of a pane in step with clicks, arrow keys and drags, and turns them back
 * into paths or items. The ids sit in a hash set without order, so the readers that return lists
 * walk the listing passed in. The anchor is both the fixed end of a Shift range and the row that
 * arrow keys move from. The rubber band holds its own state between its first update and end, and
 * returns a new set that the caller has to store.
 */
#include "ui/explorer/ExplorerSelection.h"

#include <algorithm>

namespace orv {

namespace {

qsizetype indexOfId(const QList<FileItem> &items, const QString &id)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == id)
            return i;
    }
    return -1;
}

// One pass over the listing: the selected listed items in listing order, then the
// selected ids that are not listed, sorted, so every reader sees one order. Linear in
// the listing: a select-all of 100,000 rows is read as often as the selection changes.
template <typename Listed, typename Unlisted>
void forEachSelected(const QSet<QString> &ids, const QList<FileItem> &listing, Listed listed, Unlisted unlisted)
{
    if (ids.isEmpty())
        return;
    // A listing may hold an id twice. Only its first row is reported, so the size of this set
    // counts distinct ids and can be compared with ids.size() below.
    QSet<QString> seen;
    seen.reserve(ids.size());
    for (const FileItem &item : listing) {
        if (ids.contains(item.id) && !seen.contains(item.id)) {
            seen.insert(item.id);
            listed(item);
        }
    }
    if (seen.size() == ids.size())
        return;
    QStringList rest;
    for (const QString &id : ids) {
        if (!seen.contains(id))
            rest.append(id);
    }
    std::sort(rest.begin(), rest.end());
    for (const QString &id : std::as_const(rest))
        unlisted(id);
}

} // namespace

// The anchor stays, so a later Shift click or arrow key still starts from it.
void ExplorerSelection::clear()
{
    m_ids.clear();
}

void ExplorerSelection::selectOnly(const QString &id)
{
    m_ids = {id};
    m_anchor = id;
}

// Shift is tested first, so Shift with command adds a range instead of toggling. Without an
// anchor, Shift has no effect and the click toggles or selects as usual.
void ExplorerSelection::tap(const FileItem &item, const QList<FileItem> &displayed, bool shift, bool command)
{
    if (shift && m_anchor) {
        const qsizetype a = indexOfId(displayed, *m_anchor);
        const qsizetype c = indexOfId(displayed, item.id);
        if (a >= 0 && c >= 0) {
            QSet<QString> range;
            // Both ends are included and either may come first: anchor at row 5, click on row 2,
            // and rows 2 to 5 are taken.
            for (qsizetype i = std::min(a, c); i <= std::max(a, c); ++i)
                range.insert(displayed.at(i).id);
            if (command)
                m_ids.unite(range);
            else
                m_ids = range;
            // The anchor does not move, so the next range starts from the same row: anchor 2 with
            // Shift clicks on 5 and then 3 gives 2 to 5, then 2 to 3.
            return;
        }
        // The anchor is no longer shown: a plain click.
        selectOnly(item.id);
        return;
    }
    if (command) {
        if (m_ids.contains(item.id))
            m_ids.remove(item.id);
        else
            m_ids.insert(item.id);
        // Set even when the click removed the item, so a range can start at an unselected row.
        m_anchor = item.id;
        return;
    }
    selectOnly(item.id);
}

bool ExplorerSelection::move(int step, bool extending, const QList<FileItem> &displayed)
{
    if (displayed.isEmpty())
        return false;
    std::optional<QString> current = m_anchor;
    // Without an anchor, the first selected item in listing order stands in; value_or keeps the
    // first id and ignores later ones.
    if (!current && !m_ids.isEmpty())
        forEachSelected(m_ids, displayed, [&](const FileItem &item) { current = current.value_or(item.id); },
                        [&](const QString &id) { current = current.value_or(id); });
    const qsizetype index = current ? indexOfId(displayed, *current) : -1;
    // An unknown position is -1, so Down gives row 0 and Up, clamped from -2, gives row 0 too. In
    // a list of 10, Down on row 9 stays there. The clamp needs a non-empty list, hence the early
    // return.
    const qsizetype target = std::clamp<qsizetype>(index + step, 0, displayed.size() - 1);
    const QString id = displayed.at(target).id;
    // Extending removes nothing, so turning back keeps the rows already passed.
    if (extending)
        m_ids.insert(id);
    else
        m_ids = {id};
    m_anchor = id;
    return true;
}

void ExplorerSelection::selectAll(const QList<FileItem> &displayed)
{
    m_ids.clear();
    for (const FileItem &item : displayed)
        m_ids.insert(item.id);
    if (displayed.isEmpty())
        m_anchor.reset();
    else
        m_anchor = displayed.last().id;
}

void ExplorerSelection::ensureSelectedForContextMenu(const FileItem &item)
{
    if (!m_ids.contains(item.id))
        selectOnly(item.id);
}

QStringList ExplorerSelection::paths(const QList<FileItem> &listing) const
{
    QStringList result;
    result.reserve(m_ids.size());
    forEachSelected(m_ids, listing, [&](const FileItem &item) { result.append(item.path); },
                    [&](const QString &id) {
                        // An unlisted id that does not start with a slash is dropped, so the
                        // result can be shorter than count().
                        if (id.startsWith(u'/'))
                            result.append(id);
                    });
    return result;
}

QList<FileItem> ExplorerSelection::fileItems(const QList<FileItem> &listing) const
{
    QList<FileItem> result;
    result.reserve(m_ids.size());
    forEachSelected(m_ids, listing, [&](const FileItem &item) { result.append(item); },
                    [&](const QString &id) {
                        if (id.startsWith(u'/'))
                            result.append(FileItem::fromPath(id));
                    });
    return result;
}

QList<FileItem> ExplorerSelection::fileItemsIncluding(const FileItem &item, const QList<FileItem> &listing) const
{
    // Searches the resolved items, not m_ids: a selected id that fileItems dropped leaves `item`
    // to be returned alone.
    const QList<FileItem> selected = fileItems(listing);
    for (const FileItem &s : selected) {
        if (s.id == item.id)
            return selected;
    }
    return {item};
}

QStringList ExplorerSelection::dragPaths(const FileItem &item, const QList<FileItem> &listing)
{
    if (m_ids.contains(item.id) && m_ids.size() >= 2) {
        QStringList result;
        // Unlisted ids are not carried, even when they are absolute paths, while items with an
        // archiveOrigin are.
        for (const FileItem &listed : listing) {
            if (m_ids.contains(listed.id))
                result.append(listed.path);
        }
        return result;
    }
    selectOnly(item.id);
    return {item.path};
}

QStringList ExplorerSelection::multiDragPaths(const QList<FileItem> &listing) const
{
    QStringList result;
    for (const FileItem &item : listing) {
        if (m_ids.contains(item.id) && !item.archiveOrigin)
            result.append(item.path);
    }
    return result;
}

bool ExplorerSelection::canMultiDrag(const QList<FileItem> &listing) const
{
    // An unlisted id, or an item with an archiveOrigin, adds no path: three selected with one
    // unlisted compares 2 with 3 and gives false. This counts on the listing holding each id once.
    return m_ids.size() >= 2 && multiDragPaths(listing).size() == m_ids.size();
}

std::optional<QRectF> ExplorerMarquee::rect() const
{
    if (!m_start || !m_current)
        return std::nullopt;
    // A drag may run up or left, so the corners are sorted: (50, 80) to (10, 20) gives a top left
    // of (10, 20).
    return QRectF(QPointF(std::min(m_start->x(), m_current->x()), std::min(m_start->y(), m_current->y())),
                  QPointF(std::max(m_start->x(), m_current->x()), std::max(m_start->y(), m_current->y())));
}

std::optional<QSet<QString>> ExplorerMarquee::update(QPointF start, QPointF current,
                                                      const QHash<QString, QRectF> &frames,
                                                      const QSet<QString> &selection, bool addingModifierHeld)
{
    // Only a band that has not started is tested against the items. After a refusal m_start stays
    // unset, so the next call tests again.
    if (!m_start) {
        for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
            if (it.value().contains(start))
                return std::nullopt; // the drag belongs to the item under it
        }
        m_start = start;
        // Taken once, at the start; later calls ignore `selection`. Each result is rebuilt from
        // this copy, so an item the band leaves drops out unless it was selected before.
        m_anchor = addingModifierHeld ? selection : QSet<QString>();
    }
    m_current = current;
    const std::optional<QRectF> band = rect();
    if (!band)
        return std::nullopt;
    QSet<QString> result = m_anchor;
    // Touching counts: a zero-width band still catches the rows it crosses.
    const QRectF probe = band->adjusted(-0.01, -0.01, 0.01, 0.01);
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        if (it.value().intersects(probe))
            result.insert(it.key());
    }
    return result;
}

// Must run when a drag finishes; otherwise the next one would skip the item test and keep the old
// start point and copied selection.
void ExplorerMarquee::end()
{
    m_start.reset();
    m_current.reset();
    m_anchor.clear();
}

} // namespace orv
