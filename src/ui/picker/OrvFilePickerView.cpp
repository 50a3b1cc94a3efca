/*
 * Presents one picking session as a dialog with a sidebar, three ways to browse a folder and a
 * footer. Clicks and typing are passed to the session; its change signal and the provider's
 * loading signal lead back to refresh(), which copies the session's state into the widgets and
 * ends in rebuildBrowser(), where the visible page is picked. The list and the gallery share one
 * model, while the columns view reads deeper folders itself. confirm() and useSystemPanel() store
 * the paths in m_result before accepting. The session is held by reference and must outlive the
 * window.
 */
#include "ui/picker/OrvFilePickerView.h"

#include "config/OrvAuthorizedLocationStore.h"
#include "config/OrvWorkspaceStore.h"
#include "config/RecentDirectoriesStore.h"
#include "files/FileItemProvider.h"
#include "files/OrvFilePickerSession.h"
#include "platform/DesktopOpener.h"
#include "platform/DisplayFormat.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Upper bound for the recent folders in the sidebar; the store may hold more than are shown.
constexpr int kRecentRows = 7;
// Path of an entry, set on sidebar and column rows and answered by the list model's data().
constexpr int kPathRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1; // sidebar: "go", "stale", "heading"
// Set on authorised locations alone. A row without it gets no context menu in the sidebar, as
// there is nothing to remove.
constexpr int kIdRole = Qt::UserRole + 2;
constexpr int kOpenedRole = Qt::UserRole + 3; // columns: the folder opened to its right

// The values are indexes into m_stack, so their order must match the addWidget() calls in the
// constructor. They are not the view modes: gallery is mode 2 but page 3.
enum Page { loadingPage, statePage, listPage, galleryPage, columnsPage };

QIcon iconFor(const QString &path)
{
    // One provider, made on first use and shared by all rows and columns.
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(path));
}

// Reads the keyboard as it is now, since the click signals carry no modifiers; call it from within
// the click handler. Shift counts the same as Ctrl here: it adds to the selection and does not
// select a range.
bool additiveClick()
{
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    return mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::ShiftModifier);
}

QString dateText(const FileItem &item)
{
    // The day is taken in local time: a file changed at 23:30 UTC shows the next day's date for a
    // user two hours ahead. An entry without a date shows a dash.
    return item.modifiedDate ? DisplayFormat::abbreviatedDate(item.modifiedDate->toLocalTime().date()) : u"\u2014"_s;
}

// `preview` shows one file; folders the picker can enter are not previewed.
void showContextMenu(QWidget *over, const QPoint &pos, const QString &path,
                     const std::function<void(const QString &)> &preview)
{
    // The columns are rebuilt when a listing changes: the menu belongs to the window and
    // its entries carry their own values.
    auto *menu = new QMenu(over->window());
    // popup() returns at once and leaves the menu open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (preview && !OrvFilePickerRequest::isNavigableDirectory(path))
        menu->addAction(localized("picker.action.preview"), menu, [preview, path] { preview(path); });
    menu->addAction(localized("picker.action.reveal"), menu, [path] { DesktopOpener::reveal(path); });
    menu->popup(over->mapToGlobal(pos));
}

// Whether two listings show the same entries in the same order.
bool sameRows(const QList<FileItem> &a, const QList<FileItem> &b)
{
    if (a.size() != b.size())
        return false;
    // Lists that share one buffer are equal without a look at their entries, which spares
    // comparing every path of a big folder. Otherwise paths alone count: a changed size or date
    // still means the same rows, and the model is then updated in place.
    if (a.constData() == b.constData())
        return true;
    return std::equal(a.begin(), a.end(), b.begin(), [](const FileItem &x, const FileItem &y) { return x.path == y.path; });
}

} // namespace

// The rows of the list and the gallery. Icons, folder tests and accepted types are
// worked out only for the rows a view paints, so a folder of 100 000 entries shows
// its first rows at once.
class FilePickerRows : public QAbstractTableModel {
public:
    explicit FilePickerRows(const OrvFilePickerSession &session, QObject *parent)
        : QAbstractTableModel(parent), m_session(session)
    {
    }

    ~FilePickerRows() override { releaseItems(std::move(m_items)); }

