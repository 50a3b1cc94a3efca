/*
 * Shows one explorer pane: path bar, toolbar, banners and an item area that switches between
 * search pages, a spinner, an error, an empty folder, and the list, columns or gallery. The logic
 * object holds the state; the widgets send their actions to it, and its signals lead back to
 * refreshContent, refreshPathBar and refreshDialogs, which read that state afresh and bring the
 * widgets into line. The three item views share one set of callbacks. Confirmations and name
 * prompts appear one at a time, while the info sheet and the recorder are tracked on their own.
 * The logic must exist before the widgets are built, since they are handed references to it.
 */
#include "ui/explorer/FileExplorerView.h"

#include "app/ContentStores.h"
#include "app/PanelState.h"
#include "app/TabOperations.h"
#include "app/WorkspaceState.h"
#include "config/ShelfStore.h"
#include "editor/TextFileTypes.h"
#include "files/FileItemProvider.h"
#include "files/FileOperationCenter.h"
#include "files/FileSearchEngine.h"
#include "media/TranscriptionJobController.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/explorer/ExplorerBanners.h"
#include "ui/explorer/ExplorerColumnView.h"
#include "ui/explorer/ExplorerGalleryView.h"
#include "ui/explorer/ExplorerItemChrome.h"
#include "ui/explorer/ExplorerListView.h"
#include "ui/explorer/ExplorerSearchViews.h"
#include "ui/explorer/FileContextMenu.h"
#include "ui/explorer/FileExplorerPathBar.h"
#include "ui/explorer/FileExplorerToolbar.h"
#include "ui/explorer/FileInfoPanel.h"
#include "ui/explorer/FileOperationsPanel.h"
#include "ui/explorer/QuickLookPanel.h"
#include "ui/media/RecorderPanel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

namespace {

QWidget *divider(QWidget *parent)
{
    return dividerLine(Qt::Horizontal, parent);
}

// The centred views of the item area: a symbol over a line of text.
QWidget *stateView(const QString &symbol, int symbolSize, const QColor &tint, QLabel *&text, int textSize,
                   QWidget *parent)
{
    // The text label comes back through the reference parameter, so the caller can fill it now or
    // later.
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    column->setSpacing(8);
    column->addStretch(1);
    auto *icon = new QLabel(view);
    icon->setAlignment(Qt::AlignCenter);
    // Drawn once, with the tint and the pixel ratio of this moment; a later change of either does
    // not redraw it.
    icon->setPixmap(symbolPixmap(symbol, symbolSize, tint, view->devicePixelRatioF()));
    column->addWidget(icon);
    text = new QLabel(view);
    // An error text may contain characters such as "<", for instance from a file name; as plain
    // text they are shown as they stand and not read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(scaledFont(view->font(), textSize));
    OrvTheme::setTextColor(text, OrvTheme::textSecondary());
    column->addWidget(text);
    column->addStretch(1);
    return view;
}

} // namespace

namespace {
// The application's own panes open text files and pictures in its editor.
FileExplorerLogic::Services applicationServices(const ExplorerServices &explorer)
{
    // The transcription hook keeps a plain pointer to the job controller behind the explorer
    // services, so that controller has to outlive the pane's logic.
    FileExplorerLogic::Services services;
    services.opensInternally = [](const QString &path) { return TextFileTypes::shouldOpenInternally(path); };
    // A finished recording goes to the transcription queue with the configured engine.
    services.startTranscription = [jobs = &explorer.transcriptions](const QStringList &paths) { jobs->start(paths); };
    return services;
}
} // namespace

// Delegates to the constructor below with the application's own services; a caller that wants
// other behaviour for opening files or transcribing passes its own set there.
FileExplorerView::FileExplorerView(const ExplorerServices &explorer, ThumbnailCache &thumbnails,
                                   const QString &directory, QWidget *parent)
    : FileExplorerView(explorer, thumbnails, directory, applicationServices(explorer), parent)
{
}

