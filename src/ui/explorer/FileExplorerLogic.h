#pragma once
// The explorer pane without a window: the state of one explorer (an explorer tab or an
// explorer pane of a mosaic) and every rule that changes it. It owns the pane's folder
// model and search engine; it moves between folders with a back and a forward history,
// remembers the view settings of every folder, keeps the tab's folder and title in step
// with the folder shown, publishes the selection as the agent's context, marks the
// files the active tab's agent changed, and carries the pane's commands (keys, clicks,
// rename, clipboard, dialogs, drops, archives, search).
//
// Dialogs are state: whoever opens one writes its data first and its flag last; the
// view shows a dialog while its flag is set and reports the button back here.
//
// A GUI-thread object. changed() follows every change of the pane's own state; the
// folder model and the search engine publish their own signals.
#include "files/ExplorerFolderViewStore.h"
#include "files/FileItem.h"
#include "files/FileItemProvider.h"
#include "models/AgentFileMutation.h"
#include "ui/explorer/ClickCoalescer.h"
#include "ui/explorer/ExplorerItemCallbacks.h"
#include "ui/explorer/ExplorerOpener.h"
#include "ui/explorer/ExplorerRename.h"
#include "ui/explorer/ExplorerServices.h"
#include "ui/explorer/ExplorerSelection.h"
#include "ui/explorer/ExplorerTypeAheadFilter.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QClipboard;

namespace orv {

class FileOperationCenter;
class FileSearchEngine;
class RecentDirectoriesStore;
class TimerSource;

class FileExplorerLogic : public QObject {
    Q_OBJECT
public:
    // What the pane works with; empty members stand for the explorer's content stores
    // and the desktop's own behaviour.
    struct Services {
        ExplorerFolderViewStore *folderViews = nullptr;
        RecentDirectoriesStore *recents = nullptr;
        FileOperationCenter *center = nullptr;
        QClipboard *clipboard = nullptr;
        // Whether a file opens inside the application (the text editor's rule). Without
        // it every file goes to its default application.
        std::function<bool(const QString &path)> opensInternally;
        // The active tab's last agent change, replayed when the pane is shown; by
        // default the tab's agent session's.
        std::function<std::optional<AgentFileMutation>(const QUuid &tabId)> latestFileMutation;
        std::function<void(const QString &path)> openWithDefaultApplication;
        std::function<void(const QStringList &paths)> reveal;
        // Hands a finished recording to transcription; without it nothing is started.
        std::function<void(const QStringList &paths)> startTranscription;
        // The timers of the agent-change marks; the system's when none.
        TimerSource *timers = nullptr;
    };

    // The item views' answer to a key press.
    enum class KeyAnswer { handled, ignored };

    // `explorer`: the tab operations and models the pane reaches; the stores of `Services`
    // left empty come from its content stores.
    FileExplorerLogic(const ExplorerServices &explorer, const QString &directory, QObject *parent = nullptr);
    FileExplorerLogic(const ExplorerServices &explorer, const QString &directory, Services services,
                      QObject *parent = nullptr);
    ~FileExplorerLogic() override;

    // Whether the file opens inside the application (Services::opensInternally).
    bool opensInternally(const QString &path) const
    {
        return m_services.opensInternally && m_services.opensInternally(path);
    }
    const ExplorerServices &explorerServices() const { return m_explorer; }
    FileItemProvider &provider() const { return *m_provider; }
    FileSearchEngine &searchEngine() const { return *m_searchEngine; }
    ClickCoalescer &clickGuard() { return m_clickGuard; }
    FileOperationCenter &operationCenter() const { return *m_services.center; }

    // ---- Shown items --------------------------------------------------------------
    // The folder's items narrowed by the type-ahead query, in the folder's order.
    QList<FileItem> displayedItems() const;
    // The one selected item when it is a listed file (not a folder).
    std::optional<QString> selectedFileURL() const;
    std::optional<FileItem> item(const QString &id) const;

    // ---- Navigation ---------------------------------------------------------------
    QString directory() const { return m_directory; }
    // A new folder from the creator of the pane (the tab's or the mosaic pane's folder).
    void setDirectory(const QString &directory);
    // The pane came on screen: settings restored, folder listed, last agent change shown.
    void appeared();
    void navigateTo(const QString &path);
    void goBack();
    void goForward();
    void goUp();
    const QStringList &navigationHistory() const { return m_back; }
    const QStringList &forwardHistory() const { return m_forward; }
    void refresh();

