#pragma once
// Everything the explorer's information panel shows about one item, read in one pass,
// and the stateless reads beside it: a folder's tree size (cancellable), the
// applications that open an item (the default first), its comment (user.xdg.comment)
// and the symbolic form of a permission value. Blocking; any thread.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

struct FileInfo {
    QString path;
    QString name;
    QString kind; // the type's description, or "Pasta" / "Documento"
    bool isDirectory = false;
    bool isSymbolicLink = false;
    std::optional<QString> symlinkDestination;
    std::optional<qint64> byteSize;  // files; for a folder the caller fills in its tree size
    std::optional<qint64> itemCount; // folders: direct entries, hidden ones included
    std::optional<QDateTime> created;
    std::optional<QDateTime> modified;
    QStringList tags;
    std::optional<qint16> posixPermissions;
    std::optional<QString> ownerName;
    std::optional<QString> groupName;
    bool isWritable = false;

    bool operator==(const FileInfo &) const = default;

    static FileInfo read(const QString &path);
    // "rwxr-xr-x"; the set-id and sticky bits are not shown.
    static QString symbolicPermissions(qint16 permissions);
    // Allocated size of the regular files below, hidden ones and their contents left
    // out; asks `isCancelled` before every entry and stops with what it has.
    static qint64 directorySize(const QString &folder, const std::function<bool()> &isCancelled);
    // The .desktop files of the applications that open it, the default one first.
    static QStringList applications(const QString &path);
    // The same for a MIME type by name (its aliases and parents included).
    static QStringList applicationsForType(const QString &mimeType);
    static std::optional<QString> comment(const QString &path);
    static std::optional<QString> resolveSymlink(const QString &path);
    static std::optional<qint64> shallowItemCount(const QString &folder);
};

} // namespace orv