// Creates the logic first, then the widgets and shortcuts that point to it, then the connections.
// The two refreshes at the end draw the first state, because signals sent before the connections
// were made reached nobody here.
FileExplorerView::FileExplorerView(const ExplorerServices &explorer, ThumbnailCache &thumbnails,
                                   const QString &directory, FileExplorerLogic::Services services, QWidget *parent)
    : QWidget(parent), m_explorer(explorer), m_thumbnails(thumbnails),
      m_logic(std::make_unique<FileExplorerLogic>(explorer, directory, std::move(services)))
{
    setObjectName(QStringLiteral("fileExplorerView"));
    // Lets the pane itself take the keyboard by click or Tab, so keys reach keyPressEvent even
    // when no item view holds the focus.
    setFocusPolicy(Qt::StrongFocus);
    build();
    installShortcuts();

    FileExplorerLogic &logic = *m_logic;
    FileItemProvider &provider = logic.provider();
    // A general change refreshes both the content and the path bar. A change of selection alone
    // goes only to the path bar, which shows the selected file at its end, and leaves the item
    // area as it is.
    connect(&logic, &FileExplorerLogic::changed, this, &FileExplorerView::refreshContent);
    connect(&logic, &FileExplorerLogic::changed, this, &FileExplorerView::refreshPathBar);
    connect(&logic, &FileExplorerLogic::selectionChanged, this, &FileExplorerView::refreshPathBar);
    connect(&logic, &FileExplorerLogic::viewSettingsChanged, this, &FileExplorerView::refreshContent);
    connect(&logic, &FileExplorerLogic::searchingChanged, this, &FileExplorerView::refreshContent);
    connect(&logic, &FileExplorerLogic::dialogsChanged, this, &FileExplorerView::refreshDialogs);
    connect(&logic, &FileExplorerLogic::quickLookRequested, this,
            [this](const QString &path) { QuickLookPanel::showIn(this, path); });
    connect(&logic, &FileExplorerLogic::openRefused, this, &FileExplorerView::showOpenRefusal);
    // The list gets the keyboard only when it is both the chosen mode and on screen. During a
    // spinner or an error, and in the other two modes, the pane takes it and keyPressEvent passes
    // the keys to the same handler.
    connect(&logic, &FileExplorerLogic::focusRequested, this, [this] {
        if (m_logic->viewMode() == ExplorerViewMode::list && m_list->isVisible())
            m_list->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    });
    // What is listed belongs to the folder shown once a listing has ended; until then a
    // reload of the same folder keeps its rows on screen instead of a spinner.
    connect(&provider, &FileItemProvider::loadingChanged, this, [this] {
        // The signal also comes when loading starts. The old path is kept then, and that is how
        // refreshContent can tell a new folder from a reload.
        if (!m_logic->provider().isLoading())
            m_listedPath = m_logic->provider().currentPath();
        refreshContent();
    });
    // A location inside an archive counts as listed at once, without waiting for loading to end;
    // otherwise its path would differ from the listed one and be taken for a folder still to come.
    connect(&provider, &FileItemProvider::archiveLocationChanged, this, [this] {
        if (m_logic->provider().isInsideArchive())
            m_listedPath = m_logic->provider().currentPath();
        refreshContent();
    });
    refreshContent();
    refreshPathBar();
}

FileExplorerView::~FileExplorerView()
{
    if (m_infoSheet)
        m_infoSheet->deleteLater();
}