    void setItems(QList<FileItem> items)
    {
        beginResetModel();
        releaseItems(std::exchange(m_items, std::move(items)));
        // One slot per row, -1 meaning not yet tested, filled inside the reset so that no view
        // asks for a row without a slot. update() leaves these answers alone, so it must be given
        // the same paths in the same order, which sameRows() checks beforehand.
        m_navigable.fill(-1, m_items.size());
        endResetModel();
    }
    const QList<FileItem> &items() const { return m_items; }
    std::optional<FileItem> itemAt(const QModelIndex &index) const
    {
        // Empty space in a view yields an invalid index and so no item, which is how the click and
        // menu handlers ignore it. The upper bound covers an index older than the current rows.
        if (!index.isValid() || index.row() >= m_items.size())
            return std::nullopt;
        return m_items.at(index.row());
    }
    // The same rows again (a click changed the selection, or the sizes and dates of
    // a big folder arrived after its names): replaced in place, no reset; the window
    // repaints its views.
    void update(QList<FileItem> items) { releaseItems(std::exchange(m_items, std::move(items))); }

    // The table is flat: Qt asks for the children of a cell through the same methods, and a valid
    // parent has none.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // Indexed by section, so the order must stay the one data() uses: name, size, modified.
        static const char *const keys[] = {"picker.column.name", "picker.column.size", "picker.column.modified"};
        return section >= 0 && section < 3 ? QVariant(localized(keys[section])) : QVariant();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto item = itemAt(index);
        if (!item)
            return {};
        const int column = index.column();
        switch (role) {
        case Qt::DisplayRole:
            if (column == 0)
                return isNavigable(index.row()) ? item->name + u"  \u203A"_s : item->name;
            // A folder's size cell stays blank, and its name in column 0 carries an angle mark
            // instead.
            if (column == 1)
                return isNavigable(index.row()) ? QString() : formattedByteCount(item->size);
            return dateText(*item);
        case Qt::DecorationRole:
            return column == 0 ? QVariant(iconFor(item->path)) : QVariant();
        case Qt::TextAlignmentRole:
            return column == 0 ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        case Qt::ForegroundRole:
            // Size and date are always dimmed. A name is dimmed when it is neither a folder to
            // enter nor a type the request accepts; the folder test comes first, so accepts() is
            // not asked about folders that can be entered.
            if (column > 0 || (!isNavigable(index.row()) && !m_session.request().accepts(item->path)))
                return QBrush(OrvTheme::textSecondary());
            return {};
        case Qt::BackgroundRole:
            // The views have their own selection switched off, and the session's selection is
            // painted as a background here. A changed selection therefore needs a repaint but no
            // change to the model.
            return m_session.isSelected(*item) ? QVariant(QBrush(withAlpha(OrvTheme::accent(), 0.18))) : QVariant();
        case kPathRole:
            return item->path;
        default:
            return {};
        }
    }

private:
    bool isNavigable(int row) const
    {
        // Works out the answer the first time a row asks and keeps it until the next reset, since
        // painting asks for the same row several times. Mutable because data() is const.
        qint8 &known = m_navigable[row];
        if (known < 0)
            known = OrvFilePickerRequest::isNavigableDirectory(m_items.at(row).path) ? 1 : 0;
        return known == 1;
    }

    const OrvFilePickerSession &m_session;
    QList<FileItem> m_items;
    mutable QList<qint8> m_navigable;
};

// The current folder and the folders opened from it, one column each.
class FilePickerColumns : public QScrollArea {
public:
    FilePickerColumns(OrvFilePickerSession &session, std::function<void(const FileItem &)> activated,
                      std::function<void(const QString &)> preview)
        : m_session(session), m_activated(std::move(activated)), m_preview(std::move(preview))
    {
        auto *strip = new QWidget;
        m_row = new QHBoxLayout(strip);
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setSpacing(0);
        // The stretch stays last and columns are inserted before it, so they line up at the left
        // edge.
        m_row->addStretch();
        setWidget(strip);
        setWidgetResizable(true);
    }

    // Forgets the folders opened to the right and starts again from the session's current folder,
    // with every column rebuilt.
    void reset()
    {
        m_folders = {m_session.currentPath()};
        rebuild();
    }

