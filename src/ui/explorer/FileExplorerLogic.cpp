/*
 * Drives one explorer pane: what it lists, what is selected, the typed filter, the rename in
 * progress, the back and forward stacks and the state of its dialogs. The provider does the
 * listing, and its signals are passed on to the views as changed() or displayedItemsChanged().
 * Moves share an order: save the view settings while the provider still stands in the old place,
 * move it, restore the new place's settings, then clear the selection and publish it to the active
 * tab's agent. Queued file operations go to the operation centre, whose signal lists the folder
 * again. Archive extraction runs on a worker and comes back through a future watcher, and changes
 * made by the agent are highlighted and selected by timers that carry the change's id.
 */
#include "ui/explorer/FileExplorerLogic.h"

#include "app/AgentSessions.h"
#include "app/ContentStores.h"
#include "app/PanelState.h"
#include "app/TabOperations.h"
#include "config/RecentDirectoriesStore.h"
#include "files/ArchiveService.h"
#include "files/FileOperationCenter.h"
#include "files/FilePasteboard.h"
#include "files/FileSearchEngine.h"
#include "files/FileSort.h"
#include "platform/TimerSource.h"
#include "ui/explorer/ExplorerPaths.h"
#include "ui/explorer/FilePreviewLogic.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <sys/stat.h>