// Lays the pane out from top to bottom. Two stacks are nested: the outer one chooses between the
// search pages and the folder, the inner one between the folder's spinner, messages and item
// views. Which page shows is decided later, in refreshContent.
void FileExplorerView::build()
{
    FileExplorerLogic &logic = *m_logic;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_pathBar = new FileExplorerPathBar(m_explorer.tabs, true, this);
    connect(m_pathBar, &FileExplorerPathBar::navigateRequested, &logic, &FileExplorerLogic::navigateTo);
    // The path bar gives the destination first, while handleDrop takes the paths first, so the
    // arguments change places here. The drop is reported as taken whatever the logic then makes of
    // it.
    m_pathBar->setDropHandler([this](const QString &destination, const QStringList &paths, bool internal) {
        m_logic->handleDrop(paths, destination, internal);
        return true;
    });
    column->addWidget(m_pathBar);
    column->addWidget(divider(this));
    m_toolbar = new FileExplorerToolbar(m_explorer.tabs, logic, this);
    column->addWidget(m_toolbar);
    m_searchBar = new ExplorerSearchBar(logic, this);
    m_searchBar->hide();
    column->addWidget(m_searchBar);
    column->addWidget(divider(this));
    m_operations = new FileOperationsPanel(logic.operationCenter(), m_explorer.contents.executionLog(),
                                           m_explorer.contents.rollback(), this);
    column->addWidget(m_operations);
    m_agentBanner = new AgentMutationBanner(logic, this);
    column->addWidget(m_agentBanner);
    m_noticeBanner = new ExplorerNoticeBanner(logic, this);
    column->addWidget(m_noticeBanner);

    // The outer stack: three search pages and the folder content. The search pages cover the
    // folder without destroying it, so its views are still there when the search ends.
    m_area = new QStackedWidget(this);
    m_results = new ExplorerSearchResultsView(logic, m_area);
    m_searching = new ExplorerSearchStatusView(logic, ExplorerSearchStatusView::Kind::searching, m_area);
    m_noResults = new ExplorerSearchStatusView(logic, ExplorerSearchStatusView::Kind::noResults, m_area);
    m_area->addWidget(m_results);
    m_area->addWidget(m_searching);
    m_area->addWidget(m_noResults);

    m_folderContent = new QWidget(m_area);
    auto *folder = new QVBoxLayout(m_folderContent);
    folder->setContentsMargins(0, 0, 0, 0);
    folder->setSpacing(0);
    m_archiveBanner = new ArchiveBanner(logic, m_folderContent);
    folder->addWidget(m_archiveBanner);
    m_typeAheadBanner = new TypeAheadBanner(logic, m_folderContent);
    folder->addWidget(m_typeAheadBanner);
    m_header = new ExplorerListHeader(logic, m_folderContent);
    folder->addWidget(m_header);
    m_headerDivider = divider(m_folderContent);
    folder->addWidget(m_headerDivider);

    // The inner stack sits below the banners and the list header, so these can stay in place while
    // the page beneath them changes from spinner to items.
    m_items = new QStackedWidget(m_folderContent);
    m_loading = new QWidget(m_items);
    auto *loading = new QVBoxLayout(m_loading);
    loading->addStretch(1);
    loading->addWidget(new MiniSpinner(m_loading), 0, Qt::AlignHCenter);
    loading->addStretch(1);
    m_items->addWidget(m_loading);
    // Sets m_errorText as well, which refreshContent fills when the provider reports an error.
    m_error = stateView(QStringLiteral("exclamationmark.triangle"), 22, OrvTheme::orange(), m_errorText, 12, m_items);
    m_items->addWidget(m_error);
    // A local pointer is enough here, as this text is set once and does not change.
    QLabel *emptyText = nullptr;
    m_empty = stateView(QStringLiteral("folder"), 32, withAlpha(OrvTheme::textSecondary(), 0.4), emptyText, 13, m_items);
    emptyText->setText(QStringLiteral("Pasta vazia"));
    m_items->addWidget(m_empty);
    // The list, the columns and the gallery get the same callbacks, so a click, a drop or a delete
    // runs through the same logic in each presentation.
    const ExplorerItemCallbacks callbacks = itemCallbacks();
    m_list = new ExplorerListView(logic, callbacks, m_items);
    connect(m_list, &ExplorerListView::scrollBarVisibilityChanged, m_header, &ExplorerListHeader::setTrailingInset);
    m_items->addWidget(m_list);
    m_columns = new ExplorerColumnView(m_explorer, logic.provider(), callbacks, m_items);
    m_items->addWidget(m_columns);
    m_gallery = new ExplorerGalleryView(m_explorer, m_thumbnails, logic.provider(), callbacks, m_items);
    // Selection and thumbnail size changed inside the gallery go to the logic, which owns both;
    // refreshContent hands them back from there. A value kept only in the gallery would be
    // overwritten by the next refresh.
    connect(m_gallery, &ExplorerGalleryView::selectionEdited, &logic, &FileExplorerLogic::setSelectedItems);
    connect(m_gallery, &ExplorerGalleryView::thumbnailSizeEdited, &logic, &FileExplorerLogic::setThumbnailSize);
    m_items->addWidget(m_gallery);
    folder->addWidget(m_items, 1);
    m_area->addWidget(m_folderContent);
    column->addWidget(m_area, 1);
}