    void showSelection()
    {
        for (QListWidget *column : std::as_const(m_columns))
            for (int i = 0; i < column->count(); ++i) {
                QListWidgetItem *row = column->item(i);
                const QString path = row->data(kPathRole).toString();
                // The selection may hold a resolved path while the row shows the path through a
                // link, so both are looked up: a row /tmp/l that links to /srv/d is marked when
                // /srv/d is selected. The canonical path is empty for a file that is gone, and an
                // empty key must not count as a match.
                const QString key = QFileInfo(path).canonicalFilePath();
                const bool selected = m_session.selection().contains(path) ||
                                      (!key.isEmpty() && m_session.selection().contains(key));
                const bool opened = row->data(kOpenedRole).toBool();
                // Selected wins over opened, so a folder that is both gets the stronger tint.
                row->setBackground(selected ? QBrush(withAlpha(OrvTheme::accent(), 0.30))
                                   : opened ? QBrush(withAlpha(OrvTheme::accent(), 0.12))
                                            : QBrush());
            }
    }

private:
    // Keeps the first `keep` columns (a click in one must not delete it under a double
    // click) and builds the rest.
    void rebuild(int keep = 0)
    {
        // Columns are dropped from the right. With three columns and a folder clicked in the
        // middle one, keep is 2: the third goes, the first two stay, and the loop below builds a
        // new third for the clicked folder.
        while (m_columns.size() > keep)
            m_columns.takeLast()->deleteLater();
        // Kept columns are not refilled; their rows merely learn which folder is now open beside
        // them, and showSelection() paints that at the end.
        for (int level = 0; level < keep && level < m_columns.size(); ++level)
            for (int i = 0; i < m_columns.at(level)->count(); ++i) {
                QListWidgetItem *row = m_columns.at(level)->item(i);
                row->setData(kOpenedRole, level + 1 < m_folders.size() &&
                                              row->data(kPathRole).toString() == m_folders.at(level + 1));
            }
        for (int level = int(m_columns.size()); level < m_folders.size(); ++level) {
            auto *column = new QListWidget;
            column->setFixedWidth(220);
            column->setSelectionMode(QAbstractItemView::NoSelection);
            // The first column shows what the session shows, while deeper ones are read straight
            // from the disk, on the GUI thread.
            const QList<FileItem> items = level == 0 ? m_session.visibleItems() : listing(m_folders.at(level));
            for (const FileItem &item : items) {
                auto *row = new QListWidgetItem(iconFor(item.path), item.name, column);
                row->setData(kPathRole, item.path);
                if (OrvFilePickerRequest::isNavigableDirectory(item.path))
                    row->setText(item.name + u"  \u203A"_s);
                row->setData(kOpenedRole, level + 1 < m_folders.size() && item.path == m_folders.at(level + 1));
            }
            // The column is the context object, so the connection ends with it. Its level can be
            // captured by value because columns are removed from the right and a surviving one
            // keeps its place.
            connect(column, &QListWidget::itemClicked, column, [this, level](QListWidgetItem *row) {
                const FileItem item = FileItem::fromPath(row->data(kPathRole).toString());
                m_session.select(item, additiveClick());
                if (OrvFilePickerRequest::isNavigableDirectory(item.path)) {
                    // Cutting the list at the clicked level before appending replaces the old
                    // branch: /a, /a/b, /a/b/c with /a/d clicked in the first column becomes /a,
                    // /a/d.
                    m_folders.resize(level + 1);
                    m_folders.append(item.path);
                    rebuild(level + 1);
                }
            });
            connect(column, &QListWidget::itemDoubleClicked, column, [this](QListWidgetItem *row) {
                m_activated(FileItem::fromPath(row->data(kPathRole).toString()));
            });
            column->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(column, &QWidget::customContextMenuRequested, column, [this, column](const QPoint &pos) {
                if (QListWidgetItem *row = column->itemAt(pos))
                    showContextMenu(column, pos, row->data(kPathRole).toString(), m_preview);
            });
            m_row->insertWidget(level, column);
            m_columns.append(column);
        }
        showSelection();
    }

    QList<FileItem> listing(const QString &folder) const
    {
        QList<FileItem> items;
        // Hidden entries follow the provider's switch, as in the first column's folder. A folder
        // that cannot be read gives an empty list and thus a blank column.
        const auto flags = QDir::AllEntries | QDir::NoDotAndDotDot |
                           (m_session.provider().showHidden ? QDir::Hidden : QDir::Filters());
        for (const QFileInfo &info : QDir(folder).entryInfoList(flags, QDir::DirsFirst | QDir::Name | QDir::IgnoreCase))
            items.append(FileItem::fromPath(info.filePath()));
        return items;
    }

    OrvFilePickerSession &m_session;
    std::function<void(const FileItem &)> m_activated;
    std::function<void(const QString &)> m_preview;
    QHBoxLayout *m_row = nullptr;
    QStringList m_folders;
    QList<QListWidget *> m_columns;
};

