/*
 * Orders a folder's children for display and supplies the titles, widths, texts and symbol names
 * that a table shows for them. A header click changes just the sort field and direction; the work
 * happens at the next sortedRows call, which sees the change through its key, copies the node's
 * children and sorts the copy. The field helpers tie each column to its place, so the order of the
 * enum, of all() and of the table's sections has to stay the same.
 */
#include "ui/disk/DiskTableLogic.h"

#include <QCollator>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace orv {

namespace DiskTableSortFields {

// The text becomes part of the cache key in sortedRows, so two fields must not share one value.
QString rawValue(DiskTableSortField field)
{
    switch (field) {
    case DiskTableSortField::name: return QStringLiteral("name");
    case DiskTableSortField::size: return QStringLiteral("size");
    case DiskTableSortField::percentage: return QStringLiteral("percentage");
    case DiskTableSortField::items: return QStringLiteral("items");
    }
    // Reached just for a value outside the enum; the switches have no default.
    return {};
}

QString title(DiskTableSortField field)
{
    switch (field) {
    case DiskTableSortField::name: return QStringLiteral("Nome");
    case DiskTableSortField::size: return QStringLiteral("Tamanho");
    case DiskTableSortField::percentage: return QStringLiteral("%");
    case DiskTableSortField::items: return QStringLiteral("Itens");
    }
    return {};
}

// The width is for the content alone; the table view adds its cell padding on top, so 180 for the
// name becomes a 196 wide column.
int minimumWidth(DiskTableSortField field)
{
    switch (field) {
    case DiskTableSortField::name: return 180;
    case DiskTableSortField::size: return 100;
    case DiskTableSortField::percentage: return 140;
    case DiskTableSortField::items: return 70;
    }
    return 0;
}

// The position in this list is the column number. The view looks fields up here by section but
// also casts a field to its section, so a reordering must be made in the enum too.
const std::vector<DiskTableSortField> &all()
{
    static const std::vector<DiskTableSortField> fields{DiskTableSortField::name, DiskTableSortField::size,
                                                        DiskTableSortField::percentage, DiskTableSortField::items};
    return fields;
}

} // namespace DiskTableSortFields

// The start state is size, descending. A click on size gives size ascending, and a click on name
// after that gives name descending, because a new column drops the direction of the old one.
void DiskTableLogic::headerClicked(DiskTableSortField field)
{
    if (field != m_sortField) {
        m_sortField = field;
        m_ascending = false;
    } else {
        m_ascending = !m_ascending;
    }
}

QString DiskTableLogic::headerChevron(DiskTableSortField field) const
{
    if (field != m_sortField)
        return {};
    return m_ascending ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

// The result refers to the member list, which a later call may overwrite in place, so a caller
// that needs it longer has to copy it. A change in the node's children goes unnoticed until the
// tick, the node or the sort state differs.
const std::vector<DiskNodePtr> &DiskTableLogic::sortedRows(const DiskNodePtr &node, int refreshTick)
{
    if (!node) {
        // Clearing the key along with the rows makes the next call with a node sort afresh,
        // instead of matching an old key and returning this empty list.
        m_rows.clear();
        m_key.clear();
        return m_rows;
    }
    // Everything that can alter the order is in the key, joined by bars, for example
    // "<id>|3|size|false" for tick 3 sorted by size descending.
    const QString key = node->id().toString(QUuid::WithoutBraces) + u'|' + QString::number(refreshTick) + u'|'
        + DiskTableSortFields::rawValue(m_sortField) + u'|'
        + (m_ascending ? QStringLiteral("true") : QStringLiteral("false"));
    if (key == m_key)
        return m_rows;
    // Each rebuild starts from the node's own order, not from the last sorted one, so ties come
    // out the same whatever was clicked before.
    m_rows = node->children();
    sort(m_rows, m_sortField, m_ascending);
    m_key = key;
    return m_rows;
}

void DiskTableLogic::sort(std::vector<DiskNodePtr> &rows, DiskTableSortField field, bool ascending)
{
    switch (field) {
    case DiskTableSortField::name: {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // One key per row, then a stable sort of the keys: far fewer comparisons of text.
        // Case is folded first, since the C locale's collator would not ignore it.
        std::vector<std::pair<QCollatorSortKey, DiskNodePtr>> keyed;
        keyed.reserve(rows.size());
        for (const auto &row : rows)
            keyed.emplace_back(collator.sortKey(row->name().toCaseFolded()), row);
        // Only the keys are compared here; each node travels beside its key and is moved back into
        // the rows afterwards.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = std::move(keyed[i].second);
        break;
    }
    // The share has no sort key of its own: both columns order the rows by size.
    case DiskTableSortField::size:
    case DiskTableSortField::percentage:
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a->size < b->size; });
        break;
    case DiskTableSortField::items: {
        // Anything that is not a folder counts as 0 and so ties with an empty folder, although
        // itemsText shows "-" for the one and "0" for the other.
        const auto items = [](const DiskNode &n) { return n.isDirectory ? n.fileCount + n.folderCount : 0; };
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const auto &a, const auto &b) { return items(*a) < items(*b); });
        break;
    }
    }
    // Reversing turns ties around as well: a=5, b=5, c=9 is a, b, c ascending and c, b, a
    // descending.
    if (!ascending)
        std::reverse(rows.begin(), rows.end());
}

QString DiskTableLogic::itemsText(const DiskNode &node)
{
    return node.isDirectory ? QString::number(node.fileCount + node.folderCount) : QStringLiteral("-");
}

QString DiskTableLogic::iconFor(const DiskNode &node)
{
    // The link test comes first, so a link that is also marked as a directory gets the link symbol
    // and not the folder.
    if (node.isSymlink)
        return QStringLiteral("arrow.up.forward.square");
    if (node.isDirectory)
        return QStringLiteral("folder.fill");
    return iconForExtension(node.extensionKey());
}

// The match is exact and the listed keys are lower case without a dot: "png" finds the photo
// symbol, while "PNG" or ".png" would fall through to the plain document. No key stands in two
// sets, so the order of the tests does not matter.
QString DiskTableLogic::iconForExtension(const QString &key)
{
    static const QSet<QString> code{QStringLiteral("swift"), QStringLiteral("py"), QStringLiteral("js"),
                                    QStringLiteral("ts"),    QStringLiteral("go"), QStringLiteral("rs"),
                                    QStringLiteral("java"),  QStringLiteral("c"),  QStringLiteral("cpp")};
    static const QSet<QString> data{QStringLiteral("json"), QStringLiteral("yaml"), QStringLiteral("yml"),
                                    QStringLiteral("xml"), QStringLiteral("plist")};
    static const QSet<QString> pictures{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                        QStringLiteral("gif"), QStringLiteral("svg")};
    static const QSet<QString> films{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi")};
    static const QSet<QString> archives{QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("gz")};
    if (code.contains(key))
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    if (data.contains(key))
        return QStringLiteral("doc.text.fill");
    if (pictures.contains(key))
        return QStringLiteral("photo.fill");
    if (films.contains(key))
        return QStringLiteral("film.fill");
    if (archives.contains(key))
        return QStringLiteral("doc.zipper");
    if (key == u"pdf")
        return QStringLiteral("doc.richtext.fill");
    return QStringLiteral("doc.fill");
}

} // namespace orv
