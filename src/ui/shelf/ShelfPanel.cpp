/*
 * Shows the shelf's items and collections in two stacked lists and runs file actions on what is
 * selected. The current mode decides which list counts: actionPaths turns its selection into
 * paths, which go to the file operation center, the coordinator, the rename dialog or an attach
 * request. Dialogs are reached through replaceable service functions. Changes flow back by signal:
 * the store and both lists trigger refresh, which recomputes labels and buttons, and the
 * coordinator's phase triggers refreshStatus. The lists hold the selections and the store holds
 * the items, so the panel itself keeps little more than the mode.
 */
#include "ui/shelf/ShelfPanel.h"

#include "files/FilePicking.h"

#include "app/PanelState.h"
#include "app/TabOperations.h"
#include "app/WorkspaceState.h"
#include "config/ShelfStore.h"
#include "files/FileOperationCenter.h"
#include "files/ShareServices.h"
#include "ui/base/SystemShareMenu.h"
#include "files/ShelfOperationCoordinator.h"
#include "platform/DesktopOpener.h"
#include "platform/DisplayFormat.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/shelf/ShelfPanelLists.h"
#include "ui/shelf/ShelfRenameSheet.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Fills in just the services the caller left empty, so a caller can replace single dialogs and
// keep the rest. The default functions hold references to `center` and `files`, which therefore
// must live as long as the panel that stores them.
ShelfPanel::Services shelfPanelDefaults(ShelfPanel::Services s, FileOperationCenter &center, FilePicking &files)
{
    if (!s.chooseFolder) {
        s.chooseFolder = [&files](QWidget *parent, const QString &title, const QString &prompt) -> std::optional<QString> {
            OrvFilePickerRequest request;
            request.purpose = OrvFilePickerRequest::Purpose::openDirectories;
            request.title = title;
            request.prompt = prompt;
            request.canCreateDirectories = true;
            return files.runForOne(request, parent);
        };
    }
    if (!s.chooseFiles) {
        s.chooseFiles = [&files](QWidget *parent, const QString &title, const QString &prompt, const QString &start) {
            OrvFilePickerRequest request;
            request.purpose = OrvFilePickerRequest::Purpose::openFilesAndDirectories;
            request.title = title;
            request.prompt = prompt;
            // Without a start directory the request keeps its own default.
            if (!start.isEmpty())
                request.initialDirectory = start;
            request.allowsMultipleSelection = true;
            // A picker without a result becomes an empty list, which addFromPicker takes as
            // nothing chosen.
            return files.run(request, parent).value_or(QStringList());
        };
    }
    if (!s.confirmRemoval) {
        s.confirmRemoval = [](QWidget *parent, int count) {
            QMessageBox box(QMessageBox::Warning, localized("shelf.remove.title"),
                            localized("shelf.remove.message.format").arg(DisplayFormat::integer(count)),
                            QMessageBox::NoButton, parent);
            box.addButton(localized("common.cancel"), QMessageBox::RejectRole);
            QPushButton *remove = box.addButton(localized("shelf.remove.confirm"), QMessageBox::DestructiveRole);
            box.exec();
            // Only a click on the destructive button confirms; cancelling or closing the box
            // counts as a refusal.
            return box.clickedButton() == remove;
        };
    }
    if (!s.askCollectionName) {
        s.askCollectionName = [](QWidget *parent) -> std::optional<QString> {
            QInputDialog dialog(parent);
            dialog.setWindowTitle(localized("shelf.collection.createTitle"));
            dialog.setLabelText(localized("shelf.collection.createTitle"));
            dialog.setTextValue({});
            dialog.setOkButtonText(localized("shelf.collection.save"));
            dialog.setCancelButtonText(localized("common.cancel"));
            // A cancelled dialog is told apart from an accepted empty name by the missing value;
            // saveCollection stores nothing in either case.
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return dialog.textValue();
        };
    }
    if (!s.rename) {
        s.rename = [&center](QWidget *parent, const QStringList &paths) {
            // The sheet reports its mappings through this callback, which converts them to the
            // center's own type and queues them in one call, so that the renames arrive as one
            // batch.
            ShelfRenameSheet sheet(paths, [&center](const QList<ShelfRenameMapping> &mappings) {
                QList<FileOperationCenter::RenameMapping> queued;
                for (const ShelfRenameMapping &m : mappings)
                    queued.append({m.source, m.destination});
                center.enqueueRenames(queued);
            }, parent);
            sheet.exec();
        };
    }
    return s;
}

