/*
 * Shows the store's entries and saved collections as list rows, and turns clicks, drags and menu
 * choices into store calls or callbacks. Both views work alike: the store's change signal runs
 * rebuild(), which clears the list and creates its rows again, so a row or row number is good only
 * until the next rebuild. What lasts is the id kept in each row; selections and menu actions are
 * tied to that id. While a view changes its own selection, m_rebuilding mutes the list's signal.
 * The store is held by reference and must outlive both views.
 */
#include "ui/shelf/ShelfPanelLists.h"

#include "config/ShelfStore.h"
#include "platform/DisplayFormat.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Links a row to its store entry or collection. The item rows also keep their full path under
// Qt::ToolTipRole, where dragging and double clicking read it back.
constexpr int kShelfIdRole = Qt::UserRole + 1;

// QFileInfo::exists() follows links, so a symbolic link whose target is gone would count as
// missing. The second test keeps such a link present, since the link itself is still there to act
// on.
bool listPathExists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// Gives a null id for a row number outside the list, because item() returns null there.
QUuid shelfRowId(const QListWidget *list, int row)
{
    const QListWidgetItem *item = list->item(row);
    return item ? item->data(kShelfIdRole).toUuid() : QUuid();
}

// Drags rows out as file URLs and reorders them inside; the store keeps the order.
class ShelfRowList : public QListWidget {
public:
    // Gets the dragged row numbers, in no particular order, and the position to insert before.
    // Both use the numbering from before the move.
    std::function<void(const QList<int> &, int)> onMove;

    explicit ShelfRowList(QWidget *parent) : QListWidget(parent)
    {
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
        setTextElideMode(Qt::ElideMiddle);
    }

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        // The base data stays in the drag because its Qt item format is what makes the list accept
        // its own rows; with URLs alone, reordering would stop working. The URLs serve other
        // programs and widgets.
        auto *data = QListWidget::mimeData(items);
        QList<QUrl> urls;
        for (const QListWidgetItem *item : items)
            urls.append(QUrl::fromLocalFile(item->data(Qt::ToolTipRole).toString()));
        data->setUrls(urls);
        return data;
    }

    void dropEvent(QDropEvent *event) override
    {
        if (event->source() != this) {
            event->ignore(); // outside files go to the panel
            return;
        }
        QList<int> rows;
        for (const QModelIndex &index : selectedIndexes())
            rows.append(index.row());
        const QModelIndex target = indexAt(event->position().toPoint());
        // The drop position becomes an insertion index. With 4 rows, the lower edge of row 2 gives
        // 3, its upper edge or middle gives 2, and the empty space below the rows gives 4. The
        // dragged rows are still counted.
        int to = target.isValid() ? target.row() : count();
        if (target.isValid() && dropIndicatorPosition() == QAbstractItemView::BelowItem)
            ++to;
        // After a drag that ends as a move, the view deletes the dragged rows itself. Reporting
        // IgnoreAction prevents that, so the order changes only through onMove and the rebuild
        // that follows the store's signal.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        if (onMove && !rows.isEmpty())
            onMove(rows, to);
    }
};

} // namespace

ShelfEmptyState::ShelfEmptyState(const QString &icon, const QString &title, const QString &detail, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setSpacing(7);
    // This stretch and the equal one at the end keep the block centred vertically at any height.
    column->addStretch(1);
    auto *image = new QLabel(this);
    image->setPixmap(symbolPixmap(icon, 28, OrvTheme::textSecondary(), devicePixelRatioF()));
    image->setAlignment(Qt::AlignCenter);
    column->addWidget(image);
    auto *heading = new QLabel(title, this);
    heading->setAlignment(Qt::AlignCenter);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto *line = new QLabel(detail, this);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    OrvTheme::setTextColor(line, OrvTheme::textSecondary());
    column->addWidget(line);
    column->addStretch(1);
}

// ---- Items ----------------------------------------------------------------------------

ShelfItemsListView::ShelfItemsListView(ShelfStore &store, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_store(store), m_callbacks(std::move(callbacks))
{
    // Page 0 is the empty state and page 1 the list. rebuild() and showsEmptyState() use these
    // numbers, so the order of the addWidget() calls matters.
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(new ShelfEmptyState(u"tray.and.arrow.down"_s, localized("shelf.empty.title"),
                                           localized("shelf.empty.detail"), this));
    auto *list = new ShelfRowList(this);
    list->setObjectName(u"shelfItems"_s);
    list->onMove = [this](const QList<int> &rows, int to) { m_store.moveItems(rows, to); };
    m_list = list;
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid())
            return;
        QMenu *menu = contextMenuFor(index.row());
        // popup() returns at once and the menu is a child of this view, so without this attribute
        // each right click would leave a menu behind until the view is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *row) {
        const QString path = row->data(Qt::ToolTipRole).toString();
        // Tested again here because the file may have come or gone since the row was built.
        if (listPathExists(path) && m_callbacks.onPreview)
            m_callbacks.onPreview(path);
    });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        // Changes made by setSelection() and rebuild() are muted here; only the user's own changes
        // pass straight through.
        if (!m_rebuilding)
            Q_EMIT selectionChanged();
    });
    m_stack->addWidget(m_list);
    connect(&m_store, &ShelfStore::itemsChanged, this, &ShelfItemsListView::rebuild);
    rebuild();
}