namespace orv {

namespace {

// Counted from the arrival of an agent's change; a listing still running at that moment delays the
// selection further.
constexpr std::chrono::milliseconds kSelectAgentChangeMs{150};
// Also counted from the arrival of the change, so a listing that takes longer than this finds the
// highlight gone and selects nothing.
constexpr std::chrono::milliseconds kClearAgentChangeMs{2000};
constexpr int kReloadAfterTranscriptionMs = 1200;

// Compares the device numbers of the two paths. stat follows links, so a link counts as being on
// the volume of what it points to. A path that cannot be read gives false, which makes handleDrop
// copy instead of move.
bool sameVolume(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev;
}

// The error text of an archive failure, without a doubled prefix.
QString extractionFailureText(const QString &errorText)
{
    // "Falha ao extrair: disco cheio" is kept as it is, while "disco cheio" gets the prefix.
    static const QString prefix = QStringLiteral("Falha ao extrair: ");
    return errorText.startsWith(prefix) ? errorText : prefix + errorText;
}

} // namespace

// Passes an empty Services, so the main constructor fills in its defaults from the explorer's own
// stores.
FileExplorerLogic::FileExplorerLogic(const ExplorerServices &explorer, const QString &directory, QObject *parent)
    : FileExplorerLogic(explorer, directory, Services{}, parent)
{
}

// m_directory keeps the text as given, since setDirectory compares against it, while the provider
// starts from the standardized path. Services left empty are filled in below, except
// opensInternally and startTranscription: these may stay empty and are tested where they are
// called.
FileExplorerLogic::FileExplorerLogic(const ExplorerServices &explorer, const QString &directory, Services services,
                                     QObject *parent)
    : QObject(parent), m_explorer(explorer), m_services(std::move(services)), m_directory(directory),
      m_provider(std::make_unique<FileItemProvider>(ExplorerPaths::standardized(directory))),
      m_searchEngine(std::make_unique<FileSearchEngine>())
{
    // The defaults must be in place before the connections further down, which use the centre.
    if (!m_services.folderViews)
        m_services.folderViews = &m_explorer.contents.folderViews();
    if (!m_services.recents)
        m_services.recents = &m_explorer.contents.recents();
    if (!m_services.center)
        m_services.center = &m_explorer.contents.fileOperations();
    if (!m_services.timers)
        m_services.timers = &TimerSource::system();
    // The clipboard exists only with a GUI application. Under a plain QCoreApplication the pointer
    // stays null, and the methods that write to it test it first.
    if (!m_services.clipboard && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_services.clipboard = QGuiApplication::clipboard();
    if (!m_services.openWithDefaultApplication)
        m_services.openWithDefaultApplication = [](const QString &path) {
            ExplorerOpener::openWithDefaultApplication(path);
        };
    if (!m_services.reveal)
        m_services.reveal = [](const QStringList &paths) { ExplorerOpener::reveal(paths); };
    if (!m_services.latestFileMutation) {
        // Holds a pointer to the agent sessions and not to this object; the sessions must
        // therefore outlive the pane. A tab without a session gives no mutation.
        m_services.latestFileMutation = [agents = &m_explorer.agents](const QUuid &tabId) -> std::optional<AgentFileMutation> {
            const auto session = agents->find(tabId);
            return session ? session->state().latestFileMutation : std::nullopt;
        };
    }

    // Slots run in the order they were connected, so views hear that the rows changed before the
    // general changed().
    connect(m_provider.get(), &FileItemProvider::itemsChanged, this, &FileExplorerLogic::displayedItemsChanged);
    connect(m_provider.get(), &FileItemProvider::itemsChanged, this, &FileExplorerLogic::changed);
    connect(m_provider.get(), &FileItemProvider::loadingChanged, this, &FileExplorerLogic::changed);
    connect(m_provider.get(), &FileItemProvider::errorChanged, this, &FileExplorerLogic::changed);
    connect(m_provider.get(), &FileItemProvider::currentPathChanged, this, &FileExplorerLogic::changed);
    connect(m_provider.get(), &FileItemProvider::archiveLocationChanged, this, &FileExplorerLogic::changed);
    // A file to reveal can be selected only once it is listed, so each finished listing tries
    // again. The connection to pendingRevealPathChanged below covers the other order, when the
    // request comes after the listing.
    connect(m_provider.get(), &FileItemProvider::loadFinished, this, &FileExplorerLogic::takePendingReveal);
    // Second half of enterArchive. The settings are restored here and not there because their key
    // needs the archive location, which the provider has only once it is inside. The flag keeps
    // out signals that no call of enterArchive is waiting for.
    connect(m_provider.get(), &FileItemProvider::archiveEntered, this, [this] {
        if (!m_enteringArchive)
            return;
        m_enteringArchive = false;
        restoreFolderSettings(m_provider->currentPath(), m_provider->archiveLocation());
        m_selection.clear();
        m_typeAhead.query.clear();
        selectionDidChange();
        Q_EMIT displayedItemsChanged();
        Q_EMIT changed();
    });
    // Undoes the step enterArchive took in advance: the folder it pushed on the back stack is
    // removed, as the pane never left it. The stack can be empty by now, because setDirectory
    // clears it and may run while the archive is being opened.
    connect(m_provider.get(), &FileItemProvider::archiveFailed, this, [this](const ArchiveError &error) {
        if (!m_enteringArchive)
            return;
        m_enteringArchive = false;
        if (!m_back.isEmpty())
            m_back.removeLast();
        m_provider->reportError(error.description());
        Q_EMIT changed();
    });
    connect(m_searchEngine.get(), &FileSearchEngine::resultsChanged, this, &FileExplorerLogic::changed);
    connect(m_searchEngine.get(), &FileSearchEngine::isSearchingChanged, this, &FileExplorerLogic::changed);
    // The centre is shared, so an operation started from another pane also lists this folder
    // again.
    connect(m_services.center, &FileOperationCenter::fileOperationsDidChange, this, [this] { m_provider->load(); });
    // Every tab's agent runs end here; the filter keeps the active tab's.
    connect(&m_explorer.agents, &AgentSessions::agentFileMutated, this,
            &FileExplorerLogic::receiveAgentFileMutation);
    connect(&m_explorer.panels, &PanelState::pendingRevealPathChanged, this, &FileExplorerLogic::takePendingReveal);
}

FileExplorerLogic::~FileExplorerLogic() = default;

// ---- Shown items ------------------------------------------------------------------

QList<FileItem> FileExplorerLogic::displayedItems() const
{
    // The listing narrowed by the typed query. Selection ids are looked up in the full listing
    // instead, except for keyboard moves, clicks and select-all, which work on the rows shown.
    return m_typeAhead.apply(m_provider->items());
}

// Gives a plain path, despite the name, and only for exactly one selected item that is still
// listed and is not a folder.
std::optional<QString> FileExplorerLogic::selectedFileURL() const
{
    if (m_selection.count() != 1)
        return std::nullopt;
    const auto found = item(*m_selection.ids().cbegin());
    if (!found || found->isDirectory)
        return std::nullopt;
    return found->path;
}

// Ids are searched in the current listing, so an id kept from before a reload may find nothing;
// callers have to handle the empty answer.
std::optional<FileItem> FileExplorerLogic::item(const QString &id) const
{
    for (const FileItem &candidate : m_provider->items()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

// ---- Navigation -------------------------------------------------------------------

void FileExplorerLogic::setDirectory(const QString &directory)
{
    // Stops the round trip started by syncTabDirectory, which stores the path here before the tab
    // hands it back.
    if (directory == m_directory)
        return;
    m_directory = directory;
    const QString target = ExplorerPaths::expandTilde(directory);
    // Two spellings of one folder move nothing: with the home at /home/u, "~/docs" is expanded and
    // matches a provider already at /home/u/docs. Only the stored text changes.
    if (ExplorerPaths::standardized(target) == ExplorerPaths::standardized(m_provider->currentPath()))
        return;
    // Must come before navigate(): the key is made from the provider's current path, so a later
    // save would write the old folder's view under the new one.
    saveCurrentFolderSettings();
    m_provider->navigate(target);
    restoreFolderSettings(target, std::nullopt);
    // A folder set from outside starts a new history, unlike navigateTo, which extends it. The
    // recent folders are not touched either.
    m_back.clear();
    m_forward.clear();
    m_selection.clear();
    selectionDidChange();
    Q_EMIT changed();
}

// The settings are applied before the listing so that it is made with the right hidden flag and
// order. The last mutation is asked for because one that happened before this pane was connected
// sent it no signal.
void FileExplorerLogic::appeared()
{
    restoreFolderSettings(m_provider->currentPath(), m_provider->archiveLocation());
    m_provider->load();
    setListHasFocus(true);
    if (const auto tabId = m_explorer.tabs.activeTabId(); tabId && m_services.latestFileMutation) {
        if (const auto mutation = m_services.latestFileMutation(*tabId))
            handleAgentFileMutation(*mutation);
    }
}

// A new destination drops the forward stack. From A to B to C the back stack is [A, B]; going back
// leaves [A] with [C] ahead, and going to D from there gives [A, B] with nothing ahead.
void FileExplorerLogic::navigateTo(const QString &path)
{
    const QString target = ExplorerPaths::standardized(path);
    saveCurrentFolderSettings();
    m_back.append(m_provider->currentPath());
    m_forward.clear();
    moveTo(target);
    m_services.recents->add(target);
}

// Common end of navigateTo, goBack and goForward. It neither saves settings nor touches the
// stacks: the caller does both first, while the provider still stands in the old folder.
void FileExplorerLogic::moveTo(const QString &path)
{
    m_provider->navigate(path);
    restoreFolderSettings(path, std::nullopt);
    m_selection.clear();
    selectionDidChange();
    syncTabDirectory(path);
    Q_EMIT changed();
}

void FileExplorerLogic::goBack()
{
    // Inside an archive, back leaves it altogether, however deep the pane is, and the stacks stay
    // as they are.
    if (m_provider->isInsideArchive()) {
        leaveArchive();
        return;
    }
    if (m_back.isEmpty())
        return;
    // The current folder goes to the forward stack before moveTo changes it; goForward mirrors
    // this with the stacks exchanged.
    const QString previous = m_back.takeLast();
    saveCurrentFolderSettings();
    m_forward.append(m_provider->currentPath());
    moveTo(previous);
}

void FileExplorerLogic::goForward()
{
    if (m_forward.isEmpty())
        return;
    const QString next = m_forward.takeLast();
    saveCurrentFolderSettings();
    m_back.append(m_provider->currentPath());
    moveTo(next);
}

void FileExplorerLogic::goUp()
{
    if (const auto location = m_provider->archiveLocation()) {
        // An empty inner path is the root of the archive, so one step up is the folder that holds
        // it.
        if (location->subPath.isEmpty()) {
            leaveArchive();
            return;
        }
        saveCurrentFolderSettings();
        QString parent = location->subPath;
        // "docs/img" becomes "docs", and "docs", having no slash, becomes the empty path of the
        // archive's root. Steps inside the archive leave the back and forward stacks alone.
        const qsizetype slash = parent.lastIndexOf(u'/');
        parent = slash < 0 ? QString() : parent.left(slash);
        if (parent == u"/")
            parent.clear();
        m_provider->navigateInsideArchive(parent);
        restoreFolderSettings(m_provider->currentPath(), m_provider->archiveLocation());
        m_selection.clear();
        selectionDidChange();
        Q_EMIT changed();
        return;
    }
    const QString current = ExplorerPaths::standardized(m_provider->currentPath());
    const QString parent = ExplorerPaths::parentOf(current);
    // A folder that is its own parent, as the root is, has nowhere to go; without this test it
    // would be pushed on the back stack over and over.
    if (parent == current)
        return;
    navigateTo(parent);
}

void FileExplorerLogic::refresh()
{
    m_provider->load();
}

// Tells the active tab which folder is shown, so the tab keeps it. The title follows the folder in
// explorer tabs only; a pane shown beside another kind of tab leaves that tab's title alone.
void FileExplorerLogic::syncTabDirectory(const QString &path)
{
    std::optional<TerminalTab> tab = m_explorer.tabs.activeTab();
    if (!tab || tab->currentDirectory == path)
        return;
    tab->currentDirectory = path;
    if (tab->tabMode == TabMode::explorer)
        tab->title = ExplorerPaths::lastComponent(path);
    // The container hands the pane this folder back as its new directory; it is the
    // folder shown already, so nothing moves.
    m_directory = path;
    m_explorer.tabs.setActiveTab(tab);
}

// The selection is filed under the active tab; with no tab active there is nobody to tell.
void FileExplorerLogic::publishExplorerSelection()
{
    if (const auto tabId = m_explorer.tabs.activeTabId())
        m_explorer.agents.updateExplorerSelection(*tabId, selectedPaths());
}

// ---- View settings ----------------------------------------------------------------

void FileExplorerLogic::setViewMode(ExplorerViewMode mode)
{
    // An unchanged mode returns early, which spares the store a write and the views two signals.
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    saveCurrentFolderSettings();
    Q_EMIT viewSettingsChanged();
    Q_EMIT changed();
}

void FileExplorerLogic::setThumbnailSize(double size)
{
    if (qFuzzyCompare(size, m_thumbnailSize))
        return;
    m_thumbnailSize = size;
    saveCurrentFolderSettings();
    Q_EMIT viewSettingsChanged();
    Q_EMIT changed();
}

void FileExplorerLogic::chooseSortField(FileSortField field)
{
    // Choosing the current field again turns its order round, and another field starts ascending:
    // name ascending, name again gives name descending, then size gives size ascending.
    if (m_provider->sortField == field) {
        m_provider->sortOrder = m_provider->sortOrder == FileSortOrder::ascending ? FileSortOrder::descending
                                                                                   : FileSortOrder::ascending;
    } else {
        m_provider->sortField = field;
        m_provider->sortOrder = FileSortOrder::ascending;
    }
    m_provider->sortItems();
    saveCurrentFolderSettings();
    Q_EMIT viewSettingsChanged();
}

void FileExplorerLogic::toggleHidden()
{
    // Flipped before load(), since a different hidden flag needs a new listing, whereas a new sort
    // order just rearranges the rows already there.
    m_provider->showHidden = !m_provider->showHidden;
    m_provider->load();
    saveCurrentFolderSettings();
    Q_EMIT viewSettingsChanged();
    Q_EMIT changed();
}

// Inside an archive the key also takes the archive and the inner path, so folders within it keep
// settings of their own. restoreFolderSettings must build its key from the same parts, or saved
// settings would not be found again.
QString FileExplorerLogic::currentFolderViewKey() const
{
    if (const auto location = m_provider->archiveLocation())
        return ExplorerFolderViewStore::folderKey(m_provider->currentPath(), location->archivePath,
                                                  location->subPath);
    return ExplorerFolderViewStore::folderKey(m_provider->currentPath());
}

ExplorerFolderViewSettings FileExplorerLogic::capturedFolderSettings() const
{
    ExplorerFolderViewSettings settings;
    settings.viewMode = m_viewMode;
    settings.sortField = m_provider->sortField;
    settings.sortOrder = m_provider->sortOrder;
    settings.showHidden = m_provider->showHidden;
    // The stored size is held within 60 and 240: a size of 300 is saved as 240 and one of 40 as
    // 60. The size in use is not changed by this.
    settings.thumbnailSize = std::clamp(m_thumbnailSize, 60.0, 240.0);
    return settings;
}

// Files the current view under the place the provider is in at this moment, so it has to run
// before a move and not after it.
void FileExplorerLogic::saveCurrentFolderSettings()
{
    // While stored settings are being applied, a save would record a mix of old and new values.
    if (m_restoring)
        return;
    m_services.folderViews->save(capturedFolderSettings(), currentFolderViewKey());
}

// Plain assignments, with no signal and no new listing; restoreFolderSettings works out what has
// to follow.
void FileExplorerLogic::applyFolderSettings(const ExplorerFolderViewSettings &settings)
{
    m_viewMode = settings.viewMode;
    m_thumbnailSize = settings.thumbnailSize;
    m_provider->sortField = settings.sortField;
    m_provider->sortOrder = settings.sortOrder;
    m_provider->showHidden = settings.showHidden;
}

void FileExplorerLogic::restoreFolderSettings(const QString &path, const std::optional<ArchiveLocation> &archive)
{
    const QString key = archive ? ExplorerFolderViewStore::folderKey(path, archive->archivePath, archive->subPath)
                                : ExplorerFolderViewStore::folderKey(path);
    const auto stored = m_services.folderViews->settings(key);
    // A place without a record keeps the view of the place left behind: coming from a folder in
    // descending order, a folder never saved is shown in descending order too.
    if (!stored)
        return;
    // Compared before applyFolderSettings overwrites the provider's values; afterwards both tests
    // would always be false.
    const bool hiddenChanged = stored->showHidden != m_provider->showHidden;
    const bool orderChanged =
        stored->sortField != m_provider->sortField || stored->sortOrder != m_provider->sortOrder;
    m_restoring = true;
    applyFolderSettings(*stored);
    m_restoring = false;
    // The restored values are stored again under this folder's key: its record's time
    // is refreshed, as a change of any of them would.
    m_services.folderViews->save(capturedFolderSettings(), key);
    // A changed hidden flag takes precedence, as the rows themselves differ. With just the order
    // changed, the rows already listed are sorted, and with neither changed the provider is left
    // alone.
    if (hiddenChanged)
        m_provider->load();
    else if (orderChanged)
        m_provider->sortItems();
    Q_EMIT viewSettingsChanged();
}

// ---- Selection --------------------------------------------------------------------

void FileExplorerLogic::selectionDidChange()
{
    // To be called after a change of m_selection. The agent's copy is updated before the signal,
    // so a listener that asks the agent sees the new selection. changed() is not sent from here;
    // callers add it themselves.
    publishExplorerSelection();
    Q_EMIT selectionChanged();
}

void FileExplorerLogic::setSelectedItems(const QSet<QString> &ids)
{
    // Ends the echo when a view hands back the set it has just been given.
    if (ids == m_selection.ids())
        return;
    m_selection.setIds(ids);
    selectionDidChange();
    Q_EMIT changed();
}

void FileExplorerLogic::handleTap(const FileItem &item, Qt::KeyboardModifiers modifiers)
{
    // A click elsewhere commits the open rename, while a click on the item being renamed leaves it
    // open. It comes first, before the selection moves.
    commitOpenRename(item.id);
    const QSet<QString> before = m_selection.ids();
    const auto anchorBefore = m_selection.anchor();
    // Shift ranges run over the rows shown, so items hidden by the typed filter are not part of
    // the list they are taken from.
    m_selection.tap(item, displayedItems(), modifiers.testFlag(Qt::ShiftModifier),
                    modifiers.testFlag(Qt::ControlModifier));
    // The agent is told only when the set of ids changed. A tap that moves just the anchor still
    // sends changed(), because the next Shift click starts from there.
    if (before != m_selection.ids())
        selectionDidChange();
    if (before != m_selection.ids() || anchorBefore != m_selection.anchor())
        Q_EMIT changed();
}

void FileExplorerLogic::handleDoubleTap(const FileItem &item)
{
    // Members of an archive are tested first: they have no file of their own on disk, so the path
    // tests below do not apply to them. A folder member moves within the archive; a file member is
    // unpacked and opened.
    if (item.archiveOrigin) {
        if (item.archiveOrigin->isDirectory) {
            saveCurrentFolderSettings();
            m_provider->navigateInsideArchive(item.archiveOrigin->internalPath);
            restoreFolderSettings(m_provider->currentPath(), m_provider->archiveLocation());
            m_selection.clear();
            selectionDidChange();
            Q_EMIT changed();
        } else {
            openArchiveEntryExternally(item);
        }
        return;
    }
    // Folders come before the archive test, so a folder called fotos.zip is opened as a folder.
    if (item.isDirectory) {
        navigateTo(item.path);
        return;
    }
    if (detectArchiveKind(item.path)) {
        enterArchive(item);
        return;
    }
    openFile(item.path);
}

void FileExplorerLogic::openFile(const QString &path)
{
    // A link to nothing would fail quietly in the editor or the desktop's opener.
    if (ExplorerOpener::classify(path) == ExplorerOpener::OpenKind::brokenLink) {
        Q_EMIT openRefused(path, ExplorerOpener::OpenKind::brokenLink);
        return;
    }
    // Files the application opens itself go to an editor tab. With no opensInternally set,
    // everything goes on to the desktop's application.
    if (m_services.opensInternally && m_services.opensInternally(path)) {
        m_explorer.tabs.openTab(TabMode::textEditor, path);
        return;
    }
    openDefault(path);
}

// Only the document kind reaches the desktop; the others are reported with their kind, so the
// listener can say why. Members unpacked from an archive come straight here, past the internal
// editor.
void FileExplorerLogic::openDefault(const QString &path)
{
    const ExplorerOpener::OpenKind kind = ExplorerOpener::classify(path);
    if (kind != ExplorerOpener::OpenKind::document) {
        Q_EMIT openRefused(path, kind);
        return;
    }
    m_services.openWithDefaultApplication(path);
}

void FileExplorerLogic::openTerminalHere()
{
    m_explorer.tabs.openTab(TabMode::terminal, m_provider->currentPath(), false);
}

void FileExplorerLogic::ensureSelectedForContextMenu(const FileItem &item)
{
    const QSet<QString> before = m_selection.ids();
    m_selection.ensureSelectedForContextMenu(item);
    // A right click on an item already in the selection changes nothing and stays silent, so the
    // menu opens for the whole selection.
    if (before != m_selection.ids()) {
        selectionDidChange();
        Q_EMIT changed();
    }
}

void FileExplorerLogic::selectAllVisible()
{
    // With a query typed, "all" means the rows that match it.
    m_selection.selectAll(displayedItems());
    selectionDidChange();
    Q_EMIT changed();
}

QStringList FileExplorerLogic::selectedPaths() const
{
    // Looked up in the full listing, so a selected item that the typed filter hides still counts
    // for copying, deleting and the agent.
    return m_selection.paths(m_provider->items());
}

QList<FileItem> FileExplorerLogic::selectionAsFileItems() const
{
    return m_selection.fileItems(m_provider->items());
}

QList<FileItem> FileExplorerLogic::selectedFileItems(const FileItem &includingFallback) const
{
    return m_selection.fileItemsIncluding(includingFallback, m_provider->items());
}

// Selects the file asked for once this pane lists its folder. Until then the request stays
// pending, so a call that comes too early or in another folder loses nothing and a later listing
// can still meet it.
void FileExplorerLogic::takePendingReveal()
{
    const auto pending = m_explorer.panels.pendingRevealPath();
    if (!pending || m_provider->isInsideArchive())
        return;
    if (ExplorerPaths::parentOf(*pending) != ExplorerPaths::standardized(m_provider->currentPath()))
        return;
    for (const FileItem &listed : m_provider->items()) {
        if (listed.path == *pending) {
            m_selection.selectOnly(listed.id);
            // Withdrawn before the signals below, so a call of this method made in response finds
            // nothing pending.
            m_explorer.panels.setPendingRevealPath(std::nullopt);
            selectionDidChange();
            Q_EMIT changed();
            return;
        }
    }
}

// ---- Keyboard -----------------------------------------------------------------------

FileExplorerLogic::KeyAnswer FileExplorerLogic::handleListKeyPress(int key, const QString &text,
                                                                   Qt::KeyboardModifiers modifiers, bool dryRun)
{
    // Ctrl is the ⌘ of the shortcuts and Meta the ⌃: neither reaches the list.
    if (modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier))
        return KeyAnswer::ignored;
    // Keys belong to the name being edited while a rename is open.
    if (m_rename.isOpen())
        return KeyAnswer::ignored;

    // From here on a dry run gives the same answer as a real one but changes nothing, which lets
    // the caller ask first whether the list would take the key. A new branch must keep both
    // answers equal.
    const QList<FileItem> displayed = displayedItems();
    // Searches the rows shown, so Enter, Right and Space do not act on a selected item that the
    // filter hides.
    auto singleSelected = [&]() -> std::optional<FileItem> {
        if (m_selection.count() != 1)
            return std::nullopt;
        const QString id = *m_selection.ids().cbegin();
        for (const FileItem &candidate : displayed) {
            if (candidate.id == id)
                return candidate;
        }
        return std::nullopt;
    };
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);

    switch (key) {
    // Taken even when nothing or several items are selected; triggerRenameForSelection then does
    // nothing.
    case Qt::Key_F2:
        if (!dryRun)
            triggerRenameForSelection();
        return KeyAnswer::handled;
    // Works in stages: the first press clears the typed query, the next one the selection with its
    // anchor, and a further one is left to the caller.
    case Qt::Key_Escape:
        if (!m_typeAhead.query.isEmpty()) {
            if (!dryRun)
                setTypeAheadQuery(QString());
            return KeyAnswer::handled;
        }
        if (!m_selection.isEmpty()) {
            if (!dryRun) {
                m_selection.clear();
                m_selection.clearAnchor();
                selectionDidChange();
                Q_EMIT changed();
            }
            return KeyAnswer::handled;
        }
        return KeyAnswer::ignored;
    case Qt::Key_Backspace:
        // Without a query the key is not taken and stays free for the caller.
        if (m_typeAhead.query.isEmpty())
            return KeyAnswer::ignored;
        if (!dryRun) {
            QString query = m_typeAhead.query;
            query.chop(1);
            setTypeAheadQuery(query);
        }
        return KeyAnswer::handled;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const auto selected = singleSelected()) {
            if (!dryRun)
                handleDoubleTap(*selected);
            return KeyAnswer::handled;
        }
        return KeyAnswer::ignored;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End: {
        if (displayed.isEmpty())
            return KeyAnswer::ignored;
        if (!dryRun) {
            const bool edge = key == Qt::Key_Home || key == Qt::Key_End;
            if (edge && shift) {
                // From the anchor to that end, as a Shift click there would.
                m_selection.tap(key == Qt::Key_Home ? displayed.first() : displayed.last(), displayed, true, false);
            } else {
                // Home and End are a step as long as the list, which the move clamps to its ends.
                const int whole = int(displayed.size());
                // In a list of 12 rows Home is a step of -12 and End one of 12, enough to reach
                // either end from whichever row is current.
                const int step = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : key == Qt::Key_Home ? -whole : whole;
                m_selection.move(step, shift, displayed);
            }
            selectionDidChange();
            Q_EMIT changed();
        }
        return KeyAnswer::handled;
    }
    // Taken even with an empty back stack, where goBack simply returns.
    case Qt::Key_Left:
        if (!dryRun)
            goBack();
        return KeyAnswer::handled;
    case Qt::Key_Right:
        if (const auto selected = singleSelected()) {
            if (!dryRun)
                handleDoubleTap(*selected);
            return KeyAnswer::handled;
        }
        return KeyAnswer::ignored;
    // Both outcomes return here, so the space bar previews or is ignored but does not reach the
    // typed query below.
    case Qt::Key_Space:
        if (const auto selected = singleSelected();
            selected && !selected->isDirectory && FilePreviewLogic::opensInQuickLook(selected->name, selected->fileExtension)) {
            if (!dryRun)
                Q_EMIT quickLookRequested(selected->path);
            return KeyAnswer::handled;
        }
        return KeyAnswer::ignored;
    default:
        break;
    }
    // Counted in code points and not in QChars: a character stored as a surrogate pair is one and
    // is accepted, while text of several code points is ignored.
    const QList<uint> scalars = text.toUcs4();
    if (scalars.size() != 1)
        return KeyAnswer::ignored;
    const uint c = scalars.first();
    // Control characters, delete and this part of the private use area are not text to search for.
    // Escape, for instance, is 0x1B and falls below 0x20.
    if (c < 0x20 || c == 0x7F || (c >= 0xF700 && c <= 0xF8FF))
        return KeyAnswer::ignored;
    if (!dryRun)
        typeAhead(text);
    return KeyAnswer::handled;
}

void FileExplorerLogic::typeAhead(const QString &text)
{
    // The query grows first because displayedItems() filters by it: with "re" typed, "l" makes
    // "rel", and the first row matching that is selected. When no row matches, the selection stays
    // as it was.
    setTypeAheadQuery(m_typeAhead.query + text);
    const QList<FileItem> displayed = displayedItems();
    if (!displayed.isEmpty()) {
        m_selection.selectOnly(displayed.first().id);
        selectionDidChange();
        Q_EMIT changed();
    }
}

void FileExplorerLogic::setTypeAheadQuery(const QString &query)
{
    if (query == m_typeAhead.query)
        return;
    m_typeAhead.query = query;
    Q_EMIT displayedItemsChanged();
    Q_EMIT changed();
}

void FileExplorerLogic::setListHasFocus(bool focus)
{
    // The request is sent on each call with true, even if the list had the focus already, so a
    // view that lost it can take it back.
    m_listHasFocus = focus;
    if (focus)
        Q_EMIT focusRequested();
}

// ---- Rename -------------------------------------------------------------------------

void FileExplorerLogic::triggerRenameForSelection()
{
    if (m_selection.count() != 1)
        return;
    if (const auto selected = item(*m_selection.ids().cbegin()))
        startRename(*selected);
}

void FileExplorerLogic::startRename(const FileItem &item)
{
    // A value here is the reason the rename may not start, shown as a message; an empty answer
    // means it is open.
    if (const auto refusal = m_rename.start(item)) {
        showBatchMessage(*refusal);
        return;
    }
    Q_EMIT renameChanged();
    Q_EMIT changed();
}

QString FileExplorerLogic::editRenameText(const QString &text)
{
    const auto errorBefore = m_rename.error();
    // The rename may keep something other than what was typed, and the caller must show the text
    // returned. The signal is sent only when the text was altered or the error changed, so
    // ordinary typing does not refresh the field.
    const QString kept = m_rename.edit(text);
    if (errorBefore != m_rename.error() || kept != text)
        Q_EMIT renameChanged();
    return kept;
}

void FileExplorerLogic::cancelRename()
{
    if (!m_rename.isOpen())
        return;
    m_rename.close();
    Q_EMIT renameChanged();
    Q_EMIT changed();
}

void FileExplorerLogic::commitRename(const FileItem &item)
{
    // exists() follows links and is false for one that points to nothing. The extra link test
    // makes a name held by such a link count as taken. The rename itself is left to the provider,
    // through the second function.
    m_rename.commit(
        item, [](const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); },
        [this](const FileItem &target, const QString &name) { return m_provider->rename(target, name); });
    Q_EMIT renameChanged();
    Q_EMIT changed();
}