OrvFilePickerView::OrvFilePickerView(OrvFilePickerSession &session, Stores stores, SystemPanel systemPanel,
                                   QWidget *parent)
    : QDialog(parent), m_session(session), m_stores(stores), m_systemPanel(std::move(systemPanel))
{
    const OrvFilePickerRequest &request = session.request();
    setWindowTitle(request.title);
    setMinimumSize(720, 480);
    resize(920, 620);
    setSizeGripEnabled(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto *header = new QWidget;
    auto *headerRows = new QVBoxLayout(header);
    headerRows->setContentsMargins(12, 10, 12, 10);
    headerRows->setSpacing(8);
    auto *top = new QHBoxLayout;
    // Adds to the end of the row at the moment of the call, so the order of calls is the order on
    // screen; the new-folder button made with it later lands after the search field.
    auto navButton = [&](const QString &symbol) {
        auto *b = new QToolButton;
        b->setIcon(symbolIcon(symbol));
        b->setAutoRaise(true);
        top->addWidget(b);
        return b;
    };
    m_back = navButton(u"chevron.left"_s);
    m_forward = navButton(u"chevron.right"_s);
    m_up = navButton(u"arrow.up"_s);
    connect(m_back, &QToolButton::clicked, this, [this] { m_session.goBack(); });
    connect(m_forward, &QToolButton::clicked, this, [this] { m_session.goForward(); });
    connect(m_up, &QToolButton::clicked, this, [this] { m_session.goUp(); });
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto *title = new QLabel(request.title);
    QFont titleFont = title->font();
    titleFont.setPointSize(14);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    if (request.message && !request.message->isEmpty()) {
        auto *message = new QLabel(*request.message);
        OrvTheme::setTextColor(message, OrvTheme::textSecondary());
        titles->addWidget(message);
    }
    top->addLayout(titles, 1);
    // The button ids are the view modes used throughout: 0 list, 1 columns, 2 gallery. The group
    // is exclusive, so checking one button unchecks the others.
    auto *modes = new QButtonGroup(this);
    const std::pair<QString, const char *> modeDefs[] = {{u"list.bullet"_s, "picker.view.list"},
                                                         {u"rectangle.split.3x1"_s, "picker.view.columns"},
                                                         {u"square.grid.2x2"_s, "picker.view.gallery"}};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QToolButton;
        b->setIcon(symbolIcon(modeDefs[i].first));
        b->setToolTip(localized(modeDefs[i].second));
        b->setCheckable(true);
        b->setChecked(i == 0);
        modes->addButton(b, i);
        top->addWidget(b);
        m_modeButtons.append(b);
    }
    // idClicked comes from a user's click and not from setChecked(), so setViewMode() can check
    // the button without calling itself again.
    connect(modes, &QButtonGroup::idClicked, this, &OrvFilePickerView::setViewMode);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(localized("picker.search.placeholder"));
    m_search->addAction(symbolIcon(u"magnifyingglass"_s), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(200);
    // textEdited is silent when refresh() sets the text from code, which keeps the session's own
    // value from being sent back to it.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_session.setSearchText(text); });
    top->addWidget(m_search);
    if (request.canCreateDirectories) {
        QToolButton *newFolder = navButton(u"folder.badge.plus"_s);
        newFolder->setToolTip(localized("picker.newFolder.title"));
        connect(newFolder, &QToolButton::clicked, this, [this] {
            bool ok = false;
            const QString name = QInputDialog::getText(this, localized("picker.newFolder.title"),
                                                       localized("picker.newFolder.placeholder"), QLineEdit::Normal,
                                                       QString(), &ok);
            // A cancelled prompt leaves ok false. An accepted one passes the name on unchecked,
            // even when it is empty.
            if (ok)
                m_session.createFolder(name);
        });
    }
    headerRows->addLayout(top);
    m_pathLabel = new QLabel;
    OrvTheme::setTextColor(m_pathLabel, OrvTheme::textSecondary());
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    headerRows->addWidget(m_pathLabel);
    root->addWidget(header);

    // Sidebar and browser.
    auto *split = new QSplitter;
    m_sidebar = new QListWidget;
    m_sidebar->setMinimumWidth(170);
    m_sidebar->setIconSize(QSize(14, 14));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_sidebar, &QListWidget::itemClicked, this, [this](QListWidgetItem *row) {
        const QString kind = row->data(kKindRole).toString();
        // A stale location is not entered; the click opens the system panel, where the user can
        // choose the folder again. Headings match neither kind and do nothing.
        if (kind == u"stale")
            useSystemPanel();
        else if (kind == u"go")
            m_session.navigate(row->data(kPathRole).toString());
    });
    connect(m_sidebar, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QListWidgetItem *row = m_sidebar->itemAt(pos);
        if (!row || row->data(kIdRole).isNull())
            return;
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The id is copied out because the sidebar may be rebuilt while the menu is open, which
        // deletes the row.
        const QUuid id = row->data(kIdRole).toUuid();
        menu->addAction(localized("picker.authorized.remove"), this, [this, id] { m_stores.authorized.remove(id); });
        menu->popup(m_sidebar->mapToGlobal(pos));
    });
    split->addWidget(m_sidebar);

    m_stack = new QStackedWidget;
    m_stack->addWidget(new QLabel(u"\u2026"_s)); // loading
    auto *state = new QWidget;
    auto *stateRows = new QVBoxLayout(state);
    stateRows->addStretch();
    m_stateTitle = new QLabel;
    m_stateDetail = new QLabel;
    m_stateDetail->setWordWrap(true);
    OrvTheme::setTextColor(m_stateDetail, OrvTheme::textSecondary());
    for (QLabel *l : {m_stateTitle, m_stateDetail}) {
        l->setAlignment(Qt::AlignCenter);
        stateRows->addWidget(l);
    }
    stateRows->addStretch();
    m_stack->addWidget(state);
    m_rows = new FilePickerRows(session, this);
    // A table, not a tree: a tree lays out every row of the model after each reset.
    m_list = new QTableView;
    m_list->setModel(m_rows);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    // A fixed height for all rows keeps the table from working out sizes from their contents.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(28);
    // The name column takes the width the others leave. Stretching the last section is off, or the
    // date column would compete for that space.
    m_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->setTabKeyNavigation(false); // Tab leaves the list, as it leaves every other list here
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_stack->addWidget(m_list);
    m_gallery = new QListView;
    m_gallery->setModel(m_rows);
    m_gallery->setViewMode(QListView::IconMode);
    m_gallery->setIconSize(QSize(48, 48));
    m_gallery->setGridSize(QSize(120, 96));
    // Equal item sizes and batched layout let the gallery place a large folder in portions,
    // handling events in between, instead of measuring each entry in one go.
    m_gallery->setUniformItemSizes(true);
    m_gallery->setLayoutMode(QListView::Batched);
    m_gallery->setResizeMode(QListView::Adjust);
    m_gallery->setMovement(QListView::Static);
    m_gallery->setWordWrap(true);
    m_gallery->setSelectionMode(QAbstractItemView::NoSelection);
    m_gallery->setContextMenuPolicy(Qt::CustomContextMenu);
    m_stack->addWidget(m_gallery);
    // m_previewer is read when the callback runs, not when it is made, because setPreviewer() can
    // be called only after this constructor.
    m_columns = new FilePickerColumns(
        session, [this](const FileItem &item) { itemActivated(item); },
        [this](const QString &path) {
            if (m_previewer)
                m_previewer(this, path);
        });
    m_stack->addWidget(m_columns);
    split->addWidget(m_stack);
    split->setStretchFactor(1, 1);
    // The two widths add up to 920, the window's initial width.
    split->setSizes({190, 730});
    root->addWidget(split, 1);

    // List and gallery share the model and so these handlers too. itemAt() looks at the row alone,
    // so a click on a size or date cell acts on the same entry as one on its name.
    for (QAbstractItemView *view : std::initializer_list<QAbstractItemView *>{m_list, m_gallery}) {
        connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
            if (const auto item = m_rows->itemAt(index))
                itemClicked(*item);
        });
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
            if (const auto item = m_rows->itemAt(index))
                itemActivated(*item);
        });
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
            // The position is relative to the viewport, not to the view with its header and frame,
            // so both the lookup and the menu's placement use the viewport.
            if (const auto item = m_rows->itemAt(view->indexAt(pos)))
                showContextMenu(view->viewport(), pos, item->path, previewAction());
        });
    }

    // Footer.
    auto *footer = new QWidget;
    auto *footerRows = new QVBoxLayout(footer);
    footerRows->setContentsMargins(12, 8, 12, 10);
    m_error = new QLabel;
    m_error->setWordWrap(true);
    OrvTheme::setTextColor(m_error, OrvTheme::orange());
    footerRows->addWidget(m_error);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto *authorize = new QPushButton(localized("picker.action.authorize"));
    authorize->setFlat(true);
    connect(authorize, &QPushButton::clicked, this, &OrvFilePickerView::useSystemPanel);
    actions->addWidget(authorize);
    actions->addStretch();
    // Saving gets a name field, opening gets a selection count. Just one of the two widgets is
    // made, which is why refresh() tests each pointer before using it.
    if (request.purpose == OrvFilePickerRequest::Purpose::saveFile) {
        m_name = new QLineEdit(session.fileName());
        m_name->setPlaceholderText(localized("picker.save.namePlaceholder"));
        m_name->setFixedWidth(260);
        connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { m_session.setFileName(text); });
        actions->addWidget(m_name);
    } else {
        m_count = new QLabel;
        OrvTheme::setTextColor(m_count, OrvTheme::textSecondary());
        actions->addWidget(m_count);
    }
    auto *cancel = new QPushButton(localized("common.cancel"));
    // Keeps the confirm button as the default even while Cancel has the focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    m_confirm = new QPushButton(request.prompt);
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &OrvFilePickerView::confirm);
    actions->addWidget(m_confirm);
    footerRows->addLayout(actions);
    root->addWidget(footer);

    auto *confirmKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(confirmKey, &QShortcut::activated, this, [this] {
        // A shortcut fires regardless of the button's state, so the check is made here.
        if (m_confirm->isEnabled())
            confirm();
    });
    auto *cancelKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this);
    connect(cancelKey, &QShortcut::activated, this, &QDialog::reject);
    // Space previews only while there is something to preview; otherwise the key goes
    // on to the focused control (a button, the list's own handling).
    m_previewKey = new QShortcut(QKeySequence(Qt::Key_Space), this);
    m_previewKey->setEnabled(false);
    connect(m_previewKey, &QShortcut::activated, this, [this] {
        if (const auto path = selectedPreviewPath(); path && m_previewer)
            m_previewer(this, *path);
    });

    // Both signals lead to the full refresh: a finished load can change the page shown as well as
    // the buttons' state.
    connect(&session, &OrvFilePickerSession::changed, this, &OrvFilePickerView::refresh);
    connect(&session.provider(), &FileItemProvider::loadingChanged, this, &OrvFilePickerView::refresh);
    connect(&session.provider(), &FileItemProvider::currentPathChanged, this, [this] {
        // Other modes need no reset, as setViewMode() resets the columns each time they are
        // opened.
        if (m_viewMode == 1)
            m_columns->reset();
    });
    connect(&stores.authorized, &OrvAuthorizedLocationStore::changed, this, &OrvFilePickerView::rebuildSidebar);
    connect(&stores.recents, &RecentDirectoriesStore::recentsChanged, this, &OrvFilePickerView::rebuildSidebar);
    // These come last because they write to widgets created above, from the sidebar to the confirm
    // button.
    rebuildSidebar();
    refresh();
}