bool ShelfItemsListView::showsEmptyState() const
{
    return m_stack->currentIndex() == 0;
}

QSet<QUuid> ShelfItemsListView::selection() const
{
    QSet<QUuid> ids;
    for (const QListWidgetItem *row : m_list->selectedItems())
        ids.insert(row->data(kShelfIdRole).toUuid());
    return ids;
}

// Replaces the whole selection; ids without a row are ignored. The list would signal for separate
// rows, so the flag mutes it and one selectionChanged follows at the end, even if nothing changed.
void ShelfItemsListView::setSelection(const QSet<QUuid> &ids)
{
    m_rebuilding = true;
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setSelected(ids.contains(shelfRowId(m_list, i)));
    m_rebuilding = false;
    Q_EMIT selectionChanged();
}

// Keeps the selection by id across the rebuild, and ids that left the store drop out. No
// selectionChanged is sent, so code that depends on the selection must also follow the store's
// signal.
void ShelfItemsListView::rebuild()
{
    // Must be read before clear(), which deletes the rows that hold the selection.
    const QSet<QUuid> selected = selection();
    m_rebuilding = true;
    m_list->clear();
    QFileIconProvider icons;
    for (const ShelfItem &item : m_store.items()) {
        const QFileInfo info(item.path);
        const bool present = listPathExists(item.path);
        const QString second = present ? info.absolutePath() : localized("shelf.item.missing");
        // Passing the list as parent appends the row at once. setSelected() below needs that, as
        // it does nothing on a row outside a list. For /a/b.txt the text is "b.txt" above "/a".
        auto *row = new QListWidgetItem(info.fileName() + u"\n"_s + second, m_list);
        row->setData(kShelfIdRole, item.id);
        row->setData(Qt::ToolTipRole, item.path);
        // Drawn on two lines, read as one.
        row->setData(Qt::AccessibleTextRole, QString(info.fileName() + u", "_s + second));
        QIcon icon = present ? icons.icon(info) : symbolIcon(u"doc"_s, OrvTheme::orange());
        // The pin takes the place of the file icon, so a reserved entry that is missing is told
        // only by its orange text and its second line.
        if (item.isReserved)
            row->setData(Qt::DecorationRole, symbolIcon(u"pin.fill"_s, OrvTheme::accent()));
        else
            row->setIcon(icon);
        if (!present)
            row->setForeground(OrvTheme::orange());
        row->setSelected(selected.contains(item.id));
    }
    m_stack->setCurrentIndex(m_store.items().isEmpty() ? 0 : 1);
    m_rebuilding = false;
}

// Looks the entry up by id rather than by row number, and returns an empty menu if the store no
// longer has it. The menu belongs to this view; the caller decides whether it is deleted on
// closing.
QMenu *ShelfItemsListView::contextMenuFor(int row)
{
    auto *menu = new QMenu(this);
    const QUuid id = shelfRowId(m_list, row);
    const auto at = std::find_if(m_store.items().cbegin(), m_store.items().cend(),
                                 [&](const ShelfItem &i) { return i.id == id; });
    if (at == m_store.items().cend())
        return menu;
    // A copy, which the actions capture by value: they run after this method has returned, when
    // the store's list may have changed.
    const ShelfItem item = *at;
    const bool present = listPathExists(item.path);
    // Preview, reveal and attach need the file and are disabled when it is missing. Reserving and
    // removing stay available, so a missing entry can still be taken off the shelf.
    menu->addAction(localized("shelf.preview"), this, [this, item] {
        if (m_callbacks.onPreview)
            m_callbacks.onPreview(item.path);
    })->setEnabled(present);
    menu->addAction(localized("shelf.showInExplorer"), this, [this, item] {
        if (m_callbacks.onReveal)
            m_callbacks.onReveal(item);
    })->setEnabled(present);
    menu->addAction(localized(item.isReserved ? "shelf.reserve.remove" : "shelf.reserve.add"), this,
                    [this, id] { m_store.toggleReserved(id); });
    menu->addAction(localized("shelf.attach"), this, [this, item] {
        if (m_callbacks.onAttach)
            m_callbacks.onAttach(item);
    })->setEnabled(present);
    menu->addSeparator();
    // Removal goes to the callback instead of the store, which leaves it to the view's owner how
    // to carry it out.
    menu->addAction(localized("shelf.remove.action"), this, [this, item] {
        if (m_callbacks.onRemove)
            m_callbacks.onRemove(item);
    });
    return menu;
}