// Commits the rename left open on another item; except names the item whose rename may go on.
void FileExplorerLogic::commitOpenRename(const std::optional<QString> &except)
{
    const auto open = m_rename.itemId();
    if (!open || (except && *open == *except))
        return;
    if (const auto renamed = item(*open))
        commitRename(*renamed);
}

// ---- Clipboard ----------------------------------------------------------------------

void FileExplorerLogic::copySelectionToClipboard(FileItemProvider::ClipboardOperation operation)
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    FileItemProvider::clipboardPaths() = paths;
    FileItemProvider::clipboardOperation() = operation;
    if (m_services.clipboard)
        FilePasteboard::write(paths, m_services.clipboard);
}

void FileExplorerLogic::handlePasteCommand()
{
    if (m_provider->isInsideArchive())
        return;
    // Paths copied inside the application come first. Without them, an image or text on the system
    // clipboard needs a name, so a dialog asks for one and confirmClipboardSave does the writing.
    if (!FileItemProvider::clipboardPaths().isEmpty()) {
        ExplorerFileOperations::paste(m_provider->currentPath(), *m_services.center);
        return;
    }
    const auto kind = FileItemProvider::detectClipboardContent();
    if (kind == FileItemProvider::ClipboardContentType::none)
        return;
    // Remembered for confirmClipboardSave, which chooses what to save by it.
    m_dialogs.clipboardPasteType = kind;
    m_dialogs.clipboardPasteFileName.clear();
    m_dialogs.showClipboardPasteAlert = true;
    Q_EMIT dialogsChanged();
}