OrvFilePickerView::~OrvFilePickerView() = default;

void OrvFilePickerView::setPreviewer(Previewer previewer)
{
    m_previewer = std::move(previewer);
    // The preview key depends on there being a previewer, and none was set when the constructor
    // refreshed.
    refresh();
}

// Returns an empty function when no previewer is set; showContextMenu() tests for that and leaves
// the preview entry out.
std::function<void(const QString &)> OrvFilePickerView::previewAction()
{
    if (!m_previewer)
        return {};
    return [this](const QString &path) { m_previewer(this, path); };
}

// Previews need exactly one selected entry. The selection holds ids, so the path is found by
// searching the provider's items; an id that is not among them, or a folder that can be entered,
// gives none.
std::optional<QString> OrvFilePickerView::selectedPreviewPath() const
{
    const QSet<QString> selection = m_session.selection();
    if (selection.size() != 1)
        return std::nullopt;
    const QString id = *selection.cbegin();
    for (const FileItem &item : m_session.provider().items())
        if (item.id == id)
            return OrvFilePickerRequest::isNavigableDirectory(item.path) ? std::nullopt : std::optional(item.path);
    return std::nullopt;
}

void OrvFilePickerView::rebuildSidebar()
{
    // Every change rebuilds the whole sidebar and deletes its rows, so a pointer to a row must not
    // be kept across a store's change signal.
    m_sidebar->clear();
    auto heading = [&](const char *key) {
        // Giving the list as parent appends the row, so sections appear in the order of the calls
        // below.
        auto *row = new QListWidgetItem(localized(key), m_sidebar);
        QFont font = row->font();
        font.setPointSize(9);
        font.setWeight(QFont::DemiBold);
        row->setFont(font);
        row->setForeground(OrvTheme::textSecondary());
        // Without flags a heading is disabled and can be neither selected nor clicked.
        row->setFlags(Qt::NoItemFlags);
        row->setData(kKindRole, u"heading"_s);
    };
    // The kind decides what a click does: "go" navigates to the path, and a stale authorised
    // location passes its own kind instead.
    auto place = [&](const QString &label, const QString &symbol, const QString &path, const QString &kind = u"go"_s) {
        auto *row = new QListWidgetItem(symbolIcon(symbol, OrvTheme::accent()), label, m_sidebar);
        row->setData(kPathRole, path);
        row->setData(kKindRole, kind);
        row->setToolTip(path);
        return row;
    };
    heading("picker.sidebar.locations");
    const QString home = QDir::homePath();
    place(localized("picker.location.home"), u"house"_s, home);
    const std::tuple<const char *, QString, QStandardPaths::StandardLocation> quick[] = {
        {"picker.location.desktop", u"desktopcomputer"_s, QStandardPaths::DesktopLocation},
        {"picker.location.documents", u"doc"_s, QStandardPaths::DocumentsLocation},
        {"picker.location.downloads", u"arrow.down.circle"_s, QStandardPaths::DownloadLocation}};
    for (const auto &[key, symbol, location] : quick) {
        const QString path = QStandardPaths::writableLocation(location);
        // An unset XDG folder falls back to home itself, which already has its row.
        if (!path.isEmpty() && QDir::cleanPath(path) != home && QFileInfo::exists(path))
            place(localized(key), symbol, path);
    }
    const QList<RecentDirectory> recents = m_stores.recents.recents();
    if (!recents.isEmpty()) {
        heading("picker.sidebar.recent");
        for (qsizetype i = 0; i < recents.size() && i < kRecentRows; ++i)
            place(recents.at(i).name, u"clock"_s, recents.at(i).path);
    }
    const QList<AuthorizedLocation> authorized = m_stores.authorized.locations();
    if (!authorized.isEmpty()) {
        heading("picker.sidebar.authorized");
        const QSet<QUuid> stale = m_stores.authorized.staleLocationIds();
        for (const AuthorizedLocation &l : authorized) {
            // fileName() is empty for the root folder, whose label is then the whole path.
            const QString name = QFileInfo(l.path).fileName();
            const bool isStale = stale.contains(l.id);
            QListWidgetItem *row = place(name.isEmpty() ? l.path : name,
                                         isStale ? u"exclamationmark.triangle"_s : u"lock.open"_s, l.path,
                                         isStale ? u"stale"_s : u"go"_s);
            // The id is what enables the remove entry in the context menu, for stale and working
            // locations alike.
            row->setData(kIdRole, l.id);
        }
    }
    bool workspaceHeading = false;
    for (const OrvWorkspace &w : m_stores.workspaces.workspaces()) {
        for (const OrvWorkspaceResource &r : w.resources) {
            const bool folderKind = r.kind == OrvWorkspaceResource::Kind::folder ||
                                    r.kind == OrvWorkspaceResource::Kind::repository;
            // Resources of other kinds and targets that do not exist at this moment are left out,
            // so one that comes back appears at the next rebuild.
            if (!folderKind || !QFileInfo::exists(r.target))
                continue;
            // Writes the heading just before the first row that is shown: exchange() returns false
            // once and true from then on. If no resource qualifies, no heading is left standing
            // over an empty section.
            if (!std::exchange(workspaceHeading, true))
                heading("picker.sidebar.workspaces");
            place(r.label, r.kind == OrvWorkspaceResource::Kind::folder ? u"folder"_s : u"arrow.triangle.branch"_s,
                  r.target);
        }
    }
}