    // ---- View settings ------------------------------------------------------------
    ExplorerViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ExplorerViewMode mode);
    double thumbnailSize() const { return m_thumbnailSize; }
    void setThumbnailSize(double size);
    // A header or sort-menu choice: the same field flips the order, another starts
    // ascending; the items are re-sorted without a new listing.
    void chooseSortField(FileSortField field);
    void toggleHidden();
    QString currentFolderViewKey() const;
    ExplorerFolderViewSettings capturedFolderSettings() const;
    void saveCurrentFolderSettings();
    void restoreFolderSettings(const QString &path, const std::optional<ArchiveLocation> &archive);

    // ---- Selection ----------------------------------------------------------------
    const ExplorerSelection &selection() const { return m_selection; }
    QSet<QString> selectedItems() const { return m_selection.ids(); }
    void setSelectedItems(const QSet<QString> &ids);
    // A click that passed the click guard, with the keys held at that moment.
    void handleTap(const FileItem &item, Qt::KeyboardModifiers modifiers);
    // Opens the item: folder, archive, a level inside an archive, or a file.
    void handleDoubleTap(const FileItem &item);
    void ensureSelectedForContextMenu(const FileItem &item);
    void selectAllVisible();
    QStringList selectedPaths() const;
    QList<FileItem> selectionAsFileItems() const;
    QList<FileItem> selectedFileItems(const FileItem &includingFallback) const;

    // ---- Keyboard -----------------------------------------------------------------
    // `dryRun`: only tells whether the key would be handled (nothing changes).
    KeyAnswer handleListKeyPress(int key, const QString &text, Qt::KeyboardModifiers modifiers, bool dryRun = false);
    const ExplorerTypeAheadFilter &typeAheadFilter() const { return m_typeAhead; }
    void setTypeAheadQuery(const QString &query);
    bool hasFocusRequest() const { return m_listHasFocus; }
    void setListHasFocus(bool focus);

    // ---- Rename -------------------------------------------------------------------
    const ExplorerRename &rename() const { return m_rename; }
    void triggerRenameForSelection();
    void startRename(const FileItem &item);
    // A change of the field's text; gives the text the field keeps.
    QString editRenameText(const QString &text);
    void cancelRename();
    void commitRename(const FileItem &item);
    // Commits an open rename of another item than `except` (a click elsewhere).
    void commitOpenRename(const std::optional<QString> &except = std::nullopt);

    // ---- Clipboard ----------------------------------------------------------------
    void copySelectionToClipboard(FileItemProvider::ClipboardOperation operation);
    void handlePasteCommand();
    void attachSelected();
    // The path of one item alone, as plain text.
    void attachItem(const FileItem &item);

    // ---- Dialogs ------------------------------------------------------------------
    struct Dialogs {
        bool showNewFolderAlert = false;
        QString newFolderName;
        bool showDeleteConfirm = false;
        bool showPermanentDeleteConfirm = false;
        QList<FileItem> itemsToDelete;
        std::optional<QString> batchMessage;
        bool showBatchProgress = false;
        std::optional<QString> infoTarget;
        bool showRecorder = false;
        bool showClipboardPasteAlert = false;
        QString clipboardPasteFileName;
        FileItemProvider::ClipboardContentType clipboardPasteType = FileItemProvider::ClipboardContentType::none;
    };
    const Dialogs &dialogs() const { return m_dialogs; }
    void requestNewFolder();
    // "Criar": a failure is shown as the batch message; an empty name does nothing.
    void confirmNewFolder(const QString &name);
    void cancelNewFolder();
    // The Delete command: the selection, permanently with Shift.
    void deleteCommand(bool permanent);
    void requestDelete(const QList<FileItem> &items, bool permanent);
    void confirmTrash();
    void confirmPermanentDelete();
    void cancelDelete();
    void showBatchMessage(const QString &message);
    // onBatchResult of the item callbacks: the message, then a new listing.
    void reportBatchResult(const QString &message);
    // onNotice of the item callbacks: the strip's line; an ending lists the folder again.
    void showNotice(const ExplorerNotice &notice);
    void dismissNotice();
    const std::optional<ExplorerNotice> &notice() const { return m_notice; }
    void dismissBatchMessage();
    void showInfo(const QString &path);
    // Ctrl+I: the information sheet of the selection's first item; nothing without one.
    void showInfoForSelection();
    void closeInfo();
    void setShowRecorder(bool show);
    bool canRecord() const;
    void runTranscriptionAfterRecording(const QString &path);
    void confirmClipboardSave(const QString &name);
    void cancelClipboardSave();