// Builds the functions through which the item views act on the pane. Most hold only a guarded
// pointer to the logic and do nothing, or return a harmless default, once it is gone; those that
// need the other stores capture the view.
ExplorerItemCallbacks FileExplorerView::itemCallbacks()
{
    // The view's members are destroyed before the QWidget base deletes the child widgets, so an
    // item view can outlive the logic for a moment. The guarded pointer is null by then, where a
    // plain one would dangle.
    QPointer<FileExplorerLogic> pane(m_logic.get());
    ExplorerItemCallbacks callbacks;
    callbacks.onClick = [pane](const FileItem &item) {
        // The click guard can turn a click down by the item's id before it counts as a tap. The
        // modifiers are asked of the window system at this moment, since the callback receives no
        // event to read them from.
        if (pane && pane->clickGuard().shouldHandle(item.id))
            pane->handleTap(item, QGuiApplication::queryKeyboardModifiers());
    };
    callbacks.onDoubleClick = [pane](const FileItem &item) {
        if (pane)
            pane->handleDoubleTap(item);
    };
    callbacks.onRightClick = [pane](const FileItem &item) {
        if (pane)
            pane->ensureSelectedForContextMenu(item);
    };
    callbacks.onRename = [pane](const FileItem &item) {
        if (pane)
            pane->startRename(item);
    };
    callbacks.onAttach = [pane](const FileItem &item) {
        if (pane)
            pane->attachItem(item);
    };
    // Read off the GUI thread, then handed to the agent of the active tab by the window.
    callbacks.askAgentAboutImages = [this, pane](const QStringList &paths) {
        using Question = std::expected<std::pair<QString, QList<FileAttachment>>, QString>;
        // The watcher belongs to the view, so closing the pane while the images are being read
        // drops the answer instead of delivering it to a destroyed view. The read itself is not
        // cancelled by that.
        auto *watcher = new QFutureWatcher<Question>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, pane] {
            // The watcher is the sender of the signal being handled, so it may not be deleted on
            // the spot. The deletion waits for the event loop, and the result can still be read
            // below.
            watcher->deleteLater();
            const Question question = watcher->result();
            // The worker returns either the question with its attachments or an error text. The
            // error is shown as a batch message in this pane, and no agent is asked.
            if (!question) {
                if (pane)
                    pane->showBatchMessage(question.error());
                return;
            }
            m_explorer.tabs.requestAgent(question->first, question->second);
        });
        // Set after the connection above, so a read that ends very quickly cannot finish before
        // anyone listens.
        watcher->setFuture(QtConcurrent::run(&FileContextMenu::imageQuestion, paths));
    };
    callbacks.onGetInfo = [pane](const FileItem &item) {
        if (pane)
            pane->showInfo(item.path);
    };
    callbacks.onDelete = [pane](const FileItem &item) {
        // The logic decides which items go with the clicked one. The flag chooses the
        // confirmation: false leads to the Trash, true, in onPermanentDelete, to final deletion.
        if (pane)
            pane->requestDelete(pane->selectedFileItems(item), false);
    };
    callbacks.onPermanentDelete = [pane](const FileItem &item) {
        if (pane)
            pane->requestDelete(pane->selectedFileItems(item), true);
    };
    callbacks.addToShelf = [this](const QStringList &paths) {
        // The paths are filed under the workspace active at this moment, and the shelf is then
        // opened.
        m_explorer.contents.shelf().add(paths, m_explorer.workspaces.activeWorkspaceId());
        m_explorer.panels.setIsShowingShelf(true);
    };
    callbacks.onBatchResult = [pane](const QString &message) {
        if (pane)
            pane->reportBatchResult(message);
    };
    callbacks.onNotice = [pane](const ExplorerNotice &notice) {
        if (pane)
            pane->showNotice(notice);
    };
    callbacks.dragProvider = [pane](const FileItem &item) -> QMimeData * {
        if (!pane)
            return nullptr;
        // A file inside an archive has no path of its own on disk, so its drag data is made from
        // the archive entry. A folder inside an archive does not take this branch and goes on as a
        // path.
        if (item.archiveOrigin && !item.archiveOrigin->isDirectory)
            return ExplorerItemChrome::archiveEntryDragData(item);
        const QStringList paths = pane->dragURLs(item);
        // This drag carries a single path: the first the logic offers, or the item's own when it
        // offers none. Three offered paths still give one here; dragging several goes through
        // multiDragURLs.
        return ExplorerItemChrome::fileDragData({paths.isEmpty() ? item.path : paths.first()});
    };
    callbacks.multiDragURLs = [pane] { return pane ? pane->multiDragURLs() : QStringList(); };
    callbacks.canMultiDrag = [pane] { return pane && pane->offersMultiDrag(); };
    callbacks.selectedItems = [pane](const FileItem &item) {
        // Without the logic there is no selection to ask for, so the item stands for itself and
        // the caller still gets a list with one entry.
        return pane ? pane->selectedFileItems(item) : QList<FileItem>{item};
    };
    callbacks.onDrop = [pane](const QStringList &paths, const QString &destination, bool internal) {
        if (pane)
            pane->handleDrop(paths, destination, internal);
    };
    callbacks.openFile = [pane](const QString &path) {
        if (pane)
            pane->openFile(path);
    };
    callbacks.opensInternally = [pane](const QString &path) { return pane && pane->opensInternally(path); };
    callbacks.onEnterArchive = [pane](const FileItem &item) {
        if (pane)
            pane->enterArchive(item);
    };
    return callbacks;
}