void FileExplorerLogic::attachSelected()
{
    // Plain text with one path per line, unlike copySelectionToClipboard, and without touching the
    // application's own list of paths.
    if (m_services.clipboard)
        m_services.clipboard->setText(selectedPaths().join(u'\n'));
}

void FileExplorerLogic::attachItem(const FileItem &item)
{
    if (m_services.clipboard)
        m_services.clipboard->setText(item.path);
}

// ---- Dialogs ------------------------------------------------------------------------

void FileExplorerLogic::requestNewFolder()
{
    m_dialogs.showNewFolderAlert = true;
    Q_EMIT dialogsChanged();
}

void FileExplorerLogic::confirmNewFolder(const QString &name)
{
    m_dialogs.showNewFolderAlert = false;
    m_dialogs.newFolderName = name;
    // An empty name just closes the dialog and creates nothing.
    if (!name.isEmpty()) {
        m_dialogs.newFolderName.clear();
        // Through the centre, so the new folder gets its report and its undo like the
        // other operations; every pane lists its folder again when it says so.
        if (auto created = m_services.center->createFolder(m_provider->currentPath(), name); !created)
            showBatchMessage(created.error().message);
    }
    Q_EMIT dialogsChanged();
}

void FileExplorerLogic::cancelNewFolder()
{
    m_dialogs.showNewFolderAlert = false;
    m_dialogs.newFolderName.clear();
    Q_EMIT dialogsChanged();
}

