#pragma once
// How each folder was last shown in the explorer (view mode, sort, hidden entries,
// thumbnail size), one record per folder in explorer-folder-views.json, at most 500
// after a save (the least recently saved go first). A folder inside a browsed archive
// has the key "archive:" + archive path + "#" + inner path.
//
// A file that exists but cannot be read or decoded is left as it is for the whole run:
// the store then answers nothing and ignores saves. GUI thread; every save writes the
// whole file through the store writer (the store base's rules).
#include "config/JsonStore.h"
#include "files/FileSort.h"
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace orv {

enum class ExplorerViewMode { list, columns, gallery };

template <>
struct RawEnum<ExplorerViewMode> {
    using M = ExplorerViewMode;
    static constexpr std::pair<M, std::string_view> table[] = {
        {M::list, "list"}, {M::columns, "columns"}, {M::gallery, "gallery"}};
};

struct ExplorerFolderViewSettings {
    ExplorerViewMode viewMode = ExplorerViewMode::list;
    FileSortField sortField = FileSortField::name;
    FileSortOrder sortOrder = FileSortOrder::ascending;
    bool showHidden = false;
    double thumbnailSize = 120; // read back clamped to 60...240
    bool operator==(const ExplorerFolderViewSettings &) const = default;
};

class ExplorerFolderViewStore {
public:
    static constexpr int kMaxFolders = 500;

    ExplorerFolderViewStore(QString filePath, StoreWriter &writer, int maxFolders = kMaxFolders);
    ~ExplorerFolderViewStore();
    ExplorerFolderViewStore(const ExplorerFolderViewStore &) = delete;
    ExplorerFolderViewStore &operator=(const ExplorerFolderViewStore &) = delete;

    // The key of the folder shown: its normalised path, or the archive form.
    static QString folderKey(const QString &path, const std::optional<QString> &archivePath = std::nullopt,
                             const std::optional<QString> &archiveSubPath = std::nullopt);
    // Trimmed, cleaned, no trailing "/" (the root stays "/"); "archive:" keys unchanged.
    static QString normalizedKey(const QString &keyOrPath);

    std::optional<ExplorerFolderViewSettings> settings(const QString &keyOrPath) const;
    void save(const ExplorerFolderViewSettings &settings, const QString &keyOrPath,
              const QDateTime &now = QDateTime::currentDateTimeUtc());

    bool fileIsUnreadable() const { return !m_file.isWritable(); }
    qsizetype count() const { return m_folders.size(); }

private:
    struct Record {
        ExplorerFolderViewSettings settings;
        QDateTime updatedAt;
    };
    void load();
    void evictIfNeeded(const QString &keeping);
    void persist();

    JsonStore m_file;
    int m_maxFolders;
    QHash<QString, Record> m_folders;
};

} // namespace orv