void FileExplorerView::setDirectory(const QString &directory)
{
    m_logic->setDirectory(directory);
}

void FileExplorerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only a show made by the application, such as a switch back to this tab, tells the
    // logic that the pane has appeared, and it does so each time.
    if (event->spontaneous())
        return;
    m_logic->appeared();
}

void FileExplorerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), OrvTheme::bg());
}

// ---- Content --------------------------------------------------------------------------

FileExplorerView::Content FileExplorerView::content() const
{
    // Answers from the pages really on screen, not from the logic's state, so a gallery that is
    // still loading counts as loading. The outer stack is asked first because a search page hides
    // whatever the inner one holds. The list is the answer left when no other page matches.
    const QWidget *area = m_area->currentWidget();
    if (area == m_results)
        return Content::searchResults;
    if (area == m_searching)
        return Content::searching;
    if (area == m_noResults)
        return Content::noResults;
    const QWidget *items = m_items->currentWidget();
    if (items == m_loading)
        return Content::loading;
    if (items == m_error)
        return Content::error;
    if (items == m_empty)
        return Content::empty;
    if (items == m_columns)
        return Content::columns;
    if (items == m_gallery)
        return Content::gallery;
    return Content::list;
}

QString FileExplorerView::errorText() const
{
    // The label keeps the last error after a folder lists well again, so this text is current only
    // while content() says error.
    return m_errorText->text();
}

// Chooses the page of both stacks from the logic's state and hands the chosen view its data. It
// may run at any time and as often as signals arrive, since it reads everything anew and switches
// a page only when the choice differs.
void FileExplorerView::refreshContent()
{
    FileExplorerLogic &logic = *m_logic;
    const FileItemProvider &provider = logic.provider();
    const FileSearchEngine &engine = logic.searchEngine();

    m_searchBar->setVisible(logic.isSearching());
    // The order of the cases matters. With 3 hits while the search still runs, the results show at
    // once; running with no hits shows the status page; ended with no hits for a text shows "no
    // results". A search just opened, with no text yet, leaves the folder on screen.
    if (logic.isSearching() && !engine.results().isEmpty()) {
        m_area->setCurrentWidget(m_results);
    } else if (logic.isSearching() && engine.isSearching()) {
        m_searching->refresh();
        m_area->setCurrentWidget(m_searching);
    } else if (logic.isSearching() && !engine.searchText().isEmpty()) {
        m_noResults->refresh();
        m_area->setCurrentWidget(m_noResults);
    } else {
        m_area->setCurrentWidget(m_folderContent);
    }

    // The header follows the chosen mode, not the page shown, so in list mode it stays above a
    // spinner or an error too.
    const bool listMode = logic.viewMode() == ExplorerViewMode::list;
    m_header->setVisible(listMode);
    m_headerDivider->setVisible(listMode);
    QWidget *items = nullptr;
    // A reload of the folder on screen keeps its rows; a new folder waits on a spinner.
    const bool stale = m_listedPath != provider.currentPath();
    // Going from /a to /b, the listed path is still /a, so the spinner hides the old rows.
    // Reloading /a with 40 rows matches and keeps them; reloading it with no rows has nothing to
    // keep and shows the spinner. Loading is tested before the error, so an error does not cover
    // the wait for a new folder.
    if (provider.isLoading() && (stale || provider.items().isEmpty()))
        items = m_loading;
    else if (const auto error = provider.error()) {
        m_errorText->setText(*error);
        items = m_error;
    } else if (provider.items().isEmpty() && !provider.isLoading())
        items = m_empty;
    else if (logic.viewMode() == ExplorerViewMode::gallery)
        items = m_gallery;
    else if (logic.viewMode() == ExplorerViewMode::columns)
        items = m_columns;
    else
        items = m_list;
    // The gallery and the columns are given their data here, and only when they are the page to
    // show, so a hidden one may hold an old folder until it is chosen. The list has the logic
    // itself and is handed nothing here.
    if (items == m_gallery) {
        m_gallery->setItems(logic.displayedItems());
        m_gallery->setSelectedItems(logic.selectedItems());
        m_gallery->setThumbnailSize(logic.thumbnailSize());
    } else if (items == m_columns) {
        m_columns->setRoot(provider.currentPath(), provider.showHidden);
        m_columns->setSelectedItems(logic.selectedItems());
    }
    if (m_items->currentWidget() != items) {
        // Has to be read before the switch, because hiding the old page takes the focus from it.
        // Someone who moves by keyboard from the list through the spinner and back to the list
        // thus keeps the keyboard on the item area.
        const bool hadFocus = m_items->currentWidget() && m_items->currentWidget()->hasFocus();
        m_items->setCurrentWidget(items);
        if (hadFocus)
            items->setFocus(Qt::OtherFocusReason);
    }
}