void FileExplorerLogic::deleteCommand(bool permanent)
{
    const QList<FileItem> items = selectionAsFileItems();
    if (items.isEmpty())
        return;
    requestDelete(items, permanent);
}

// First of two steps: the items are kept in m_dialogs and the matching question is shown, then
// confirmTrash or confirmPermanentDelete acts on the kept list. A selection changed in between
// does not alter what is deleted.
void FileExplorerLogic::requestDelete(const QList<FileItem> &items, bool permanent)
{
    // Archive members are not files of their own: they cannot go anywhere.
    QList<FileItem> real;
    for (const FileItem &candidate : items) {
        if (!candidate.archiveOrigin)
            real.append(candidate);
    }
    if (real.isEmpty())
        return;
    m_dialogs.itemsToDelete = real;
    if (permanent)
        m_dialogs.showPermanentDeleteConfirm = true;
    else
        m_dialogs.showDeleteConfirm = true;
    Q_EMIT dialogsChanged();
}

void FileExplorerLogic::confirmTrash()
{
    QStringList sources;
    // The paths are gathered before the kept list is cleared. The trash is queued and needs no
    // destination; the listing follows when the centre reports a change.
    for (const FileItem &target : std::as_const(m_dialogs.itemsToDelete))
        sources.append(target.path);
    m_dialogs.showDeleteConfirm = false;
    m_dialogs.itemsToDelete.clear();
    if (!sources.isEmpty())
        m_services.center->enqueue(FileOperationKind::trash, sources, std::nullopt);
    m_selection.clear();
    selectionDidChange();
    Q_EMIT dialogsChanged();
    Q_EMIT changed();
}