QStringList OrvFilePickerView::sidebarTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_sidebar->count(); ++i) {
        const QListWidgetItem *row = m_sidebar->item(i);
        // Headings are marked with "# " to tell them from places bearing the same text.
        texts.append((row->data(kKindRole).toString() == u"heading" ? u"# "_s : QString()) + row->text());
    }
    return texts;
}

// Copies the session's whole state into the widgets each time instead of tracking what changed, so
// it may be called at any moment once the constructor has built them.
void OrvFilePickerView::refresh()
{
    m_back->setEnabled(m_session.canGoBack());
    m_forward->setEnabled(m_session.canGoForward());
    // cleanPath() reduces spellings such as /usr/.. to "/", where there is no parent to go to.
    m_up->setEnabled(QDir::cleanPath(m_session.currentPath()) != u"/");
    m_pathLabel->setText(m_session.currentPath());
    if (m_previewKey)
        m_previewKey->setEnabled(m_previewer && selectedPreviewPath().has_value());
    // Set only when different, because setText() moves the cursor to the end and would disturb
    // someone typing in the middle. The name field below follows the same rule.
    if (m_search->text() != m_session.searchText())
        m_search->setText(m_session.searchText());
    const std::optional<QString> error = m_session.errorMessage();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    if (m_count) {
        const qsizetype n = m_session.selection().size();
        m_count->setVisible(n > 0);
        m_count->setText(localized("picker.selection.count.format").arg(DisplayFormat::integer(n)));
    }
    if (m_name && m_name->text() != m_session.fileName())
        m_name->setText(m_session.fileName());
    m_confirm->setEnabled(confirmEnabled());
    rebuildBrowser();
}

