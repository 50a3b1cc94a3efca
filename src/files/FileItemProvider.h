#pragma once
// The model of one explorer pane (or file-picker session): the sorted entries of one
// folder, hidden ones left out unless asked for, kept current while the folder
// changes (inotify, a 220 ms debounce, and a 3-second poll
// that compares the entry count). The same object browses inside an archive, level by
// level, and carries the pane's immediate file actions.
//
// A GUI-thread object: every call, every change and every signal happen on its thread.
// Listings and archive listings run on a small shared pool; a generation number makes
// sure that a late result never replaces a newer one.
#include "files/ArchiveTypes.h"
#include "files/FileItem.h"
#include "files/FileSort.h"
#include "platform/Error.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orv {

class TimerSource;

class FileItemProvider : public QObject {
    Q_OBJECT
public:
    enum class ClipboardOperation { copy, cut };
    enum class ClipboardContentType { image, text, none };

    static constexpr int kReloadDebounceMs = 220;
    static constexpr int kPollIntervalMs = 3000;
    // From this many entries a listing ordered by name or type shows its names and
    // kinds first; sizes, dates and tags follow in a second itemsChanged, and
    // loadFinished comes after them.
    static constexpr qsizetype kDetailsLaterFrom = 2000;

    // The explorer's internal copy or cut list, shared by every pane (GUI thread).
    static QStringList &clipboardPaths();
    static ClipboardOperation &clipboardOperation();

    // `timers`: where the reload after a change and the poll take their time; the
    // system's when none.
    explicit FileItemProvider(const QString &path, QObject *parent = nullptr, TimerSource *timers = nullptr);
    ~FileItemProvider() override;

    QList<FileItem> items() const;
    QString currentPath() const;
    bool isLoading() const;
    bool isFillingDetails() const;
    std::optional<QString> error() const;
    std::optional<ArchiveLocation> archiveLocation() const;
    bool isInsideArchive() const { return archiveLocation().has_value(); }

    // Setting these changes nothing by itself: sortItems() or load() follow.
    FileSortField sortField = FileSortField::name;
    FileSortOrder sortOrder = FileSortOrder::ascending;
    bool showHidden = false;

    // Lists the current folder (or rebuilds the archive level), then watches it.
    void load();
    // Leaves any archive and lists another folder.
    void navigate(const QString &path);
    void sortItems();

    // Archive browsing. enterArchive lists the archive off this thread; on success the
    // top level is shown, on failure nothing changes and archiveFailed() carries the error.
    void enterArchive(const QString &archivePath);
    void navigateInsideArchive(const QString &subPath);
    void exitArchive();

    // Immediate file actions; on success the folder is listed again. Errors carry the
    // user text. Names are validated as typed names.
    [[nodiscard]] Result<void> rename(const FileItem &item, const QString &newName);
    // To the Trash, in order; the first failure stops and nothing is reloaded.
    [[nodiscard]] Result<void> deleteItems(const QList<FileItem> &items);
    [[nodiscard]] Result<void> permanentDeleteItems(const QList<FileItem> &items);
    // "name copy.ext" beside it; fails when that name is taken.
    [[nodiscard]] Result<void> duplicateItem(const FileItem &item);
    [[nodiscard]] Result<void> createFolder(const QString &name);
    [[nodiscard]] Result<void> setTags(const FileItem &item, const QStringList &tags);
    // Give the path written; the name is numbered " 2" ... " 100" when taken.
    [[nodiscard]] Result<QString> saveImageFromClipboard(const QString &name, const QString &folder);
    [[nodiscard]] Result<QString> saveTextFromClipboard(const QString &name, const QString &folder);
    static ClipboardContentType detectClipboardContent();

    // A failure of the explorer's own archive operations, shown in place of the items
    // until the next listing.
    void reportError(const QString &text) { setError(text); }

    // Whether a watcher is running (tests).
    bool isWatching() const;

Q_SIGNALS:
    void itemsChanged();
    void loadingChanged();
    void currentPathChanged();
    void errorChanged();
    void archiveLocationChanged();
    // After each finished folder listing, successful or not.
    void loadFinished();
    void archiveEntered();
    void archiveFailed(const orv::ArchiveError &error);

private:
    struct Private;
    std::unique_ptr<Private> d;
    // Readies the watch of the current folder (kept when it is watched already) and
    // gives what the listing adds the folder's watch to, or null when nothing is to
    // add. The poll starts once a listing of the folder has arrived.
    std::shared_ptr<void> startWatching();
    void stopWatching();
    void scheduleDebouncedReload();
    void refreshIfChanged();
    void rebuildArchiveItems();
    void setLoading(bool loading);
    void fillDetails(std::shared_ptr<void> folder);
    void stopDetails();
    void setError(std::optional<QString> error);
};

} // namespace orv