void FileExplorerLogic::confirmPermanentDelete()
{
    // A copy, as the kept list is cleared before the provider uses it. Unlike the trash, this does
    // not go through the centre, and its failure is known at once and shown.
    const QList<FileItem> items = m_dialogs.itemsToDelete;
    m_dialogs.showPermanentDeleteConfirm = false;
    m_dialogs.itemsToDelete.clear();
    m_selection.clear();
    selectionDidChange();
    if (auto removed = m_provider->permanentDeleteItems(items); !removed)
        showBatchMessage(removed.error().message);
    Q_EMIT dialogsChanged();
    Q_EMIT changed();
}

void FileExplorerLogic::cancelDelete()
{
    m_dialogs.showDeleteConfirm = false;
    m_dialogs.showPermanentDeleteConfirm = false;
    m_dialogs.itemsToDelete.clear();
    Q_EMIT dialogsChanged();
}

void FileExplorerLogic::showBatchMessage(const QString &message)
{
    m_dialogs.batchMessage = message;
    m_dialogs.showBatchProgress = true;
    Q_EMIT dialogsChanged();
}

void FileExplorerLogic::reportBatchResult(const QString &message)
{
    showBatchMessage(message);
    // The finished action may have written files into this folder, so it is listed again.
    m_provider->load();
}