// ---- Collections ----------------------------------------------------------------------

ShelfCollectionsListView::ShelfCollectionsListView(ShelfStore &store, Loaded onLoaded, QWidget *parent)
    : QWidget(parent), m_store(store), m_onLoaded(std::move(onLoaded))
{
    // The same page order as in the items view: 0 is the empty state, 1 the list.
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(new ShelfEmptyState(u"folder.badge.plus"_s, localized("shelf.collections.empty.title"),
                                           localized("shelf.collections.empty.detail"), this));
    m_list = new QListWidget(this);
    m_list->setObjectName(u"shelfCollections"_s);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid())
            return;
        QMenu *menu = contextMenuFor(index.row());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *row) {
        // The id is read before the call and the row is not used afterwards, since a rebuild set
        // off by the load would delete it.
        m_store.loadCollection(row->data(kShelfIdRole).toUuid(), true);
        if (m_onLoaded)
            m_onLoaded(true);
    });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_rebuilding)
            Q_EMIT selectionChanged();
    });
    m_stack->addWidget(m_list);
    connect(&m_store, &ShelfStore::collectionsChanged, this, &ShelfCollectionsListView::rebuild);
    rebuild();
}

bool ShelfCollectionsListView::showsEmptyState() const
{
    return m_stack->currentIndex() == 0;
}

QSet<QUuid> ShelfCollectionsListView::selection() const
{
    QSet<QUuid> ids;
    for (const QListWidgetItem *row : m_list->selectedItems())
        ids.insert(row->data(kShelfIdRole).toUuid());
    return ids;
}

void ShelfCollectionsListView::setSelection(const QSet<QUuid> &ids)
{
    m_rebuilding = true;
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setSelected(ids.contains(shelfRowId(m_list, i)));
    m_rebuilding = false;
    Q_EMIT selectionChanged();
}

// Tests every file of every collection on disk, so the cost grows with their total number. As in
// the items view, the selection survives by id and no signal is sent.
void ShelfCollectionsListView::rebuild()
{
    const QSet<QUuid> selected = selection();
    m_rebuilding = true;
    m_list->clear();
    for (const ShelfCollection &c : m_store.collections()) {
        const int missing = int(std::count_if(c.items.cbegin(), c.items.cend(),
                                              [](const ShelfItem &i) { return !listPathExists(i.path); }));
        // With 5 entries of which 2 are gone, the first text gets 5 and the appended one gets 2.
        // With none missing, the second part is left out.
        QString counts = localized("shelf.collection.itemCount.format").arg(DisplayFormat::integer(c.items.size()));
        if (missing > 0)
            counts += u"  · "_s + localized("shelf.collection.missingCount.format").arg(DisplayFormat::integer(missing));
        auto *row = new QListWidgetItem(symbolIcon(u"folder"_s, OrvTheme::accent()), c.name + u"\n"_s + counts, m_list);
        row->setData(kShelfIdRole, c.id);
        row->setData(Qt::AccessibleTextRole, QString(c.name + u", "_s + counts));
        row->setSelected(selected.contains(c.id));
    }
    m_stack->setCurrentIndex(m_store.collections().isEmpty() ? 0 : 1);
    m_rebuilding = false;
}

// The actions carry only the id, and the store is asked when one is chosen. The row must exist, or
// they would carry a null id.
QMenu *ShelfCollectionsListView::contextMenuFor(int row)
{
    auto *menu = new QMenu(this);
    const QUuid id = shelfRowId(m_list, row);
    menu->addAction(localized("shelf.collection.open"), this, [this, id] {
        // Opening passes true and merging false to the store. Both report false to the callback;
        // only a double click asks for all items to be selected.
        m_store.loadCollection(id, true);
        if (m_onLoaded)
            m_onLoaded(false);
    });
    menu->addAction(localized("shelf.collection.merge"), this, [this, id] {
        m_store.loadCollection(id, false);
        if (m_onLoaded)
            m_onLoaded(false);
    });
    menu->addAction(localized("shelf.collection.update"), this, [this, id] { m_store.updateCollectionFromShelf(id); });
    menu->addSeparator();
    menu->addAction(localized("shelf.collection.delete"), this, [this, id] { m_store.deleteCollection(id); });
    return menu;
}

} // namespace orv

#include "moc_ShelfPanelLists.cpp"
