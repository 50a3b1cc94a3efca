#pragma once
// One entry of a listed folder, or one member of an archive being browsed: everything
// the explorer's rows, columns and menus show about it. Items are equal when their ids
// are ("/a/b.txt" on disk, "archive:///a/b.zip#docs/x.txt" for a member).
// On this system: hidden means a leading dot; an application is a .desktop file;
// tags are the user.xdg.tags attribute.
#include "files/ArchiveTypes.h"
#include "platform/ByteCount.h"
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orv {

// Sorted folder < app < file < symlink (sortRank), not in declaration order.
enum class FileItemType { folder, file, symlink, app };

template <>
struct RawEnum<FileItemType> {
    using T = FileItemType;
    static constexpr std::pair<T, std::string_view> table[] = {
        {T::folder, "folder"}, {T::file, "file"}, {T::symlink, "symlink"}, {T::app, "app"}};
};

int sortRank(FileItemType type);

struct ArchiveOrigin {
    QString archivePath;
    QString internalPath; // exactly as listed
    bool isDirectory = false;
    bool operator==(const ArchiveOrigin &) const = default;
};

// An entry's place inside an archive, kept behind a shared pointer: only archive
// members have one, and each of a big folder's entries would otherwise carry its room
// (a quarter of the entry) in memory that a listing has to make fresh.
class OptionalArchiveOrigin {
public:
    OptionalArchiveOrigin() = default;
    OptionalArchiveOrigin(std::nullopt_t) {}
    OptionalArchiveOrigin(ArchiveOrigin origin) : m_origin(std::make_shared<const ArchiveOrigin>(std::move(origin))) {}
    explicit operator bool() const { return m_origin != nullptr; }
    bool has_value() const { return m_origin != nullptr; }
    const ArchiveOrigin &operator*() const { return *m_origin; }
    const ArchiveOrigin *operator->() const { return m_origin.get(); }
    bool operator==(const OptionalArchiveOrigin &other) const
    {
        return m_origin == other.m_origin || (m_origin && other.m_origin && *m_origin == *other.m_origin);
    }

private:
    std::shared_ptr<const ArchiveOrigin> m_origin;
};

struct FileItem {
    QString id;
    QString path; // on disk; for a member the archive's path + "/" + inner path
    QString name;
    qint64 size = 0;
    std::optional<QDateTime> createdDate;
    std::optional<QDateTime> modifiedDate;
    FileItemType fileType = FileItemType::file;
    bool isHidden = false;
    QStringList tags;
    QString fileExtension; // lower case, no dot
    bool isDirectory = false; // for a link: whether its target is a folder
    OptionalArchiveOrigin archiveOrigin;

    // Reads the item at `path` (links not followed, except for isDirectory). Never
    // fails: what cannot be read keeps its default.
    static FileItem fromPath(const QString &path);
    // Size, dates and tags of an entry whose name and type are known: `name` relative
    // to the open folder `folderFd`. Links are not followed; what cannot be read keeps
    // its default, as in fromPath.
    void readDetails(int folderFd, const char *name);
    static FileItem fromArchiveEntry(const ArchiveEntry &entry, const QString &archivePath);

    // "--" for folders, else a decimal byte count ("1,5 MB").
    QString formattedSize() const;
    // The symbol name of the item's icon.
    QString sfSymbol() const;
    // "Pasta", "Atalho", "Aplicativo", the upper-case extension, or "Arquivo".
    QString typeDescription() const;

    bool operator==(const FileItem &other) const { return id == other.id; }
};

inline size_t qHash(const FileItem &item, size_t seed = 0) { return qHash(item.id, seed); }

// Drops `items`. When this was the last reference to a big list, its entries are
// freed on a worker thread: a hundred thousand of them hold the GUI thread for tens
// of milliseconds.
void releaseItems(QList<FileItem> &&items);

} // namespace orv