void FileExplorerLogic::showNotice(const ExplorerNotice &notice)
{
    m_notice = notice;
    Q_EMIT noticeChanged();
    // A notice that work is under way has nothing new to list yet; the one that ends it does.
    if (notice.tone != ExplorerNotice::Tone::working)
        m_provider->load();
}

void FileExplorerLogic::dismissNotice()
{
    if (!m_notice)
        return;
    m_notice.reset();
    Q_EMIT noticeChanged();
}

void FileExplorerLogic::dismissBatchMessage()
{
    m_dialogs.batchMessage.reset();
    m_dialogs.showBatchProgress = false;
    Q_EMIT dialogsChanged();
}

void FileExplorerLogic::showInfo(const QString &path)
{
    m_dialogs.infoTarget = path;
    Q_EMIT dialogsChanged();
}

// With several items selected, the information is that of the first path.
void FileExplorerLogic::showInfoForSelection()
{
    const QStringList paths = selectedPaths();
    if (!paths.isEmpty())
        showInfo(paths.first());
}

void FileExplorerLogic::closeInfo()
{
    m_dialogs.infoTarget.reset();
    Q_EMIT dialogsChanged();
}

bool FileExplorerLogic::canRecord() const
{
    return true;
}

void FileExplorerLogic::setShowRecorder(bool show)
{
    // Only showing is barred; hiding goes through whatever canRecord() answers.
    if (show && !canRecord())
        return;
    m_dialogs.showRecorder = show;
    Q_EMIT dialogsChanged();
}

void FileExplorerLogic::runTranscriptionAfterRecording(const QString &path)
{
    if (m_services.startTranscription)
        m_services.startTranscription({path});
    // The timer dies with this object, and the guarded pointer covers a provider that is gone when
    // it fires. The listing is made once, 1200 ms after the start, whatever the transcription has
    // done by then.
    QPointer<FileItemProvider> provider(m_provider.get());
    QTimer::singleShot(kReloadAfterTranscriptionMs, this, [provider] {
        if (provider)
            provider->load();
    });
}

void FileExplorerLogic::confirmClipboardSave(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return; // the dialog stays with what was typed
    m_dialogs.showClipboardPasteAlert = false;
    m_dialogs.clipboardPasteFileName.clear();
    // Begins as a failure, since a Result needs a value before the switch gives it the real one.
    Result<QString> saved = std::unexpected(Error::of(QString()));
    switch (m_dialogs.clipboardPasteType) {
    case FileItemProvider::ClipboardContentType::image:
        saved = m_provider->saveImageFromClipboard(name, m_provider->currentPath());
        break;
    case FileItemProvider::ClipboardContentType::text:
        saved = m_provider->saveTextFromClipboard(name, m_provider->currentPath());
        break;
    case FileItemProvider::ClipboardContentType::none:
        // Nothing to save counts as success, so the dialog closes without a message.
        saved = QString();
        break;
    }
    if (!saved)
        showBatchMessage(saved.error().message);
    Q_EMIT dialogsChanged();
}

void FileExplorerLogic::cancelClipboardSave()
{
    m_dialogs.showClipboardPasteAlert = false;
    m_dialogs.clipboardPasteFileName.clear();
    Q_EMIT dialogsChanged();
}

// ---- Drag and drop --------------------------------------------------------------------

QStringList FileExplorerLogic::dragURLs(const FileItem &item)
{
    const QSet<QString> before = m_selection.ids();
    // Starting a drag may change the selection as well as give the paths, hence the comparison
    // with the set before it.
    const QStringList paths = m_selection.dragPaths(item, m_provider->items());
    if (before != m_selection.ids()) {
        selectionDidChange();
        Q_EMIT changed();
    }
    return paths;
}

QStringList FileExplorerLogic::multiDragURLs() const
{
    return m_selection.multiDragPaths(m_provider->items());
}

bool FileExplorerLogic::canMultiDrag() const
{
    return m_selection.canMultiDrag(m_provider->items());
}

void FileExplorerLogic::handleDrop(const QStringList &paths, const QString &destination, bool fromThisApplication)
{
    if (m_provider->isInsideArchive())
        return;
    const QString target = ExplorerPaths::standardized(destination);
    QStringList moves;
    QStringList copies;
    // What would end where it already is gets skipped. Dropping on /home/u/docs leaves out
    // /home/u/docs itself and /home/u/docs/a.txt, but takes /home/u/b.txt. One drop can give both
    // a move and a copy, queued apart.
    for (const QString &path : paths) {
        const QString source = ExplorerPaths::standardized(path);
        if (source.isEmpty() || source == target || ExplorerPaths::parentOf(source) == target)
            continue;
        // The user's original is removed only for a move inside this application on
        // one volume; anything else is copied.
        if (fromThisApplication && sameVolume(source, target))
            moves.append(source);
        else
            copies.append(source);
    }
    if (!moves.isEmpty())
        m_services.center->enqueue(FileOperationKind::move, moves, destination);
    if (!copies.isEmpty())
        m_services.center->enqueue(FileOperationKind::copy, copies, destination);
}

// ---- Archives -------------------------------------------------------------------------

void FileExplorerLogic::enterArchive(const FileItem &item)
{
    // Saved while the provider still stands in the folder, so the record goes under the folder's
    // key.
    saveCurrentFolderSettings();
    m_back.append(m_provider->currentPath());
    m_forward.clear();
    // Set before the provider is asked, so that even an answer sent at once finds it. The
    // archiveEntered handler completes the entry and the archiveFailed handler takes back the push
    // above.
    m_enteringArchive = true;
    m_provider->enterArchive(item.path);
    Q_EMIT changed();
}

void FileExplorerLogic::leaveArchive()
{
    // Still inside the archive here, so the view is filed under the archive's key.
    saveCurrentFolderSettings();
    std::optional<QString> holding;
    // Read before exitArchive(), after which the location is no longer at hand.
    if (const auto location = m_provider->archiveLocation())
        holding = ExplorerPaths::parentOf(location->archivePath);
    m_provider->exitArchive();
    if (holding)
        restoreFolderSettings(*holding, std::nullopt);
    m_selection.clear();
    selectionDidChange();
    Q_EMIT changed();
}