void FileExplorerView::refreshPathBar()
{
    m_pathBar->setPath(m_logic->provider().currentPath());
    m_pathBar->setTrailingFile(m_logic->selectedFileURL());
}

// ---- Dialogs ----------------------------------------------------------------------------

void FileExplorerView::showDialog(QDialog *dialog)
{
    // Marks the one place for prompts as taken; while it is set, refreshDialogs opens no further
    // prompt. Callers connect their own handler for finished before calling this, and Qt runs
    // handlers in the order they were connected, so the logic has its answer before the place is
    // freed and the next prompt is looked for.
    m_dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this] {
        m_dialog = nullptr;
        // The next dialog waiting, if any, after this one is gone.
        QMetaObject::invokeMethod(this, &FileExplorerView::refreshDialogs, Qt::QueuedConnection);
    });
    // Returns at once and blocks only the window, so the answer arrives through finished and not
    // as a return value.
    dialog->open();
}

// Compares the dialogs the logic wants with those that are open and opens or closes the
// difference. It runs on each dialogsChanged and again after each prompt, so every branch first
// makes sure its dialog is not there already.
void FileExplorerView::refreshDialogs()
{
    FileExplorerLogic &logic = *m_logic;
    const FileExplorerLogic::Dialogs &d = logic.dialogs();

    // The sheet works both ways: closing it tells the logic to drop the target, and a target
    // dropped by the logic closes the sheet.
    if (d.infoTarget && !m_infoSheet) {
        auto *panel = new FileInfoPanel(*d.infoTarget, this);
        m_infoSheet = panel;
        panel->setAttribute(Qt::WA_DeleteOnClose);
        connect(panel, &QDialog::finished, this, [this] { m_logic->closeInfo(); });
        panel->open();
    } else if (!d.infoTarget && m_infoSheet) {
        m_infoSheet->close();
    }
    // The recorder writes straight into the folder on screen.
    if (d.showRecorder && !m_recorder) {
        RecorderPanel::Inputs inputs;
        inputs.suggestedDirectory = logic.provider().currentPath();
        inputs.onTranscribe = [this](const QString &path) { m_logic->runTranscriptionAfterRecording(path); };
        // The flag has to be cleared when the recorder closes; left set, the next refresh could
        // open it again.
        inputs.onClose = [this] { m_logic->setShowRecorder(false); };
        inputs.picker = &m_explorer.picker;
        m_recorder = RecorderPanel::present(std::move(inputs), m_explorer.recording, this);
    }
    // From here on, one prompt at a time, in the order of the branches below. If a deletion and a
    // batch message are both waiting, the deletion is asked first and the message follows through
    // the queued refresh in showDialog.
    if (m_dialog)
        return;

    if (d.showNewFolderAlert) {
        auto *input = new QInputDialog(this);
        input->setWindowTitle(QStringLiteral("Nova Pasta"));
        // An alert's title is its heading: window titles are not drawn everywhere.
        input->setLabelText(QStringLiteral("Nova Pasta"));
        // The dialog gives no direct access to its label, so it is looked up among the children
        // once its text is set. If none is found, the heading merely stays in normal weight.
        if (auto *heading = input->findChild<QLabel *>()) {
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
        }
        input->setOkButtonText(QStringLiteral("Criar"));
        input->setCancelButtonText(QStringLiteral("Cancelar"));
        input->setTextValue(d.newFolderName);
        if (auto *field = input->findChild<QLineEdit *>())
            field->setPlaceholderText(QStringLiteral("Nome da pasta"));
        // Cancel, Escape and closing the window all arrive as a result other than Accepted, so the
        // logic gets an answer in each case. The text is read from the dialog here, while it still
        // exists.
        connect(input, &QInputDialog::finished, this, [this, input](int result) {
            if (result == QDialog::Accepted)
                m_logic->confirmNewFolder(input->textValue());
            else
                m_logic->cancelNewFolder();
        });
        showDialog(input);
        return;
    }
    if (d.showDeleteConfirm || d.showPermanentDeleteConfirm) {
        // If both flags are set, the permanent deletion is the one asked about, and its
        // confirmation is the one that runs.
        const bool permanent = d.showPermanentDeleteConfirm;
        const qsizetype count = d.itemsToDelete.size();
        auto *box = new QMessageBox(this);
        box->setIcon(permanent ? QMessageBox::Warning : QMessageBox::Question);
        box->setWindowTitle(permanent ? QStringLiteral("Excluir Permanentemente") : QStringLiteral("Mover para Lixeira"));
        box->setText(permanent ? QStringLiteral("Excluir %1 item(ns) permanentemente?\nEsta ação não pode ser desfeita.")
                                     .arg(count)
                               : QStringLiteral("Mover %1 item(ns) para a Lixeira?").arg(count));
        QPushButton *confirm = box->addButton(
            permanent ? QStringLiteral("Excluir Permanentemente") : QStringLiteral("Mover para Lixeira"),
            QMessageBox::DestructiveRole);
        QPushButton *cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
        // Cancel answers both Enter and Escape, so a key pressed without thought deletes nothing;
        // the destructive button has to be chosen on purpose.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        connect(box, &QMessageBox::finished, this, [this, box, confirm, permanent] {
            // With buttons of its own, a message box returns a result that does not say plainly
            // which was pressed, so the button itself is compared. Anything but the confirm
            // button, closing the window included, cancels.
            if (box->clickedButton() == static_cast<QAbstractButton *>(confirm)) {
                if (permanent)
                    m_logic->confirmPermanentDelete();
                else
                    m_logic->confirmTrash();
            } else {
                m_logic->cancelDelete();
            }
        });
        showDialog(box);
        return;
    }
    if (d.showBatchProgress && d.batchMessage) {
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Operação em lote"), *d.batchMessage,
                                    QMessageBox::NoButton, this);
        // The message may contain file names, and a name such as "<b>.txt" has to appear as
        // written.
        box->setTextFormat(Qt::PlainText);
        QPushButton *ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        box->setEscapeButton(ok);
        connect(box, &QMessageBox::finished, this, [this] { m_logic->dismissBatchMessage(); });
        showDialog(box);
        return;
    }
    if (d.showClipboardPasteAlert) {
        // Whatever is not an image is offered as text, so this one flag settles both the title and
        // the wording.
        const bool image = d.clipboardPasteType == FileItemProvider::ClipboardContentType::image;
        auto *input = new QInputDialog(this);
        input->setWindowTitle(image ? QStringLiteral("Salvar Imagem do Clipboard")
                                    : QStringLiteral("Salvar Texto do Clipboard"));
        input->setLabelText(image ? QStringLiteral("Digite o nome para salvar a imagem (será salva como PNG)")
                                  : QStringLiteral("Digite o nome para salvar o texto (será salvo como TXT)"));
        input->setOkButtonText(QStringLiteral("Salvar"));
        input->setCancelButtonText(QStringLiteral("Cancelar"));
        if (auto *field = input->findChild<QLineEdit *>())
            field->setPlaceholderText(QStringLiteral("Nome do arquivo"));
        connect(input, &QInputDialog::finished, this, [this, input](int result) {
            // The name goes to the logic exactly as typed, empty or without an extension; this
            // dialog checks nothing.
            if (result == QDialog::Accepted)
                m_logic->confirmClipboardSave(input->textValue());
            else
                m_logic->cancelClipboardSave();
        });
        showDialog(input);
        return;
    }
}