    // ---- Drag and drop --------------------------------------------------------------
    QStringList dragURLs(const FileItem &item);
    QStringList multiDragURLs() const;
    bool canMultiDrag() const;
    // Whether several items can be dragged together right now (no rename open).
    bool offersMultiDrag() const { return canMultiDrag() && !m_rename.isOpen(); }
    // Dropped files onto `destination`: items already there and the folder itself are
    // left out; files dragged inside this application on the same volume are moved,
    // anything from another application or another volume is copied. Ignored while an
    // archive is browsed.
    void handleDrop(const QStringList &paths, const QString &destination, bool fromThisApplication);

    // ---- Archives -------------------------------------------------------------------
    void enterArchive(const FileItem &item);
    void leaveArchive();
    void extractCurrentArchiveAll();
    void openArchiveEntryExternally(const FileItem &item);

    // ---- Search ---------------------------------------------------------------------
    bool isSearching() const { return m_isSearching; }
    void setSearching(bool searching);
    // A result chosen (a click, or Return on the first): folders are shown, files open.
    void openSearchResult(const QString &path);
    void dismissSearch();

    // ---- Agent changes --------------------------------------------------------------
    void handleAgentFileMutation(const AgentFileMutation &mutation);
    // Only the active tab's changes: the orchestration relays every tab's.
    void receiveAgentFileMutation(const AgentFileMutation &mutation, const QUuid &tabId);
    const QSet<QString> &agentHighlightedPaths() const { return m_agentHighlightedPaths; }
    ExecutionStepStatus agentMutationStatus() const { return m_agentMutationStatus; }
    bool isAgentHighlighted(const FileItem &item) const;

    // ---- Opening files --------------------------------------------------------------
    // Opens a file in the application's editor or its default application; programs
    // and launchers are refused (openRefused).
    void openFile(const QString &path);
    void openTerminalHere();

Q_SIGNALS:
    void changed();
    void selectionChanged();
    // The items shown may differ (listing, sort, type-ahead).
    void displayedItemsChanged();
    void renameChanged();
    void dialogsChanged();
    void noticeChanged();
    void viewSettingsChanged();
    void highlightChanged();
    void searchingChanged();
    void focusRequested();
    void quickLookRequested(const QString &path);
    void openRefused(const QString &path, orv::ExplorerOpener::OpenKind kind);

private:
    void afterFolderMove();
    void moveTo(const QString &path);
    void syncTabDirectory(const QString &path);
    void publishExplorerSelection();
    void applyFolderSettings(const ExplorerFolderViewSettings &settings);
    void selectionDidChange();
    void takePendingReveal();
    void typeAhead(const QString &text);
    void openDefault(const QString &path);

    ExplorerServices m_explorer;
    Services m_services;
    QString m_directory;
    std::unique_ptr<FileItemProvider> m_provider;
    std::unique_ptr<FileSearchEngine> m_searchEngine;

    ExplorerSelection m_selection;
    ClickCoalescer m_clickGuard;
    QStringList m_back;
    QStringList m_forward;
    ExplorerRename m_rename;
    Dialogs m_dialogs;
    std::optional<ExplorerNotice> m_notice;
    ExplorerViewMode m_viewMode = ExplorerViewMode::list;
    double m_thumbnailSize = 120;
    bool m_isSearching = false;
    ExplorerTypeAheadFilter m_typeAhead;
    bool m_listHasFocus = false;

    QSet<QString> m_agentHighlightedPaths;
    std::optional<QUuid> m_highlightedMutationId;
    ExecutionStepStatus m_agentMutationStatus = ExecutionStepStatus::planned;

    bool m_enteringArchive = false;
    // Settings restores write the same values back; the store is written once for them.
    bool m_restoring = false;
};

} // namespace orv