void FileExplorerLogic::extractCurrentArchiveAll()
{
    const auto location = m_provider->archiveLocation();
    if (!location)
        return;
    const QString archive = location->archivePath;
    const QString holding = ExplorerPaths::parentOf(archive);
    QString base = ExplorerPaths::lastComponent(archive);
    // The test is above zero and not from zero, so a name whose only dot comes first, such as
    // ".zip", is kept whole instead of becoming empty.
    if (const qsizetype dot = base.lastIndexOf(u'.'); dot > 0)
        base = base.left(dot);
    const QString destination = holding + u'/' + base;
    using Outcome = std::expected<QString, ArchiveError>;
    auto *watcher = new QFutureWatcher<Outcome>(this);
    // Connected before the future is set, so a quick end is not missed. The handler runs on this
    // object's thread and may touch the dialogs; the worker gets copies of the two paths and
    // nothing of the pane.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, holding] {
        watcher->deleteLater();
        const Outcome outcome = watcher->result();
        if (!outcome) {
            showBatchMessage(extractionFailureText(outcome.error().description()));
            return;
        }
        // The folder as seen from the archive's own folder ("backup/", or
        // "backup/backup/" when a folder of that name was there already).
        QString shown = *outcome;
        // With the archive in /home/u, seven characters long, "/home/u/backup" loses its first
        // eight and is shown as "backup/".
        if (shown.startsWith(holding + u'/'))
            shown = shown.mid(holding.size() + 1);
        showBatchMessage(QStringLiteral("Conteúdo extraído em ") + shown + u'/');
        // The folder actually written is revealed, which may differ from the one asked for.
        m_services.reveal({*outcome});
    });
    watcher->setFuture(QtConcurrent::run([archive, destination] {
        return ArchiveService::extractAll(archive, destination);
    }));
}

// Unpacks the member into a temporary folder and opens that copy once the worker is done. Nothing
// here brings changes made to the copy back into the archive.
void FileExplorerLogic::openArchiveEntryExternally(const FileItem &item)
{
    if (!item.archiveOrigin)
        return;
    const ArchiveOrigin origin = *item.archiveOrigin;
    const QString folder = ArchiveService::makeTemporaryFolder();
    if (folder.isEmpty()) {
        m_provider->reportError(QStringLiteral("Não foi possível criar uma pasta temporária."));
        return;
    }
    const QString destination = folder + u'/' + item.name;
    // Rebuilt from what the listed item carries; the inner path says which member is wanted, as
    // the item's name lacks its folder.
    ArchiveEntry entry;
    entry.path = origin.internalPath;
    entry.size = item.size;
    entry.modified = item.modifiedDate;
    using Outcome = std::expected<void, ArchiveError>;
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, destination] {
        watcher->deleteLater();
        const Outcome outcome = watcher->result();
        if (!outcome) {
            m_provider->reportError(outcome.error().description());
            return;
        }
        openDefault(destination);
    });
    watcher->setFuture(QtConcurrent::run([entry, archive = origin.archivePath, destination] {
        return ArchiveService::extractEntry(entry, archive, destination);
    }));
}

// ---- Search ---------------------------------------------------------------------------

void FileExplorerLogic::setSearching(bool searching)
{
    if (searching == m_isSearching)
        return;
    m_isSearching = searching;
    Q_EMIT searchingChanged();
    Q_EMIT changed();
}

void FileExplorerLogic::openSearchResult(const QString &path)
{
    // isDir() follows links, so a link to a folder is entered like a folder.
    if (QFileInfo(path).isDir())
        navigateTo(path);
    else
        openFile(path);
    dismissSearch();
}

void FileExplorerLogic::dismissSearch()
{
    // The search view closes first, then the engine drops its results.
    setSearching(false);
    m_searchEngine->clear();
}

// ---- Agent changes --------------------------------------------------------------------

void FileExplorerLogic::receiveAgentFileMutation(const AgentFileMutation &mutation, const QUuid &tabId)
{
    // Sessions of other tabs report here as well; their changes are dropped, as the highlight
    // belongs to the active tab.
    const auto active = m_explorer.tabs.activeTabId();
    if (!active || *active != tabId)
        return;
    handleAgentFileMutation(mutation);
}

void FileExplorerLogic::handleAgentFileMutation(const AgentFileMutation &mutation)
{
    const QString folder = m_provider->currentPath();
    if (!mutation.affects(folder))
        return;
    // The id tells the timers below whether their change is still the latest. If B arrives 1 s
    // after A, A's clearing timer at 2 s finds B's id and does nothing, and B is cleared at 3 s.
    m_highlightedMutationId = mutation.id;
    m_agentMutationStatus = mutation.status;
    m_agentHighlightedPaths = mutation.visiblePaths(folder);
    Q_EMIT highlightChanged();
    m_provider->load();
    const QUuid id = mutation.id;
    const QSet<QString> visible = m_agentHighlightedPaths;
    // The listing runs off this thread: the changed files join the selection once it
    // has ended, and never before 0.15 s.
    auto select = [this, id, visible] {
        if (m_highlightedMutationId != id)
            return;
        QSet<QString> added;
        for (const FileItem &listed : m_provider->items()) {
            if (visible.contains(ExplorerPaths::standardized(listed.path)))
                added.insert(listed.id);
        }
        // Nothing listed yet, or all of it selected already: no signal is needed.
        if (added.isEmpty() || m_selection.ids().contains(added))
            return;
        // Added to the user's selection, not put in its place.
        m_selection.unite(added);
        selectionDidChange();
        Q_EMIT changed();
    };
    m_services.timers->singleShot(kSelectAgentChangeMs, this, [this, select] {
        if (!m_provider->isLoading()) {
            select();
            return;
        }
        // Shared because the lambda is made before connect() returns the handle it needs to
        // disconnect itself. Without that, each later listing would select these files again for
        // as long as their id is current.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(m_provider.get(), &FileItemProvider::loadFinished, this, [connection, select] {
            QObject::disconnect(*connection);
            select();
        });
    });
    m_services.timers->singleShot(kClearAgentChangeMs, this, [this, id] {
        if (m_highlightedMutationId != id)
            return;
        m_agentHighlightedPaths.clear();
        m_highlightedMutationId.reset();
        Q_EMIT highlightChanged();
    });
}

bool FileExplorerLogic::isAgentHighlighted(const FileItem &item) const
{
    // The empty test comes first, so with no highlight the rows are spared the work of
    // standardizing their paths.
    return !m_agentHighlightedPaths.isEmpty() &&
           m_agentHighlightedPaths.contains(ExplorerPaths::standardized(item.path));
}

} // namespace orv

#include "moc_FileExplorerLogic.cpp"