// Opened directly and not through showDialog, so it does not take the place of the prompts and can
// appear while one of them is open. It also leaves no state in the logic that would have to be
// cleared afterwards.
void FileExplorerView::showOpenRefusal(const QString &path, ExplorerOpener::OpenKind kind)
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Abrir"), ExplorerOpener::refusalText(path, kind),
                                QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    QPushButton *reveal = box->addButton(QStringLiteral("Mostrar no Gerenciador de Arquivos"), QMessageBox::ActionRole);
    QPushButton *ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    // The path is captured as a copy, because the reference passed by the signal is not valid any
    // more when the user answers.
    connect(box, &QMessageBox::finished, this, [box, reveal, path] {
        if (box->clickedButton() == static_cast<QAbstractButton *>(reveal))
            ExplorerOpener::reveal(path);
    });
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// ---- Keyboard ------------------------------------------------------------------------------

void FileExplorerView::installShortcuts()
{
    auto shortcut = [this](const QKeySequence &keys, std::function<void()> action) {
        auto *s = new QShortcut(keys, this);
        // The keys work only while the focus is in this pane or one of its children. With the
        // default window-wide context, two panes in one window would both claim Ctrl+R, and Qt
        // would treat the key as ambiguous and trigger neither action.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(action));
    };
    FileExplorerLogic *logic = m_logic.get();
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), [logic] { logic->goUp(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), [logic] { logic->goBack(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight), [logic] { logic->goForward(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), [logic] { logic->refresh(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [logic] { logic->requestNewFolder(); });
    // Only switches the search on; pressing the keys again does not close it.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [logic] { logic->setSearching(true); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_A), [logic] { logic->selectAllVisible(); });
    // The key the context menu shows beside "Obter Informações".
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_I), [logic] { logic->showInfoForSelection(); });
    // A text field with the focus claims the usual copy, cut and paste keys for itself before
    // shortcuts are tried, so there they act on the text and not on the files.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_C),
             [logic] { logic->copySelectionToClipboard(FileItemProvider::ClipboardOperation::copy); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_X),
             [logic] { logic->copySelectionToClipboard(FileItemProvider::ClipboardOperation::cut); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_V), [logic] { logic->handlePasteCommand(); });
    // The Delete command: to the Trash, permanently with Shift; both ask first.
    shortcut(QKeySequence(Qt::Key_Delete), [logic] { logic->deleteCommand(false); });
    shortcut(QKeySequence(Qt::Key_Backspace), [logic] { logic->deleteCommand(false); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete), [logic] { logic->deleteCommand(true); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_Backspace), [logic] { logic->deleteCommand(true); });
}

bool FileExplorerView::event(QEvent *event)
{
    // Qt sends this event before it tries the shortcuts. Accepting it means the key is wanted as
    // an ordinary key press, so a shortcut on the same key, such as Delete, stays silent and the
    // key arrives in keyPressEvent instead. An event not accepted by a child widget also comes up
    // to here.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_logic->handleListKeyPress(key->key(), key->text(), key->modifiers(), true) ==
            FileExplorerLogic::KeyAnswer::handled) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void FileExplorerView::keyPressEvent(QKeyEvent *event)
{
    // Keys that reach the pane itself, or the columns and the gallery, work as in the list.
    if (m_logic->handleListKeyPress(event->key(), event->text(), event->modifiers()) ==
        FileExplorerLogic::KeyAnswer::handled)
        return;
    // Keys the logic does not handle go to the base class, which leaves them unaccepted so that
    // the parent widgets can use them.
    QWidget::keyPressEvent(event);
}

} // namespace orv

#include "moc_FileExplorerView.cpp"