void OrvFilePickerView::rebuildBrowser()
{
    const FileItemProvider &provider = m_session.provider();
    // The order of the tests matters: loading comes before error and contents, so neither is shown
    // for a listing still under way, and an error comes before the empty state, so a folder that
    // failed to open is not called empty.
    if (provider.isLoading()) {
        m_stack->setCurrentIndex(loadingPage);
        return;
    }
    if (const auto error = provider.error()) {
        m_stateTitle->setText(localized("picker.error.cannotOpen"));
        m_stateDetail->setText(*error);
        m_stack->setCurrentIndex(statePage);
        return;
    }
    const QList<FileItem> items = m_session.visibleItems();
    // The columns view is exempt: it keeps its strip even when the current folder has nothing to
    // show.
    if (items.isEmpty() && m_viewMode != 1) {
        m_stateTitle->setText(localized("picker.empty.title"));
        m_stateDetail->setText(localized("picker.empty.detail"));
        m_stack->setCurrentIndex(statePage);
        return;
    }
    if (m_viewMode != 1) {
        // The same rows as before: updated in place, so that the second click of a
        // double click still finds its row. The views repaint what they show; a change
        // signal over every row would make the list measure each of them.
        if (sameRows(items, m_rows->items())) {
            m_rows->update(items);
            m_list->viewport()->update();
            m_gallery->viewport()->update();
        } else {
            // Different paths or a different order need the full reset, which also clears what the
            // model knew about each row.
            m_rows->setItems(items);
        }
        m_stack->setCurrentIndex(m_viewMode == 0 ? listPage : galleryPage);
    } else {
        // Repaints the marks only; the columns themselves are built by reset() and by clicks.
        m_columns->showSelection();
        m_stack->setCurrentIndex(columnsPage);
    }
}