QPushButton *shelfActionButton(const QString &title, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(symbolIcon(icon), title, parent);
    QFont font = button->font();
    font.setPointSizeF(9);
    button->setFont(font);
    // Expanding widths let the buttons of the action row fill the panel's fixed width.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// QFileInfo::exists follows symbolic links and is false for a link whose target is gone. The
// second test makes such a link count as present, since the link itself is still there.
bool panelPathExists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

// Builds the widgets from top to bottom and connects the model signals last. The first refresh has
// to wait until the end, because it touches labels and buttons from all parts of the panel.
ShelfPanel::ShelfPanel(const Models &models, Services services, QWidget *parent)
    : QWidget(parent), m_tabs(models.tabs), m_panels(models.panels), m_workspaces(models.workspaces),
      m_store(models.store), m_center(models.center),
      m_services(shelfPanelDefaults(std::move(services), models.center, models.filePicker)),
      m_coordinator(new ShelfOperationCoordinator(models.center, this))
{
    setObjectName(u"shelfPanel"_s);
    setFixedWidth(340);
    setAcceptDrops(true);
    // Without this the Window colour set in the palette below would not be painted behind the
    // children.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OrvTheme::bg());
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title, close, mode.
    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(10, 9, 10, 9);
    headerColumn->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    auto *trayIcon = new QLabel(header);
    trayIcon->setPixmap(symbolPixmap(u"tray.full.fill"_s, 12, OrvTheme::accent(), devicePixelRatioF()));
    titleRow->addWidget(trayIcon);
    auto *title = new QLabel(localized("shelf.title"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_close = new QToolButton(header);
    m_close->setIcon(symbolIcon(u"xmark"_s));
    m_close->setAutoRaise(true);
    m_close->setToolTip(localized("common.close"));
    // The signal goes out before the panel state changes, so directly connected receivers run
    // while the shelf still counts as shown.
    connect(m_close, &QToolButton::clicked, this, [this] {
        Q_EMIT closeRequested();
        m_panels.setIsShowingShelf(false);
    });
    titleRow->addWidget(m_close);
    headerColumn->addLayout(titleRow);
    auto *modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    m_modeItems = new QPushButton(localized("shelf.mode.items"), header);
    m_modeCollections = new QPushButton(localized("shelf.mode.collections"), header);
    for (QPushButton *b : {m_modeItems, m_modeCollections}) {
        b->setCheckable(true);
        // Exclusiveness works among buttons with the same parent, so both must stay children of
        // the header.
        b->setAutoExclusive(true);
        modeRow->addWidget(b);
    }
    m_modeItems->setChecked(true);
    // `clicked` is used because setChecked does not emit it: setMode can check the button itself
    // without being called again.
    connect(m_modeItems, &QPushButton::clicked, this, [this] { setMode(Mode::shelf); });
    connect(m_modeCollections, &QPushButton::clicked, this, [this] { setMode(Mode::collections); });
    headerColumn->addLayout(modeRow);
    column->addWidget(header);

    // While shelf.json is kept unread, nothing is saved: say so where the user works.
    m_unsaved = new QLabel(localized("shelf.unsaved"), this);
    m_unsaved->setWordWrap(true);
    m_unsaved->setContentsMargins(10, 4, 10, 4);
    OrvTheme::setTextColor(m_unsaved, OrvTheme::orange());
    m_unsaved->setVisible(m_store.fileIsUnreadable());
    column->addWidget(m_unsaved);

    // Summary row.
    auto *summary = new QWidget(this);
    summary->setFixedHeight(30);
    auto *summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(10, 0, 10, 0);
    summaryRow->setSpacing(10);
    m_summary = new QLabel(summary);
    m_reserved = new QLabel(summary);
    m_missing = new QLabel(summary);
    OrvTheme::setTextColor(m_summary, OrvTheme::textSecondary());
    OrvTheme::setTextColor(m_reserved, OrvTheme::textSecondary());
    OrvTheme::setTextColor(m_missing, OrvTheme::orange());
    summaryRow->addWidget(m_summary);
    summaryRow->addWidget(m_reserved);
    summaryRow->addWidget(m_missing);
    summaryRow->addStretch(1);
    m_selectAll = new QPushButton(localized("shelf.selectAll"), summary);
    m_selectAll->setFlat(true);
    // Takes the ids from the store and sets them on the item list, the owner of the selection.
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        QSet<QUuid> all;
        for (const ShelfItem &i : m_store.items())
            all.insert(i.id);
        setSelectedItemIDs(all);
    });
    summaryRow->addWidget(m_selectAll);
    column->addWidget(summary);

    // Content.
    m_content = new QStackedLayout;
    // The callbacks are positional: reveal, attach, remove, open. Attaching an item whose path is
    // gone passes an empty list, which attach ignores. Removing goes through the same confirmation
    // as the menu entry.
    m_items = new ShelfItemsListView(
        m_store,
        ShelfItemsListView::Callbacks{
            [this](const ShelfItem &item) { reveal(item.path); },
            [this](const ShelfItem &item) { attach(panelPathExists(item.path) ? QStringList{item.path} : QStringList()); },
            [this](const ShelfItem &item) { confirmRemoval({item.id}); },
            [](const QString &path) { DesktopOpener::openWithDefaultApplication(path); }},
        this);
    m_collections = new ShelfCollectionsListView(
        m_store,
        [this](bool selectAll) {
            // The items are selected before the mode changes, so the refresh inside setMode
            // already counts them.
            if (selectAll) {
                QSet<QUuid> all;
                for (const ShelfItem &i : m_store.items())
                    all.insert(i.id);
                m_items->setSelection(all);
            }
            setMode(Mode::shelf);
        },
        this);
    // The order gives the items index 0 and the collections index 1, which setMode relies on.
    m_content->addWidget(m_items);
    m_content->addWidget(m_collections);
    column->addLayout(m_content, 1);

    // Action bar.
    m_actionBar = new QWidget(this);
    auto *bar = new QVBoxLayout(m_actionBar);
    bar->setContentsMargins(9, 9, 9, 9);
    bar->setSpacing(7);
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(5);
    m_reserve = shelfActionButton(localized("shelf.reserve.add"), u"pin"_s, m_actionBar);
    connect(m_reserve, &QPushButton::clicked, this, &ShelfPanel::toggleReserveSelection);
    m_move = shelfActionButton(localized("shelf.action.move"), u"folder"_s, m_actionBar);
    connect(m_move, &QPushButton::clicked, this, &ShelfPanel::moveSelection);
    m_rename = shelfActionButton(localized("shelf.action.rename"), u"textformat"_s, m_actionBar);
    connect(m_rename, &QPushButton::clicked, this, &ShelfPanel::renameSelection);
    m_more = shelfActionButton(localized("shelf.action.more"), u"ellipsis.circle"_s, m_actionBar);
    // The menu is built anew for each click, because its entries depend on the mode and selection
    // of that moment. It is a child of the panel, so without deletion on close each click would
    // leave another menu behind until the panel goes.
    connect(m_more, &QPushButton::clicked, this, [this] {
        QMenu *menu = buildMoreMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    for (QPushButton *b : {m_reserve, m_move, m_rename, m_more})
        row1->addWidget(b);
    bar->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    auto *add = new QPushButton(localized("shelf.add"), m_actionBar);
    add->setFlat(true);
    connect(add, &QPushButton::clicked, this, &ShelfPanel::addFromPicker);
    row2->addWidget(add);
    row2->addStretch(1);
    m_clear = new QPushButton(localized("shelf.clear"), m_actionBar);
    m_clear->setFlat(true);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_store.clear(); });
    row2->addWidget(m_clear);
    bar->addLayout(row2);
    column->addWidget(m_actionBar);

    // Status bar.
    m_status = new QWidget(this);
    auto *statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(9, 6, 9, 6);
    statusRow->setSpacing(7);
    m_statusText = new QLabel(m_status);
    m_statusText->setWordWrap(true);
    statusRow->addWidget(m_statusText, 1);
    m_statusButton = new QPushButton(m_status);
    m_statusButton->setFlat(true);
    // One button with two roles: it cancels while the coordinator is preparing and dismisses the
    // message once nothing is running. In other busy phases it does nothing, and refreshStatus
    // hides it. The phase is read at the click, so the role follows the actual state and not the
    // label.
    connect(m_statusButton, &QPushButton::clicked, this, [this] {
        const auto phase = m_coordinator->phase();
        if (phase.kind == ShelfOperationCoordinator::Phase::Kind::preparing)
            m_coordinator->cancel();
        else if (!phase.isBusy())
            m_coordinator->setPhase({});
    });
    statusRow->addWidget(m_statusButton);
    column->addWidget(m_status);

    connect(&m_store, &ShelfStore::itemsChanged, this, &ShelfPanel::refresh);
    connect(&m_store, &ShelfStore::collectionsChanged, this, &ShelfPanel::refresh);
    connect(m_items, &ShelfItemsListView::selectionChanged, this, &ShelfPanel::refresh);
    connect(m_collections, &ShelfCollectionsListView::selectionChanged, this, &ShelfPanel::refresh);
    connect(m_coordinator, &ShelfOperationCoordinator::phaseChanged, this, &ShelfPanel::refreshStatus);
    refresh();
    refreshStatus();
}

// The coordinator goes with the panel and removes what its operation left.
ShelfPanel::~ShelfPanel() = default;

// The one place where the mode changes, also for calls from code such as a drop or the collections
// list. That is why the matching button is checked here too. refresh comes last, since it reads
// the new mode.
void ShelfPanel::setMode(Mode mode)
{
    m_mode = mode;
    m_content->setCurrentIndex(mode == Mode::shelf ? 0 : 1);
    (mode == Mode::shelf ? m_modeItems : m_modeCollections)->setChecked(true);
    refresh();
}

// Read from the list each time; the panel keeps no copy that could fall behind.
QSet<QUuid> ShelfPanel::selectedItemIDs() const
{
    return m_items->selection();
}

void ShelfPanel::setSelectedItemIDs(const QSet<QUuid> &ids)
{
    m_items->setSelection(ids);
}

QSet<QUuid> ShelfPanel::selectedCollectionIDs() const
{
    return m_collections->selection();
}

// The input of the file actions: the existing paths behind the current mode's selection, without
// duplicates. If two chosen collections both contain /docs/a.txt, it appears once, at its first
// position. Without a selection to resolve, the result is empty, and callers treat that as nothing
// to do.
QStringList ShelfPanel::actionPaths() const
{
    QStringList raw;
    if (m_mode == Mode::shelf) {
        raw = m_store.existingPaths(selectedItemIDs());
    } else {
        // In list order, so the files of several collections keep a stable order.
        const QSet<QUuid> chosen = selectedCollectionIDs();
        for (const ShelfCollection &c : m_store.collections()) {
            if (chosen.contains(c.id))
                raw += m_store.existingPathsOfCollection(c.id);
        }
    }
    QStringList out;
    QSet<QString> seen;
    for (const QString &p : raw) {
        // The standardised form serves for comparison only; the path that goes out is the first
        // one met, as the store gave it.
        const QString key = standardisedPath(p);
        if (!seen.contains(key)) {
            seen.insert(key);
            out.append(p);
        }
    }
    return out;
}

// Names the output after the collection when exactly one is chosen. With none, with several, or in
// shelf mode no single name fits, so the default is used.
QString ShelfPanel::outputBaseName() const
{
    if (m_mode == Mode::collections) {
        const QSet<QUuid> chosen = selectedCollectionIDs();
        if (chosen.size() == 1) {
            for (const ShelfCollection &c : m_store.collections()) {
                if (c.id == *chosen.begin())
                    return c.name;
            }
        }
    }
    return localized("shelf.output.defaultName");
}

// The empty check is needed because all_of is true for an empty range; without it, an empty
// selection would turn the button into "remove reservation".
bool ShelfPanel::allSelectedItemsAreReserved() const
{
    const QList<ShelfItem> items = m_store.selectedItems(selectedItemIDs());
    return !items.isEmpty()
           && std::all_of(items.cbegin(), items.cend(), [](const ShelfItem &i) { return i.isReserved; });
}

// Recomputes the summary and the buttons from the store and the lists instead of tracking single
// changes, so it can be called at any time and in any order after construction.
void ShelfPanel::refresh()
{
    // Selections keep only what still panelPathExists.
    const bool shelfMode = m_mode == Mode::shelf;
    m_summary->setText(shelfMode
                           ? localized("shelf.selection.items.format").arg(DisplayFormat::integer(selectedItemIDs().size()))
                           : localized("shelf.selection.collections.format")
                                 .arg(DisplayFormat::integer(selectedCollectionIDs().size())));
    const int reserved = m_store.reservedCount();
    const int missing = m_store.missingCount();
    m_reserved->setText(u"📌 "_s + DisplayFormat::integer(reserved));
    m_reserved->setVisible(reserved > 0);
    m_missing->setText(u"⚠ "_s + DisplayFormat::integer(missing));
    m_missing->setVisible(missing > 0);
    m_selectAll->setVisible(shelfMode && !m_store.items().isEmpty());

    // Move and rename follow the resolved paths, not the bare selection: a selection that yields
    // no path leaves them disabled, while the reserve button, which only changes the store, stays
    // available.
    const bool hasFiles = !actionPaths().isEmpty();
    const bool allReserved = allSelectedItemsAreReserved();
    m_reserve->setText(localized(allReserved ? "shelf.reserve.remove" : "shelf.reserve.add"));
    m_reserve->setIcon(symbolIcon(allReserved ? u"pin.slash"_s : u"pin"_s));
    m_reserve->setEnabled(shelfMode && !selectedItemIDs().isEmpty());
    m_move->setEnabled(hasFiles);
    m_rename->setEnabled(hasFiles);
    // The menu stays reachable on a non-empty shelf even without usable paths, because saving a
    // collection needs only items.
    m_more->setEnabled(hasFiles || (shelfMode && !m_store.items().isEmpty()));
    m_clear->setVisible(shelfMode);
    // Enabled as long as at least one item is not reserved; a shelf of reserved items alone turns
    // it off.
    m_clear->setEnabled(std::any_of(m_store.items().cbegin(), m_store.items().cend(),
                                    [](const ShelfItem &i) { return !i.isReserved; }));
}

// Maps the coordinator's phase to the status line. Preparing offers cancel, other busy phases
// offer no button, and an idle or finished phase offers a cross that dismisses it. The line
// disappears when the phase has no label.
void ShelfPanel::refreshStatus()
{
    using Kind = ShelfOperationCoordinator::Phase::Kind;
    const auto phase = m_coordinator->phase();
    // Blocks the whole bar while an operation runs, so no second one can be started from its
    // buttons.
    m_actionBar->setEnabled(!phase.isBusy());
    const QString label = phase.label();
    m_status->setVisible(!label.isEmpty());
    QString icon = phase.isBusy() ? u"⏳ "_s : phase.kind == Kind::failed ? u"⚠ "_s : u"✓ "_s;
    m_statusText->setText(icon + label);
    OrvTheme::setTextColor(m_statusText, phase.kind == Kind::failed ? OrvTheme::orange() : OrvTheme::textPrimary());
    if (phase.kind == Kind::preparing) {
        m_statusButton->setText(localized("common.cancel"));
        m_statusButton->setIcon({});
        m_statusButton->setVisible(true);
    } else if (phase.isBusy()) {
        m_statusButton->setVisible(false);
    } else {
        m_statusButton->setText({});
        m_statusButton->setIcon(symbolIcon(u"xmark"_s));
        m_statusButton->setVisible(true);
    }
}

// Opens the containing directory, then leaves the path as the pending reveal: for /a/b.zip the tab
// shows /a, and /a/b.zip is what remains to be pointed out.
void ShelfPanel::reveal(const QString &path)
{
    m_tabs.openTab(TabMode::explorer, QFileInfo(path).absolutePath(), false);
    m_panels.setPendingRevealPath(path);
}

// Shared by the row callback and the menu. An empty set returns before the dialog, so the user is
// not asked about zero items.
void ShelfPanel::confirmRemoval(const QSet<QUuid> &ids)
{
    if (ids.isEmpty() || !m_services.confirmRemoval(this, int(ids.size())))
        return;
    m_store.remove(ids);
}

// A mixed selection is first made uniform: with two of three items reserved, the click reserves
// all three, and the next click releases them.
void ShelfPanel::toggleReserveSelection()
{
    m_store.setReserved(!allSelectedItemsAreReserved(), selectedItemIDs());
}

void ShelfPanel::moveSelection()
{
    const auto folder = m_services.chooseFolder(this, localized("shelf.move.title"), localized("shelf.action.move"));
    if (!folder)
        return;
    // Reading the paths only now means the move applies to the current selection, not to the one
    // from before the dialog. If nothing is left, nothing is queued.
    const QStringList paths = actionPaths(); // after the picker closed
    if (!paths.isEmpty())
        m_center.enqueue(FileOperationKind::move, paths, *folder);
}

// The paths are read first here, because the rename dialog works on them; an empty list opens no
// dialog.
void ShelfPanel::renameSelection()
{
    const QStringList paths = actionPaths();
    if (!paths.isEmpty())
        m_services.rename(this, paths);
}

// The folder is asked for first, and paths and name are read only once it is known; cancelling
// leaves the coordinator untouched. On completion the package itself is opened as a directory in
// the explorer.
void ShelfPanel::exportSelection()
{
    const auto folder = m_services.chooseFolder(this, localized("shelf.export.title"), localized("shelf.action.export"));
    if (!folder)
        return;
    m_coordinator->exportFiles(actionPaths(), outputBaseName(), *folder,
                               [this](const QString &package) { m_tabs.openTab(TabMode::explorer, package, false); });
}

// Paths and name are fixed at the call, while the folder question is handed over as a function, so
// the coordinator decides when to ask it. The result is a single file, hence reveal rather than
// opening it as a directory.
void ShelfPanel::compressSelection()
{
    m_coordinator->compressAndSave(
        actionPaths(), outputBaseName(),
        [this] { return m_services.chooseFolder(this, localized("shelf.archive.destinationTitle"), localized("shelf.archive.saveHere")); },
        [this](const QString &zip) { reveal(zip); });
}

void ShelfPanel::attach(const QStringList &paths)
{
    if (!paths.isEmpty())
        m_store.requestAttach(paths);
}

// Trimming only decides whether the name is blank: "   " is refused, while " Docs " is passed on
// with its spaces.
void ShelfPanel::saveCollection()
{
    const auto name = m_services.askCollectionName(this);
    if (name && !name->trimmed().isEmpty())
        m_store.promoteToCollection(*name);
}

void ShelfPanel::removeSelection()
{
    confirmRemoval(selectedItemIDs());
}

// Adds the chosen files and then selects them. The picker starts in the active tab's directory, or
// gets an empty start when no tab is active.
void ShelfPanel::addFromPicker()
{
    const auto tab = m_tabs.activeTab();
    const QStringList chosen =
        m_services.chooseFiles(this, localized("shelf.add.title"), localized("shelf.add"), tab ? tab->currentDirectory : QString());
    if (chosen.isEmpty())
        return;
    m_store.add(chosen, m_workspaces.activeWorkspaceId());
    QSet<QString> wanted;
    // The chosen paths are brought into standardised form and compared with each item's stored
    // path, so a match depends on the store holding that same form. Going through the store also
    // finds files that were on the shelf already, and those become selected as well.
    for (const QString &p : chosen)
        wanted.insert(standardisedPath(p));
    QSet<QUuid> ids;
    for (const ShelfItem &i : m_store.items()) {
        if (wanted.contains(i.path))
            ids.insert(i.id);
    }
    setMode(Mode::shelf);
    setSelectedItemIDs(ids);
}

// Unlike the picker, a drop sets no selection; it only switches to the items so that the new ones
// can be seen.
void ShelfPanel::addDropped(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    m_store.add(paths, m_workspaces.activeWorkspaceId());
    setMode(Mode::shelf);
}

// Returns a menu owned by the panel; whoever shows it arranges its earlier deletion. The share
// submenus work with the paths collected here, whereas export, compress and attach read the
// selection again when triggered.
QMenu *ShelfPanel::buildMoreMenu()
{
    auto *menu = new QMenu(this);
    const QStringList paths = actionPaths();
    const bool hasFiles = !paths.isEmpty();
    menu->addAction(localized("shelf.action.export"), this, &ShelfPanel::exportSelection)->setEnabled(hasFiles);
    menu->addAction(localized("shelf.action.compress"), this, &ShelfPanel::compressSelection)->setEnabled(hasFiles);
    // This first submenu shares the originals and passes no handler of its own, only a function
    // for errors, which puts the message in the status line as a failed phase.
    menu->addMenu(new SystemShareMenu(
        localized("shelf.action.shareOriginals"), paths, {},
        [this](const QString &error) {
            m_coordinator->setPhase({ShelfOperationCoordinator::Phase::Kind::failed, error});
        },
        menu));
    // Here a handler takes over the chosen service and sends the files through the coordinator to
    // be packed first. The paths are copied into it, while the output name is worked out at the
    // moment of the choice.
    menu->addMenu(new SystemShareMenu(
        localized("shelf.action.compressAndShare"), paths,
        [this, paths](const ShareServices::Service &service) {
            m_coordinator->compressAndShare(paths, outputBaseName(), service);
        },
        {}, menu));
    menu->addAction(localized("shelf.attach"), this, [this] { attach(actionPaths()); })->setEnabled(hasFiles);
    menu->addSeparator();
    // Both entries concern shelf items, so they are left out while collections are shown.
    if (m_mode == Mode::shelf) {
        menu->addAction(localized("shelf.saveCollection"), this, &ShelfPanel::saveCollection)
            ->setEnabled(!m_store.items().isEmpty());
        menu->addAction(localized("shelf.remove.selected"), this, &ShelfPanel::removeSelection)
            ->setEnabled(!selectedItemIDs().isEmpty());
    }
    return menu;
}

// ---- Drops ----------------------------------------------------------------------------

namespace {

// Local files only; a remote URL is not a file the shelf can refer to.
QStringList droppedLocalPaths(const QMimeData *data)
{
    QStringList paths;
    // Missing data or data without URLs gives an empty list, which both drag handlers answer by
    // ignoring the event.
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

// Decides whether the panel takes the drag at all; the highlight is set only after acceptance.
void ShelfPanel::dragEnterEvent(QDragEnterEvent *event)
{
    // The source is set only for drags that began in this application. One that began inside the
    // panel is refused, so shelf items cannot be dropped back onto their own shelf.
    if (event->source() && isAncestorOf(qobject_cast<QWidget *>(event->source()))) {
        event->ignore();
        return;
    }
    if (droppedLocalPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_isDropTarget = true;
    update();
}

void ShelfPanel::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_isDropTarget = false;
    update();
    QWidget::dragLeaveEvent(event);
}

void ShelfPanel::dropEvent(QDropEvent *event)
{
    // No leave event follows a drop, so the highlight has to be cleared here as well, and before
    // the early return.
    m_isDropTarget = false;
    update();
    const QStringList paths = droppedLocalPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // Copy, never move: the files stay where they are.
    event->setDropAction(Qt::CopyAction);
    // Plain accept keeps the copy action just set; acceptProposedAction would put the source's
    // proposed action back, which may be a move.
    event->accept();
    addDropped(paths);
}

void ShelfPanel::paintEvent(QPaintEvent *event)
{
    // The frame is drawn after the base class, over the panel's background; child widgets are
    // painted later and may cover parts of it.
    QWidget::paintEvent(event);
    if (!m_isDropTarget)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(OrvTheme::accent(), 2);
    // Dash lengths count in pen widths: with a pen of 2, the pattern gives dashes of 6 and gaps of
    // 3.
    pen.setDashPattern({3, 1.5});
    painter.setPen(pen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 8, 8);
}

} // namespace orv

#include "moc_ShelfPanel.cpp"