int OrvFilePickerView::viewMode() const
{
    return m_viewMode;
}

void OrvFilePickerView::setViewMode(int mode)
{
    // Out-of-range modes are pulled in: -1 becomes 0 and 7 becomes 2. Checking the button keeps it
    // in step when the mode is set from code and not by a click.
    m_viewMode = std::clamp(mode, 0, 2);
    m_modeButtons.at(m_viewMode)->setChecked(true);
    // The columns ignore folder changes while another view is shown, so they are rebuilt on entry.
    // Folders opened to the right before are closed by this.
    if (m_viewMode == 1)
        m_columns->reset();
    rebuildBrowser();
}

void OrvFilePickerView::itemClicked(const FileItem &item)
{
    m_session.select(item, additiveClick());
}

void OrvFilePickerView::itemActivated(const FileItem &item)
{
    // When activate() answers true the item completes the choice, and the double click goes on as
    // if the confirm button had been pressed.
    if (m_session.activate(item)) {
        confirm();
        return;
    }
    // A double click that chose nothing usable says why.
    if (!OrvFilePickerRequest::isNavigableDirectory(item.path))
        if (const auto paths = m_session.confirmedPaths(); !paths)
            m_session.setErrorMessage(filePickerErrorText(paths.error()));
}

bool OrvFilePickerView::confirmEnabled() const
{
    // Two cases disable the button: the session reports an error for the current choice, or the
    // choice is valid but empty.
    const auto paths = m_session.confirmedPaths();
    return paths && !paths->isEmpty();
}

QString OrvFilePickerView::errorText() const
{
    // The label's own hidden flag is used, so the answer does not depend on the window being on
    // screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

// Asks the session afresh instead of relying on the button's state, because a double click gets
// here through itemActivated() without passing the button.
void OrvFilePickerView::confirm()
{
    const auto paths = m_session.confirmedPaths();
    if (!paths) {
        m_session.setErrorMessage(filePickerErrorText(paths.error()));
        return;
    }
    if (paths->isEmpty())
        return;
    // Only a save can overwrite, and it is the first path that is tested. Opening an existing file
    // asks nothing.
    if (m_session.request().purpose == OrvFilePickerRequest::Purpose::saveFile && QFileInfo::exists(paths->constFirst())) {
        QMessageBox question(QMessageBox::Warning, localized("picker.overwrite.title"),
                             localized("picker.overwrite.message").arg(QFileInfo(paths->constFirst()).fileName()),
                             QMessageBox::NoButton, this);
        QPushButton *replace = question.addButton(localized("picker.overwrite.replace"), QMessageBox::DestructiveRole);
        question.addButton(localized("common.cancel"), QMessageBox::RejectRole);
        question.exec();
        // Anything but the replace button, Escape included, returns before m_result is set, so the
        // picker stays open with the name still there to change.
        if (question.clickedButton() != replace)
            return;
    }
    // The result is stored before accept(), which ends exec() and lets the caller read it.
    m_result = *paths;
    accept();
}

void OrvFilePickerView::useSystemPanel()
{
    // Without a system panel the button and the stale rows have no effect.
    if (!m_systemPanel)
        return;
    const std::optional<QStringList> chosen = m_systemPanel();
    if (!chosen)
        return; // cancelled: the picker stays as it was
    // Taken over without confirmedPaths(): the session knows nothing of this choice, and
    // OrvFilePicker::systemPanel() has already held it against the request.
    m_result = *chosen;
    accept();
}

} // namespace orv

#include "moc_OrvFilePickerView.cpp"
